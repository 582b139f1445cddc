// First-order recordings from other sources than the recorder: FuMa ".amb" files (the B-format sub-format, PCM
// and float), files whose iXML carries ASWG ambisonic fields, and plain four-channel files that only the user's
// --assume identifies. Each fixture is a plane wave from a known direction written by make_render_wav.py; its
// layout is cross-checked with sndfile-info, `velorane info --json` must name the format and what decided it,
// and the stereo export must match the closed form of the direction.
#include "tests/support/RenderTestSupport.h"

#include "media/FileFormat.h"

#include <cmath>

using namespace rendertest;

namespace
{
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double radiansPerDegree = M_PI / 180.0;
    // 24-bit source and output rounding, float arithmetic of the chain (see ExportPlaneWaveTest).
    constexpr double sampleTolerance = 1.5e-6;
    constexpr int frames = 512; // whole 64-frame chunks: the export keeps every frame
    constexpr int rate = 48000;

    struct Tone
    {
        double frequency, gain, phase;
    };
    // Peak below 0.3, so that the N3D channels (sqrt3 times larger) stay below full scale.
    const Tone tones[] = {{440.0, 0.15, 0.0}, {3001.0, 0.1, 1.0}};

    double signal (int n)
    {
        double s = 0.0;
        for (const auto& t : tones)
            s += t.gain * std::sin (2.0 * M_PI * t.frequency * n / rate + t.phase);
        return s;
    }

    /** The iXML of an editor that writes the ASWG ambisonic fields (and a project name of its own). */
    juce::String aswgIXML (const char* format, const char* order, const char* norm)
    {
        return juce::String (
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n\t<IXML_VERSION>2.10</IXML_VERSION>\n"
                   "\t<ASWG>\n\t\t<project>Field Trip</project>\n\t\t<ambisonicFormat>") +
               format + "</ambisonicFormat>\n\t\t<ambisonicChnOrder>" + order +
               "</ambisonicChnOrder>\n\t\t<ambisonicNorm>" + norm + "</ambisonicNorm>\n\t</ASWG>\n</BWFXML>\n";
    }

    struct Fixture
    {
        const char* name;
        const char* encoding;    // make_render_wav.py plane-wave encoding of the samples
        juce::var extra;         // further layout keys
        const char* sndfileSays; // a line sndfile-info must print about the file's layout
        const char* assume;      // --assume word, "" for none
        // What `velorane info --json` says:
        const char* format;
        const char* formatSource;
        bool n3d;
        const char* problemMentions; // a word of "formatProblem", "" when it must be empty
        bool warned;                 // --assume was ignored, with a warning
    };

    juce::var layoutOf (const Fixture& f, double azimuth, double elevation)
    {
        juce::Array<juce::var> toneList;
        for (const auto& t : tones)
            toneList.add (juce::Array<juce::var>{t.frequency, t.gain, t.phase});
        auto layout = object (
            {{"rate", rate},
             {"frames", frames},
             {"plane_wave",
              object (
                  {{"encoding", f.encoding}, {"azimuth", azimuth}, {"elevation", elevation}, {"tones", toneList}})}});
        if (auto* extra = f.extra.getDynamicObject ())
            for (const auto& p : extra->getProperties ())
                layout.getDynamicObject ()->setProperty (p.name, p.value);
        return layout;
    }

    /** Stereo of a first-order plane wave from (azimuth, elevation): two cardioids at +-45 degrees with -9 dB
        on the sum, so each output is 2 sqrt2 x 0.3548134 x 0.5 (sqrt2 W + d . u) per unit of the signal. W is
        1/sqrt2 for FuMa and 0.70794576 for AmbiX (its conversion's -3 dB). */
    double stereoGain (bool left, double wGain, double azimuth, double elevation)
    {
        const double a = azimuth * radiansPerDegree, e = elevation * radiansPerDegree;
        const double y = std::sin (a) * std::cos (e), x = std::cos (a) * std::cos (e);
        const double d = std::cos (45.0 * radiansPerDegree);
        return 2.0 * sqrt2 * 0.3548134 * 0.5 * (sqrt2 * wGain + d * x + (left ? d : -d) * y);
    }

    juce::var infoJson (const juce::File& file, const char* assume, juce::String& output)
    {
        juce::StringArray args{"info", "--json"};
        if (juce::String (assume).isNotEmpty ())
            args.addArray ({"--assume", assume});
        args.add (file.getFullPathName ());
        const auto run = runVelorane (args);
        output = run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        // Warnings go to standard error, which the run mixes in: the array is the JSON.
        const auto json = run.output.fromFirstOccurrenceOf ("[", true, false).upToLastOccurrenceOf ("]", true, false);
        const auto parsed = juce::JSON::parse (json);
        return parsed.isArray () && parsed.size () == 1 ? parsed[0] : juce::var ();
    }
} // namespace

TEST (AmbisonicSources, EachSourceIsIdentifiedAndItsPlaneWaveDecodesToTheClosedForm)
{
    const auto recorder = object ({{"bext", object ({{"history", recorderHistory}, {"originator", "TREVANT Q8-XT"}})}});
    const auto amb = object ({{"sub_format", "bformat"}});
    const auto ambFloat = object ({{"sub_format", "bformat"}, {"float", true}});
    const auto ambix = object ({{"ixml", aswgIXML ("AmbiX", "ACN", "SN3D")}});
    const auto ambixN3d = object ({{"ixml", aswgIXML ("ambiX", " acn ", "n3d")}});
    const auto ambixByFormatAlone = object ({{"ixml", aswgIXML ("AmbiX", "", "")}});
    const auto aswgFuma = object ({{"ixml", aswgIXML ("FuMa", "FuMa", "maxN")}});
    const auto aswgOdd = object ({{"ixml", aswgIXML ("AmbiX", "SID", "SN3D")}});
    const auto plain = juce::var ();
    const auto rf64 = object ({{"rf64", true}});
    const auto bothSaid = object ({{"sub_format", "bformat"}, {"ixml", aswgIXML ("AmbiX", "ACN", "SN3D")}});

    const Fixture fixtures[] = {
        {"recorder file", "fuma", recorder, "Format        : 0x1 => WAVE_FORMAT_PCM", "", "FuMa", "recorder metadata",
         false, "", false},
        {".amb, PCM", "fuma", amb, "format : pcm (Ambisonic B)", "", "FuMa", "B-format sub-format", false, "", false},
        {".amb, float", "fuma", ambFloat, "format : IEEE float (Ambisonic B)", "", "FuMa", "B-format sub-format", false,
         "", false},
        {"ASWG AmbiX (ACN, SN3D)", "ambix", ambix, "iXML : ", "", "AmbiX", "ASWG iXML fields", false, "", false},
        {"ASWG AmbiX with N3D, any case", "ambix-n3d", ambixN3d, "iXML : ", "", "AmbiX", "ASWG iXML fields", true, "",
         false},
        {"ASWG format alone", "ambix", ambixByFormatAlone, "iXML : ", "", "AmbiX", "ASWG iXML fields", false, "",
         false},
        {"ASWG FuMa (maxN)", "fuma", aswgFuma, "iXML : ", "", "FuMa", "ASWG iXML fields", false, "", false},
        {"ASWG unsupported order", "ambix", aswgOdd, "iXML : ", "", "Unknown", "none", false, "SID", false},
        {"plain 4-channel", "ambix", plain, "Channels      : 4", "", "Unknown", "none", false, "", false},
        {"4-channel RF64", "fuma", rf64, "RF64", "", "Unknown", "none", false, "", false},

        // The user's choice: where nothing identifies the file, and ignored (with a warning) where something does.
        {"plain 4-channel as AmbiX", "ambix", plain, "Channels      : 4", "ambix", "AmbiX", "user choice", false, "",
         false},
        {"plain 4-channel as AmbiX N3D", "ambix-n3d", plain, "Channels      : 4", "ambix-n3d", "AmbiX", "user choice",
         true, "", false},
        {"RF64 as FuMa", "fuma", rf64, "RF64", "fuma", "FuMa", "user choice", false, "", false},
        {"unsupported ASWG as AmbiX", "ambix", aswgOdd, "iXML : ", "ambix", "AmbiX", "user choice", false, "SID",
         false},
        {".amb with --assume ambix", "fuma", amb, "format : pcm (Ambisonic B)", "ambix", "FuMa", "B-format sub-format",
         false, "", true},
        {"recorder file with --assume ambix-n3d", "fuma", recorder, "WAVE_FORMAT_PCM", "ambix-n3d", "FuMa",
         "recorder metadata", false, "", true},
        {"sub-format before ASWG", "fuma", bothSaid, "format : pcm (Ambisonic B)", "", "FuMa", "B-format sub-format",
         false, "", false},
    };
    const struct
    {
        double azimuth, elevation;
    } direction{55.0, 20.0};

    ScratchFolder scratch;
    int index = 0;
    const auto check = [&] (const Fixture& f)
    {
        const auto source = makeWav (scratch.file ("source" + juce::String (index) + ".wav"),
                                     layoutOf (f, direction.azimuth, direction.elevation));
        const auto dest = scratch.file ("stereo" + juce::String (index++) + ".wav");

        // The layout, as an outside reader sees it.
        const auto sndfile = shell ("sndfile-info " + quoted (source));
        EXPECT_TRUE (sndfile.contains (f.sndfileSays)) << sndfile;
        EXPECT_TRUE (sndfile.contains ("Frames      : " + juce::String (frames))) << sndfile;
        EXPECT_TRUE (sndfile.contains ("Channels    : 4")) << sndfile;

        juce::String infoOutput;
        const auto info = infoJson (source, f.assume, infoOutput);
        ASSERT_TRUE (info.isObject ()) << infoOutput;
        EXPECT_EQ (info["format"].toString (), f.format);
        EXPECT_EQ (info["formatSource"].toString (), f.formatSource);
        EXPECT_EQ ((bool)info["n3d"], f.n3d);
        EXPECT_EQ ((int)info["numChannels"], 4);
        const auto problem = info["formatProblem"].toString ();
        if (juce::String (f.problemMentions).isEmpty ())
            EXPECT_TRUE (problem.isEmpty ()) << problem;
        else
            EXPECT_TRUE (problem.contains (f.problemMentions)) << problem;
        EXPECT_EQ (infoOutput.contains ("warning: --assume"), f.warned) << infoOutput;
        EXPECT_EQ (info["assumed"].toString (), f.warned ? juce::String () : juce::String (f.assume));

        juce::StringArray args{"export", "--mode", "stereo", "-o", dest.getFullPathName ()};
        if (juce::String (f.assume).isNotEmpty ())
            args.addArray ({"--assume", f.assume});
        args.add (source.getFullPathName ());
        const auto run = runVelorane (args);
        ASSERT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_EQ (run.output.contains ("warning: --assume"), f.warned) << run.output;

        const auto out = readWav (dest);
        ASSERT_TRUE (out.ok);
        ASSERT_EQ (out.samples.getNumChannels (), 2);
        ASSERT_EQ (out.samples.getNumSamples (), frames);

        if (juce::String (f.format) == "Unknown")
        {
            // Played as it is: the first two raw channels, not a decode.
            const double w = juce::String (f.encoding) == "fuma" ? 1.0 / sqrt2 : 1.0;
            EXPECT_NEAR (out.samples.getSample (0, 100), w * signal (100), sampleTolerance);
            return;
        }

        const double wGain = juce::String (f.format) == "AmbiX" ? 0.70794576 : 1.0 / sqrt2;
        for (const bool left : {true, false})
        {
            const double gain = stereoGain (left, wGain, direction.azimuth, direction.elevation);
            double worst = 0.0;
            for (int n = 0; n < frames; ++n)
                worst = std::max (worst, std::abs (out.samples.getSample (left ? 0 : 1, n) - gain * signal (n)));
            EXPECT_LE (worst, sampleTolerance) << (left ? "left" : "right");
        }

        // What was assumed stays on record in the produced file.
        const auto history = out.metadata.getValue ("bwav coding history", {});
        if (juce::String (f.assume).isNotEmpty () && !f.warned)
            EXPECT_TRUE (history.contains ("Assumed Format=" + juce::String (f.assume) + ";")) << history;
        else
            EXPECT_FALSE (history.contains ("Assumed Format=")) << history;
    };
    for (const auto& f : fixtures)
    {
        SCOPED_TRACE (f.name);
        check (f);
    }
}

// What the exports and conversions of such sources hold and say: a conversion's ASWG fields name its own
// convention (never the source's), a source identified by its sub-format or the user's choice gives a B-format
// file that is identified again, a decoded export claims no ambisonic layout, and the source's other iXML
// content stays. The iXML is read back through JUCE's own XML reading of ASWG fields, not this program's.
TEST (AmbisonicSources, ProducedFilesDescribeTheirOwnContentAndKeepTheRest)
{
    struct Case
    {
        const char* name;
        const char* encoding;
        juce::var extra;
        const char* assume;
        const char* target;             // "fuma" or "ambix" to convert, "stereo" to export
        const char* readsAs;            // the produced file's format in `velorane info --json`
        const char* asOrder;            // its ambisonicChnOrder as JUCE reads it ("" when none)
        bool keepsProject;              // the source's ASWG project name is still there
        std::array<double, 4> channels; // conversions: output W per unit of the source's W, then the first-order
                                        // channels per unit of s x, s y, s z
    };
    const auto n3d = object ({{"ixml", aswgIXML ("AmbiX", "ACN", "N3D")}});
    const auto sn3d = object ({{"ixml", aswgIXML ("AmbiX", "ACN", "SN3D")}});
    const auto amb = object ({{"sub_format", "bformat"}});
    const double toFumaW = 0.70794576;

    const Case cases[] = {
        {"ASWG N3D to AmbiX (SN3D)", "ambix-n3d", n3d, "", "ambix", "AmbiX", "ACN", true, {1.0, 1.0, 1.0, 1.0}},
        {"ASWG N3D to FuMa", "ambix-n3d", n3d, "", "fuma", "FuMa", "FuMa", true, {toFumaW, 1.0, 1.0, 1.0}},
        {"ASWG SN3D to stereo", "ambix", sn3d, "", "stereo", "Stereo", "", true, {}},
        {".amb to AmbiX", "fuma", amb, "", "ambix", "AmbiX", "ACN", false, {1.0 / toFumaW, 1.0, 1.0, 1.0}},
        {"assumed AmbiX N3D to FuMa",
         "ambix-n3d",
         juce::var (),
         "ambix-n3d",
         "fuma",
         "FuMa",
         "FuMa",
         false,
         {toFumaW, 1.0, 1.0, 1.0}},
    };
    const double azimuth = -35.0, elevation = 25.0;
    const double a = azimuth * radiansPerDegree, e = elevation * radiansPerDegree;
    const double x = std::cos (a) * std::cos (e), y = std::sin (a) * std::cos (e), z = std::sin (e);

    ScratchFolder scratch;
    int index = 0;
    const auto check = [&] (const Case& c)
    {
        const Fixture f{c.name, c.encoding, c.extra, "", c.assume, "", "", false, "", false};
        const auto source =
            makeWav (scratch.file ("source" + juce::String (index) + ".wav"), layoutOf (f, azimuth, elevation));
        const auto dest = scratch.file ("out" + juce::String (index++) + ".wav");
        const bool converting = juce::String (c.target) != "stereo";

        juce::StringArray args{converting ? "convert" : "export", converting ? "--to" : "--mode", c.target, "-o",
                               dest.getFullPathName ()};
        if (juce::String (c.assume).isNotEmpty ())
            args.addArray ({"--assume", c.assume});
        args.add (source.getFullPathName ());
        const auto run = runVelorane (args);
        ASSERT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.output;

        juce::String infoOutput;
        const auto info = infoJson (dest, "", infoOutput);
        ASSERT_TRUE (info.isObject ()) << infoOutput;
        EXPECT_EQ (info["format"].toString (), c.readsAs);
        EXPECT_FALSE ((bool)info["n3d"]);

        const auto out = readWav (dest);
        ASSERT_TRUE (out.ok);
        EXPECT_EQ (out.metadata.getValue ("ambisonicChnOrder", {}), c.asOrder);
        EXPECT_EQ (out.metadata.getValue ("ambisonicNorm", {}).isEmpty (), juce::String (c.asOrder).isEmpty ());
        EXPECT_EQ (out.metadata.getValue ("project", {}), c.keepsProject ? "Field Trip" : "");
        if (juce::String (c.assume).isNotEmpty ())
        {
            EXPECT_TRUE (out.metadata.getValue ("bwav coding history", {})
                             .contains ("Assumed Format=" + juce::String (c.assume) + ";"));
        }
        if (!converting)
            return;

        // FuMa holds W, X, Y, Z; AmbiX W, Y, Z, X.
        const bool fuma = juce::String (c.target) == "fuma";
        const double sourceW = juce::String (c.encoding) == "fuma" ? 1.0 / sqrt2 : 1.0;
        const double expected[4] = {c.channels[0] * sourceW, c.channels[1] * (fuma ? x : y),
                                    c.channels[2] * (fuma ? y : z), c.channels[3] * (fuma ? z : x)};
        ASSERT_EQ (out.samples.getNumChannels (), 4);
        for (int ch = 0; ch < 4; ++ch)
        {
            double worst = 0.0;
            for (int n = 0; n < frames; ++n)
                worst = std::max (worst, std::abs (out.samples.getSample (ch, n) - expected[ch] * signal (n)));
            EXPECT_LE (worst, sampleTolerance) << "channel " << ch;
        }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        check (c);
    }
}
