// Decoded exports of plane waves. Each source file holds one plane wave from a known direction: as FuMa, as AmbiX,
// or as the capsule signals of an A-format microphone held in one of its positions (written by
// make_render_wav.py from the capsule directions). The built `velorane export` decodes it, and the result is
// compared with what the decoders' definitions give for that direction, worked out here in double precision from
// the direction alone: a rotation turns the direction, each linear output is a virtual cardioid, the 5.1 LFE a
// documented low-pass of W. Binaural outputs have no closed form: their time and level differences are checked.
// The correction filter is checked against its documented response.
#include "tests/support/DspTestSupport.h"
#include "tests/support/InterauralTimeDifference.h"
#include "tests/support/RenderTestSupport.h"

#include "media/FileFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace rendertest;

namespace
{
    constexpr double sqrt2 = 1.4142135623730951;
    constexpr double radiansPerDegree = M_PI / 180.0;

    // Linear decoders: the rounding of the 24-bit source and output samples (2^-24 and 2^-23 at most), a few
    // float roundings of the chain, and the float coefficients, for signals below 0.5.
    constexpr double sampleTolerance = 1.0e-6;
    // The LFE low-pass is recursive with its poles close to 1: float rounding in the recursion adds up.
    constexpr double lfeTolerance = 2.0e-5;
    // The correction filter's documented response is given to 0.1 dB; rates without built-in filters agree with
    // 48 kHz within 0.5 dB from 30 Hz to 16 kHz (0.44 of the rate below 36 kHz).
    constexpr double responseToleranceDb = 0.15;
    constexpr double designedResponseToleranceDb = 0.6;

    struct Vector
    {
        double x, y, z;
    };

    /** Unit vector towards (azimuth, elevation) in degrees; X front, Y left, Z up, azimuth towards the left. */
    Vector towards (double azimuth, double elevation)
    {
        const double a = azimuth * radiansPerDegree, e = elevation * radiansPerDegree;
        return {std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e)};
    }

    double dot (const Vector& a, const Vector& b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }

    /** Where the controls move a source: HORIZONTAL turns the front to the left, then VERTICAL the front up, then
        ROLL the left down (degrees). */
    Vector turned (Vector u, double horizontal, double vertical, double roll)
    {
        const double h = horizontal * radiansPerDegree, v = vertical * radiansPerDegree, r = roll * radiansPerDegree;
        u = {u.x * std::cos (h) - u.y * std::sin (h), u.x * std::sin (h) + u.y * std::cos (h), u.z};
        u = {u.x * std::cos (v) - u.z * std::sin (v), u.y, u.x * std::sin (v) + u.z * std::cos (v)};
        return {u.x, u.y * std::cos (r) + u.z * std::sin (r), -u.y * std::sin (r) + u.z * std::cos (r)};
    }

    /** FuMa frame per unit of the source signal. */
    struct BFormat
    {
        double w;
        Vector xyz;
    };

    /** A virtual cardioid towards (azimuth, elevation): 0.5 (sqrt2 W + d . (X, Y, Z)); gain 1 on its axis and 0
        behind for a FuMa plane wave. */
    double cardioid (const BFormat& b, double azimuth, double elevation)
    {
        return 0.5 * (sqrt2 * b.w + dot (towards (azimuth, elevation), b.xyz));
    }

    struct Tone
    {
        double frequency, gain, phase;
    };
    // A low tone for the LFE and three higher ones; peak below 0.5.
    const Tone tones[] = {{97.0, 0.2, 0.0}, {1031.0, 0.12, 1.0}, {5003.0, 0.1, 2.0}, {11027.0, 0.05, 3.0}};
    constexpr int clickFrame = 64;
    constexpr double clickValue = 0.5;

    enum class Wave
    {
        tones,
        click
    };

    struct Source
    {
        FileFormat format; // FuMa, AmbiX or AmbisonicsA
        MicPosition position;
        double azimuth, elevation;
        Wave wave;
        int rate;

        Source clicked () const { return {format, position, azimuth, elevation, Wave::click, rate}; }
        Source at (int newRate) const { return {format, position, azimuth, elevation, wave, newRate}; }

        int frames () const { return 2048; } // whole 64-frame chunks: the range is exported as it is

        double signal (int n) const
        {
            if (wave == Wave::click)
                return n == clickFrame ? clickValue : 0.0;
            double s = 0.0;
            for (const auto& t : tones)
                s += t.gain * std::sin (2.0 * M_PI * t.frequency * n / rate + t.phase);
            return s;
        }

        /** W of the FuMa frame the program works on, per unit of the signal. FuMa carries W at 1/sqrt2; AmbiX
            carries it at 1 and its conversion scales by -3 dB (0.70794576); the four A-format capsules sum to
            sqrt3 times the signal (each sqrt3 / 4 (1 + d . u)), scaled by 0.40831938. */
        double wGain () const
        {
            if (format == AmbiX)
                return 0.70794576;
            if (format == AmbisonicsA)
                return std::sqrt (3.0) * 0.40831938;
            return 1.0 / sqrt2;
        }
    };

    Source fuma (double azimuth, double elevation)
    {
        return {FuMa, MicPosition::Unknown, azimuth, elevation, Wave::tones, 48000};
    }
    Source ambix (double azimuth, double elevation)
    {
        return {AmbiX, MicPosition::Unknown, azimuth, elevation, Wave::tones, 48000};
    }
    Source aFormat (MicPosition position, double azimuth, double elevation)
    {
        return {AmbisonicsA, position, azimuth, elevation, Wave::tones, 48000};
    }

    juce::File writeSource (const juce::File& file, const Source& source)
    {
        juce::Array<juce::var> toneList;
        for (const auto& t : tones)
            if (source.wave == Wave::tones)
                toneList.add (juce::Array<juce::var>{t.frequency, t.gain, t.phase});

        juce::String history = "Rec Mode=" + formatNames[(int)source.format] + ";        ";
        if (source.format == AmbisonicsA)
            history << "Mic Position=" << micPositionNames[(int)source.position] << ";";

        const auto wave =
            object ({{"encoding", source.format == FuMa    ? "fuma"
                                  : source.format == AmbiX ? "ambix"
                                                           : "aformat"},
                     {"position", micPositionNames[(int)source.position].toLowerCase ()},
                     {"azimuth", source.azimuth},
                     {"elevation", source.elevation},
                     {"tones", toneList},
                     {"click", source.wave == Wave::click ? juce::var (juce::Array<juce::var>{clickFrame, clickValue})
                                                          : juce::var ()}});
        return makeWav (file, object ({{"rate", source.rate},
                                       {"frames", source.frames ()},
                                       {"bext", object ({{"history", history}, {"originator", "TREVANT Q8-XT"}})},
                                       {"plane_wave", wave}}));
    }

    struct Case
    {
        const char* name;
        Source source;
        juce::String mode;          // --mode
        std::vector<double> rotate; // --rotate H,V,R when given
        std::vector<double> mics;   // --mics when given
        bool correction;            // --correction on
    };

    juce::String joined (const std::vector<double>& values)
    {
        juce::StringArray parts;
        for (auto v : values)
            parts.add (juce::String (v));
        return parts.joinIntoString (",");
    }

    /** The source's direction as the decoder receives it. */
    Vector decodedDirection (const Case& c)
    {
        const auto u = towards (c.source.azimuth, c.source.elevation);
        if (c.rotate.empty () || c.mode == "customlr")
            return u;
        return turned (u, c.rotate[0], c.rotate[1], c.rotate[2]);
    }

    std::vector<double> channel (const juce::AudioBuffer<float>& b, int c)
    {
        const auto* p = b.getReadPointer (c);
        return std::vector<double> (p, p + b.getNumSamples ());
    }

    /** Expects output channel c to be gain times the source signal, frame by frame. */
    void expectSignalTimes (const juce::AudioBuffer<float>& out, int c, double gain, const Source& source)
    {
        double worst = 0.0;
        int worstFrame = 0;
        for (int n = 0; n < out.getNumSamples (); ++n)
        {
            const double error = std::abs (out.getSample (c, n) - gain * source.signal (n));
            if (error > worst)
                worst = error, worstFrame = n;
        }
        EXPECT_LE (worst, sampleTolerance)
            << "channel " << c << " (gain " << gain << "), worst at frame " << worstFrame;
    }

    /** The LFE: W through a second-order 120 Hz low-pass with Q 0.7 by the bilinear transform (the audio
        cookbook's form), its coefficients stored as floats, run in double. */
    void expectLowFrequencyChannel (const juce::AudioBuffer<float>& out, const Source& source)
    {
        const double w0 = 2.0 * M_PI * 120.0 / source.rate, alpha = std::sin (w0) / (2.0 * 0.7);
        const double a0 = 1.0 + alpha, oneMinusCos = 1.0 - std::cos (w0);
        const double k[5] = {float (oneMinusCos / 2.0 / a0), float (oneMinusCos / a0), float (oneMinusCos / 2.0 / a0),
                             float (2.0 * std::cos (w0) / a0), float (-(1.0 - alpha) / a0)};
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, worst = 0, peak = 0;
        for (int n = 0; n < out.getNumSamples (); ++n)
        {
            const double x = source.wGain () * source.signal (n);
            const double y = k[0] * x + k[1] * x1 + k[2] * x2 + k[3] * y1 + k[4] * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            worst = std::max (worst, std::abs (out.getSample (3, n) - y));
            peak = std::max (peak, std::abs (y));
        }
        EXPECT_LE (worst, lfeTolerance) << "LFE";
        EXPECT_GT (peak, 0.01) << "the low tone reaches the LFE";
    }

    void expectLinearDecode (const Case& c, const juce::AudioBuffer<float>& out)
    {
        const BFormat b{c.source.wGain (), decodedDirection (c)};
        if (c.mode == "stereo")
        {
            // Two cardioids at +-45 degrees; -9 dB on the sum (2W + X +- Y) is 2 sqrt2 x 0.3548134 on a cardioid.
            const double gain = 2.0 * sqrt2 * 0.3548134;
            expectSignalTimes (out, 0, gain * cardioid (b, 45, 0), c.source);
            expectSignalTimes (out, 1, gain * cardioid (b, -45, 0), c.source);
        }
        else if (c.mode == "customlr")
        {
            // Microphone azimuths turn to the right (+90 is -Y): the opposite sense of a source's azimuth.
            const auto m = c.mics.empty () ? std::vector<double>{315, 0, 45, 0} : c.mics;
            expectSignalTimes (out, 0, cardioid (b, -m[0], m[1]), c.source);
            expectSignalTimes (out, 1, cardioid (b, -m[2], m[3]), c.source);
        }
        else
        {
            // FL FR C LFE SL SR: cardioids towards the loudspeakers at 30, -30, 0, 110 and -110 degrees.
            const struct
            {
                int channel;
                double azimuth;
            } speakers[] = {{0, 30}, {1, -30}, {2, 0}, {4, 110}, {5, -110}};
            int nearest = 0, loudest = 0;
            double nearestCosine = -2, loudestEnergy = -1;
            for (const auto& s : speakers)
            {
                expectSignalTimes (out, s.channel, cardioid (b, s.azimuth, 0), c.source);
                const double cosine = dot (b.xyz, towards (s.azimuth, 0));
                const double energy = dsptest::energy (channel (out, s.channel));
                if (cosine > nearestCosine)
                    nearestCosine = cosine, nearest = s.channel;
                if (energy > loudestEnergy)
                    loudestEnergy = energy, loudest = s.channel;
            }
            EXPECT_EQ (loudest, nearest) << "the loudspeaker nearest the source is the loudest";
            expectLowFrequencyChannel (out, c.source);
        }
    }

    /** Left, right or median: the sign and size of the time and level differences between the ears. */
    void expectBinauralSide (const Case& c, const juce::AudioBuffer<float>& out)
    {
        const double side = decodedDirection (c).y;
        const auto left = channel (out, 0), right = channel (out, 1);
        if (std::abs (side) < 1.0e-9)
        {
            // The right ear is the left ear's filters with Y negated: with no Y the ears hear the same.
            double worst = 0;
            for (size_t n = 0; n < left.size (); ++n)
                worst = std::max (worst, std::abs (left[n] - right[n]));
            EXPECT_LE (worst, sampleTolerance) << "a source in the median plane reaches both ears alike";
            EXPECT_GT (dsptest::energy (left), 1.0e-4);
            return;
        }
        ASSERT_GT (std::abs (side), 0.999) << "binaural cases are straight to one side or in the median plane";
        const double itd = measures::interauralTimeDifferenceMs (left, right, c.source.rate);
        const double ildDb = 10.0 * std::log10 (dsptest::energy (left) / dsptest::energy (right));
        EXPECT_GT (side * itd, 0.6) << "the near ear leads by 0.6 to 0.7 ms; " << itd;
        EXPECT_LT (side * itd, 0.7) << itd;
        EXPECT_GT (side * ildDb, 3.0) << "the near ear is louder; " << ildDb << " dB";
    }

    /** Stereo of a click where the left cardioid's directional part cancels (X + Y = 0): left is the W filter's
        impulse response times 2 x 0.3548134 W, right minus left the X, Y, Z filter's times 0.3548134 (X - Y).
        Both must match the documented response, with the main tap 31 frames after the click and nothing after
        the 64 taps. */
    void expectCorrectionResponse (const Case& c, const juce::AudioBuffer<float>& out)
    {
        ASSERT_EQ (c.mode, "stereo");
        ASSERT_EQ (c.source.wave, Wave::click);
        const auto u = decodedDirection (c);
        ASSERT_LT (std::abs (u.x + u.y), 1.0e-9) << "correction cases need X + Y = 0";

        const auto left = channel (out, 0), right = channel (out, 1);
        const double k = 0.3548134 * clickValue;
        std::vector<double> w, xyz;
        for (size_t n = 0; n < left.size (); ++n)
        {
            w.push_back (left[n] / (2.0 * k * c.source.wGain ()));
            xyz.push_back ((right[n] - left[n]) / (k * (u.x - u.y)));
        }

        double outside = 0;
        for (size_t n = 0; n < left.size (); ++n)
            if ((int)n < clickFrame || (int)n >= clickFrame + 64)
                outside = std::max ({outside, std::abs (left[n]), std::abs (right[n])});
        EXPECT_LE (outside, sampleTolerance) << "output beyond the filters' 64 taps";

        const struct
        {
            double frequency, wDb, xyzDb; // NAN: not documented there
        } documented[] = {
            {0, 0, 0},         {100, 0, 0},       {500, 0, 0},       {1000, 0, NAN},    {2000, 0.3, -0.8},
            {4000, 1.2, -3.2}, {8000, 4.7, -3.7}, {12000, 6.7, 1.1}, {16000, 6.7, 1.1}, {20000, 6.7, 1.1},
        };
        const int rate = c.source.rate;
        const bool builtIn = rate == 44100 || rate == 48000 || rate == 96000;
        const double tolerance = builtIn ? responseToleranceDb : designedResponseToleranceDb;
        const double highest = builtIn ? 20000.0 : std::min (16000.0, 0.44 * rate);
        for (const auto* filter : {&w, &xyz})
        {
            const bool isW = filter == &w;
            const char* name = isW ? "W filter" : "X, Y, Z filter";
            std::vector<double> taps (filter->begin () + clickFrame, filter->begin () + clickFrame + 64);
            const auto mainTap = std::max_element (taps.begin (), taps.end (),
                                                   [] (double a, double b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (mainTap - taps.begin (), 31) << name;

            for (const auto& d : documented)
            {
                const double expected = isW ? d.wDb : d.xyzDb;
                if (std::isnan (expected) || d.frequency > highest)
                    continue;
                EXPECT_NEAR (dsptest::magnitudeDb (taps, d.frequency, c.source.rate), expected, tolerance)
                    << name << " at " << d.frequency << " Hz";
            }
        }
    }
} // namespace

TEST (ExportPlaneWave, DecodedOutputsMatchTheClosedFormOfTheSourceDirection)
{
    using MP = MicPosition;
    const Case cases[] = {
        // Source conventions. Stereo and 5.1 ignore Z: the microphone positions are told apart through raised and
        // lowered virtual microphones, which hear X, Y and Z.
        {"FuMa", fuma (60, 20), "stereo", {}, {}, false},
        {"AmbiX", ambix (60, 20), "stereo", {}, {}, false},
        {"AmbiX, raised microphones", ambix (-70, 50), "customlr", {}, {300, 40, 60, -30}, false},
        {"A-format upright", aFormat (MP::Upright, 60, 35), "customlr", {}, {300, 40, 60, -30}, false},
        {"A-format upside down", aFormat (MP::UpsideDown, 60, 35), "customlr", {}, {300, 40, 60, -30}, false},
        {"A-format endfire", aFormat (MP::Endfire, 60, 35), "customlr", {}, {300, 40, 60, -30}, false},
        {"A-format endfire inverted", aFormat (MP::EndfireInvert, 60, 35), "customlr", {}, {300, 40, 60, -30}, false},
        {"A-format endfire, back below", aFormat (MP::Endfire, -150, -40), "customlr", {}, {170, -50, 10, 20}, false},
        {"A-format upright, stereo", aFormat (MP::Upright, -120, 25), "stereo", {}, {}, false},

        // Rotation in stereo: each control, then all three together.
        {"stereo turned left", fuma (0, 0), "stereo", {90, 0, 0}, {}, false},
        {"stereo turned right", ambix (10, 0), "stereo", {-100, 0, 0}, {}, false},
        {"stereo front turned up", fuma (0, 0), "stereo", {0, 90, 0}, {}, false},
        {"stereo left rolled down", fuma (90, 0), "stereo", {0, 0, 90}, {}, false},
        {"stereo all three controls", aFormat (MP::Upright, 20, 10), "stereo", {30, 40, -50}, {}, false},

        // 5.1: sample values, channel order, the nearest loudspeaker loudest, the LFE.
        {"5.1 front left", fuma (30, 0), "surround", {}, {}, false},
        {"5.1 front right", fuma (-30, 0), "surround", {}, {}, false},
        {"5.1 centre", ambix (0, 0), "surround", {}, {}, false},
        {"5.1 surround left", aFormat (MP::UpsideDown, 110, 0), "surround", {}, {}, false},
        {"5.1 surround right, raised", fuma (-150, 30), "surround", {}, {}, false},
        {"5.1 at 44.1 kHz", fuma (-20, 0).at (44100), "surround", {}, {}, false},
        {"5.1 at 96 kHz", aFormat (MP::EndfireInvert, 120, 10).at (96000), "surround", {}, {}, false},
        {"5.1 at 88.2 kHz (designed)", fuma (-100, 5).at (88200), "surround", {}, {}, false},
        {"5.1 at 32 kHz (designed)", ambix (25, 0).at (32000), "surround", {}, {}, false},
        {"5.1 front turned to surround right", fuma (0, 0), "surround", {-110, 0, 0}, {}, false},
        {"5.1 all three controls", ambix (40, 20), "surround", {60, -30, 20}, {}, false},

        // Binaural: the side from the time and level differences; rotation moves it.
        {"binaural left", fuma (90, 0).clicked (), "binaural", {}, {}, false},
        {"binaural left at 32 kHz", fuma (90, 0).clicked ().at (32000), "binaural", {}, {}, false},
        {"binaural right at 96 kHz", aFormat (MP::UpsideDown, -90, 0).clicked ().at (96000), "binaural", {}, {}, false},
        {"binaural A-format right", aFormat (MP::Endfire, -90, 0).clicked (), "binaural", {}, {}, false},
        {"binaural front turned left", fuma (0, 0).clicked (), "binaural", {90, 0, 0}, {}, false},
        {"binaural front turned right", ambix (0, 0).clicked (), "binaural", {-90, 0, 0}, {}, false},
        {"binaural left turned to the back", fuma (90, 0).clicked (), "binaural", {90, 0, 0}, {}, false},
        {"binaural front turned up", fuma (0, 0).clicked (), "binaural", {0, 90, 0}, {}, false},
        {"binaural up rolled left", fuma (0, 90).clicked (), "binaural", {0, 0, 90}, {}, false},

        // Custom stereo: the microphones, never the rotation.
        {"customlr facing left and right", fuma (90, 0), "customlr", {}, {270, 0, 90, 0}, false},
        {"customlr default microphones", ambix (30, 0), "customlr", {}, {}, false},
        {"customlr up and back-down", fuma (0, 60), "customlr", {}, {0, 90, 180, -45}, false},
        {"customlr ignores rotation", fuma (40, 15), "customlr", {90, 30, 10}, {300, 20, 45, -10}, false},

        // The correction filter's response, at each rate and from each convention. "Designed": a rate without
        // built-in filters, whose filters are made for it.
        {"correction FuMa", fuma (-45, 0).clicked (), "stereo", {}, {}, true},
        {"correction AmbiX at 44.1 kHz", ambix (135, 0).clicked ().at (44100), "stereo", {}, {}, true},
        {"correction A-format at 96 kHz", aFormat (MP::Endfire, -45, 0).clicked ().at (96000), "stereo", {}, {}, true},
        {"correction then rotation", fuma (0, 0).clicked (), "stereo", {-45, 0, 0}, {}, true},
        {"correction at 88.2 kHz (designed)", fuma (135, 0).clicked ().at (88200), "stereo", {}, {}, true},
        {"correction at 32 kHz (designed)", ambix (-45, 0).clicked ().at (32000), "stereo", {}, {}, true},
    };

    ScratchFolder scratch;
    int index = 0;
    // One case; a failed assertion ends that case only.
    const auto check = [&] (const Case& c)
    {
        const auto source = writeSource (scratch.file ("source" + juce::String (index) + ".wav"), c.source);
        const auto dest = scratch.file ("export" + juce::String (index++) + ".wav");

        juce::StringArray args{"export", "--mode", c.mode, "-o", dest.getFullPathName ()};
        if (!c.rotate.empty ())
            args.add ("--rotate=" + joined (c.rotate));
        if (!c.mics.empty ())
            args.add ("--mics=" + joined (c.mics));
        if (c.correction)
            args.addArray ({"--correction", "on"});
        args.add (source.getFullPathName ());
        const auto run = runVelorane (args);
        ASSERT_EQ (run.exitCode, 0) << args.joinIntoString (" ") << "\n" << run.output;

        const auto out = readWav (dest);
        ASSERT_TRUE (out.ok);
        ASSERT_EQ (out.samples.getNumChannels (), c.mode == "surround" ? 6 : 2);
        ASSERT_EQ (out.samples.getNumSamples (), c.source.frames ());
        EXPECT_EQ (out.sampleRate, (double)c.source.rate);

        if (c.mode == "binaural")
            expectBinauralSide (c, out.samples);
        else if (c.correction)
            expectCorrectionResponse (c, out.samples);
        else
            expectLinearDecode (c, out.samples);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        check (c);
    }
}
