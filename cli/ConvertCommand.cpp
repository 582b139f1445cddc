/*
 * Runs the convert command. Its options fill a ConvertSettings on top of RenderBatch's batch
 * options; they are checked, then each input runs as a RenderBatch job through renderConversion.
 * That function opens the file and applies --assume and any --mic-position override to its info.
 * It then asks OfflineRenderer whether the conversion is allowed, prepares an AmbiProcessor for
 * the file's sample rate and writes the output. The settings are captured by value, so every job
 * reads the same values.
 */
#include "cli/AssumeOption.h"
#include "cli/CliCommands.h"
#include "cli/RenderBatch.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "media/OfflineRenderer.h"
#include "media/VLFile.h"

#include <iostream>
#include <optional>
#include <utility>

namespace
{
    const char* const help =
        "usage: velorane convert --to fuma|ambix [OPTIONS] FILE...\n"
        "\n"
        "Converts ambisonic recordings to four-channel first-order B-format: A-format (the microphone's raw\n"
        "capsules) to FuMa or AmbiX, AmbiX to FuMa and FuMa to AmbiX. The recording's metadata is rewritten\n"
        "for the new content. Each output is named NAME_FuMa.wav or NAME_Ambix.wav after its source, beside\n"
        "the source unless -o or --out-dir says otherwise. Files that are not ambisonic are refused.\n"
        "\n"
        "Options:\n"
        "  --to fuma|ambix         the B-format convention to write. Required.\n"
        "  --correction on|off     the ambisonic correction filter (default off)\n" VL_ASSUME_OPTION_HELP
        "  --mic-position POS      how the microphone was held, overriding the file's metadata:\n"
        "                          upright, upside-down, endfire or endfire-invert (A-format sources).\n"
        "                          A-format of an unknown position is refused without it. The position\n"
        "                          used is written into the output's metadata.\n"
        "  -o, --output OUT        the output file (one input only)\n"
        "  --out-dir DIR           write the outputs into DIR\n"
        "  --force                 overwrite existing outputs (never the source itself)\n"
        "  -j, --jobs N            convert N files at a time (default: one per processor core)\n" VL_BATCH_OPTIONS_HELP;

    // Filled by the option handlers; target stays Unknown unless a valid --to was given.
    struct ConvertSettings
    {
        FileFormat target = Unknown;
        bool correction = false;
        FormatAssumption assumption; // --assume
        // Empty when --mic-position was not given, which leaves the position the file itself
        // gives.
        std::optional<MicPosition> micPosition;
    };

    int usageError (const juce::String& message)
    {
        return RenderBatch::usageError ("convert", message);
    }

    /** --mic-position's words. */
    constexpr std::pair<const char*, MicPosition> micPositionWords[]{{"upright", MicPosition::Upright},
                                                                     {"upside-down", MicPosition::UpsideDown},
                                                                     {"endfire", MicPosition::Endfire},
                                                                     {"endfire-invert", MicPosition::EndfireInvert}};

    // Exact, case-sensitive match against the table: "Upright" gives nullopt.
    std::optional<MicPosition> parseMicPosition (const juce::String& text)
    {
        for (const auto& [word, position] : micPositionWords)
            if (text == word)
                return position;
        return std::nullopt;
    }

    // The completion is built from the same table that parseMicPosition reads, so the two cannot
    // drift apart.
    CommandLine::Completion micPositionCompletion ()
    {
        CommandLine::Completion completion;
        for (const auto& entry : micPositionWords)
            completion.words.add (entry.first);
        return completion;
    }

    juce::Result renderConversion (const RenderBatch::Job& job, const ConvertSettings& settings)
    {
        VLFile file (job.source, false);
        if (!file.hasReader ())
            return juce::Result::fail (file.getReadProblem ());
        // The assumption goes in first, so the override and refusal check below read the info as
        // it left it.
        if (const auto ignored = AssumeOption::apply (file, settings.assumption); ignored.isNotEmpty ())
            job.warn (ignored);

        // The override replaces the file's position before the refusal check, so an A-format file
        // of unknown position can be converted once a position is given.
        if (settings.micPosition.has_value ())
            file.info.micPosition = *settings.micPosition;

        const auto refusal = OfflineRenderer::conversionRefusal (file.info.format, settings.target,
                                                                 file.info.micPosition, file.info.n3d);
        if (refusal.isNotEmpty ())
        {
            // The hint is added only when the refusal is an A-format file with no known position,
            // the case --mic-position can fix; the refusal text is then followed by "; give it
            // with --mic-position".
            const bool needsPosition = file.info.format == AmbisonicsA && file.info.micPosition == MicPosition::Unknown;
            return juce::Result::fail (
                "cannot convert: " + refusal +
                (needsPosition ? juce::String ("; give it with --mic-position") : juce::String ()));
        }

        AmbiProcessor dsp;
        // A failure to prepare for the source's rate becomes the job's result, and nothing is
        // written.
        if (const auto prepared = dsp.prepareForRate (file.getReader ()->sampleRate); prepared.failed ())
            return prepared;
        OfflineRenderer renderer (file, dsp);
        // The job's cancel flag lets the batch end this render early.
        renderer.setCancelFlag (job.cancel);
        return renderer.convertTo (job.output, settings.target, settings.correction, job.progress);
    }
} // namespace

int runConvertCommand (const juce::StringArray& args)
{
    ConvertSettings settings;
    RenderBatch::Options options;

    const auto stop = RenderBatch::parseArguments (
        "convert", args, help, options,
        [&settings] (CommandLine& commandLine)
        {
            using Value = CommandLine::Value;
            using UsageError = CommandLine::UsageError;
            RenderBatch::addOnOff (commandLine, "--correction", settings.correction);
            AssumeOption::add (commandLine, settings.assumption);
            commandLine.addValue ({"--to"},
                                  [&settings] (const Value& v)
                                  {
                                      // Anything other than the two words gives Unknown and a
                                      // usage error; the error text quotes the word as typed.
                                      settings.target = v.text == "fuma" ? FuMa : v.text == "ambix" ? AmbiX : Unknown;
                                      if (settings.target == Unknown)
                                          throw UsageError{"--to must be fuma or ambix, not '" + v.text + "'"};
                                  },
                                  {{"fuma", "ambix"}, {}});
            commandLine.addValue (
                {"--mic-position"},
                [&settings] (const Value& v)
                {
                    // Assigned before the check, so a rejected word leaves micPosition empty
                    // rather than holding an earlier value.
                    settings.micPosition = parseMicPosition (v.text);
                    if (!settings.micPosition.has_value ())
                        throw UsageError{"--mic-position must be upright, upside-down, endfire or "
                                         "endfire-invert, not '" +
                                         v.text + "'"};
                },
                micPositionCompletion ());
        });
    // A status from the parse ends the command with it, before any of the checks below.
    if (stop.has_value ())
        return *stop;

    // Checked after the parse, because handlers run only for options that appear.
    if (settings.target == Unknown)
        return usageError ("--to is required");
    const auto problem = RenderBatch::checkOptions (options);
    if (problem.isNotEmpty ())
        return usageError (problem);

    // Each output takes the suffix after its source's name: take.wav with --to fuma gives
    // take_FuMa.wav.
    RenderBatch batch ("convert", options, settings.target == FuMa ? "_FuMa.wav" : "_Ambix.wav");
    // The lambda holds its own copy of settings; each job reads that copy, not the local.
    return batch.run ([settings] (const RenderBatch::Job& job) { return renderConversion (job, settings); });
}
