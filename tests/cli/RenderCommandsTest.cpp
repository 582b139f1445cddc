#include "tests/support/InterauralTimeDifference.h"
#include "tests/support/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

    /** The built `velorane` started in folder with args, its standard output on stdoutFd and its standard
        error in the file errors; returns its process id. */
    pid_t spawn (const juce::File& folder, const juce::StringArray& args, int stdoutFd, const juce::File& errors)
    {
        std::vector<std::string> words{VL_VELORANE_EXE};
        for (const auto& a : args)
            words.push_back (a.toStdString ());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data ());
        argv.push_back (nullptr);
        const auto dir = folder.getFullPathName ().toStdString ();
        const auto err = errors.getFullPathName ().toStdString ();

        const auto pid = fork ();
        if (pid == 0)
        {
            const int errFd = open (err.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (chdir (dir.c_str ()) != 0 || errFd < 0 || dup2 (stdoutFd, 1) < 0 || dup2 (errFd, 2) < 0)
                _exit (99);
            execv (argv[0], argv.data ());
            _exit (98);
        }
        return pid;
    }

    /** The exit status of process pid once it ends: 0..255, or -signal when a signal killed it. */
    int exitStatus (pid_t pid)
    {
        int status = 0;
        waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    }

    /** Frames of the WAV file f; -1 when there is no such file or it cannot be read. */
    int framesIn (const juce::File& f)
    {
        if (!f.existsAsFile ())
            return -1;
        const auto wav = readWav (f);
        return wav.ok ? wav.samples.getNumSamples () : -1;
    }

    int hiddenFiles (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles, ".*");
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
        {{"convert", "--to", "ambix", "--mic-position", "upright", "--out-dir", "out", "capsules.wav"},
         "out/capsules_Ambix.wav"},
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
        {"export", "--mode", "stereo", "--out-dir", "b.wav", "a.wav"},
        {"export", "--mode", "stereo", "--start", "1e15", "a.wav"},
        {"export", "--mode", "stereo", "--end", "1e300", "a.wav"},
        {"export", "--mode", "stereo", "--start", "1000000001", "a.wav"},
        {"export", "--mode", "stereo", "--start", "inf", "a.wav"},
        {"export", "--mode", "stereo", "--end", "nan", "a.wav"},
        {"export", "--mode", "stereo", "--start", "-1", "a.wav"},
        {"export", "--mode", "stereo", "--loud", "a.wav"},
        {"export", "--mode", "stereo", "--hrtf", "head.sofa", "a.wav"},
        {"export", "--mode", "surround", "--hrtf=head.sofa", "a.wav"},
        {"export", "--mode", "binaural", "a.wav", "--hrtf"},
        {"export", "--mode", "binaural", "--hrtf=", "a.wav"},
        {"play", "--hrtf", "head.sofa", "a.wav"}, // the default mode is stereo
        {"play", "--mode", "customlr", "--hrtf", "head.sofa", "a.wav"},
        {"play", "--mode", "binaural", "a.wav", "--hrtf"},
        {"export", "--mode", "stereo", "--binaural", "parametric", "a.wav"},
        {"export", "--mode", "customlr", "--binaural=standard", "a.wav"},
        {"export", "--mode", "binaural", "--binaural", "sharp", "a.wav"},
        {"export", "--mode", "binaural", "--binaural", "Parametric", "a.wav"},
        {"export", "--mode", "binaural", "--binaural=", "a.wav"},
        {"export", "--mode", "binaural", "a.wav", "--binaural"},
        {"play", "--binaural", "parametric", "a.wav"}, // the default mode is stereo
        {"play", "--mode", "surround", "--binaural", "standard", "a.wav"},
        {"play", "--mode", "binaural", "--binaural", "sharp", "a.wav"},
        {"play", "--mode", "binaural", "a.wav", "--binaural"},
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
    for (auto* command : {"export", "play"})
    {
        const auto help = velorane (scratch.folder, {command, "--help"}).output;
        EXPECT_TRUE (help.contains ("--hrtf FILE.sofa")) << command;
        EXPECT_TRUE (help.contains ("--binaural standard|parametric")) << command;
        const auto wrongMode =
            velorane (scratch.folder, {command, "--mode", "stereo", "--binaural", "parametric", "a.wav"});
        EXPECT_TRUE (wrongMode.output.contains ("--binaural is for --mode binaural only")) << wrongMode.output;
        const auto unknown = velorane (scratch.folder, {command, "--mode", "binaural", "--binaural", "x", "a.wav"});
        EXPECT_TRUE (unknown.output.contains ("--binaural must be standard or parametric")) << unknown.output;
    }
    const auto wrongMode = velorane (scratch.folder, {"export", "--mode", "stereo", "--hrtf", "head.sofa", "a.wav"});
    EXPECT_TRUE (wrongMode.output.contains ("--hrtf is for --mode binaural only")) << wrongMode.output;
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
    EXPECT_TRUE (run.output.contains ("notes.wav: Not a WAV file: it has no RIFF or RF64 WAVE header")) << run.output;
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

TEST (RenderCommands, UnknownMicrophonePositionIsRefusedUntilGiven)
{
    ScratchFolder scratch;
    aFormat (scratch, "caps.wav");
    auto run = velorane (scratch.folder, {"convert", "--to", "fuma", "caps.wav"});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("caps.wav")) << run.output;
    EXPECT_TRUE (run.output.contains ("microphone position")) << run.output;
    EXPECT_TRUE (run.output.contains ("--mic-position")) << run.output;
    EXPECT_FALSE (scratch.file ("caps_FuMa.wav").exists ());

    // The position given is the one the output's metadata names.
    run = velorane (scratch.folder, {"convert", "--to", "fuma", "--mic-position", "upside-down", "caps.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (run.output.contains ("warning")) << run.output;
    const auto history = readWav (scratch.file ("caps_FuMa.wav")).metadata["bwav coding history"];
    EXPECT_TRUE (history.startsWith ("Rec Mode=FuMa;        ")) << history;
    EXPECT_TRUE (history.contains ("Mic Position=Upside Down;")) << history;
}

TEST (RenderCommands, AnEndPastTheRecordingMeansItsEnd)
{
    ScratchFolder scratch;
    recording (scratch, "a.wav");
    const auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "--end", "1000000000", "a.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (framesIn (scratch.file ("a_Stereo.wav")), 9600);
}

TEST (RenderCommands, OutDirIsCreatedWithItsParents)
{
    ScratchFolder scratch;
    recording (scratch, "a.wav");
    scratch.file ("afile").replaceWithText ("a file, not a folder");

    auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "--out-dir", "new/deeper/still", "a.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (framesIn (scratch.file ("new/deeper/still/a_Stereo.wav")), 9600);

    run = velorane (scratch.folder, {"convert", "--to", "ambix", "--out-dir", "afile/sub", "a.wav"});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("velorane convert: cannot create the folder afile/sub: ")) << run.output;
    EXPECT_TRUE (scratch.file ("afile").existsAsFile ());
}

TEST (RenderCommands, EmptyRecordingIsCalledEmpty)
{
    ScratchFolder scratch;
    makeWav (scratch.file ("empty.wav"), object ({{"frames", 0}, {"signal", "zero"}}));
    const auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "empty.wav"});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("empty.wav: the recording is empty")) << run.output;
    EXPECT_FALSE (run.output.contains ("--start")) << run.output;
    EXPECT_FALSE (scratch.file ("empty_Stereo.wav").exists ());
}

TEST (RenderCommands, MessagesNameEachFileAsGiven)
{
    ScratchFolder scratch;
    scratch.file ("a").createDirectory ();
    scratch.file ("b").createDirectory ();
    scratch.file ("a/x.wav").replaceWithText ("not audio");
    makeWav (scratch.file ("b/x.wav"), object ({{"channels", 2}}));

    const auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "a/x.wav", "b/x.wav"});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("velorane export: a/x.wav: Not a WAV file: it has no RIFF or RF64 WAVE header"))
        << run.output;
    EXPECT_TRUE (run.output.contains ("velorane export: b/x.wav: warning: already decoded")) << run.output;
    EXPECT_TRUE (scratch.file ("b/x_Stereo.wav").existsAsFile ());
}

TEST (RenderCommands, DanglingLinkAsOutputNeedsForce)
{
    ScratchFolder scratch;
    recording (scratch, "a.wav");
    const auto link = scratch.file ("link.wav");
    ASSERT_EQ (symlink ("nowhere/missing.wav", link.getFullPathName ().toRawUTF8 ()), 0);

    auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "-o", "link.wav", "a.wav"});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("--force")) << run.output;
    EXPECT_TRUE (link.isSymbolicLink ()) << "the link is left alone";

    run = velorane (scratch.folder, {"export", "--mode", "stereo", "--force", "-o", "link.wav", "a.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_FALSE (link.isSymbolicLink ());
    EXPECT_EQ (framesIn (link), 9600);
}

TEST (RenderCommands, DecodedRecordingsAreCopiedOnlyAsWhatTheyAre)
{
    ScratchFolder scratch;
    makeWav (scratch.file ("six.wav"), object ({{"channels", 6}, {"frames", 640}})); // 5.1 by its channel count
    makeWav (scratch.file ("two.wav"), object ({{"channels", 2}, {"frames", 640}})); // stereo
    makeWav (scratch.file ("one.wav"), object ({{"channels", 1}, {"frames", 640}})); // unknown

    const struct
    {
        const char* source;
        const char* mode;
        int exitCode;
        const char* says;
        int outputChannels;
    } cases[] = {
        {"six.wav", "stereo", 0, "only its front left and right channels are copied, unchanged", 2},
        {"six.wav", "surround", 0, "already decoded (Surround, 6 channels): its channels are copied unchanged", 6},
        {"six.wav", "binaural", 1, "it is already decoded (Surround)", 0},
        {"two.wav", "stereo", 0, "already decoded (Stereo, 2 channels): its channels are copied unchanged", 2},
        {"two.wav", "binaural", 1, "it is already decoded (Stereo), so it can only be copied", 0},
        {"two.wav", "customlr", 1, "it is already decoded (Stereo)", 0},
        {"two.wav", "surround", 1, "it is already decoded (Stereo)", 0},
        {"one.wav", "stereo", 0, "copied unchanged into the first 1 channel of 2; the rest stay silent", 2},
    };
    for (const auto& c : cases)
    {
        const auto output = scratch.file ("out.wav");
        output.deleteFile ();
        const auto run = velorane (scratch.folder, {"export", "--mode", c.mode, "-o", "out.wav", c.source});
        const auto what = juce::String (c.source) + " as " + c.mode + "\n" + run.output;
        EXPECT_EQ (run.exitCode, c.exitCode) << what;
        EXPECT_TRUE (run.output.contains (c.says)) << what;
        if (c.exitCode != 0)
        {
            EXPECT_FALSE (output.exists ()) << what;
            continue;
        }
        ASSERT_EQ (framesIn (output), 640) << what;
        const auto in = readWav (scratch.file (c.source));
        const auto out = readWav (output);
        ASSERT_EQ (out.samples.getNumChannels (), c.outputChannels) << what;
        for (int ch = 0; ch < c.outputChannels; ++ch)
            for (int j = 0; j < 640; ++j)
                ASSERT_EQ (out.samples.getSample (ch, j),
                           ch < in.samples.getNumChannels () ? in.samples.getSample (ch, j) : 0.0f)
                    << what << " channel " << ch << " frame " << j;
    }
}

TEST (RenderCommands, ClosedStandardOutputDoesNotStopTheBatch)
{
    // As in `velorane export ... | head -1`, with the reader gone before the first name is printed.
    ScratchFolder scratch;
    for (auto* name : {"a.wav", "b.wav", "c.wav"})
        recording (scratch, name);
    int fds[2];
    ASSERT_EQ (pipe2 (fds, O_CLOEXEC), 0);
    close (fds[0]);
    const auto pid = spawn (scratch.folder, {"export", "--mode", "stereo", "--jobs", "1", "a.wav", "b.wav", "c.wav"},
                            fds[1], scratch.file ("errors.txt"));
    close (fds[1]);

    EXPECT_EQ (exitStatus (pid), 0) << scratch.file ("errors.txt").loadFileAsString ();
    for (auto* name : {"a_Stereo.wav", "b_Stereo.wav", "c_Stereo.wav"})
        EXPECT_EQ (framesIn (scratch.file (name)), 9600) << name;
    EXPECT_EQ (hiddenFiles (scratch.folder), 0) << "no temporary file left behind";
}

TEST (RenderCommands, InterruptedBatchRemovesItsTemporaryFilesAndNamesWhatIsUnfinished)
{
    ScratchFolder scratch;
    makeWav (scratch.file ("take1.wav"),
             object ({{"frames", 48000 * 30}, {"bext", object ({{"history", recorderHistory}})}}));
    const juce::StringArray takes{"take1", "take2", "take3", "take4"};
    for (int i = 1; i < takes.size (); ++i)
        ASSERT_TRUE (scratch.file ("take1.wav").copyFileTo (scratch.file (takes[i] + ".wav")));

    const struct
    {
        int signal;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signal, name] : signals)
    {
        for (const auto& take : takes)
            scratch.file (take + "_Binaural.wav").replaceWithText ("old export");
        juce::StringArray args{"export", "--mode", "binaural", "--jobs", "1", "--force"};
        for (const auto& take : takes)
            args.add (take + ".wav");

        const auto printed = scratch.file ("printed.txt");
        const int out = open (printed.getFullPathName ().toRawUTF8 (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const auto pid = spawn (scratch.folder, args, out, scratch.file ("errors.txt"));
        close (out);

        // Catch the batch with a render under way (its hidden temporary file present), stopped so that the
        // render cannot finish meanwhile, then signal it.
        bool sent = false;
        while (!sent)
        {
            int status = 0;
            ASSERT_NE (waitpid (pid, &status, WNOHANG), pid) << "the batch ended before it could be interrupted";
            if (hiddenFiles (scratch.folder) == 0)
            {
                std::this_thread::yield ();
                continue;
            }
            kill (pid, SIGSTOP);
            ASSERT_EQ (waitpid (pid, &status, WUNTRACED), pid);
            if (hiddenFiles (scratch.folder) > 0)
            {
                kill (pid, signal);
                sent = true;
            }
            kill (pid, SIGCONT);
        }

        const auto status = exitStatus (pid);
        const auto errors = scratch.file ("errors.txt").loadFileAsString ();
        EXPECT_EQ (status, 128 + signal) << errors;
        EXPECT_EQ (hiddenFiles (scratch.folder), 0) << "temporary files left behind";
        EXPECT_TRUE (errors.contains (juce::String ("velorane export: stopped by ") + name)) << errors;

        // Each output is either the old file, named as unfinished, or a complete new one, printed.
        int unfinished = 0;
        for (const auto& take : takes)
        {
            const auto output = scratch.file (take + "_Binaural.wav");
            const bool named = errors.contains (take + ".wav: interrupted; nothing written") ||
                               errors.contains (take + ".wav: not started");
            if (output.loadFileAsString () == "old export")
            {
                ++unfinished;
                EXPECT_TRUE (named) << take << "\n" << errors;
            }
            else
            {
                EXPECT_FALSE (named) << take << "\n" << errors;
                EXPECT_EQ (framesIn (output), 48000 * 30) << take;
                EXPECT_TRUE (printed.loadFileAsString ().contains (output.getFullPathName ())) << take;
            }
        }
        EXPECT_GE (unfinished, 1);
        EXPECT_TRUE (
            errors.contains (juce::String (unfinished) + (unfinished == 1 ? " file" : " files") + " left unfinished"))
            << errors;
    }
}

namespace
{
    /** The RIFF chunks of a WAV file by identifier, the "data" chunk's payload left out. */
    std::vector<std::pair<juce::String, juce::MemoryBlock>> chunksButData (const juce::File& f)
    {
        const auto b = bytes (f);
        const auto* p = static_cast<const char*> (b.getData ());
        std::vector<std::pair<juce::String, juce::MemoryBlock>> chunks;
        chunks.emplace_back ("head", juce::MemoryBlock (p + 8, 4));
        for (size_t at = 12; at + 8 <= b.getSize ();)
        {
            const juce::String id (p + at, 4);
            const auto size = size_t (juce::ByteOrder::littleEndianInt (p + at + 4));
            chunks.emplace_back (id, id == "data" ? juce::MemoryBlock () : juce::MemoryBlock (p + at + 8, size));
            at += 8 + size + (size & 1);
        }
        return chunks;
    }
} // namespace

TEST (RenderCommands, AnUnreadableOrRefusedHrtfFileFailsBeforeAnythingIsWritten)
{
    ScratchFolder scratch;
    recording (scratch, "take.wav");
    // A damaged head on which the SOFA reader itself crashes: the command must say so, not die with it.
    const auto crashing =
        juce::File (VL_SOURCE_DIR).getChildFile ("fuzz/findings/libmysofa-load-data-negative-memcpy.sofa");
    ASSERT_TRUE (crashing.copyFileTo (scratch.file ("damaged.sofa")));
    const juce::StringArray cases[] = {
        {"export", "--mode", "binaural", "--hrtf", "missing.sofa", "take.wav"},
        {"export", "--mode", "binaural", "--hrtf", "take.wav", "take.wav"}, // a WAV file, not a SOFA file
        {"play", "--mode", "binaural", "--hrtf", "missing.sofa", "take.wav"},
        {"export", "--mode", "binaural", "--hrtf", "damaged.sofa", "take.wav"},
        {"play", "--mode", "binaural", "--hrtf", "damaged.sofa", "take.wav"},
    };
    for (const auto& args : cases)
    {
        const auto run = velorane (scratch.folder, args);
        EXPECT_EQ (run.exitCode, 1) << args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("\"" + args[4] + "\""))
            << "the loader's message names the file: " << run.output;
    }
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing written";
}

TEST (RenderCommands, ExportWithAMeasuredHeadPutsEachSideOnItsOwnEarAndKeepsTheMetadata)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    ScratchFolder scratch;
    for (const auto side : {90, -90})
    {
        SCOPED_TRACE (side);
        const auto name = juce::String ("click") + (side > 0 ? "Left" : "Right");
        makeWav (scratch.file (name + ".wav"),
                 object ({{"frames", 4800},
                          {"plane_wave", object ({{"encoding", "fuma"},
                                                  {"azimuth", side},
                                                  {"elevation", 0},
                                                  {"click", juce::Array<juce::var>{480, 0.5}}})},
                          {"bext", object ({{"history", recorderHistory},
                                            {"originator", "TREVANT Q8-XT"},
                                            {"description", "zTRK1=W\r\nzNOTE=x"}})}}));
        const auto measured =
            velorane (scratch.folder, {"export", "--mode", "binaural", "--hrtf", kemar.getFullPathName (), "-o",
                                       name + "_kemar.wav", name + ".wav"});
        ASSERT_EQ (measured.exitCode, 0) << measured.output;
        const auto builtIn =
            velorane (scratch.folder, {"export", "--mode", "binaural", "-o", name + "_builtin.wav", name + ".wav"});
        ASSERT_EQ (builtIn.exitCode, 0) << builtIn.output;

        // A plane wave from one side reaches that ear first and louder: the head's time difference at 90 degrees
        // is about 0.65 ms (a head of radius 8.75 cm, Woodworth's formula).
        const auto out = readWav (scratch.file (name + "_kemar.wav"));
        ASSERT_TRUE (out.ok);
        const auto ear = [&out] (int c)
        {
            const auto* p = out.samples.getReadPointer (c);
            return std::vector<double> (p, p + out.samples.getNumSamples ());
        };
        const double itd = measures::interauralTimeDifferenceMs (ear (0), ear (1), out.sampleRate);
        EXPECT_NEAR (itd, side > 0 ? 0.65 : -0.65, 0.12) << "ms";
        const int near = side > 0 ? 0 : 1, far = 1 - near;
        EXPECT_GT (out.samples.getRMSLevel (near, 0, out.samples.getNumSamples ()),
                   1.4f * out.samples.getRMSLevel (far, 0, out.samples.getNumSamples ()));

        const auto withSet = chunksButData (scratch.file (name + "_kemar.wav"));
        const auto without = chunksButData (scratch.file (name + "_builtin.wav"));
        ASSERT_EQ (withSet.size (), without.size ());
        for (size_t i = 0; i < withSet.size (); ++i)
        {
            EXPECT_EQ (withSet[i].first, without[i].first);
            EXPECT_TRUE (withSet[i].second == without[i].second) << "chunk " << withSet[i].first;
        }
        EXPECT_FALSE (bytes (scratch.file (name + "_kemar.wav")) == bytes (scratch.file (name + "_builtin.wav")))
            << "the measured head is heard, not the built-in one";
    }
}

namespace
{
    /** Index of the largest magnitude over both channels. */
    int loudestFrame (const juce::AudioBuffer<float>& b)
    {
        int at = 0;
        float largest = -1;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples (); ++i)
                if (std::abs (b.getSample (c, i)) > largest)
                    largest = std::abs (b.getSample (c, i)), at = i;
        return at;
    }

    /** Energy of channel c between two frequencies (Hz): the squared DFT magnitudes of the bins in the band
        (Goertzel's recursion in double, every `stride`-th bin). */
    double bandEnergy (const juce::AudioBuffer<float>& b, int c, double rate, double low, double high, int stride = 4)
    {
        const int n = b.getNumSamples ();
        const auto* x = b.getReadPointer (c);
        double energy = 0;
        for (int k = int (std::ceil (low * n / rate)); k <= int (high * n / rate); k += stride)
        {
            const double coefficient = 2.0 * std::cos (2.0 * M_PI * k / n);
            double s1 = 0, s2 = 0;
            for (int i = 0; i < n; ++i)
            {
                const double s0 = x[i] + coefficient * s1 - s2;
                s2 = s1, s1 = s0;
            }
            energy += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        }
        return energy;
    }

    /** A FuMa recording of seeded noise (about 0.3 peak) arriving from azimuth (degrees, left positive) on the
        horizon, 24-bit, marked as FuMa the way the recorder does. */
    juce::File noisePlaneWave (const juce::File& file, double rate, double azimuth, int frames)
    {
        juce::Random random (17);
        const double a = azimuth * M_PI / 180.0;
        juce::AudioBuffer<float> fuma (4, frames);
        for (int i = 0; i < frames; ++i)
        {
            const float s = 0.3f * (2.0f * random.nextFloat () - 1.0f);
            fuma.setSample (0, i, s * 0.70710678f);
            fuma.setSample (1, i, s * float (std::cos (a)));
            fuma.setSample (2, i, s * float (std::sin (a)));
            fuma.setSample (3, i, 0.0f);
        }
        juce::StringPairArray metadata;
        metadata.set (juce::WavAudioFormat::bwavCodingHistory, "Rec Mode=FuMa;");
        file.deleteFile ();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat ().createWriterFor (new juce::FileOutputStream (file), rate, 4, 24, metadata, 0));
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer (fuma, 0, frames);
        return file;
    }
} // namespace

TEST (RenderCommands, ParametricExportLinesUpWithTheStandardOneAndKeepsItsMetadata)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    struct Case
    {
        const char* name;
        int rate;
        double azimuth;
        int click;               // frame of the click in the 9600-frame recording
        juce::StringArray range; // --start / --end
        bool measuredHead;       // --hrtf with the KEMAR file
        int frames;              // of the export
    };
    const Case cases[] = {
        {"left, the whole recording", 48000, 90, 2000, {}, false, 9600},
        {"front right, a range the recording runs on after",
         48000,
         -30,
         2400,
         {"--start", "0.01", "--end", "0.1"},
         false,
         4352},
        // The parametric output of the last frames comes from the silence fed after the recording's end.
        {"left, 200 frames before the end", 48000, 90, 9400, {}, false, 9600},
        {"back left at 96 kHz", 96000, 150, 5000, {}, false, 9600},
        {"right at 44.1 kHz, 100 frames before the range's end",
         44100,
         -90,
         4700,
         {"--end", "0.108843537"},
         false,
         4800},
        {"left, measured head", 48000, 90, 2000, {}, true, 9600},
    };

    ScratchFolder scratch;
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = "click" + juce::String (index++);
        makeWav (scratch.file (name + ".wav"),
                 object ({{"frames", 9600},
                          {"rate", c.rate},
                          {"plane_wave", object ({{"encoding", "fuma"},
                                                  {"azimuth", c.azimuth},
                                                  {"elevation", 0},
                                                  {"click", juce::Array<juce::var>{c.click, 0.5}}})},
                          {"bext", object ({{"history", recorderHistory},
                                            {"originator", "TREVANT Q8-XT"},
                                            {"description", "zTRK1=W\r\nzNOTE=x"}})}}));
        juce::AudioBuffer<float> exports[2];
        for (int parametric = 0; parametric < 2; ++parametric)
        {
            juce::StringArray args{"export", "--mode", "binaural", "-o",
                                   name + "_" + juce::String (parametric) + ".wav"};
            args.addArray (c.range);
            if (c.measuredHead)
                args.addArray ({"--hrtf", kemar.getFullPathName ()});
            if (parametric == 1)
                args.addArray ({"--binaural", "parametric"});
            args.add (name + ".wav");
            const auto run = velorane (scratch.folder, args);
            ASSERT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.output;
            const auto out = readWav (scratch.file (name + "_" + juce::String (parametric) + ".wav"));
            ASSERT_TRUE (out.ok);
            ASSERT_EQ (out.samples.getNumSamples (), c.frames);
            exports[parametric] = out.samples;
        }

        const auto standard = chunksButData (scratch.file (name + "_0.wav"));
        const auto parametric = chunksButData (scratch.file (name + "_1.wav"));
        ASSERT_EQ (standard.size (), parametric.size ());
        for (size_t i = 0; i < standard.size (); ++i)
        {
            EXPECT_EQ (standard[i].first, parametric[i].first);
            EXPECT_TRUE (standard[i].second == parametric[i].second) << "chunk " << standard[i].first;
        }

        // The click's sound peaks at the same frame both ways, to within the filters' lead: the standard filters
        // keep 0.27 ms before the earliest onset, and their main peak lies about that much later.
        const int lead = int (std::ceil (0.0006 * c.rate));
        const int atStandard = loudestFrame (exports[0]), atParametric = loudestFrame (exports[1]);
        std::cout << c.name << ": loudest at " << atStandard << " (standard), " << atParametric << " (parametric)\n";
        EXPECT_NEAR (atParametric, atStandard, lead);
        const auto energy = [] (const juce::AudioBuffer<float>& b)
        {
            return std::pow (b.getRMSLevel (0, 0, b.getNumSamples ()), 2.0f) +
                   std::pow (b.getRMSLevel (1, 0, b.getNumSamples ()), 2.0f);
        };
        EXPECT_GT (energy (exports[1]), 0.25f * energy (exports[0])) << "the parametric export holds the click";
    }
}

TEST (RenderCommands, ParametricExportKeepsTheHighFrequencyLevelDifferenceOfTheHead)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    ScratchFolder scratch;
    const double rate = 48000;
    noisePlaneWave (scratch.file ("left.wav"), rate, 90, 48000);
    for (const bool measuredHead : {false, true})
    {
        SCOPED_TRACE (measuredHead ? "measured head" : "built-in head");
        double ild[2] = {};
        for (int parametric = 0; parametric < 2; ++parametric)
        {
            const auto name = "left_" + juce::String (int (measuredHead)) + juce::String (parametric) + ".wav";
            juce::StringArray args{"export", "--mode", "binaural", "-o", name};
            if (measuredHead)
                args.addArray ({"--hrtf", kemar.getFullPathName ()});
            if (parametric == 1)
                args.addArray ({"--binaural", "parametric"});
            args.add ("left.wav");
            const auto run = velorane (scratch.folder, args);
            ASSERT_EQ (run.exitCode, 0) << run.output;
            const auto out = readWav (scratch.file (name));
            ASSERT_TRUE (out.ok);
            ild[parametric] = 10.0 * std::log10 (bandEnergy (out.samples, 0, rate, 4000, 8000) /
                                                 bandEnergy (out.samples, 1, rate, 4000, 8000));
        }
        std::cout << (measuredHead ? "measured" : "built-in") << " head, noise from the left, 4-8 kHz: ILD " << ild[0]
                  << " dB (standard), " << ild[1] << " dB (parametric)\n";
        EXPECT_GT (ild[0], 0.0) << "the left ear is louder";
        EXPECT_GE (ild[1], ild[0] + 6.0) << "the parametric rendering keeps more of the head's level difference";
    }
}
