/*
 * Runs the built velorane info command as a child process on fixture recordings and checks its
 * exit status, JSON and plain listing. runVelorane sends both output streams to temporary files
 * through a shell and reads them back once the program has ended. runJson puts info --json before
 * the file names, checks the status and parses standard output. path gives the full path the
 * command echoes back. The tests cover the keys of a readable file, the format of each fixture,
 * failures that do not stop the other files, usage errors, column alignment, where failures are
 * written and damaged headers.
 */
#include "tests/fixtures/FixtureFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    // The defaults stay when the process could not start or ran too long; an exitCode of -1 then
    // fails every caller's status check.
    struct Run
    {
        int exitCode = -1;
        juce::String output; // standard output
        juce::String errors; // standard error
    };

    /** Runs the built `velorane` with args and collects its standard output and standard error apart.
        A run that has not ended after 30 s is stopped and fails the test. */
    Run runVelorane (const juce::StringArray& args)
    {
        // Two temporary file names for the shell to write into; both are read back before these
        // objects are destroyed and delete them at the end of the function.
        const juce::TemporaryFile out, err;
        // The shell receives the two file names as $1 and $2, with sh as $0, shifts them off, and
        // execs the remaining words with output and errors redirected. Quoting "$@" keeps each
        // argument one word, spaces included, and exec replaces the shell, so the exit code seen
        // is the program's own.
        juce::StringArray command{"/bin/sh",
                                  "-c",
                                  "out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"",
                                  "sh",
                                  out.getFile ().getFullPathName (),
                                  err.getFile ().getFullPathName (),
                                  VL_VELORANE_EXE};
        command.addArray (args);

        // Stream flags 0 tell ChildProcess to capture nothing, which leaves both streams to the
        // shell's redirection.
        juce::ChildProcess process;
        Run run;
        if (!process.start (command, 0))
            return run;

        // ADD_FAILURE marks the test failed but lets it go on; the process is killed and its files
        // are never read.
        if (!process.waitForProcessToFinish (30000))
        {
            ADD_FAILURE () << "velorane " << args.joinIntoString (" ") << " still runs after 30 s";
            process.kill ();
            return run;
        }

        run.exitCode = (int)process.getExitCode ();
        run.output = out.getFile ().loadFileAsString ();
        run.errors = err.getFile ().loadFileAsString ();
        return run;
    }

    // Both checks are EXPECTs, so a wrong status still lets the parse and the callers' checks run.
    // When parsing fails, the result stays a void var whose size of 0 then fails the callers' size
    // checks.
    juce::var runJson (const juce::StringArray& files, int expectedExit)
    {
        juce::StringArray args{"info", "--json"};
        args.addArray (files);
        const auto run = runVelorane (args);
        EXPECT_EQ (run.exitCode, expectedExit) << run.output;

        juce::var parsed;
        const auto result = juce::JSON::parse (run.output, parsed);
        EXPECT_TRUE (result.wasOk ()) << result.getErrorMessage () << "\n" << run.output;
        return parsed;
    }

    // The full path of a fixture, in the same form the command writes back in path fields and
    // error lines.
    juce::String path (const char* name)
    {
        return fixtures::file (name).getFullPathName ();
    }
} // namespace

// For one readable fixture, the object must hold exactly the 19 listed keys, because the property
// count is compared as well as each name, and each value must match what the file's header holds.
TEST (InfoCommand, JsonHasEveryKeyForARecording)
{
    const auto json = runJson ({path ("cues.wav")}, 0);
    ASSERT_TRUE (json.isArray ());
    ASSERT_EQ (json.size (), 1);
    const auto& o = json[0];

    const juce::StringArray keys{"path",
                                 "hasReader",
                                 "format",
                                 "micPosition",
                                 "sampleRate",
                                 "bitDepth",
                                 "numChannels",
                                 "lengthSeconds",
                                 "correctionFilterApplied",
                                 "firstChannelIndex",
                                 "originator",
                                 "originationDate",
                                 "originationTime",
                                 "note",
                                 "cuePoints",
                                 "formatSource",
                                 "n3d",
                                 "formatProblem",
                                 "assumed"};
    auto* object = o.getDynamicObject ();
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getProperties ().size (), keys.size ());
    for (auto& key : keys)
        EXPECT_TRUE (object->hasProperty (key)) << key;

    EXPECT_EQ (o["path"].toString (), path ("cues.wav"));
    EXPECT_TRUE ((bool)o["hasReader"]);
    EXPECT_EQ (o["format"].toString (), "FuMa");
    EXPECT_EQ (o["micPosition"].toString (), "Unknown");
    EXPECT_EQ ((double)o["sampleRate"], 48000.0);
    EXPECT_EQ ((int)o["bitDepth"], 24);
    EXPECT_EQ ((int)o["numChannels"], 4);
    // 0.01 s at the 48000 Hz checked above is 480 frames.
    EXPECT_DOUBLE_EQ ((double)o["lengthSeconds"], 0.01);
    EXPECT_FALSE ((bool)o["correctionFilterApplied"]);
    EXPECT_EQ ((int)o["firstChannelIndex"], 0);
    EXPECT_EQ (o["originator"].toString (), "TREVANT Q8-XT");
    EXPECT_EQ (o["originationDate"].toString (), "2024-05-01");
    EXPECT_EQ (o["originationTime"].toString (), "12:34:56");
    EXPECT_EQ (o["note"].toString (), "Forest, dawn");

    const auto& cues = o["cuePoints"];
    ASSERT_EQ (cues.size (), 3);
    EXPECT_EQ ((int)cues[1]["identifier"], 2);
    EXPECT_EQ ((int)cues[1]["offset"], 240);
    // The label is built from UTF-8 bytes, so its characters beyond ASCII must pass through the
    // JSON unchanged.
    EXPECT_EQ (cues[1]["label"].toString (), juce::String::fromUTF8 ("\xc3\x89tude \xe9\x9b\xa8"));
}

// All six fixtures go to one run, and the array keeps argument order, so row i of the table is
// checked against object i.
TEST (InfoCommand, ReportsEveryFixtureAsTheMediaFileReadsIt)
{
    struct Expect
    {
        const char* file;
        const char* format;
        const char* mic;
        int firstChannelIndex;
    };
    const Expect cases[] = {
        {"rec_ambix.wav", "AmbiX", "Upright", 0},           {"rec_mic_both.wav", "FuMa", "Endfire", 0},
        {"fam_fumaambix_78910.wav", "AmbiX", "Unknown", 7}, {"fam_afmt_1234.wav", "Ambisonics A", "Unknown", 1},
        {"fam_other_6ch.wav", "Surround", "Unknown", 1},    {"plain_stereo.wav", "Stereo", "Unknown", 0},
    };

    juce::StringArray files;
    for (auto& c : cases)
        files.add (path (c.file));

    const auto json = runJson (files, 0);
    ASSERT_EQ (json.size (), (int)std::size (cases));

    for (int i = 0; i < json.size (); ++i)
    {
        SCOPED_TRACE (cases[i].file);
        EXPECT_EQ (json[i]["format"].toString (), cases[i].format);
        EXPECT_EQ (json[i]["micPosition"].toString (), cases[i].mic);
        EXPECT_EQ ((int)json[i]["firstChannelIndex"], cases[i].firstChannelIndex);
    }
}

// One run gets five files: one missing, one a folder, two unreadable and one good. The status is
// 1, but the array still holds one object per file, in order.
TEST (InfoCommand, MissingAndUnreadableFilesFailWithoutStoppingTheOthers)
{
    const auto json = runJson ({path ("no_such.wav"), path ("broken_not_riff.wav"), path ("broken_zero_rate.wav"),
                                path ("a_folder.wav"), path ("plain_6ch.wav")},
                               1);
    ASSERT_EQ (json.size (), 5);

    // The missing file and the folder get two properties each; for the missing one they are path
    // and error.
    for (int i : {0, 3})
    {
        auto* missing = json[i].getDynamicObject ();
        ASSERT_NE (missing, nullptr);
        EXPECT_EQ (missing->getProperties ().size (), 2);
    }
    EXPECT_EQ (json[0]["path"].toString (), path ("no_such.wav"));
    EXPECT_EQ (json[0]["error"].toString (), "File does not exist");
    EXPECT_EQ (json[3]["error"].toString (), "File is a folder");

    // Unreadable files keep every key, and say why.
    EXPECT_TRUE (json[1]["error"].toString ().startsWith ("Not a WAV file")) << json[1]["error"].toString ();
    EXPECT_TRUE (json[2]["error"].toString ().contains ("sample rate")) << json[2]["error"].toString ();
    for (int i : {1, 2})
    {
        // Each has 20 properties, one more than a readable file's 19, with error among them; the
        // reader fields show that nothing was read.
        EXPECT_EQ (json[i].getDynamicObject ()->getProperties ().size (), 20);
        EXPECT_FALSE ((bool)json[i]["hasReader"]);
        EXPECT_EQ (json[i]["format"].toString (), "Unknown");
        EXPECT_EQ ((double)json[i]["sampleRate"], 0.0);
        EXPECT_EQ (json[i]["cuePoints"].size (), 0);
    }

    // The last file is still read after the four failures before it.
    EXPECT_EQ (json[4]["format"].toString (), "Surround");
}

// Every .wav in the fixture folder, broken ones included, goes to one run. Status 1 comes from the
// broken files, and an array as long as the file list shows that none was dropped and the output
// was not cut short.
TEST (InfoCommand, EveryFixtureAndBrokenFileIsReportedWithoutACrash)
{
    juce::StringArray files;
    for (auto& f : fixtures::folder ().findChildFiles (juce::File::findFiles, false, "*.wav"))
        files.add (f.getFullPathName ());
    // Sorting gives the same argument order on every run, whatever order the folder listing
    // returns.
    files.sort (false);

    const auto json = runJson (files, 1);
    EXPECT_EQ (json.size (), files.size ());
}

// Status 2 comes for no file, for --json with no file after it, and for an unknown option even
// beside a readable file.
TEST (InfoCommand, UsageErrorsAndHelp)
{
    EXPECT_EQ (runVelorane ({"info"}).exitCode, 2);
    EXPECT_EQ (runVelorane ({"info", "--json"}).exitCode, 2);
    EXPECT_EQ (runVelorane ({"info", "--bogus", path ("cues.wav")}).exitCode, 2);

    const auto help = runVelorane ({"info", "--help"});
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("velorane info [--json] FILE..."));
}

TEST (InfoCommand, HumanListingIsAligned)
{
    const auto run = runVelorane ({"info", path ("rec_ambix.wav"), path ("no_such.wav")});
    EXPECT_EQ (run.exitCode, 1);

    const auto lines = juce::StringArray::fromLines (run.output);
    EXPECT_EQ (lines[0], path ("rec_ambix.wav"));

    // Every value starts in the same column, whatever the length of its label.
    const std::pair<const char*, const char*> rows[] = {{"Format", "AmbiX"},
                                                        {"Mic position", "Upright"},
                                                        {"Sample rate", "48000 Hz"},
                                                        {"Correction filter applied", "no"},
                                                        {"Originator", "TREVANT Q8-XT"}};
    // This is set by the first row, Format, and each later row must put its value in the same
    // column. Two spaces, the 25-character label Correction filter applied and at least one space
    // mean the values start at column 28 or later.
    int valueColumn = -1;
    for (auto& [label, value] : rows)
    {
        // This stays -1 when no line begins with the indented label, so the ASSERT below stops the
        // test.
        auto found = -1;
        for (auto& candidate : lines)
            if (candidate.startsWith ("  " + juce::String (label) + " "))
                found = candidate.indexOf (value);
        ASSERT_GT (found, 0) << label;
        if (valueColumn < 0)
            valueColumn = found;
        EXPECT_EQ (found, valueColumn) << label;
    }

    EXPECT_TRUE (run.output.contains ("AmbiX"));
    EXPECT_TRUE (run.output.contains ("Upright"));
    EXPECT_EQ (run.errors, "velorane info: " + path ("no_such.wav") + ": File does not exist\n");
}

// A file that is not read gets its reason alone, on standard error: no table of zeros on standard output.
// A named pipe or a device is refused before it is opened (opening a pipe would wait for a writer for ever).
TEST (InfoCommand, FailuresGoAloneToStandardError)
{
    // TemporaryFile supplies an unused name, mkfifo makes the named pipe there, and the object's
    // destructor removes it.
    const juce::TemporaryFile fifoName;
    const auto fifo = fifoName.getFile ().getFullPathName ();
    ASSERT_EQ (mkfifo (fifo.toRawUTF8 (), 0600), 0);

    const std::pair<juce::String, juce::String> failures[] = {
        {path ("no_such.wav"), "File does not exist"},
        {path ("a_folder.wav"), "File is a folder"},
        {fifo, "File is a named pipe, not a regular file"},
        {"/dev/zero", "File is a device, not a regular file"},
        {path ("broken_zero_rate.wav"), "Not a WAV file this program can read: its sample rate is 0"},
        {path ("broken_bits48.wav"),
         "Not a WAV file this program can read: 48-bit samples are not supported (at most 32)"},
    };

    // The readable file comes first and the failures follow in table order, so expectedErrors
    // lists the lines of standard error in the order the files are given.
    juce::StringArray args{"info", path ("rec_ambix.wav")};
    juce::StringArray expectedErrors;
    for (auto& [file, reason] : failures)
    {
        args.add (file);
        expectedErrors.add ("velorane info: " + file + ": " + reason);
    }

    const auto text = runVelorane (args);
    EXPECT_EQ (text.exitCode, 1);
    // trimEnd drops the final newline, so fromLines yields no empty last line.
    EXPECT_EQ (juce::StringArray::fromLines (text.errors.trimEnd ()), expectedErrors);
    EXPECT_TRUE (text.output.startsWith (path ("rec_ambix.wav") + "\n")) << text.output;
    for (auto& [file, reason] : failures)
    {
        EXPECT_FALSE (text.output.contains (file)) << file;
        EXPECT_FALSE (text.output.contains (reason)) << reason;
    }
    EXPECT_FALSE (text.output.contains (" 0 Hz"));

    // With --json the objects keep their errors, and standard error tells the same.
    args.insert (1, "--json");
    const auto json = runVelorane (args);
    EXPECT_EQ (json.exitCode, 1);
    EXPECT_EQ (juce::StringArray::fromLines (json.errors.trimEnd ()), expectedErrors);
    const auto parsed = juce::JSON::parse (json.output);
    // Seven objects: the readable file, then the six failures in argument order; index i + 1 skips
    // the readable one.
    ASSERT_EQ (parsed.size (), 1 + (int)std::size (failures)) << json.output;
    for (int i = 0; i < (int)std::size (failures); ++i)
        EXPECT_EQ (parsed[i + 1]["error"].toString (), failures[i].second);
}

// Files other programs read, info reads too: its length is that of the audio in the file (480 frames).
TEST (InfoCommand, ReportsTheLengthOfDamagedRecordings)
{
    // Each pair holds a file name and the bit depth that file must report.
    const std::pair<const char*, int> cases[] = {{"damaged_20bit.wav", 20},
                                                 {"damaged_data_first.wav", 24},
                                                 {"damaged_riff0_data0.wav", 24},
                                                 {"damaged_riff0.wav", 24},
                                                 {"damaged_riffff_dataff.wav", 24}};
    juce::StringArray files;
    for (auto& c : cases)
        files.add (path (c.first));

    const auto json = runJson (files, 0);
    ASSERT_EQ (json.size (), (int)std::size (cases));
    for (int i = 0; i < json.size (); ++i)
    {
        SCOPED_TRACE (cases[i].first);
        EXPECT_TRUE ((bool)json[i]["hasReader"]);
        EXPECT_DOUBLE_EQ ((double)json[i]["lengthSeconds"], 0.01);
        EXPECT_EQ ((int)json[i]["bitDepth"], cases[i].second);
        EXPECT_EQ (json[i]["format"].toString (), "FuMa");
    }
}
