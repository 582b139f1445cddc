#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace rendertest;

namespace
{
    struct Run
    {
        int exitCode = -1;
        juce::String output;
    };

    /** Runs the built `velorane` in folder with args; output holds stdout (and stderr when asked). */
    Run velorane (const juce::File& folder, const juce::StringArray& args, bool withStderr = true)
    {
        const auto previous = juce::File::getCurrentWorkingDirectory ();
        folder.setAsCurrentWorkingDirectory ();
        juce::StringArray command{VL_VELORANE_EXE};
        command.addArray (args);

        juce::ChildProcess process;
        Run run;
        if (process.start (command, withStderr ? (juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
                                               : juce::ChildProcess::wantStdOut))
        {
            run.output = process.readAllProcessOutput ();
            process.waitForProcessToFinish (60000);
            run.exitCode = (int)process.getExitCode ();
        }
        previous.setAsCurrentWorkingDirectory ();
        return run;
    }

    juce::File recording (const ScratchFolder& scratch, const juce::String& name, int seed = 1)
    {
        return makeWav (scratch.file (name), object ({{"frames", 9600},
                                                      {"seed", seed},
                                                      {"bext", object ({{"history", recorderHistory},
                                                                        {"originator", "TREVANT Q8-XT"},
                                                                        {"description", "zTRK1=W\r\nzNOTE=x"}})}}));
    }

    juce::File aFormat (const ScratchFolder& scratch, const juce::String& name)
    {
        return makeWav (scratch.file (name), object ({{"frames", 4800},
                                                      {"bext", object ({{"history", "Rec Mode=Ambisonics A;        "},
                                                                        {"originator", "TREVANT Q8-XT"}})}}));
    }

    juce::MemoryBlock bytes (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }
} // namespace

TEST (RenderCommands, OutputsAreNamedAfterTheirSources)
{
    ScratchFolder scratch;
    recording (scratch, "Take 1.wav");
    aFormat (scratch, "capsules.wav");
    scratch.file ("out").createDirectory ();

    const struct
    {
        juce::StringArray args;
        const char* expected;
    } cases[] = {
        {{"export", "--mode", "binaural", "Take 1.wav"}, "Take 1_Binaural.wav"},
        {{"export", "--mode=stereo", "Take 1.wav"}, "Take 1_Stereo.wav"},
        {{"export", "--mode", "surround", "Take 1.wav"}, "Take 1_51ch.wav"},
        {{"export", "--mode", "customlr", "--mics", "300,10,60,10", "Take 1.wav"}, "Take 1_CustomLR.wav"},
        {{"convert", "--to", "fuma", "--mic-position", "endfire", "capsules.wav"}, "capsules_FuMa.wav"},
        {{"convert", "--to", "ambix", "--out-dir", "out", "capsules.wav"}, "out/capsules_Ambix.wav"},
        {{"export", "--mode", "stereo", "-o", "out/named.wav", "Take 1.wav"}, "out/named.wav"},
    };

    for (const auto& c : cases)
    {
        const auto run = velorane (scratch.folder, c.args);
        EXPECT_EQ (run.exitCode, 0) << c.args.joinIntoString (" ") << "\n" << run.output;
        const auto output = scratch.folder.getChildFile (c.expected);
        EXPECT_TRUE (output.existsAsFile ()) << c.expected;
        EXPECT_TRUE (run.output.contains (output.getFullPathName ())) << run.output;
        EXPECT_TRUE (readWav (output).ok) << c.expected;
    }
}

TEST (RenderCommands, ExistingOutputsNeedForceAndTheSourceIsNeverOverwritten)
{
    ScratchFolder scratch;
    const auto source = recording (scratch, "take.wav");
    const auto sourceBytes = bytes (source);
    const auto output = scratch.file ("take_Stereo.wav");
    output.replaceWithText ("older export");

    auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "take.wav"});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("take.wav")) << run.output;
    EXPECT_TRUE (run.output.contains ("--force")) << run.output;
    EXPECT_EQ (output.loadFileAsString (), "older export");

    run = velorane (scratch.folder, {"export", "--mode", "stereo", "--force", "take.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (readWav (output).samples.getNumChannels (), 2);

    // Onto the source: directly, through another spelling of the path, and through a symbolic link.
    symlink (source.getFullPathName ().toRawUTF8 (), scratch.file ("link.wav").getFullPathName ().toRawUTF8 ());
    scratch.file ("sub").createDirectory ();
    for (auto* target : {"take.wav", "sub/../take.wav", "link.wav"})
    {
        run = velorane (scratch.folder, {"convert", "--to", "ambix", "--force", "-o", target, "take.wav"});
        EXPECT_EQ (run.exitCode, 1) << target << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("source")) << run.output;
    }
    EXPECT_EQ (bytes (source), sourceBytes);
}

TEST (RenderCommands, UsageErrorsExitWithTwo)
{
    ScratchFolder scratch;
    recording (scratch, "a.wav");
    recording (scratch, "b.wav");

    const juce::StringArray cases[] = {
        {"export", "a.wav"},
        {"export", "--mode", "quad", "a.wav"},
        {"export", "--mode", "stereo"},
        {"export", "--mode", "stereo", "-o", "x.wav", "a.wav", "b.wav"},
        {"export", "--mode", "stereo", "-o", "x.wav", "--out-dir", ".", "a.wav"},
        {"export", "--mode", "stereo", "--start", "2", "--end", "1", "a.wav"},
        {"export", "--mode", "stereo", "--start", "abc", "a.wav"},
        {"export", "--mode", "stereo", "--rotate", "1,2", "a.wav"},
        {"export", "--mode", "stereo", "--mics", "1,2,3,x", "a.wav"},
        {"export", "--mode", "stereo", "--jobs", "0", "a.wav"},
        {"export", "--mode", "stereo", "--out-dir", "missing", "a.wav"},
        {"export", "--mode", "stereo", "--loud", "a.wav"},
        {"convert", "a.wav"},
        {"convert", "--to", "ambi", "a.wav"},
        {"convert", "--to", "ambix", "--mic-position", "sideways", "a.wav"},
        {"convert", "--to", "ambix", "--correction", "maybe", "a.wav"},
        {"convert", "--to"},
    };
    for (const auto& args : cases)
    {
        const auto run = velorane (scratch.folder, args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("--help")) << run.output;
    }
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing written";

    for (auto* command : {"export", "convert"})
    {
        const auto run = velorane (scratch.folder, {command, "--help"});
        EXPECT_EQ (run.exitCode, 0);
        for (auto* option : {"--out-dir", "--force", "--jobs", "--quiet", "--correction", "Exit status"})
            EXPECT_TRUE (run.output.contains (option)) << command << " " << option;
    }
    EXPECT_TRUE (velorane (scratch.folder, {"--help"}).output.contains ("export"));
}

TEST (RenderCommands, ABadFileInABatchFailsAloneAndNamesItsReason)
{
    ScratchFolder scratch;
    recording (scratch, "one.wav", 1);
    recording (scratch, "two.wav", 2);
    scratch.file ("notes.wav").replaceWithText ("not audio at all");
    makeWav (scratch.file ("stereo.wav"), object ({{"channels", 2}}));

    auto run = velorane (scratch.folder, {"convert", "--to", "ambix", "--jobs", "2", "one.wav", "notes.wav",
                                          "missing.wav", "stereo.wav", "two.wav"});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (scratch.file ("one_Ambix.wav").existsAsFile ());
    EXPECT_TRUE (scratch.file ("two_Ambix.wav").existsAsFile ());
    EXPECT_FALSE (scratch.file ("notes_Ambix.wav").exists ());
    EXPECT_FALSE (scratch.file ("stereo_Ambix.wav").exists ());
    EXPECT_TRUE (run.output.contains ("notes.wav: not a WAV file")) << run.output;
    EXPECT_TRUE (run.output.contains ("missing.wav: no such file")) << run.output;
    EXPECT_TRUE (
        run.output.contains ("stereo.wav: cannot convert: it is not an ambisonic recording (its format is Stereo)"))
        << run.output;

    run = velorane (scratch.folder, {"export", "--mode", "stereo", "--start", "5", "one.wav"});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("beyond the end")) << run.output;

    const auto hidden = scratch.folder.getNumberOfChildFiles (juce::File::findFiles, ".*");
    EXPECT_EQ (hidden, 0) << "no temporary file left behind";
}

TEST (RenderCommands, ParallelRendersMatchOneAtATime)
{
    ScratchFolder scratch;
    for (int i = 1; i <= 3; ++i)
        recording (scratch, "take" + juce::String (i) + ".wav", i);
    scratch.file ("serial").createDirectory ();
    scratch.file ("parallel").createDirectory ();

    const juce::StringArray common{"export",       "--mode",    "binaural",  "--rotate", "30,10,5",
                                   "--correction", "on",        "--start",   "0.01",     "--end",
                                   "0.151",        "take1.wav", "take2.wav", "take3.wav"};
    auto serial = common;
    serial.addArray ({"--jobs", "1", "--out-dir", "serial"});
    auto parallel = common;
    parallel.addArray ({"--jobs", "3", "--out-dir", "parallel", "--quiet"});

    EXPECT_EQ (velorane (scratch.folder, serial).exitCode, 0);
    const auto quiet = velorane (scratch.folder, parallel, false);
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.output.isEmpty ()) << quiet.output;

    for (int i = 1; i <= 3; ++i)
    {
        const auto name = "take" + juce::String (i) + "_Binaural.wav";
        const auto a = bytes (scratch.file ("serial").getChildFile (name));
        EXPECT_GT (a.getSize (), 0u);
        EXPECT_TRUE (a == bytes (scratch.file ("parallel").getChildFile (name))) << name;
        // 0.01 s .. 0.151 s at 48 kHz is 480..7248, widened to whole 64-frame chunks.
        EXPECT_EQ (readWav (scratch.file ("serial").getChildFile (name)).samples.getNumSamples (), 6784);
    }
}

TEST (RenderCommands, UnknownMicrophonePositionIsWarnedAbout)
{
    ScratchFolder scratch;
    aFormat (scratch, "caps.wav");
    auto run = velorane (scratch.folder, {"convert", "--to", "fuma", "caps.wav"});
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("caps.wav: warning: the microphone position is unknown")) << run.output;

    run = velorane (scratch.folder, {"convert", "--to", "fuma", "--force", "--mic-position", "upright", "caps.wav"});
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_FALSE (run.output.contains ("warning")) << run.output;
}
