/*
 * Runs the export command, which decodes recordings into the output mode given by --mode. Option
 * handlers fill an ExportSettings and the output suffix; the checks between options come after the
 * parse, since they depend on which options appeared. Any --hrtf head is loaded once, before the
 * batch starts. Each RenderBatch job then runs renderExport. It opens the file and applies
 * --assume, clamps the time range to the recording, and decides whether a non-ambisonic file may
 * be copied. It then sets up an AmbiProcessor in a fixed order (head, prepare, rendering,
 * rotation, microphones, focus) before OfflineRenderer writes the output.
 */
#include "cli/AssumeOption.h"
#include "cli/CliCommands.h"
#include "cli/CompletionWords.h"
#include "cli/RenderBatch.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/BinauralRendering.h"
#include "media/OfflineRenderer.h"
#include "media/VLFile.h"
#include "player/OutputMode.h"

#include <iostream>
#include <optional>

namespace
{
    const char* const help =
        "usage: velorane export --mode stereo|binaural|surround|customlr [OPTIONS] FILE...\n"
        "\n"
        "Decodes ambisonic recordings (FuMa, AmbiX, A-format) to a WAV file with the recording's metadata\n"
        "rewritten for the new content. Files that are already decoded are copied unchanged, in their own\n"
        "mode only (a 5.1 file may also give its front left and right channels as stereo).\n"
        "Each output is named after its source: NAME_Stereo.wav, NAME_Binaural.wav, NAME_51ch.wav or\n"
        "NAME_CustomLR.wav, beside the source unless -o or --out-dir says otherwise.\n"
        "\n"
        "Options:\n"
        "  --mode MODE             stereo, binaural (headphones), surround (5.1: L R C LFE Ls Rs) or\n"
        "                          customlr (two virtual microphones, see --mics). Required.\n"
        "  --start SECONDS         start of the range to export (default 0; at most 1000000000)\n"
        "  --end SECONDS           end of the range (default the end of the file); the range is widened to\n"
        "                          whole 64-frame chunks\n"
        "  --rotate H,V,R          turns the sound field: HORIZONTAL, VERTICAL and ROLL in degrees\n"
        "                          (default 0,0,0; not used by customlr)\n"
        "  --mics LAZ,LEL,RAZ,REL  customlr microphones: left azimuth, left elevation, right azimuth, right\n"
        "                          elevation in degrees (default 315,0,45,0)\n"
        "  --correction on|off     the ambisonic correction filter (default off)\n"
        "  --focus AZ,EL[,WIDTH[,DEPTH]]\n"
        "                          lifts the sound from one direction (azimuth, elevation in degrees) and\n"
        "                          pushes back the rest and the diffuse sound by DEPTH dB (default 18); WIDTH\n"
        "                          is the angle passed whole (default 30 degrees)\n" VL_ASSUME_OPTION_HELP
        "  --hrtf FILE.sofa        binaural only: decode for the head measured in this SOFA file (a personal\n"
        "                          head-related transfer function set) instead of the built-in head\n"
        "  --binaural standard|parametric\n"
        "                          binaural only: standard (default) decodes to virtual loudspeakers;\n"
        "                          parametric estimates the direction of the sound in each frequency band\n"
        "                          and renders it through the head's own response for that direction, for\n"
        "                          sharper sources (with --hrtf, the SOFA file's head)\n"
        "  -o, --output OUT        the output file (one input only)\n"
        "  --out-dir DIR           write the outputs into DIR\n"
        "  --force                 overwrite existing outputs (never the source itself)\n"
        "  -j, --jobs N            render N files at a time (default: one per processor core)\n" VL_BATCH_OPTIONS_HELP;

    // Filled by the option handlers; mode stays Unknown unless a valid --mode was given, and the
    // defaults hold for every option left out.
    struct ExportSettings
    {
        FileFormat mode = Unknown;
        double startSeconds = 0.0;
        bool hasEnd = false;
        // Read only when hasEnd is set; otherwise the range ends at the recording's last frame.
        double endSeconds = 0.0;
        std::vector<double> rotation{0.0, 0.0, 0.0}; // horizontal, vertical, roll
        // Starts as a copy of defaultCustomStereoAngles; parseNumbers replaces it when --mics is
        // given.
        std::vector<double> microphones{defaultCustomStereoAngles.begin (),
                                        defaultCustomStereoAngles.end ()}; // laz, lel, raz, rel
        bool correction = false;
        FormatAssumption assumption;         // --assume
        juce::String hrtfPath;               // --hrtf as given
        // Shared by every job through the shared_ptr, so the head is read once per command, not
        // once per file.
        std::shared_ptr<const HrtfSet> hrtf; // loaded from hrtfPath; nullptr for the built-in head
        bool binauralGiven = false;          // --binaural
        BinauralRendering binaural = BinauralRendering::standard;
        std::optional<RenderBatch::Focus> focus; // --focus
    };

    int usageError (const juce::String& message)
    {
        return RenderBatch::usageError ("export", message);
    }

    /** The microphones take their directions at once: their 16 ms ramp is run out on silence. */
    void settleMicrophones (AmbiProcessor& dsp, const std::vector<double>& mics, double sampleRate)
    {
        // The rate is truncated to whole hertz for the angle setter and the ramp length.
        const int rate = (int)sampleRate;
        dsp.setCustomStereoAngles (mics[0], mics[1], mics[2], mics[3], rate);

        // Zeroed buffers of one chunk: four input channels of silence in, room for up to six
        // output channels out.
        float silence[VLFile::chunkFrames * 4]{};
        float ignored[VLFile::chunkFrames * 6]{};
        // 16 ms in frames using integer division: 48000 Hz gives 16 * 48000 / 1000 = 768 frames,
        // and 44100 Hz gives 705 (705.6 truncated).
        auto remaining = (int)((juce::uint32) (16 * (juce::uint32)rate) / 1000u);
        while (remaining > 0)
        {
            const int n = juce::jmin (VLFile::chunkFrames, remaining);
            // The decoded output is thrown away; only the processor's ramp advances, so the first
            // real frame already has the set angles.
            dsp.decodeCustomStereo (silence, ignored, n);
            remaining -= n;
        }
    }

    /** An already decoded recording is exported as a copy of its channels: the copy can only be what the
        recording is. Refuses a mode that would label the copy as content it is not (a stereo file as
        binaural, say); otherwise says what the copy does with the channels. */
    juce::Result checkCopy (const VLFileInfo& info, FileFormat mode, int outChannels, juce::String& description)
    {
        const auto format = info.format;
        const auto name = formatNames[(int)format];
        // An Unknown format passes for any mode. A 5.1 or custom-stereo file may also go out as
        // Stereo. Any other mismatch, such as a stereo file asked for as binaural, is refused.
        const bool sameContent = format == mode || format == Unknown || (format == Surround && mode == Stereo) ||
                                 (format == CustomStereo && mode == Stereo);
        if (!sameContent)
            return juce::Result::fail ("it is already decoded (" + name +
                                       "), so it can only be copied, and a copy would not be " +
                                       formatNames[(int)mode] + "; export it as " + name + " instead");

        const int channels = (int)info.numChannels;
        const auto count = [] (int n) { return juce::String (n) + (n == 1 ? " channel" : " channels"); };
        description = "already decoded (" + name + ", " + count (channels) + "): ";
        // Worked cases: a 6-channel surround file to stereo (2) keeps its front pair. A 4-channel
        // Unknown file to stereo gives "only its first 2 channels… the other 2 channels are left
        // out". A mono file to stereo gives "copied unchanged into the first 1 channel of 2".
        if (channels == outChannels)
            description << "its channels are copied unchanged";
        else if (channels > outChannels && format == Surround)
            description << "only its front left and right channels are copied, unchanged; the centre, LFE and "
                           "surround channels are left out (not mixed in)";
        else if (channels > outChannels)
            description << "only its first " << count (outChannels) << " are copied, unchanged; the other "
                        << count (channels - outChannels) << " are left out";
        else
            description << "copied unchanged into the first " << count (channels) << " of " << outChannels
                        << "; the rest stay silent";
        return juce::Result::ok ();
    }

    juce::Result renderExport (const RenderBatch::Job& job, const ExportSettings& settings)
    {
        // The correction setting goes to the file as well as to the renderer.
        VLFile file (job.source, settings.correction);
        if (!file.hasReader ())
            return juce::Result::fail (file.getReadProblem ());
        if (const auto ignored = AssumeOption::apply (file, settings.assumption); ignored.isNotEmpty ())
            job.warn (ignored);

        const auto rate = file.getReader ()->sampleRate;
        const auto length = file.getReader ()->lengthInSamples;
        // An empty file is refused before the range is worked out, so the start check below always
        // has a length of at least one frame.
        if (length <= 0)
            return juce::Result::fail ("the recording is empty: it has no audio frames to export");

        // Without --end the range runs to the recording's length, in frames at the file's own
        // rate.
        VLFile::SampleRange range{RenderBatch::secondsToFrames (settings.startSeconds, rate),
                                  settings.hasEnd ? RenderBatch::secondsToFrames (settings.endSeconds, rate) : length};
        if (range.start >= length)
            return juce::Result::fail ("--start is beyond the end of the recording (" +
                                       juce::String (length / rate, 3) + " s)");
        // An --end past the recording is cut back to its length rather than refused.
        range.end = juce::jmin (range.end, length);

        // A decoded file is only copied; the warning tells what the copy does with the channels
        // even when it is allowed.
        if (!isAmbisonic (file.info.format))
        {
            juce::String copy;
            const auto allowed = checkCopy (file.info, settings.mode, settings.mode == Surround ? 6 : 2, copy);
            if (allowed.failed ())
                return allowed;
            job.warn (copy);
        }
        else if (file.info.format == AmbisonicsA && file.info.micPosition == MicPosition::Unknown)
            job.warn ("the microphone position is unknown: the capsule signals are decoded as if they were B-format");

        AmbiProcessor dsp;
        dsp.setHrtfSet (settings.hrtf); // before the prepare, which loads it for the recording's rate
        if (const auto prepared = dsp.prepareForRate (rate); prepared.failed ())
            return prepared;
        dsp.setBinauralRendering (settings.binaural); // the render starts on it
        // The angles go in reverse of their --rotate order: roll, vertical, then horizontal.
        dsp.resetRotation (settings.rotation[2], settings.rotation[1], settings.rotation[0]);
        // Run for every mode, not only customlr, so the microphones are in place whatever the
        // renderer uses.
        settleMicrophones (dsp, settings.microphones, rate);
        if (settings.focus)
            RenderBatch::applyFocus (dsp, *settings.focus);

        OfflineRenderer renderer (file, dsp);
        renderer.setCancelFlag (job.cancel);
        // The range is passed as clamped above; the renderer gets the job's output path, cancel
        // flag and progress.
        return renderer.exportDecoded (job.output, settings.mode, settings.correction, range, job.progress);
    }
} // namespace

int runExportCommand (const juce::StringArray& args)
{
    ExportSettings settings;
    RenderBatch::Options options;
    juce::String suffix;

    const auto stop = RenderBatch::parseArguments (
        "export", args, help, options,
        [&settings, &suffix] (CommandLine& commandLine)
        {
            using Value = CommandLine::Value;
            using UsageError = CommandLine::UsageError;
            RenderBatch::addOnOff (commandLine, "--correction", settings.correction);
            AssumeOption::add (commandLine, settings.assumption);
            commandLine.addValue (
                {"--hrtf"},
                [&settings] (const Value& v)
                {
                    // The path is kept before the empty check; the file is only read after the
                    // whole parse.
                    settings.hrtfPath = v.text;
                    if (v.text.isEmpty ())
                        throw UsageError{"--hrtf needs a SOFA file"};
                },
                CompletionWords::sofaFiles ());
            commandLine.addValue (
                {"--binaural"},
                [&settings] (const Value& v)
                {
                    // Marked as given before validation, so the mode check below also sees a
                    // --binaural whose value was valid.
                    settings.binauralGiven = true;
                    if (!BinauralRenderingNames::fromString (v.text, settings.binaural))
                        throw UsageError{"--binaural must be standard or parametric, not '" + v.text + "'"};
                },
                CompletionWords::binauralRenderings ());
            commandLine.addValue (
                {"--mode"},
                [&settings, &suffix] (const Value& v)
                {
                    const auto* names = findOutputModeOption (v.text);
                    settings.mode = names != nullptr ? names->format : Unknown;
                    // The usage error comes before names is dereferenced, so suffix only ever
                    // comes from a found entry.
                    if (names == nullptr)
                        throw UsageError{"--mode must be stereo, binaural, surround or customlr, "
                                         "not '" +
                                         v.text + "'"};
                    // The suffix follows the last --mode given, like the mode itself.
                    suffix = names->fileSuffix;
                },
                CompletionWords::modes ());
            commandLine.addValue ({"--start"},
                                  [&settings] (const Value& v)
                                  {
                                      if (!RenderBatch::parseSeconds (v.text, settings.startSeconds))
                                          throw UsageError{RenderBatch::secondsError ("--start", v.text)};
                                  });
            commandLine.addValue ({"--end"},
                                  [&settings] (const Value& v)
                                  {
                                      // hasEnd is set even if the value is then refused; a refusal
                                      // ends the parse anyway.
                                      settings.hasEnd = true;
                                      if (!RenderBatch::parseSeconds (v.text, settings.endSeconds))
                                          throw UsageError{RenderBatch::secondsError ("--end", v.text)};
                                  });
            RenderBatch::addRotation (commandLine, settings.rotation);
            RenderBatch::addFocus (commandLine, settings.focus);
            commandLine.addValue (
                {"--mics"},
                [&settings] (const Value& v)
                {
                    // parseNumbers is asked for exactly four numbers; anything else is a usage
                    // error that quotes the text.
                    if (!RenderBatch::parseNumbers (v.text, 4, settings.microphones))
                        throw UsageError{"--mics needs four angles in degrees, LAZ,LEL,RAZ,REL; not '" + v.text + "'"};
                });
        });
    if (stop.has_value ())
        return *stop;

    if (settings.mode == Unknown)
        return usageError ("--mode is required");
    // An equal end and start is refused too: --start 5 --end 5 would give an empty range.
    if (settings.hasEnd && settings.endSeconds <= settings.startSeconds)
        return usageError ("--end must come after --start");
    // These checks need both options, so they run after the parse, whatever order the words came
    // in.
    if (settings.hrtfPath.isNotEmpty () && settings.mode != Binaural)
        return usageError ("--hrtf is for --mode binaural only: the other modes use no head-related filters");
    if (settings.binauralGiven && settings.mode != Binaural)
        return usageError ("--binaural is for --mode binaural only: it chooses how binaural output is rendered");
    const auto problem = RenderBatch::checkOptions (options);
    if (problem.isNotEmpty ())
        return usageError (problem);

    // The head is loaded after all usage checks, so a usage error never waits on reading a SOFA
    // file.
    if (settings.hrtfPath.isNotEmpty ())
    {
        juce::String error;
        settings.hrtf = loadHrtfOption (settings.hrtfPath, error);
        if (settings.hrtf == nullptr)
        {
            std::cerr << "velorane export: " << error << std::endl;
            // A head that cannot be used ends the command with status 1, not the usage status 2,
            // and nothing is rendered.
            return 1;
        }
    }

    // The suffix is the chosen mode's fileSuffix, set in the --mode handler.
    RenderBatch batch ("export", options, suffix);
    // The lambda holds its own copy of settings, hrtf pointer included, for every job.
    return batch.run ([settings] (const RenderBatch::Job& job) { return renderExport (job, settings); });
}
