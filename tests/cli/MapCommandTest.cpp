/*
 * Runs `velorane map` end to end on WAV files that each hold one synthetic plane wave, and checks
 * its outputs. PNG pictures are measured with ImageMagick: identify gives the format and size, and
 * convert dumps raw RGB, which hottestDirection scans to turn the brightest panel pixel back into
 * angles. CSV output goes through readCsv, which sums the energy column and finds the cell with
 * the largest value. angleBetween compares directions on the sphere, so azimuths that differ only
 * by wrap-around count as equal. The last test checks messages and exit codes, and checks that a
 * failing run leaves the folder's listing unchanged.
 */
#include "RenderCommandsSupport.h"
#include "tests/support/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// `velorane map` on WAV files holding one plane wave from a known direction (written by an independent script),
// its pictures checked with ImageMagick and its data against the direction and the signal's closed-form energy.

using namespace rendertest;
using namespace rendercommands;

namespace
{
    // The picture's geometry, as the command's help states it.
    constexpr int pictureWidth = 900, pictureHeight = 480, timelinePictureHeight = 900;
    // The panel is 720 x 360 pixels, half a degree per pixel. Azimuth runs from +180 at the
    // panel's left edge to -180 at its right, and elevation from +90 at the top to -90 at the
    // bottom.
    constexpr int panelX = 90, panelY = 60, panelWidth = 720, panelHeight = 360;

    // Seven tones of amplitude 0.05: the pressure's mean square is 7 x 0.05^2 / 2, all of it from 250 Hz to 5.2 kHz.
    constexpr double toneMeanSquare = 7.0 * 0.05 * 0.05 / 2.0;

    // Describes the file as var objects for makeWav. Each tone is a triple of frequency, amplitude
    // 0.05 and 0.7 x its index, and the default is 48000 frames of 24-bit samples.
    juce::File planeWave (const ScratchFolder& scratch, const juce::String& name, double azimuth, double elevation,
                          const char* encoding = "fuma", int frames = 48000)
    {
        juce::Array<juce::var> tones;
        const double frequencies[] = {250, 430, 710, 1130, 1900, 3100, 5200};
        for (int i = 0; i < 7; ++i)
            tones.add (juce::Array<juce::var>{frequencies[i], 0.05, 0.7 * i});
        // Only the exact string "ambix" counts as AmbiX. The bext history text then has its FuMa
        // swapped for AmbiX, so the metadata agrees with the encoding.
        const bool ambix = juce::String (encoding) == "ambix";
        const auto history = juce::String (recorderHistory).replace ("FuMa", ambix ? "AmbiX" : "FuMa");
        return makeWav (scratch.file (name),
                        object ({{"frames", frames},
                                 {"bits", 24},
                                 {"bext", object ({{"history", history}, {"originator", "TREVANT Q8-XT"}})},
                                 {"plane_wave", object ({{"encoding", encoding},
                                                         {"azimuth", azimuth},
                                                         {"elevation", elevation},
                                                         {"tones", tones}})}}));
    }

    double angleBetween (double a1, double e1, double a2, double e2)
    {
        const double d = M_PI / 180.0;
        // This is the dot product of the two unit vectors: cos e1 cos e2 cos(a1 - a2) + sin e1 sin
        // e2.
        const double dot =
            std::cos (e1 * d) * std::cos (e2 * d) * std::cos ((a1 - a2) * d) + std::sin (e1 * d) * std::sin (e2 * d);
        // Clamping keeps rounding from pushing acos outside [-1, 1]. For example, (180, 0) against
        // (-180, 0) gives cos 360 deg = 1, so the angle is 0.
        return std::acos (std::clamp (dot, -1.0, 1.0)) / d;
    }

    /** Runs an outside tool; its standard output. */
    juce::String tool (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command));
        // The output is read until the tool closes it before waiting, so a full pipe cannot stall
        // the tool. The wait then allows it up to 30 s.
        const auto output = process.readAllProcessOutput ();
        process.waitForProcessToFinish (30000);
        return output;
    }

    struct Pixels
    {
        int width = 0, height = 0;
        juce::MemoryBlock rgb;
        int brightness (int x, int y) const
        {
            // The dump is row-major with 3 bytes per pixel, so pixel (x, y) starts at byte 3 x (y
            // x width + x). Callers must keep x and y inside the picture.
            const auto* p = static_cast<const unsigned char*> (rgb.getData ()) + 3 * (y * width + x);
            // The sum of the three 8-bit channels, from 0 to 765.
            return p[0] + p[1] + p[2];
        }
    };

    /** The picture's size and format as ImageMagick reads them, and its pixels. */
    Pixels readPicture (const juce::File& png, juce::String& format)
    {
        Pixels pixels;
        // identify prints the three facts separated by spaces, for example "PNG 900 480", which
        // are split into tokens 0 to 2.
        const auto facts = juce::StringArray::fromTokens (
            tool ({"identify", "-format", "%m %w %h", png.getFullPathName ()}).trim (), " ", "");
        format = facts[0];
        pixels.width = facts[1].getIntValue ();
        pixels.height = facts[2].getIntValue ();
        // The raw dump goes next to the PNG and is deleted after loading, so the folder keeps only
        // the command's own outputs.
        const auto raw = png.getSiblingFile (png.getFileNameWithoutExtension () + ".rgb");
        tool ({"convert", png.getFullPathName (), "-depth", "8", "rgb:" + raw.getFullPathName ()});
        raw.loadFileAsData (pixels.rgb);
        raw.deleteFile ();
        return pixels;
    }

    /** The direction of the map panel's brightest pixel (the first, top to bottom, of those that share the
        brightness: they show one grid point). */
    void hottestDirection (const Pixels& p, double& azimuth, double& elevation)
    {
        // best starts at -1, so the first pixel is taken even if the whole panel is black.
        int best = -1, bestX = 0, bestY = 0;
        for (int y = panelY; y < panelY + panelHeight; ++y)
            for (int x = panelX; x < panelX + panelWidth; ++x)
                if (p.brightness (x, y) > best)
                {
                    best = p.brightness (x, y);
                    bestX = x;
                    bestY = y;
                }
        // Adding 0.5 uses the pixel's centre. For example, x = 90 (the panel's first column) gives
        // 180 - 0.25 = 179.75, and y = 240 gives 90 - 90.25 = -0.25.
        azimuth = 180.0 - (bestX - panelX + 0.5) / 2.0;
        elevation = 90.0 - (bestY - panelY + 0.5) / 2.0;
    }

    struct CsvMap
    {
        juce::StringArray lines;
        double total = 0.0, azimuthOfLargest = 0.0, elevationOfLargest = 0.0;
    };

    CsvMap readCsv (const juce::File& csv)
    {
        CsvMap m;
        // Blank lines are dropped, so a trailing newline does not add an empty row to the count.
        m.lines.addLines (csv.loadFileAsString ());
        m.lines.removeEmptyStrings ();
        double largest = -1.0;
        // Row 0 is the header. Each later row holds azimuth, elevation and energy, in that order.
        for (int i = 1; i < m.lines.size (); ++i)
        {
            const auto cells = juce::StringArray::fromTokens (m.lines[i], ",", "");
            const double energy = cells[2].getDoubleValue ();
            m.total += energy;
            // largest starts at -1, so the first row wins even when its energy is 0. Ties keep the
            // earlier row.
            if (energy > largest)
            {
                largest = energy;
                m.azimuthOfLargest = cells[0].getDoubleValue ();
                m.elevationOfLargest = cells[1].getDoubleValue ();
            }
        }
        return m;
    }

    /** Files in folder, hidden ones too. */
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (f.getFileName ());
        // A case-sensitive sort, so two listings compare equal whatever order the directory
        // returns.
        names.sort (false);
        return names;
    }
} // namespace

TEST (MapCommand, PicturesAreValidPngsOfTheStatedSizeHottestWhereTheSourceIs)
{
    struct Case
    {
        const char* name;
        double azimuth, elevation;
        const char* encoding;
        juce::StringArray options;
        int height;
        double expectedAzimuth, expectedElevation;
    } cases[] = {
        {"front", 0, 0, "fuma", {}, pictureHeight, 0, 0},
        {"left", 90, 0, "fuma", {}, pictureHeight, 90, 0},
        {"above", 0, 90, "ambix", {}, pictureHeight, 0, 90},
        {"right-down", -30, -20, "fuma", {"--timeline"}, timelinePictureHeight, -30, -20},
        // docs/conventions.md: HORIZONTAL +90 moves a source from the front to the left.
        {"turned", 0, 0, "fuma", {"--rotate", "90,0,0"}, pictureHeight, 90, 0},
        {"ranged", 180, 0, "ambix", {"--start", "0.25", "--end", "0.75", "--jobs", "2"}, pictureHeight, 180, 0},
    };
    // Every case writes its source into one scratch folder. The map is then expected there as
    // <name>_map.png, named after the source.
    ScratchFolder scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = planeWave (scratch, juce::String (c.name) + ".wav", c.azimuth, c.elevation, c.encoding);
        juce::StringArray args{"map"};
        args.addArray (c.options);
        args.add (source.getFileName ());
        // The command runs inside the scratch folder and is given the file's bare name.
        const auto run = velorane (scratch.folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto png = scratch.file (juce::String (c.name) + "_map.png");
        // The command reports the full path of the picture it wrote.
        EXPECT_TRUE (run.output.contains (png.getFullPathName ())) << run.output;

        juce::String format;
        const auto pixels = readPicture (png, format);
        EXPECT_EQ (format, "PNG");
        EXPECT_EQ (pixels.width, pictureWidth);
        EXPECT_EQ (pixels.height, c.height);
        // Makes sure the RGB dump holds every pixel before brightness indexes into it.
        ASSERT_EQ (pixels.rgb.getSize (), size_t (3 * pixels.width * pixels.height));
        double azimuth = 0, elevation = 0;
        hottestDirection (pixels, azimuth, elevation);
        // Azimuth +180 and -180 are one direction: the angle between them is 0.
        EXPECT_LT (angleBetween (azimuth, elevation, c.expectedAzimuth, c.expectedElevation), 5.0)
            << azimuth << ", " << elevation;
    }
}

TEST (MapCommand, CsvHoldsTheGridWithItsLargestValueAtTheSourceAndTheSignalsEnergy)
{
    struct Case
    {
        double azimuth, elevation;
        juce::StringArray options;
        double seconds; // of the range
    } cases[] = {{-30, -20, {}, 1.0}, {120, 45, {"--end", "0.5"}, 0.5}, {0, -60, {"--correction", "off"}, 1.0}};
    ScratchFolder scratch;
    // The counter is pre-incremented, so the sources are wave1.wav, wave2.wav and wave3.wav, each
    // with a matching outN.csv.
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.azimuth);
        const auto source = planeWave (scratch, "wave" + juce::String (++i) + ".wav", c.azimuth, c.elevation);
        juce::StringArray args{"map", "--format", "csv"};
        args.addArray (c.options);
        // -o names the CSV explicitly, unlike the picture test, which relies on the default name.
        args.addArray ({"-o", "out" + juce::String (i) + ".csv", source.getFileName ()});
        const auto run = velorane (scratch.folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto m = readCsv (scratch.file ("out" + juce::String (i) + ".csv"));
        EXPECT_EQ (m.lines[0], "azimuth_deg,elevation_deg,energy");
        // A grid about 2 degrees apart: 4 pi / (2 deg)^2 = 10313 points.
        EXPECT_NEAR (m.lines.size () - 1, 10313, 150);
        // The largest cell must lie within 5 degrees of the encoded source direction.
        EXPECT_LT (angleBetween (m.azimuthOfLargest, m.elevationOfLargest, c.azimuth, c.elevation), 5.0);
        // Full-scale units squared times seconds: the tones' mean square over the range (within 5 %).
        EXPECT_NEAR (m.total, toneMeanSquare * c.seconds, 0.05 * toneMeanSquare * c.seconds);
    }
}

TEST (MapCommand, BadInputGetsTheUsualMessageAndExitStatusAndNothingIsWritten)
{
    ScratchFolder scratch;
    // Only 4800 frames, so that "--start 5" falls past the end of the recording.
    const auto wave = planeWave (scratch, "wave.wav", 0, 0, "fuma", 4800);
    makeWav (scratch.file ("stereo.wav"), object ({{"channels", 2}, {"frames", 4800}}));
    scratch.file ("text.wav").replaceWithText ("not a recording");
    // The listing is taken once every input exists. Each failing case must then leave it exactly
    // as it was.
    const auto before = filesIn (scratch.folder);

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        // Exit 1 marks a problem with an input file, and exit 2 a problem with the command line.
        // An empty message matches any output, so the last case checks only the status and the
        // prefix.
        const char* message;
    } cases[] = {
        {{"map", "stereo.wav"}, 1, "stereo.wav: it is not an ambisonic recording"},
        {{"map", "missing.wav"}, 1, "missing.wav: no such file"},
        {{"map", "text.wav"}, 1, "text.wav:"},
        {{"map", "--start", "5", "wave.wav"}, 1, "--start is beyond the end of the recording"},
        {{"map", "--format", "jpeg", "wave.wav"}, 2, "--format must be png or csv, not 'jpeg'"},
        {{"map", "--rotate", "90", "wave.wav"}, 2, "--rotate needs three angles"},
        {{"map", "--timeline", "--format", "csv", "wave.wav"}, 2, "--timeline"},
        {{"map", "--start", "1", "--end", "0.5", "wave.wav"}, 2, "--end must come after --start"},
        {{"map", "--bogus", "wave.wav"}, 2, "unknown option --bogus"},
        {{"map", "-o", "one.png", "wave.wav", "stereo.wav"}, 2, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = velorane (scratch.folder, c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains ("velorane map: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // No partial or stray output may be left, even when the input was readable.
        EXPECT_EQ (filesIn (scratch.folder), before);
    }

    // An existing output is kept unless --force.
    scratch.file ("wave_map.png").replaceWithText ("mine");
    // wave_map.png is the default output name, so it collides with the file just written: the run
    // fails with 1 and the file keeps its text.
    auto run = velorane (scratch.folder, {"map", "wave.wav"});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("exists (use --force to overwrite it)")) << run.output;
    EXPECT_EQ (scratch.file ("wave_map.png").loadFileAsString (), "mine");
    run = velorane (scratch.folder, {"map", "--force", "wave.wav"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // With --force, the picture replaces the text.
    EXPECT_NE (scratch.file ("wave_map.png").loadFileAsString (), "mine");
}
