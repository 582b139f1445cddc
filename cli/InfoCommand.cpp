/*
 * Implements the info command, which reads each file named on the command line and reports its
 * facts. Each argument is resolved against the working directory and turned into a FileReport by
 * readFile: a measured head in SOFA form fills in HrtfSet facts, and anything else is opened as a
 * VLFile recording with --assume applied. runInfoCommand then prints each report as text
 * (printHuman, printSofa, printLine), or collects toJson objects into one array printed at the
 * end. Failures and warnings for each file go to standard error, and the exit status records
 * whether every file was read.
 */
#include "cli/AssumeOption.h"
#include "cli/CliCommands.h"
#include "cli/CommandLine.h"

#include "media/SofaFile.h"
#include "media/VLFile.h"

#include <iostream>
#include <stdexcept>

namespace
{
    // The usage text printed for --help and after every usage error. It embeds
    // VL_ASSUME_OPTION_HELP so that it documents the --assume option registered by
    // AssumeOption::add.
    const char* infoUsage = "usage: velorane info [--json] FILE...\n"
                            "\n"
                            "Prints each recording's facts as the program reads them: format, microphone position,\n"
                            "sample rate, bit depth, channels, length, correction filter, first iXML channel index,\n"
                            "originator, origination date and time, note and cue points.\n"
                            "For a measured head in a SOFA file (recognised by its content or a .sofa name): its\n"
                            "directions, sample rate, filter length, receivers, listener, database and title.\n"
                            "\n"
                            "  --json        one JSON array with one object per file\n"
                            "  -h, --help    this text\n"
                            "\n"
                            "The format comes from the recorder's metadata, else a B-format sub-format (.amb),\n"
                            "else the ASWG ambisonic fields of the iXML, else --assume:\n"
                            "\n" VL_ASSUME_OPTION_HELP "\n"
                            "A file that cannot be read is reported on standard error (and, with --json, by an\n"
                            "\"error\" key in its object).\n"
                            "\n"
                            "Exit status: 0 when every file was read, 1 when any was not, 2 for a usage error.\n";

    /** What was read from one file named on the command line. */
    struct FileReport
    {
        juce::String path;
        // Set when SofaFile::readFacts fails or VLFile's constructor throws. It takes precedence
        // over problem in wasRead, failure and toJson.
        juce::String error;   // the file could not be opened at all
        // For a recording this holds VLFile::getReadProblem even when a reader exists, but in that
        // case wasRead ignores it.
        juce::String problem; // it was opened but cannot be read as a recording
        juce::String warning; // --assume was ignored
        bool hasReader = false;
        bool sofa = false; // a measured head: facts instead of info
        HrtfSet::Facts facts;
        VLFileInfo info;
        std::vector<CuePoint> cuePoints;

        // A WAV file with a reader counts as read even if problem is non-empty. A SOFA file counts
        // as read whenever readFacts left no error.
        bool wasRead () const { return error.isEmpty () && (hasReader || sofa); }
        // Falls back to problem when error is empty. readFile fills problem with a generic message
        // whenever a recording has no reader, so this is not empty for any report that failed to
        // read.
        juce::String failure () const { return error.isNotEmpty () ? error : problem; }
    };

    // SOFA is tried first and returns at once, so --assume and the WAV reader never touch a
    // measured head. Any std::runtime_error from opening the recording becomes the report's error
    // instead of ending the command.
    FileReport readFile (const juce::String& argument, const FormatAssumption& assumption)
    {
        FileReport report;
        report.path = argument;

        const auto file = juce::File::getCurrentWorkingDirectory ().getChildFile (argument);
        // An empty argument skips the SOFA test and hands VLFile a default juce::File rather than
        // the working directory that the resolved path would point at.
        if (argument.isNotEmpty () && SofaFile::looksLikeSofa (file))
        {
            report.sofa = true;
            const auto result = SofaFile::readFacts (file, report.facts);
            if (result.failed ())
                report.error = result.getErrorMessage ();
            return report;
        }

        try
        {
            VLFile vlFile (argument.isEmpty () ? juce::File () : file, false);
            report.hasReader = vlFile.hasReader ();
            report.problem = vlFile.getReadProblem ();
            if (report.hasReader)
                report.warning = AssumeOption::apply (vlFile, assumption);
            // Guarantees that a file without a reader always carries a message, even when VLFile
            // gave no reason.
            if (!report.hasReader && report.problem.isEmpty ())
                report.problem = "Not a WAV file this program can read";
            // info and cuePoints are copied even without a reader, so the JSON object of an
            // unreadable recording still lists its fields.
            report.info = vlFile.info;
            report.cuePoints = vlFile.cuePoints;
        }
        catch (const std::runtime_error& e)
        {
            report.error = e.what ();
        }

        return report;
    }

    // Produces one of three shapes: only path and error when the file could not be opened, the
    // SOFA facts, or the full recording fields with an error key added when there is no reader.
    juce::var toJson (const FileReport& r)
    {
        auto* object = new juce::DynamicObject ();
        // The var takes ownership of the reference-counted DynamicObject, so object is filled
        // through a raw pointer and never deleted here.
        juce::var result (object);
        object->setProperty ("path", r.path);

        if (r.error.isNotEmpty ())
        {
            object->setProperty ("error", r.error);
            return result;
        }

        if (r.sofa)
        {
            const auto& facts = r.facts;
            object->setProperty ("format", "SOFA");
            object->setProperty ("directions", facts.directions);
            object->setProperty ("sampleRate", facts.sampleRate);
            object->setProperty ("filterLength", facts.filterLength);
            object->setProperty ("receivers", facts.receivers);
            object->setProperty ("listenerName", facts.listenerName);
            object->setProperty ("databaseName", facts.databaseName);
            object->setProperty ("title", facts.title);
            return result;
        }

        const auto& info = r.info;
        if (!r.hasReader)
            object->setProperty ("error", r.problem);
        object->setProperty ("hasReader", r.hasReader);
        // The enum values are cast to int to index the name arrays.
        object->setProperty ("format", formatNames[(int)info.format]);
        object->setProperty ("micPosition", micPositionNames[(int)info.micPosition]);
        object->setProperty ("sampleRate", info.sampleRate);
        object->setProperty ("bitDepth", (int)info.bitDepth);
        object->setProperty ("numChannels", (juce::int64)info.numChannels);
        object->setProperty ("lengthSeconds", info.lengthSeconds);
        object->setProperty ("correctionFilterApplied", info.correctionFilterApplied);
        object->setProperty ("firstChannelIndex", info.firstChannelIndex);
        object->setProperty ("formatSource", formatOriginNames[(int)info.formatOrigin]);
        object->setProperty ("n3d", info.n3d);
        object->setProperty ("formatProblem", info.formatProblem);
        object->setProperty ("assumed", info.assumed);
        object->setProperty ("originator", info.originator);
        object->setProperty ("originationDate", info.originationDate);
        object->setProperty ("originationTime", info.originationTime);
        object->setProperty ("note", info.note);

        juce::Array<juce::var> cues;
        for (auto& cue : r.cuePoints)
        {
            auto* c = new juce::DynamicObject ();
            c->setProperty ("identifier", cue.identifier);
            c->setProperty ("offset", (juce::int64)cue.offset);
            // The label is held as a byte string and decoded as UTF-8 with its explicit length
            // rather than relying on a terminator.
            c->setProperty ("label", juce::String::fromUTF8 (cue.label.c_str (), (int)cue.label.size ()));
            cues.add (juce::var (c));
        }
        object->setProperty ("cuePoints", cues);
        return result;
    }

    // Shows seconds to three decimals followed by h:mm:ss of the whole seconds. For example,
    // 3725.5 gives whole 3725, hours 3725/3600 = 1, minutes (3725/60)%60 = 62%60 = 2 and seconds
    // 3725%60 = 5, which yields "3725.500 s (1:02:05)".
    juce::String formatSeconds (double seconds)
    {
        const auto whole = (juce::int64)seconds;
        return juce::String (seconds, 3) + " s (" + juce::String (whole / 3600) + ":" +
               juce::String ((whole / 60) % 60).paddedLeft ('0', 2) + ":" +
               juce::String (whole % 60).paddedLeft ('0', 2) + ")";
    }

    void printLine (const juce::String& label, const juce::String& value)
    {
        // Labels are padded to 26 characters. The longest, "Correction filter applied", has 25, so
        // every value lines up with at least one space before it.
        std::cout << "  " << label.paddedRight (' ', 26) << value << "\n";
    }

    /** The facts of a measured head that was read. */
    void printSofa (const FileReport& r)
    {
        const auto& facts = r.facts;
        printLine ("Format", "SOFA");
        printLine ("Directions", juce::String (facts.directions));
        printLine ("Sample rate", juce::String (facts.sampleRate, 0) + " Hz");
        printLine ("Filter length", juce::String (facts.filterLength) + " taps");
        printLine ("Receivers", juce::String (facts.receivers));
        printLine ("Listener", facts.listenerName);
        printLine ("Database", facts.databaseName);
        printLine ("Title", facts.title);
    }

    /** The facts of a file that was read. */
    void printHuman (const FileReport& r)
    {
        std::cout << r.path << "\n";
        if (r.sofa)
        {
            printSofa (r);
            return;
        }

        const auto& info = r.info;
        printLine ("Format", formatNames[(int)info.format] + (info.n3d ? " (N3D)" : ""));
        printLine ("Identified by", formatOriginNames[(int)info.formatOrigin] +
                                        (info.assumed.isNotEmpty () ? " (" + info.assumed + ")" : juce::String ()));
        // The reason for an unknown format appears only when one was recorded.
        if (info.formatProblem.isNotEmpty ())
            printLine ("Why unknown", info.formatProblem);
        printLine ("Mic position", micPositionNames[(int)info.micPosition]);
        printLine ("Sample rate", juce::String (info.sampleRate, 0) + " Hz");
        printLine ("Bit depth", juce::String ((int)info.bitDepth) + " bit");
        printLine ("Channels", juce::String (info.numChannels));
        printLine ("Length", formatSeconds (info.lengthSeconds));
        printLine ("Correction filter applied", info.correctionFilterApplied ? "yes" : "no");
        printLine ("First channel index", juce::String (info.firstChannelIndex));
        printLine ("Originator", info.originator);
        printLine ("Origination date", info.originationDate);
        printLine ("Origination time", info.originationTime);
        printLine ("Note", info.note);
        printLine ("Cue points", juce::String ((int)r.cuePoints.size ()));

        // Each cue prints on its own indented line: the identifier right-aligned in 6 characters,
        // the frame offset in 12, then the raw label.
        for (auto& cue : r.cuePoints)
            std::cout << "    " << juce::String (cue.identifier).paddedLeft (' ', 6) << "  "
                      << juce::String ((juce::int64)cue.offset).paddedLeft (' ', 12) << "  " << cue.label << "\n";
    }
} // namespace

int runInfoCommand (const juce::StringArray& args)
{
    // A local exception type that the --help flag throws to stop parsing at once. It is caught
    // below to print the usage text and exit with 0.
    struct HelpRequested
    {
    };

    bool json = false;
    juce::StringArray files;
    // The third member builds the message for an unknown option word, and the fourth collects
    // every file argument into files in order.
    CommandLine commandLine ({true, true, [] (const juce::String& word) { return "unknown option '" + word + "'"; },
                              [&files] (const juce::String& file) { files.add (file); }});
    commandLine.addFlag ({"--help", "-h"}, [] { throw HelpRequested{}; });
    commandLine.addFlag ({"--json"}, [&json] { json = true; });
    FormatAssumption assumption;
    AssumeOption::add (commandLine, assumption);
    try
    {
        commandLine.parse (args);
    }
    catch (const HelpRequested&)
    {
        std::cout << infoUsage;
        return 0;
    }
    catch (const CommandLine::UsageError& e)
    {
        std::cerr << "velorane info: " << e.text << "\n\n" << infoUsage;
        return 2;
    }

    // With no files, the command would print nothing and exit with 0, so this is treated as a
    // usage error.
    if (files.isEmpty ())
    {
        std::cerr << "velorane info: no FILE given\n\n" << infoUsage;
        return 2;
    }

    bool allRead = true;
    bool anyPrinted = false;
    juce::Array<juce::var> objects;

    for (auto& name : files)
    {
        const auto report = readFile (name, assumption);
        // A failure does not stop the loop. Every file is still reported, and only the exit status
        // remembers it.
        allRead = allRead && report.wasRead ();

        if (report.warning.isNotEmpty ())
            std::cerr << "velorane info: " << report.path << ": warning: " << report.warning << "\n";

        if (!report.wasRead ())
            std::cerr << "velorane info: " << report.path << ": " << report.failure () << "\n";

        // In JSON mode every file gets an object, including failed ones. In text mode a failed
        // file appears only on standard error.
        if (json)
            objects.add (toJson (report));
        else if (report.wasRead ())
        {
            // A blank line separates consecutive text reports, with none before the first.
            if (anyPrinted)
                std::cout << "\n";
            printHuman (report);
            anyPrinted = true;
        }
    }

    // The array is printed once after all files, so standard output holds a single JSON document
    // even when some files failed.
    if (json)
        std::cout << juce::JSON::toString (juce::var (objects)) << "\n";

    return allRead ? 0 : 1;
}
