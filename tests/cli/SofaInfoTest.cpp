// `velorane info` of measured heads in SOFA files, checked against what netCDF's own ncdump reads from them.
#include "tests/fixtures/SofaFixtures.h"

#include <gtest/gtest.h>

namespace
{
    // Both tests read this SOFA file installed with libmysofa. Later asserts expect 710
    // directions, 44100 Hz, and a full size of 1173158 bytes.
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");

    // exitCode stays at -1 when the process cannot be started or is killed after the timeout, so
    // any exit-status check then fails.
    struct Run
    {
        int exitCode = -1;
        juce::String output, errors;
    };

    // Wraps the command in a /bin/sh script. The two temporary paths become $1 and $2 ("sh" is
    // $0), are shifted off, and the rest is exec'd with stdout and stderr redirected to the two
    // files, so the two streams are captured whole and kept apart.
    Run run (const juce::StringArray& command)
    {
        const juce::TemporaryFile out, err;
        juce::StringArray shell{"/bin/sh",
                                "-c",
                                "out=$1; err=$2; shift 2; exec \"$@\" >\"$out\" 2>\"$err\"",
                                "sh",
                                out.getFile ().getFullPathName (),
                                err.getFile ().getFullPathName ()};
        shell.addArray (command);
        juce::ChildProcess process;
        Run r;
        // Flags 0 read no stream through a pipe, since the shell writes both streams to the files.
        if (!process.start (shell, 0))
            return r;
        // On a 60 s timeout the failure is recorded, the child is killed and r comes back with
        // exitCode -1 and empty text.
        if (!process.waitForProcessToFinish (60000))
        {
            ADD_FAILURE () << command.joinIntoString (" ") << " still runs after 60 s";
            process.kill ();
            return r;
        }
        r.exitCode = int (process.getExitCode ());
        // The files are read before return, because the TemporaryFile objects delete them when
        // they go out of scope.
        r.output = out.getFile ().loadFileAsString ();
        r.errors = err.getFile ().loadFileAsString ();
        return r;
    }

    Run velorane (const juce::StringArray& args)
    {
        juce::StringArray command{VL_VELORANE_EXE};
        command.addArray (args);
        return run (command);
    }

    // A global attribute or a dimension as ncdump -h prints it ("name = value ;").
    juce::String ncdumpValue (const juce::File& file, const juce::String& name)
    {
        // Reads only the header. A line such as "M = 710 ;" gives "710", and ":Title =
        // \"Asymmetric synthetic head\" ;" gives the unquoted title. When no line matches, the
        // result is an empty string.
        const auto header = run ({VL_NCDUMP, "-h", file.getFullPathName ()}).output;
        for (auto line : juce::StringArray::fromLines (header))
        {
            // Trimming drops ncdump's indentation so the prefix test can match; the " = " in the
            // prefix keeps "M" from matching longer names.
            line = line.trim ();
            if (line.startsWith (name + " = "))
                return line.fromFirstOccurrenceOf (" = ", false, false)
                    .upToLastOccurrenceOf (" ;", false, false)
                    .unquoted ();
        }
        return {};
    }

    double ncdumpRate (const juce::File& file)
    {
        // With -v the variable's data follows the header, so the last "Data.SamplingRate = " is
        // its value, e.g. "Data.SamplingRate = 44100 ;" gives 44100.
        const auto dump = run ({VL_NCDUMP, "-v", "Data.SamplingRate", file.getFullPathName ()}).output;
        return dump.fromLastOccurrenceOf ("Data.SamplingRate = ", false, false)
            .upToFirstOccurrenceOf (" ;", false, false)
            .getDoubleValue ();
    }
} // namespace

TEST (SofaInfo, JsonHasTheFactsNetcdfReads)
{
    // The TemporaryFile only supplies a unique path; a folder is made there and removed at the
    // end.
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile ();
    ASSERT_TRUE (folder.createDirectory ());
    // Recognised by content even without the .sofa name; by name even when it is damaged.
    const auto synthetic = folder.getChildFile ("head.nc");
    ASSERT_TRUE (sofa_fixtures::write (sofa_fixtures::syntheticHead (48000.0, 128, 15.0), synthetic));

    // Both files get identical checks; SCOPED_TRACE tags each failure with the file name.
    for (const auto& file : {kemar, synthetic})
    {
        SCOPED_TRACE (file.getFileName ());
        const auto r = velorane ({"info", "--json", file.getFullPathName ()});
        EXPECT_EQ (r.exitCode, 0) << r.errors;
        EXPECT_TRUE (r.errors.isEmpty ()) << r.errors;
        juce::var json;
        ASSERT_TRUE (juce::JSON::parse (r.output, json).wasOk ()) << r.output;
        // The JSON output is an array with one object per file argument, so one file gives size 1.
        ASSERT_EQ (json.size (), 1);
        const auto& o = json[0];
        const juce::StringArray keys{"path",      "format",       "directions",   "sampleRate", "filterLength",
                                     "receivers", "listenerName", "databaseName", "title"};
        ASSERT_NE (o.getDynamicObject (), nullptr);
        // Requiring exactly these nine properties makes an extra key fail too.
        EXPECT_EQ (o.getDynamicObject ()->getProperties ().size (), keys.size ());
        for (const auto& key : keys)
            EXPECT_TRUE (o.hasProperty (key)) << key;
        EXPECT_EQ (o["path"].toString (), file.getFullPathName ());
        EXPECT_EQ (o["format"].toString (), "SOFA");
        // The counts must equal the SOFA dimensions M, N and R; names with a leading ":" are
        // global attributes.
        EXPECT_EQ (int (o["directions"]), ncdumpValue (file, "M").getIntValue ());
        EXPECT_EQ (int (o["filterLength"]), ncdumpValue (file, "N").getIntValue ());
        EXPECT_EQ (int (o["receivers"]), ncdumpValue (file, "R").getIntValue ());
        // The rate is compared with exact double equality against the value ncdump prints.
        EXPECT_EQ (double (o["sampleRate"]), ncdumpRate (file));
        EXPECT_EQ (o["listenerName"].toString (), ncdumpValue (file, ":ListenerShortName"));
        EXPECT_EQ (o["databaseName"].toString (), ncdumpValue (file, ":DatabaseName"));
        EXPECT_EQ (o["title"].toString (), ncdumpValue (file, ":Title"));
    }
    // What ncdump read is what the files hold.
    EXPECT_EQ (ncdumpValue (kemar, "M"), "710");
    EXPECT_EQ (ncdumpValue (kemar, ":ListenerShortName"), "KEMAR, normal pinna");
    EXPECT_EQ (ncdumpValue (synthetic, ":Title"), "Asymmetric synthetic head");

    // Without --json the output is text with labels padded to a fixed column, so the expected
    // strings include that spacing.
    const auto human = velorane ({"info", kemar.getFullPathName ()});
    EXPECT_EQ (human.exitCode, 0);
    EXPECT_TRUE (human.output.contains ("Directions                710")) << human.output;
    EXPECT_TRUE (human.output.contains ("Sample rate               44100 Hz")) << human.output;
    EXPECT_TRUE (human.output.contains ("Listener                  KEMAR, normal pinna")) << human.output;
    folder.deleteRecursively ();
}

TEST (SofaInfo, DamagedFileIsReportedWithExitStatusOne)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile ();
    ASSERT_TRUE (folder.createDirectory ());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (kemar.loadFileAsData (bytes));
    const auto cut = folder.getChildFile ("cut.sofa");
    // Keeps the first half of the KEMAR bytes, which is where the sizes in the expected message
    // come from.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData (), bytes.getSize () / 2));
    const auto text = folder.getChildFile ("notes.sofa");
    // Plain text under a .sofa name has to be rejected by its content.
    ASSERT_TRUE (text.replaceWithText ("not a head\n"));

    const struct
    {
        juce::File file;
        const char* says;
    } cases[] = {
        {cut, "is incomplete: it should be 1173158 bytes long but has 586579."},
        {text, "is not a SOFA file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName ());
        // The bad file comes first and KEMAR second: the exit status is 1 and stderr names the
        // path, but the JSON still holds two entries, an "error" object and then the good file's
        // facts.
        const auto json = velorane ({"info", "--json", c.file.getFullPathName (), kemar.getFullPathName ()});
        EXPECT_EQ (json.exitCode, 1);
        EXPECT_TRUE (json.errors.contains (c.file.getFullPathName ())) << json.errors;
        EXPECT_TRUE (json.errors.contains (c.says)) << json.errors;
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (json.output, parsed).wasOk ()) << json.output;
        ASSERT_EQ (parsed.size (), 2);
        EXPECT_TRUE (parsed[0]["error"].toString ().contains (c.says));
        EXPECT_EQ (int (parsed[1]["directions"]), 710); // the good file after it is still read

        // In text mode, a lone bad file prints nothing on stdout.
        const auto human = velorane ({"info", c.file.getFullPathName ()});
        EXPECT_EQ (human.exitCode, 1);
        EXPECT_TRUE (human.errors.contains (c.says)) << human.errors;
        EXPECT_TRUE (human.output.isEmpty ()) << human.output;
    }
    folder.deleteRecursively ();
}
