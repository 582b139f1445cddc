/*
 * Implements the map command, which turns each ambisonic recording into a picture or CSV of the
 * energy arriving from each direction. runMapCommand parses options into MapSettings and
 * RenderBatch options, then hands each job to renderMap. renderMap calls mapRange to stream the
 * chosen range through an AmbiProcessor (rotation, optional focus) and an OfflineRenderer into an
 * EnergyMap. When --timeline is given, the stream is cut into equal shares of the range, one
 * azimuth profile per share. The result is written whole, either as a PNG from MapPicture::draw or
 * as CSV lines from writeCsv.
 */
#include "cli/CliCommands.h"
#include "cli/MapPicture.h"
#include "cli/RenderBatch.h"

#include "dsp/AmbiProcessor.h"
#include "dsp/EnergyMap.h"
#include "media/OfflineRenderer.h"
#include "media/VLFile.h"

#include <cstdio>
#include <iostream>

namespace
{
    const char* const help =
        "usage: velorane map [OPTIONS] FILE...\n"
        "\n"
        "Shows where the sound of ambisonic recordings (FuMa, AmbiX, A-format) comes from: the energy of each\n"
        "direction from 100 Hz to 10 kHz, its diffuse part left out, summed over the range. Writes a picture\n"
        "NAME_map.png (or data, NAME_map.csv) beside each file unless -o or --out-dir says otherwise.\n"
        "\n"
        "The picture (900 x 480 pixels, 900 x 900 with --timeline) shows the map in equirectangular form:\n"
        "azimuth +180 to -180 from left to right with the front in the middle, elevation +90 to -90 from top\n"
        "to bottom, 2 pixels per degree, in the panel whose top-left corner is at (90, 60), 720 x 360 pixels.\n"
        "Colours run from black (30 dB or more below the loudest direction) through purple, red, orange and\n"
        "yellow to white (the loudest). Azimuth is counted from the front towards the left.\n"
        "\n"
        "Options:\n"
        "  --start SECONDS         start of the range (default 0; at most 1000000000)\n"
        "  --end SECONDS           end of the range (default the end of the file)\n"
        "  --rotate H,V,R          turns the sound field first: HORIZONTAL, VERTICAL and ROLL in degrees\n"
        "                          (default 0,0,0), as the player's controls do\n"
        "  --correction on|off     the ambisonic correction filter (default off)\n"
        "  --focus AZ,EL[,WIDTH[,DEPTH]]\n"
        "                          maps the field as the focus leaves it: the sound from one direction\n"
        "                          (azimuth, elevation in degrees) kept, the rest and the diffuse sound pushed\n"
        "                          back by DEPTH dB (default 18); WIDTH is the angle passed whole (default 30)\n"
        "  --timeline              adds a panel below the map (top-left corner at (90, 480), 720 x 360):\n"
        "                          azimuth (+180 at the top to -180) against time (left to right)\n"
        "  --format png|csv        png (default), or csv: one line per point of the map's grid (about 2\n"
        "                          degrees apart), azimuth_deg,elevation_deg,energy, the energy in full-scale\n"
        "                          units squared times seconds\n"
        "  -o, --output OUT        the output file (one input only)\n"
        "  --out-dir DIR           write the outputs into DIR\n"
        "  --force                 overwrite existing outputs (never the source itself)\n"
        "  -j, --jobs N            map N files at a time (default: one per processor core)\n" VL_BATCH_OPTIONS_HELP;

    // Filled by the option callbacks in runMapCommand and checked there before any job runs, so
    // mapRange can rely on end coming after start when hasEnd is set.
    struct MapSettings
    {
        double startSeconds = 0.0;
        bool hasEnd = false;
        double endSeconds = 0.0;
        // Stored in the order given to --rotate. mapRange passes the entries to resetRotation in
        // reverse: roll, vertical, horizontal.
        std::vector<double> rotation{0.0, 0.0, 0.0}; // horizontal, vertical, roll
        bool correction = false;
        std::optional<RenderBatch::Focus> focus; // --focus
        bool timeline = false;
        bool csv = false;
    };

    /** The map of a range, and its timeline when asked: the columns take the azimuth profile of equal shares of
        the range (as many as the picture has pixels, fewer when the range has fewer analysis hops). */
    struct Mapping
    {
        EnergyMap map;
        MapPicture::Timeline timeline;
    };

    // Fails before any audio is processed when the file has no reader, is empty, or --start lies
    // at or past its end. The range end is clamped to the length, so total is always positive and
    // the column arithmetic in sink never divides by zero.
    juce::Result mapRange (const RenderBatch::Job& job, const MapSettings& settings, Mapping& mapping,
                           juce::String& title)
    {
        VLFile file (job.source, settings.correction);
        if (!file.hasReader ())
            return juce::Result::fail (file.getReadProblem ());
        const auto rate = file.getReader ()->sampleRate;
        const auto length = file.getReader ()->lengthInSamples;
        if (length <= 0)
            return juce::Result::fail ("the recording is empty: it has no audio frames to map");
        VLFile::SampleRange range{RenderBatch::secondsToFrames (settings.startSeconds, rate),
                                  settings.hasEnd ? RenderBatch::secondsToFrames (settings.endSeconds, rate) : length};
        if (range.start >= length)
            return juce::Result::fail ("--start is beyond the end of the recording (" +
                                       juce::String (double (length) / rate, 3) + " s)");
        range.end = juce::jmin (range.end, length);
        // Only a warning: the job goes on and maps the capsule signals unchanged.
        if (file.info.format == AmbisonicsA && file.info.micPosition == MicPosition::Unknown)
            job.warn ("the microphone position is unknown: the capsule signals are mapped as if they were B-format");

        AmbiProcessor dsp;
        if (const auto prepared = dsp.prepareForRate (rate); prepared.failed ())
            return prepared;
        dsp.resetRotation (settings.rotation[2], settings.rotation[1], settings.rotation[0]);
        if (settings.focus)
            RenderBatch::applyFocus (dsp, *settings.focus);
        mapping.map.prepare (rate, 0.0);

        const auto total = range.end - range.start;
        // One column per analysis hop, capped at the panel width and at least 1. For example, a
        // range of 48000 frames with a hop of 480 frames gives 100 columns, provided panelWidth is
        // not below 100.
        const auto columns = settings.timeline
                                 ? juce::jlimit<juce::int64> (1, MapPicture::panelWidth,
                                                              total / juce::jmax (1, mapping.map.hopFrames ()))
                                 : 0;
        mapping.timeline.columns.assign (size_t (columns), std::vector<float> (EnergyMap::profileColumns, 0.0f));
        mapping.timeline.startSeconds = double (range.start) / rate;
        mapping.timeline.endSeconds = double (range.end) / rate;
        juce::int64 done = 0;
        // Receives interleaved frames of four channels each, which is why frames advances by 4 *
        // n.
        const auto sink = [&] (const float* frames, int count)
        {
            if (columns == 0)
            {
                mapping.map.process (frames, count);
                return;
            }
            // Cut at the column boundaries, so each column takes the hops that ended within its share.
            while (count > 0)
            {
                // Column c owns frames from c*total/columns up to (c+1)*total/columns. Continuing
                // the example of 100 columns over 48000 frames, a first call of 1024 frames
                // processes 480 frames, closes column 0, and then continues with column 1, whose
                // boundary is at 960.
                const auto column = juce::jmin (columns - 1, done * columns / total);
                const auto boundary = (column + 1) * total / columns;
                // The lower bound of 1 guarantees progress even if done already sits on the
                // boundary.
                const int n = (int)juce::jmin<juce::int64> (count, juce::jmax<juce::int64> (1, boundary - done));
                mapping.map.process (frames, n);
                frames += 4 * n;
                count -= n;
                done += n;
                // When a column's share ends, that column takes the profile of every hop finished
                // since the previous take.
                if (done >= boundary || done == total)
                    mapping.map.takeAzimuthProfile (mapping.timeline.columns[size_t (column)].data ());
            }
        };
        OfflineRenderer renderer (file, dsp);
        renderer.setCancelFlag (job.cancel);
        title = job.source.getFileName () + ", " + juce::String (mapping.timeline.startSeconds, 3) + " s " +
                juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + " " +
                juce::String (mapping.timeline.endSeconds, 3) + " s";
        // The stream can stop early through job.cancel. Its Result is returned only after the
        // drain, so the map still holds whatever was processed.
        const auto streamed = renderer.streamFuma (settings.correction, range, sink, job.progress);
        mapping.map.drain ();
        if (columns > 0) // what the drain brought out belongs to the range's end
            mapping.map.takeAzimuthProfile (mapping.timeline.columns.back ().data ());
        return streamed;
    }

    // Writes one line per grid point with azimuth and elevation to three decimals and energy to
    // nine significant digits. The result of the single writeText call is reported as success.
    bool writeCsv (juce::OutputStream& out, const EnergyMap& map)
    {
        const auto& grid = map.grid ();
        juce::String text ("azimuth_deg,elevation_deg,energy\n");
        // Reserves about 32 bytes per grid line, so appending the lines rarely reallocates.
        text.preallocateBytes (size_t (grid.size ()) * 32);
        for (int p = 0; p < grid.size (); ++p)
        {
            char line[96];
            std::snprintf (line, sizeof (line), "%.3f,%.3f,%.9g\n", grid.azimuth (p), grid.elevation (p),
                           double (map.values ()[size_t (p)]));
            text << line;
        }
        // Written as 8-bit text without a byte order mark, with "\n" line endings.
        return out.writeText (text, false, false, "\n");
    }

    // Mapping lives on the heap and is read by the write lambdas before this function returns. CSV
    // is chosen before any picture is drawn, and --timeline never reaches this point together with
    // csv.
    juce::Result renderMap (const RenderBatch::Job& job, const MapSettings& settings)
    {
        auto mapping = std::make_unique<Mapping> ();
        juce::String title;
        if (const auto mapped = mapRange (job, settings, *mapping, title); mapped.failed ())
            return mapped;
        if (settings.csv)
            return RenderBatch::writeWhole (job.output,
                                            [&] (juce::OutputStream& out) { return writeCsv (out, mapping->map); });
        const auto image = MapPicture::draw (mapping->map.grid (), mapping->map.values (), title,
                                             settings.timeline ? &mapping->timeline : nullptr);
        return RenderBatch::writeWhole (job.output, [&image] (juce::OutputStream& out)
                                        { return juce::PNGImageFormat ().writeImageToStream (image, out); });
    }
} // namespace

// Returns the value from parseArguments when parsing has already settled the outcome, returns a
// usage error for option combinations that cannot work, and otherwise returns the batch's status.
int runMapCommand (const juce::StringArray& args)
{
    MapSettings settings;
    RenderBatch::Options options;

    const auto stop = RenderBatch::parseArguments (
        "map", args, help, options,
        [&settings] (CommandLine& commandLine)
        {
            RenderBatch::addSeconds (commandLine, "--start", settings.startSeconds);
            RenderBatch::addSeconds (commandLine, "--end", settings.endSeconds, &settings.hasEnd);
            RenderBatch::addRotation (commandLine, settings.rotation);
            RenderBatch::addOnOff (commandLine, "--correction", settings.correction);
            RenderBatch::addFocus (commandLine, settings.focus);
            commandLine.addFlag ({"--timeline"}, [&settings] { settings.timeline = true; });
            commandLine.addValue (
                {"--format"},
                [&settings] (const CommandLine::Value& v)
                {
                    // csv is set before validation. An invalid value throws a usage error, so the
                    // half-set state is never used.
                    settings.csv = v.text == "csv";
                    if (v.text != "png" && v.text != "csv")
                        throw CommandLine::UsageError{"--format must be png or csv, not '" + v.text + "'"};
                },
                CommandLine::Completion{{"png", "csv"}, {}});
        });
    if (stop.has_value ())
        return *stop;

    // Checked after parsing because --start and --end may appear in either order.
    if (settings.hasEnd && settings.endSeconds <= settings.startSeconds)
        return RenderBatch::usageError ("map", "--end must come after --start");
    if (settings.timeline && settings.csv)
        return RenderBatch::usageError ("map",
                                        "--timeline is a panel of the picture: it does not go with --format csv");
    const auto problem = RenderBatch::checkOptions (options);
    if (problem.isNotEmpty ())
        return RenderBatch::usageError ("map", problem);

    // The suffix picks the output name beside each source, for example NAME_map.png.
    RenderBatch batch ("map", options, settings.csv ? "_map.csv" : "_map.png");
    // settings is captured by value, so every job calls renderMap with the same copy of the
    // settings.
    return batch.run ([settings] (const RenderBatch::Job& job) { return renderMap (job, settings); });
}
