#include "tests/fixtures/FixtureFiles.h"

#include <gtest/gtest.h>

namespace
{
    struct Run
    {
        int exitCode = -1;
        juce::String output;
    };

    /** Runs the built `velorane` with args and collects its standard output. */
    Run runVelorane (const juce::StringArray& args)
    {
        juce::StringArray command { VL_VELORANE_EXE };
        command.addArray (args);

        juce::ChildProcess process;
        Run run;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return run;

        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    juce::var runJson (const juce::StringArray& files, int expectedExit)
    {
        juce::StringArray args { "info", "--json" };
        args.addArray (files);
        const auto run = runVelorane (args);
        EXPECT_EQ (run.exitCode, expectedExit) << run.output;

        juce::var parsed;
        const auto result = juce::JSON::parse (run.output, parsed);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << run.output;
        return parsed;
    }

    juce::String path (const char* name) { return fixtures::file (name).getFullPathName(); }
}

TEST (InfoCommand, JsonHasEveryKeyForARecording)
{
    const auto json = runJson ({ path ("cues.wav") }, 0);
    ASSERT_TRUE (json.isArray());
    ASSERT_EQ (json.size(), 1);
    const auto& o = json[0];

    const juce::StringArray keys { "path", "hasReader", "format", "micPosition", "sampleRate", "bitDepth",
                                   "numChannels", "lengthSeconds", "correctionFilterApplied", "firstChannelIndex",
                                   "originator", "originationDate", "originationTime", "note", "cuePoints" };
    auto* object = o.getDynamicObject();
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getProperties().size(), keys.size());
    for (auto& key : keys)
        EXPECT_TRUE (object->hasProperty (key)) << key;

    EXPECT_EQ (o["path"].toString(), path ("cues.wav"));
    EXPECT_TRUE ((bool) o["hasReader"]);
    EXPECT_EQ (o["format"].toString(), "FuMa");
    EXPECT_EQ (o["micPosition"].toString(), "Unknown");
    EXPECT_EQ ((double) o["sampleRate"], 48000.0);
    EXPECT_EQ ((int) o["bitDepth"], 24);
    EXPECT_EQ ((int) o["numChannels"], 4);
    EXPECT_DOUBLE_EQ ((double) o["lengthSeconds"], 0.01);
    EXPECT_FALSE ((bool) o["correctionFilterApplied"]);
    EXPECT_EQ ((int) o["firstChannelIndex"], 0);
    EXPECT_EQ (o["originator"].toString(), "TREVANT Q8-XT");
    EXPECT_EQ (o["originationDate"].toString(), "2024-05-01");
    EXPECT_EQ (o["originationTime"].toString(), "12:34:56");
    EXPECT_EQ (o["note"].toString(), "Forest, dawn");

    const auto& cues = o["cuePoints"];
    ASSERT_EQ (cues.size(), 3);
    EXPECT_EQ ((int) cues[1]["identifier"], 2);
    EXPECT_EQ ((int) cues[1]["offset"], 240);
    EXPECT_EQ (cues[1]["label"].toString(), juce::String::fromUTF8 ("\xc3\x89tude \xe9\x9b\xa8"));
}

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
        { "rec_ambix.wav", "AmbiX", "Upright", 0 },
        { "rec_mic_both.wav", "FuMa", "Endfire", 0 },
        { "fam_fumaambix_78910.wav", "AmbiX", "Unknown", 7 },
        { "fam_afmt_1234.wav", "Ambisonics A", "Unknown", 1 },
        { "fam_other_6ch.wav", "Surround", "Unknown", 1 },
        { "plain_stereo.wav", "Stereo", "Unknown", 0 },
    };

    juce::StringArray files;
    for (auto& c : cases)
        files.add (path (c.file));

    const auto json = runJson (files, 0);
    ASSERT_EQ (json.size(), (int) std::size (cases));

    for (int i = 0; i < json.size(); ++i)
    {
        SCOPED_TRACE (cases[i].file);
        EXPECT_EQ (json[i]["format"].toString(), cases[i].format);
        EXPECT_EQ (json[i]["micPosition"].toString(), cases[i].mic);
        EXPECT_EQ ((int) json[i]["firstChannelIndex"], cases[i].firstChannelIndex);
    }
}

TEST (InfoCommand, MissingAndUnreadableFilesFailWithoutStoppingTheOthers)
{
    const auto json = runJson ({ path ("no_such.wav"), path ("broken_not_riff.wav"), path ("broken_zero_rate.wav"),
                                 path ("a_folder.wav"), path ("plain_6ch.wav") },
                               1);
    ASSERT_EQ (json.size(), 5);

    for (int i : { 0, 3 })
    {
        auto* missing = json[i].getDynamicObject();
        ASSERT_NE (missing, nullptr);
        EXPECT_EQ (missing->getProperties().size(), 2);
        EXPECT_EQ (json[i]["error"].toString(), "File does not exist");
    }
    EXPECT_EQ (json[0]["path"].toString(), path ("no_such.wav"));

    for (int i : { 1, 2 })
    {
        EXPECT_FALSE ((bool) json[i]["hasReader"]);
        EXPECT_EQ (json[i]["format"].toString(), "Unknown");
        EXPECT_EQ ((double) json[i]["sampleRate"], 0.0);
        EXPECT_EQ (json[i]["cuePoints"].size(), 0);
    }

    EXPECT_EQ (json[4]["format"].toString(), "Surround");
}

TEST (InfoCommand, EveryFixtureAndBrokenFileIsReportedWithoutACrash)
{
    juce::StringArray files;
    for (auto& f : fixtures::folder().findChildFiles (juce::File::findFiles, false, "*.wav"))
        files.add (f.getFullPathName());
    files.sort (false);

    const auto json = runJson (files, 1);
    EXPECT_EQ (json.size(), files.size());
}

TEST (InfoCommand, UsageErrorsAndHelp)
{
    EXPECT_EQ (runVelorane ({ "info" }).exitCode, 2);
    EXPECT_EQ (runVelorane ({ "info", "--json" }).exitCode, 2);
    EXPECT_EQ (runVelorane ({ "info", "--bogus", path ("cues.wav") }).exitCode, 2);

    const auto help = runVelorane ({ "info", "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("velorane info [--json] FILE..."));
}

TEST (InfoCommand, HumanListingIsAligned)
{
    const auto run = runVelorane ({ "info", path ("rec_ambix.wav"), path ("no_such.wav") });
    EXPECT_EQ (run.exitCode, 1);

    const auto lines = juce::StringArray::fromLines (run.output);
    EXPECT_EQ (lines[0], path ("rec_ambix.wav"));

    // Every value starts in the same column, whatever the length of its label.
    const std::pair<const char*, const char*> rows[] = { { "Format", "AmbiX" },
                                                         { "Mic position", "Upright" },
                                                         { "Sample rate", "48000 Hz" },
                                                         { "Correction filter applied", "no" },
                                                         { "Originator", "TREVANT Q8-XT" } };
    int valueColumn = -1;
    for (auto& [label, value] : rows)
    {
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
    EXPECT_TRUE (run.output.contains ("File does not exist"));
}
