/*
 * Tests of the built `velorane` export, convert and play commands. Each test makes WAV inputs in a
 * ScratchFolder, runs the program as a child process and checks three things: the exit status (0
 * success, 1 a file or render failure, 2 a usage error), the printed text and the files left
 * behind. Most runs go through `velorane()`, which switches the working directory for the length
 * of each run, so runs inside a test happen one after another. `spawn` and `exitStatus` use fork,
 * execv and waitpid directly where a test must give the child a chosen standard output or signal
 * it while it runs. A count of hidden files stands in for the program's temporary files, both
 * while a render is under way and afterwards.
 */
#include "RenderCommandsSupport.h"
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
using namespace rendercommands;

namespace
{
    // A 9600-frame WAV carrying a bext chunk whose history is recorderHistory, which export
    // accepts as a source. With the 48 kHz rate the tests assume, that is 0.2 s. The seed varies
    // the content, so batch outputs differ from one another, and 9600 is the frame count later
    // checks expect from full-length outputs.
    juce::File recording (const ScratchFolder& scratch, const juce::String& name, int seed = 1)
    {
        return makeWav (scratch.file (name), object ({{"frames", 9600},
                                                      {"seed", seed},
                                                      {"bext", object ({{"history", recorderHistory},
                                                                        {"originator", "TREVANT Q8-XT"},
                                                                        {"description", "zTRK1=W\r\nzNOTE=x"}})}}));
    }

    // A 4800-frame recording whose history gives the Ambisonics A mode but no microphone position,
    // so convert needs `--mic-position` for it.
    juce::File aFormat (const ScratchFolder& scratch, const juce::String& name)
    {
        return makeWav (scratch.file (name), object ({{"frames", 4800},
                                                      {"bext", object ({{"history", "Rec Mode=Ambisonics A;        "},
                                                                        {"originator", "TREVANT Q8-XT"}})}}));
    }

    /** The built `velorane` started in folder with args, its standard output on stdoutFd and its standard
        error in the file errors; returns its process id. */
    pid_t spawn (const juce::File& folder, const juce::StringArray& args, int stdoutFd, const juce::File& errors)
    {
        // The strings live in words, and argv points into them because execv wants non-const
        // `char*`. The child gets its own copy of this memory at fork, so the pointers still hold
        // when it calls execv.
        std::vector<std::string> words{VL_VELORANE_EXE};
        for (const auto& a : args)
            words.push_back (a.toStdString ());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data ());
        // execv needs argv to end with a null pointer.
        argv.push_back (nullptr);
        // Both paths are built before fork, so the child does no JUCE or string work and only
        // calls open, chdir, dup2, execv and _exit.
        const auto dir = folder.getFullPathName ().toStdString ();
        const auto err = errors.getFullPathName ().toStdString ();

        const auto pid = fork ();
        if (pid == 0)
        {
            // O_TRUNC empties the errors file on each spawn, so text from an earlier run in the
            // same test cannot satisfy a later check.
            const int errFd = open (err.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // dup2 places the given descriptor on 1 and the errors file on 2. The copies do not
            // carry O_CLOEXEC, so they survive execv even when the originals are closed by it. Any
            // failed setup step exits 99, and a failed execv exits 98, so the status shows which
            // step went wrong.
            if (chdir (dir.c_str ()) != 0 || errFd < 0 || dup2 (stdoutFd, 1) < 0 || dup2 (errFd, 2) < 0)
                _exit (99);
            execv (argv[0], argv.data ());
            // _exit rather than exit, so the forked child does not run the test process's exit
            // handlers or flush buffers it copied from the parent.
            _exit (98);
        }
        return pid;
    }

    /** The exit status of process pid once it ends: 0..255, or -signal when a signal killed it. */
    int exitStatus (pid_t pid)
    {
        int status = 0;
        // Blocks until pid ends and reaps it. A child killed by SIGTERM gives -15 here, while a
        // child that catches the signal and exits with 143 gives 143. The interrupt test relies on
        // telling these apart.
        waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
    }

    /** Frames of the WAV file f; -1 when there is no such file or it cannot be read. */
    int framesIn (const juce::File& f)
    {
        // A missing file gives -1 before readWav is asked to open it.
        if (!f.existsAsFile ())
            return -1;
        const auto wav = readWav (f);
        return wav.ok ? wav.samples.getNumSamples () : -1;
    }

    // Counts files whose names start with a dot. The tests treat any such file as a render's
    // temporary output.
    int hiddenFiles (const juce::File& folder)
    {
        return folder.getNumberOfChildFiles (juce::File::findFiles, ".*");
    }
} // namespace

// Each source is run through every naming rule, and every case must exit 0, write a readable WAV
// at the expected place and print that file's full path.
TEST (RenderCommands, OutputsAreNamedAfterTheirSources)
{
    ScratchFolder scratch;
    recording (scratch, "Take 1.wav");
    aFormat (scratch, "capsules.wav");
    // Created up front so the `-o out/named.wav` case needs only the file, not its folder, to be
    // made.
    scratch.file ("out").createDirectory ();

    // Each expected path is relative to the scratch folder. Without -o, the name is the source's
    // stem plus a suffix for the mode or format: _Binaural, _Stereo, _51ch, _CustomLR, _FuMa,
    // _Ambix. `--out-dir` changes only the folder, and -o gives the whole path. `--mode=stereo`
    // checks the `=` spelling of an option.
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
        // The printed line must hold the absolute path of the written file, not the name as it was
        // typed.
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
    // Plain text rather than a WAV, so an equal string afterwards proves the file was not
    // rewritten.
    output.replaceWithText ("older export");

    auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "take.wav"});
    // Without --force an existing output is refused with status 1, and the message points to
    // --force.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("take.wav")) << run.output;
    EXPECT_TRUE (run.output.contains ("--force")) << run.output;
    EXPECT_EQ (output.loadFileAsString (), "older export");

    run = velorane (scratch.folder, {"export", "--mode", "stereo", "--force", "take.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // With --force the placeholder is replaced by a real two-channel stereo render.
    EXPECT_EQ (readWav (output).samples.getNumChannels (), 2);

    // Onto the source: directly, through another spelling of the path, and through a symbolic link.
    symlink (source.getFullPathName ().toRawUTF8 (), scratch.file ("link.wav").getFullPathName ().toRawUTF8 ());
    // The folder must exist for `sub/../take.wav` to resolve to the source on disk.
    scratch.file ("sub").createDirectory ();
    // Every target names the source itself, so even with --force each run must fail with a message
    // mentioning the source.
    for (auto* target : {"take.wav", "sub/../take.wav", "link.wav"})
    {
        run = velorane (scratch.folder, {"convert", "--to", "ambix", "--force", "-o", target, "take.wav"});
        EXPECT_EQ (run.exitCode, 1) << target << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("source")) << run.output;
    }
    // Equal bytes show that none of the three attempts, the link included, touched the source.
    EXPECT_EQ (bytes (source), sourceBytes);
}

TEST (RenderCommands, UsageErrorsExitWithTwo)
{
    ScratchFolder scratch;
    recording (scratch, "a.wav");
    recording (scratch, "b.wav");

    // Each list is malformed in one way. Examples: a missing or unknown mode, no input, -o with
    // two inputs or together with --out-dir, a start after the end, a non-numeric or non-finite
    // time, a wrong count of numbers, an option without its value, or --hrtf or --binaural outside
    // binaural mode. The time limit sits at 1000000000: `--start 1000000001` is refused here,
    // while `--end 1000000000` is accepted in AnEndPastTheRecordingMeansItsEnd. `--focus
    // 0,0,30,61` is refused, while `90,0,30,18` passes in FocusPushesBackWhatLiesOutsideIt.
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
        {"export", "--mode", "stereo", "--focus", "10", "a.wav"},
        {"export", "--mode", "stereo", "--focus", "0,95", "a.wav"},
        {"export", "--mode", "stereo", "--focus", "0,0,0", "a.wav"},
        {"export", "--mode", "stereo", "--focus", "0,0,30,61", "a.wav"},
        {"export", "--mode", "stereo", "--focus", "0,0,30,18,1", "a.wav"},
        {"export", "--mode", "stereo", "--focus=", "a.wav"},
        {"export", "--mode", "stereo", "a.wav", "--focus"},
        {"play", "--focus", "x,0", "a.wav"},
        {"play", "a.wav", "--focus"},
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
        {"export", "--mode", "stereo", "--report", "xml", "a.wav"},
        {"convert", "--to", "ambix", "a.wav", "--report"},
        {"export", "--mode", "stereo", "--files-from", "missing.txt"},
        {"convert", "--to", "ambix", "--files-from", ".", "a.wav"}, // a folder is no list
    };
    for (const auto& args : cases)
    {
        const auto run = velorane (scratch.folder, args);
        // A usage error exits 2 and points to --help rather than starting any render.
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains ("--help")) << run.output;
    }
    // Only a.wav and b.wav remain, so no case wrote a file, not even x.wav.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing written";

    // Help exits 0 and must name the batch options and an Exit status section.
    for (auto* command : {"export", "convert"})
    {
        const auto run = velorane (scratch.folder, {command, "--help"});
        EXPECT_EQ (run.exitCode, 0);
        for (auto* option : {"--out-dir", "--force", "--jobs", "--quiet", "--correction", "Exit status"})
            EXPECT_TRUE (run.output.contains (option)) << command << " " << option;
    }
    for (auto* command : {"export", "play"})
    {
        // 200 as the third focus value is refused, and the error shows the same syntax the help
        // prints.
        const auto focus = velorane (scratch.folder, {command, "--mode", "stereo", "--focus", "0,0,200", "a.wav"});
        EXPECT_TRUE (focus.output.contains ("--focus needs AZ,EL[,WIDTH[,DEPTH]]")) << focus.output;
        EXPECT_TRUE (velorane (scratch.folder, {command, "--help"}).output.contains ("--focus AZ,EL[,WIDTH[,DEPTH]]"));
    }
    for (auto* command : {"export", "play"})
    {
        // Help for both commands documents --hrtf and --binaural, and both commands refuse a wrong
        // mode or an unknown binaural kind with these exact texts.
        const auto help = velorane (scratch.folder, {command, "--help"}).output;
        EXPECT_TRUE (help.contains ("--hrtf FILE.sofa")) << command;
        EXPECT_TRUE (help.contains ("--binaural standard|parametric")) << command;
        const auto wrongMode =
            velorane (scratch.folder, {command, "--mode", "stereo", "--binaural", "parametric", "a.wav"});
        EXPECT_TRUE (wrongMode.output.contains ("--binaural is for --mode binaural only")) << wrongMode.output;
        const auto unknown = velorane (scratch.folder, {command, "--mode", "binaural", "--binaural", "x", "a.wav"});
        EXPECT_TRUE (unknown.output.contains ("--binaural must be standard or parametric")) << unknown.output;
    }
    // Checked for export only; the play form of this case is covered by the table above.
    const auto wrongMode = velorane (scratch.folder, {"export", "--mode", "stereo", "--hrtf", "head.sofa", "a.wav"});
    EXPECT_TRUE (wrongMode.output.contains ("--hrtf is for --mode binaural only")) << wrongMode.output;
    // The top-level help lists the export command.
    EXPECT_TRUE (velorane (scratch.folder, {"--help"}).output.contains ("export"));
}

// The batch holds two good recordings, text posing as a WAV, a missing path and a stereo file.
// With `--jobs 2`, files render two at a time. The good ones are still written, and the run exits
// 1 because some failed.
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
    // Each failure is reported as the file name followed by its own reason.
    EXPECT_TRUE (run.output.contains ("notes.wav: Not a WAV file: it has no RIFF or RF64 WAVE header")) << run.output;
    EXPECT_TRUE (run.output.contains ("missing.wav: no such file")) << run.output;
    EXPECT_TRUE (
        run.output.contains ("stereo.wav: cannot convert: it is not an ambisonic recording (its format is Stereo)"))
        << run.output;

    // `--start 5` lies past the 0.2 s of a 9600-frame recording, so the render fails rather than
    // writing an empty file.
    run = velorane (scratch.folder, {"export", "--mode", "stereo", "--start", "5", "one.wav"});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("beyond the end")) << run.output;

    // Failed renders, too, must remove their temporary files.
    const auto hidden = scratch.folder.getNumberOfChildFiles (juce::File::findFiles, ".*");
    EXPECT_EQ (hidden, 0) << "no temporary file left behind";
}

// The same three-file binaural export is run with one job and with three, and the output files
// must be byte for byte equal.
TEST (RenderCommands, ParallelRendersMatchOneAtATime)
{
    ScratchFolder scratch;
    for (int i = 1; i <= 3; ++i)
        recording (scratch, "take" + juce::String (i) + ".wav", i);
    scratch.file ("serial").createDirectory ();
    scratch.file ("parallel").createDirectory ();

    // Rotation, correction and a trimmed range are included so that every processing step takes
    // part in the comparison.
    const juce::StringArray common{"export",       "--mode",    "binaural",  "--rotate", "30,10,5",
                                   "--correction", "on",        "--start",   "0.01",     "--end",
                                   "0.151",        "take1.wav", "take2.wav", "take3.wav"};
    auto serial = common;
    serial.addArray ({"--jobs", "1", "--out-dir", "serial"});
    auto parallel = common;
    parallel.addArray ({"--jobs", "3", "--out-dir", "parallel", "--quiet"});

    EXPECT_EQ (velorane (scratch.folder, serial).exitCode, 0);
    // stderr is not captured, so `--quiet` must leave stdout empty, with no output paths printed.
    const auto quiet = velorane (scratch.folder, parallel, false);
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.output.isEmpty ()) << quiet.output;

    for (int i = 1; i <= 3; ++i)
    {
        const auto name = "take" + juce::String (i) + "_Binaural.wav";
        const auto a = bytes (scratch.file ("serial").getChildFile (name));
        EXPECT_GT (a.getSize (), 0u);
        // Byte equality shows that running renders side by side changes nothing in any file.
        EXPECT_TRUE (a == bytes (scratch.file ("parallel").getChildFile (name))) << name;
        // 0.01 s .. 0.151 s at 48 kHz is 480..7248, widened to whole 64-frame chunks.
        EXPECT_EQ (readWav (scratch.file ("serial").getChildFile (name)).samples.getNumSamples (), 6784);
    }
}

// A convert from an A-format recording with no stated microphone position must be refused until
// --mic-position is given.
TEST (RenderCommands, UnknownMicrophonePositionIsRefusedUntilGiven)
{
    ScratchFolder scratch;
    aFormat (scratch, "caps.wav");
    // Refused with status 1. The message names the file and the missing option, and nothing is
    // written.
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
    // The output's coding history starts with the FuMa mode, padded like the source's, and spells
    // the given `upside-down` as Upside Down.
    const auto history = readWav (scratch.file ("caps_FuMa.wav")).metadata["bwav coding history"];
    EXPECT_TRUE (history.startsWith ("Rec Mode=FuMa;        ")) << history;
    EXPECT_TRUE (history.contains ("Mic Position=Upside Down;")) << history;
}

// An end far past the recording is clamped to its length, so all 9600 frames come out.
TEST (RenderCommands, AnEndPastTheRecordingMeansItsEnd)
{
    ScratchFolder scratch;
    recording (scratch, "a.wav");
    const auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "--end", "1000000000", "a.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (framesIn (scratch.file ("a_Stereo.wav")), 9600);
}

// --out-dir creates missing parent folders. When a parent is a regular file, the run fails with
// status 1 and a message naming the folder, and that file is left as it was.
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

// A zero-frame recording gets its own message rather than the --start hint meant for ranges past
// the end, and no output is made.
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

// Both inputs are called x.wav, so messages must use each path as given. The stereo one only warns
// that it is already decoded, and it is still written.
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

// The link points to a path that does not exist, yet it still counts as an existing output.
TEST (RenderCommands, DanglingLinkAsOutputNeedsForce)
{
    ScratchFolder scratch;
    recording (scratch, "a.wav");
    const auto link = scratch.file ("link.wav");
    ASSERT_EQ (symlink ("nowhere/missing.wav", link.getFullPathName ().toRawUTF8 ()), 0);

    auto run = velorane (scratch.folder, {"export", "--mode", "stereo", "-o", "link.wav", "a.wav"});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("--force")) << run.output;
    // Without --force the link itself must not be replaced or written through.
    EXPECT_TRUE (link.isSymbolicLink ()) << "the link is left alone";

    run = velorane (scratch.folder, {"export", "--mode", "stereo", "--force", "-o", "link.wav", "a.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // With --force a regular file replaces the link rather than writing through it to
    // nowhere/missing.wav.
    EXPECT_FALSE (link.isSymbolicLink ());
    EXPECT_EQ (framesIn (link), 9600);
}

// Already decoded recordings can only be copied. Six channels count as 5.1, two as stereo, and one
// as an unknown layout.
TEST (RenderCommands, DecodedRecordingsAreCopiedOnlyAsWhatTheyAre)
{
    ScratchFolder scratch;
    makeWav (scratch.file ("six.wav"), object ({{"channels", 6}, {"frames", 640}})); // 5.1 by its channel count
    makeWav (scratch.file ("two.wav"), object ({{"channels", 2}, {"frames", 640}})); // stereo
    makeWav (scratch.file ("one.wav"), object ({{"channels", 1}, {"frames", 640}})); // unknown

    // Each case gives the expected exit status, a phrase from the message and, on success, the
    // output's channel count. Stereo from 5.1 keeps only the front pair, and a mono input fills
    // the first channel of two.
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
        // Deleted before every case, so the failing cases can show that nothing was written, and
        // the successful ones are not refused as existing outputs.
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
        // Sample-exact copy: each output channel equals the input channel of the same index, or 0
        // beyond the input's count. For one.wav as stereo, channel 0 matches the input and channel
        // 1 is all zeros.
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
    // The read end is closed at once, so every write by velorane to its stdout fails with EPIPE or
    // raises SIGPIPE. A death by SIGPIPE would show as -SIGPIPE in exitStatus, not 0.
    ASSERT_EQ (pipe2 (fds, O_CLOEXEC), 0);
    close (fds[0]);
    const auto pid = spawn (scratch.folder, {"export", "--mode", "stereo", "--jobs", "1", "a.wav", "b.wav", "c.wav"},
                            fds[1], scratch.file ("errors.txt"));
    // The parent drops its write end, so only the child holds the pipe.
    close (fds[1]);

    EXPECT_EQ (exitStatus (pid), 0) << scratch.file ("errors.txt").loadFileAsString ();
    for (auto* name : {"a_Stereo.wav", "b_Stereo.wav", "c_Stereo.wav"})
        EXPECT_EQ (framesIn (scratch.file (name)), 9600) << name;
    // All three files are complete and no temporary file is left, although no name could be
    // printed.
    EXPECT_EQ (hiddenFiles (scratch.folder), 0) << "no temporary file left behind";
}

TEST (RenderCommands, InterruptedBatchRemovesItsTemporaryFilesAndNamesWhatIsUnfinished)
{
    ScratchFolder scratch;
    // 48000 * 30 is 1440000 frames, 30 s at 48 kHz, long enough for the test to catch a render
    // while it runs. The other takes are byte copies, made by copyFileTo.
    makeWav (scratch.file ("take1.wav"),
             object ({{"frames", 48000 * 30}, {"bext", object ({{"history", recorderHistory}})}}));
    const juce::StringArray takes{"take1", "take2", "take3", "take4"};
    for (int i = 1; i < takes.size (); ++i)
        ASSERT_TRUE (scratch.file ("take1.wav").copyFileTo (scratch.file (takes[i] + ".wav")));

    // With --report json (as a scheduler's time limit meets it, SIGTERM) each file's line says what became of it.
    const struct
    {
        int signal;
        const char* name;
        bool report;
    } signals[] = {{SIGINT, "SIGINT", false}, {SIGTERM, "SIGTERM", true}, {SIGHUP, "SIGHUP", false}};
    // The batch is rerun once per signal. Only the SIGTERM run asks for the JSON report.
    for (const auto& [signal, name, report] : signals)
    {
        for (const auto& take : takes)
            scratch.file (take + "_Binaural.wav").replaceWithText ("old export");
        juce::StringArray args{"export", "--mode", "binaural", "--jobs", "1", "--force"};
        for (const auto& take : takes)
            args.add (take + ".wav");
        if (report)
            args.addArray ({"--report", "json"});

        const auto printed = scratch.file ("printed.txt");
        // O_CLOEXEC keeps this descriptor out of any other exec. The child's copy on descriptor 1
        // lacks the flag and stays open.
        const int out = open (printed.getFullPathName ().toRawUTF8 (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const auto pid = spawn (scratch.folder, args, out, scratch.file ("errors.txt"));
        close (out);

        // Catch the batch with a render under way (its hidden temporary file present), stopped so that the
        // render cannot finish meanwhile, then signal it.
        bool sent = false;
        // Polls until a hidden file appears. If the child has already exited, WNOHANG returns its
        // pid and the assertion ends the test.
        while (!sent)
        {
            int status = 0;
            ASSERT_NE (waitpid (pid, &status, WNOHANG), pid) << "the batch ended before it could be interrupted";
            if (hiddenFiles (scratch.folder) == 0)
            {
                std::this_thread::yield ();
                continue;
            }
            // Stops the child and waits until it is stopped, then checks again, since the render
            // may have finished between the first check and the stop. A signal sent to a stopped
            // process waits until SIGCONT, and by then the temporary file is known to exist.
            kill (pid, SIGSTOP);
            ASSERT_EQ (waitpid (pid, &status, WUNTRACED), pid);
            if (hiddenFiles (scratch.folder) > 0)
            {
                kill (pid, signal);
                sent = true;
            }
            // Resumed on every pass, either to deliver the pending signal or to let the batch run
            // on until the next poll.
            kill (pid, SIGCONT);
        }

        const auto status = exitStatus (pid);
        const auto errors = scratch.file ("errors.txt").loadFileAsString ();
        // 128 + signal, for example 143 for SIGTERM, is a positive status. So velorane catches the
        // signal and exits by itself rather than being killed by it.
        EXPECT_EQ (status, 128 + signal) << errors;
        EXPECT_EQ (hiddenFiles (scratch.folder), 0) << "temporary files left behind";
        EXPECT_TRUE (errors.contains (juce::String ("velorane export: stopped by ") + name)) << errors;

        // Each output is either the old file, named as unfinished, or a complete new one, printed.
        juce::StringPairArray reported; // source -> status
        // Each stdout line must be one JSON object with source and status, and no source may
        // appear twice.
        if (report)
            for (const auto& line : juce::StringArray::fromLines (printed.loadFileAsString ().trimEnd ()))
            {
                const auto object = juce::JSON::parse (line);
                EXPECT_TRUE (object.isObject ()) << line;
                EXPECT_FALSE (reported.containsKey (object["source"].toString ())) << "reported twice: " << line;
                reported.set (object["source"].toString (), object["status"].toString ());
            }
        // With --report every take gets a line, the unfinished ones included. Without it there are
        // none.
        EXPECT_EQ (reported.size (), report ? takes.size () : 0) << printed.loadFileAsString ();
        int unfinished = 0;
        for (const auto& take : takes)
        {
            const auto output = scratch.file (take + "_Binaural.wav");
            const bool named = errors.contains (take + ".wav: interrupted; nothing written") ||
                               errors.contains (take + ".wav: not started");
            // An untouched placeholder marks an unfinished take, and errors must name it as
            // interrupted or not started.
            if (output.loadFileAsString () == "old export")
            {
                ++unfinished;
                EXPECT_TRUE (named) << take << "\n" << errors;
                if (report)
                {
                    EXPECT_TRUE (reported[take + ".wav"] == "interrupted" || reported[take + ".wav"] == "not started")
                        << take << ": " << reported[take + ".wav"];
                }
            }
            else
            {
                EXPECT_FALSE (named) << take << "\n" << errors;
                // Otherwise the output must be the full 1440000 frames, its path printed, and
                // never also named as unfinished.
                EXPECT_EQ (framesIn (output), 48000 * 30) << take;
                EXPECT_TRUE (printed.loadFileAsString ().contains (output.getFullPathName ())) << take;
                if (report)
                {
                    EXPECT_EQ (reported[take + ".wav"], "written") << take;
                }
            }
        }
        // The signal came while a render was under way, so at least one take is unfinished. The
        // summary matches the count, for example 1 gives "1 file left unfinished" and 3 gives "3
        // files left unfinished".
        EXPECT_GE (unfinished, 1);
        EXPECT_TRUE (
            errors.contains (juce::String (unfinished) + (unfinished == 1 ? " file" : " files") + " left unfinished"))
            << errors;
    }
}

TEST (RenderCommands, AnUnreadableOrRefusedHrtfFileFailsBeforeAnythingIsWritten)
{
    ScratchFolder scratch;
    recording (scratch, "take.wav");
    // A damaged head on which the SOFA reader itself crashes: the command must say so, not die with it.
    const auto crashing =
        juce::File (VL_SOURCE_DIR).getChildFile ("fuzz/findings/libmysofa-load-data-negative-memcpy.sofa");
    // ASSERT stops the test if the fixture cannot be copied, since the damaged cases would
    // otherwise test a missing file.
    ASSERT_TRUE (crashing.copyFileTo (scratch.file ("damaged.sofa")));
    // In every case args[4] is the --hrtf value, and the failure message must quote it.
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
    // Only take.wav and damaged.sofa remain, so each failure came before any output was created.
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "nothing written";
}

TEST (RenderCommands, FocusPushesBackWhatLiesOutsideIt)
{
    // A FuMa plane wave of tones from the front, exported with the focus on it (0,0: the default width and
    // depth), beside it (90,0,30,18) and nowhere: inside, the file is the unfocused one; outside, the unfocused
    // one times 10^(-18 / 20); sample for sample once the analysis has settled (0.25 s) and before the last frame
    // meets the recording's end.
    ScratchFolder scratch;
    juce::Array<juce::var> tones;
    tones.add (juce::Array<juce::var>{311.0, 0.15, 0.0});
    tones.add (juce::Array<juce::var>{1709.0, 0.1, 1.0});
    makeWav (scratch.file ("front.wav"),
             object ({{"frames", 24000},
                      {"bext", object ({{"history", recorderHistory}})},
                      {"plane_wave",
                       object ({{"encoding", "fuma"}, {"azimuth", 0.0}, {"elevation", 0.0}, {"tones", tones}})}}));
    const struct
    {
        const char* focus; // nullptr: none
        const char* output;
        double gain;
    } cases[] = {{nullptr, "plain.wav", 1.0}, {"0,0", "inside.wav", 1.0}, {"90,0,30,18", "outside.wav", 0.12589254}};
    juce::AudioBuffer<float> plain;
    for (const auto& c : cases)
    {
        juce::StringArray args{"export", "--mode", "stereo", "-o", c.output, "front.wav"};
        if (c.focus != nullptr)
            args.addArray (juce::StringArray{"--focus", c.focus});
        const auto run = velorane (scratch.folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto back = readWav (scratch.file (c.output));
        ASSERT_TRUE (back.ok);
        // The unfocused case comes first, so plain holds the reference before any comparison.
        if (c.focus == nullptr)
        {
            plain = back.samples;
            continue;
        }
        ASSERT_EQ (back.samples.getNumSamples (), plain.getNumSamples ()) << c.output;
        // getMagnitude is the largest absolute sample over all channels of the reference.
        const double peak = plain.getMagnitude (0, plain.getNumSamples ());
        double worst = 0.0;
        // Compared from frame 12000, 0.25 s at 48 kHz, up to 1024 frames before the end. The error
        // must stay under 2% of the peak, so a peak of 0.25 allows at most 0.005.
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 12000; j < plain.getNumSamples () - 1024; ++j)
                worst = std::max (
                    worst, std::abs (double (back.samples.getSample (ch, j)) - c.gain * plain.getSample (ch, j)));
        EXPECT_LT (worst, 0.02 * peak) << c.output;
    }
}
