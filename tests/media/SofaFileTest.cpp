#include "dsp/BinauralDesign.h"
#include "dsp/FilterTables.h"
#include "media/SofaFile.h"
#include "tests/fixtures/SofaFixtures.h"
#include "tests/support/InterauralTimeDifference.h"

#include <gtest/gtest.h>

#include <mysofa.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");

    double magnitudeDb (const std::vector<float>& h, double frequency, double rate)
    {
        double re = 0, im = 0;
        for (size_t k = 0; k < h.size (); ++k)
        {
            const double phase = -2.0 * M_PI * frequency * double (k) / rate;
            re += double (h[k]) * std::cos (phase);
            im += double (h[k]) * std::sin (phase);
        }
        return 20.0 * std::log10 (std::max (std::hypot (re, im), 1e-12));
    }

    // Mean power over the third of an octave around a frequency, in dB: a response's level where a narrow notch
    // moved by a few hertz does not count.
    double bandDb (const std::vector<float>& h, double centre, double rate)
    {
        double sum = 0;
        const int points = 16;
        for (int i = 0; i < points; ++i)
        {
            const double f = centre * std::pow (2.0, (double (i) / (points - 1) - 0.5) / 3.0);
            sum += std::pow (10.0, magnitudeDb (h, f, rate) / 10.0);
        }
        return 10.0 * std::log10 (sum / points);
    }

    std::vector<double> logFrequencies (double low, double high)
    {
        std::vector<double> f;
        for (double v = low; v <= high * 1.0001; v *= std::pow (2.0, 1.0 / 6.0))
            f.push_back (v);
        return f;
    }

    // FuMa gains of a plane wave from a direction (degrees): W, X, Y, Z.
    std::array<double, 4> fuma (double azimuth, double elevation)
    {
        const double az = azimuth * M_PI / 180.0, el = elevation * M_PI / 180.0;
        return {1.0 / std::sqrt (2.0), std::cos (az) * std::cos (el), std::sin (az) * std::cos (el), std::sin (el)};
    }

    // What one ear hears of a plane wave through the set's filters, in double precision. A mirrored set's right
    // ear is its left with the Y contribution negated.
    std::vector<double> earResponse (const BinauralFilters& f, bool leftEar, double azimuth, double elevation)
    {
        auto g = fuma (azimuth, elevation);
        const auto* filters = &f.left;
        if (!leftEar && f.mirrored ())
            g[2] = -g[2];
        else if (!leftEar)
            filters = &f.right;
        std::vector<double> out (size_t (f.taps ()), 0.0);
        for (size_t c = 0; c < 4; ++c)
            for (size_t k = 0; k < out.size (); ++k)
                out[k] += g[c] * double ((*filters)[c][k]);
        return out;
    }

    // Interaural time difference below maxFrequency, in seconds: positive when the right ear hears later (the
    // shared measure, searched in 1 us steps over +-2 ms).
    double lowBandItd (const std::vector<double>& left, const std::vector<double>& right, double rate,
                       double maxFrequency)
    {
        return 1e-3 * measures::interauralTimeDifferenceMs (left, right, rate, maxFrequency, {4096, 2.0, 0.001});
    }

    std::vector<double> asDouble (const std::vector<float>& v)
    {
        return std::vector<double> (v.begin (), v.end ());
    }

    class SofaFiles : public ::testing::Test
    {
    protected:
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile ();

        void SetUp () override { ASSERT_TRUE (folder.createDirectory ()); }
        void TearDown () override { folder.deleteRecursively (); }

        juce::File written (const sofa_fixtures::Set& set, const juce::String& name)
        {
            const auto file = folder.getChildFile (name);
            EXPECT_TRUE (sofa_fixtures::write (set, file)) << name;
            return file;
        }

        std::shared_ptr<const HrtfSet> load (const juce::File& file)
        {
            juce::String error;
            auto set = SofaFile::loadHrtfSet (file, error);
            EXPECT_NE (set, nullptr) << error;
            EXPECT_TRUE (set != nullptr || error.isNotEmpty ());
            return set;
        }
    };
} // namespace

TEST_F (SofaFiles, KemarFileSoundsLikeTheBuiltInSet)
{
    // The built-in set is this head, designed with a shorter window (9.2 ms against the 16.6 ms a loaded set
    // keeps) and mirrored; the loaded set is two-eared. What the ears hear of plane waves, in third-octave bands:
    // the same within 0.5 dB from 300 Hz to 16 kHz; below, where the window shapes the bass, within 2.5 dB.
    // The head is symmetric, so the right ear hears what the left ear hears from the mirrored direction.
    const auto set = load (kemar);
    ASSERT_NE (set, nullptr);
    const auto filters = set->filtersForRate (44100.0);
    ASSERT_NE (filters, nullptr);
    ASSERT_FALSE (filters->mirrored ());
    BinauralFilters builtIn;
    builtIn.rate = 44100.0;
    for (size_t c = 0; c < 4; ++c)
        builtIn.left[c].assign (binauralFilterTable[0][c], binauralFilterTable[0][c] + binauralTableTaps);

    auto toFloat = [] (const std::vector<double>& v) { return std::vector<float> (v.begin (), v.end ()); };
    for (double azimuth : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0})
        for (double elevation : {-30.0, 0.0, 30.0})
        {
            const auto left = toFloat (earResponse (*filters, true, azimuth, elevation));
            const auto right = toFloat (earResponse (*filters, false, azimuth, elevation));
            const auto expected = toFloat (earResponse (builtIn, true, azimuth, elevation));
            const auto mirror = toFloat (earResponse (*filters, true, -azimuth, elevation));
            for (double f : logFrequencies (100.0, 16000.0))
            {
                const double d = bandDb (left, f, 44100.0) - bandDb (expected, f, 44100.0);
                const double m = bandDb (right, f, 44100.0) - bandDb (mirror, f, 44100.0);
                EXPECT_NEAR (d, 0.0, f < 300.0 ? 2.5 : 0.5) << azimuth << "/" << elevation << " at " << f << " Hz";
                EXPECT_NEAR (m, 0.0, 0.5) << "right ear " << azimuth << "/" << elevation << " at " << f << " Hz";
            }
        }
}

TEST_F (SofaFiles, MirroredHeadSwapsTheEars)
{
    const auto head = sofa_fixtures::syntheticHead (48000.0, 256, 10.0);
    const auto original = load (written (head, "asymmetric.sofa"));
    const auto mirror = load (written (sofa_fixtures::mirrored (head), "mirrored.sofa"));
    ASSERT_TRUE (original != nullptr && mirror != nullptr);
    for (double rate : {48000.0, 44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        const auto a = original->filtersForRate (rate), b = mirror->filtersForRate (rate);
        ASSERT_FALSE (a->mirrored ());
        double peak = 0, worst = 0;
        for (size_t c = 0; c < 4; ++c)
            for (float v : a->left[c])
                peak = std::max (peak, double (std::abs (v)));
        for (size_t c = 0; c < 4; ++c)
        {
            const double sign = c == 2 ? -1.0 : 1.0;
            ASSERT_EQ (b->left[c].size (), a->right[c].size ());
            for (size_t k = 0; k < a->left[c].size (); ++k)
            {
                worst = std::max (worst, std::abs (double (b->left[c][k]) - sign * a->right[c][k]));
                worst = std::max (worst, std::abs (double (b->right[c][k]) - sign * a->left[c][k]));
            }
        }
        EXPECT_LT (worst, 1e-5 * peak);
        // Not trivially so: the head is asymmetric, its two ears differ.
        double earDifference = 0;
        for (size_t k = 0; k < a->left[0].size (); ++k)
            earDifference = std::max (earDifference, std::abs (double (a->left[0][k]) - a->right[0][k]));
        EXPECT_GT (earDifference, 0.05 * peak);
    }
}

TEST_F (SofaFiles, SidePlaneWavesHaveTheHeadsOwnInterauralTime)
{
    const auto synthetic = sofa_fixtures::syntheticHead (48000.0, 256, 10.0);
    const auto syntheticFile = written (synthetic, "asymmetric.sofa");
    for (const auto& file : {kemar, syntheticFile})
    {
        SCOPED_TRACE (file.getFileName ());
        const auto set = load (file);
        ASSERT_NE (set, nullptr);
        const double rate = set->facts ().sampleRate;
        const auto filters = set->filtersForRate (rate);

        // The head's own responses from the sides, straight from libmysofa.
        int length = 0, err = 0;
        MYSOFA_EASY* easy = mysofa_open_no_norm (file.getFullPathName ().toRawUTF8 (), float (rate), &length, &err);
        ASSERT_NE (easy, nullptr);
        for (double side : {90.0, -90.0})
        {
            std::vector<float> l (static_cast<size_t> (length)), r (static_cast<size_t> (length));
            float dl = 0, dr = 0;
            mysofa_getfilter_float_nointerp (easy, 0.0f, float (side > 0 ? 1 : -1), 0.0f, l.data (), r.data (), &dl,
                                             &dr);
            // Below 500 Hz the head is small against the wavelength and a first-order decode carries its time
            // difference; up to 1.5 kHz it falls short (to about 60 % for these heads, as for the built-in set),
            // but keeps the side.
            const double measured = lowBandItd (asDouble (l), asDouble (r), rate, 500.0);
            const double decoded = lowBandItd (earResponse (*filters, true, side, 0.0),
                                               earResponse (*filters, false, side, 0.0), rate, 500.0);
            EXPECT_NEAR (decoded, measured, 0.1 * std::abs (measured) + 20e-6) << side;
            const double measuredWide = lowBandItd (asDouble (l), asDouble (r), rate, 1500.0);
            const double decodedWide = lowBandItd (earResponse (*filters, true, side, 0.0),
                                                   earResponse (*filters, false, side, 0.0), rate, 1500.0);
            // From the left (+90 degrees) the right ear hears later.
            EXPECT_GT (measuredWide * side, 0.0);
            EXPECT_GT (decodedWide * side, 0.0);
            EXPECT_GT (decodedWide / measuredWide, 0.5) << side;
            EXPECT_LT (decodedWide / measuredWide, 1.05) << side;
        }
        mysofa_close (easy);
    }
}

TEST_F (SofaFiles, DataDelayDelaysItsEar)
{
    // A set of minimum-phase responses keeps each ear's delay in Data.Delay (samples). 10 samples on the left ear
    // and 20 on the right: the delay both share is removed with the rest of the leading delay, so the left ear's
    // filters stay as they were and the right ear's come 10 taps later (the filters are longer, so that nothing
    // is cut).
    auto head = sofa_fixtures::syntheticHead (48000.0, 128, 15.0);
    const auto plain = load (written (head, "plain.sofa"));
    head.delays = {10.0, 20.0};
    const auto delayed = load (written (head, "delayed.sofa"));
    ASSERT_TRUE (plain != nullptr && delayed != nullptr);
    const auto a = plain->filtersForRate (48000.0), b = delayed->filtersForRate (48000.0);
    double peak = 0;
    for (const auto& h : a->right)
        for (float v : h)
            peak = std::max (peak, double (std::abs (v)));
    for (size_t c = 0; c < 4; ++c)
    {
        ASSERT_GE (b->right[c].size (), a->right[c].size () + 10);
        // Up to where the shorter set's closing fade starts (the longer one fades later).
        const size_t unfaded = a->right[c].size () - a->right[c].size () / 8;
        for (size_t k = 0; k < unfaded; ++k)
        {
            EXPECT_NEAR (b->left[c][k], a->left[c][k], 1e-5 * peak) << c << "/" << k;
            EXPECT_NEAR (b->right[c][k + 10], a->right[c][k], 1e-5 * peak) << c << "/" << k;
        }
    }
}

TEST_F (SofaFiles, FactsComeFromTheFile)
{
    const auto head = sofa_fixtures::syntheticHead (48000.0, 256, 10.0);
    const auto file = written (head, "asymmetric.sofa");
    HrtfSet::Facts facts;
    ASSERT_TRUE (SofaFile::readFacts (file, facts).wasOk ());
    EXPECT_EQ (facts.name, "asymmetric");
    EXPECT_EQ (facts.sourcePath, file.getFullPathName ());
    EXPECT_EQ (facts.directions, int (head.measurements.size ()));
    EXPECT_EQ (facts.receivers, 2);
    EXPECT_EQ (facts.sampleRate, 48000.0);
    EXPECT_EQ (facts.filterLength, 256);
    EXPECT_EQ (facts.listenerName, "ASYM");
    EXPECT_EQ (facts.databaseName, "Velorane fixtures");
    EXPECT_EQ (facts.title, "Asymmetric synthetic head");

    const auto set = load (file);
    ASSERT_NE (set, nullptr);
    EXPECT_EQ (set->facts ().directions, facts.directions);
    EXPECT_EQ (set->facts ().title, facts.title);
}

TEST_F (SofaFiles, LongMeasurementsAreCutAndShortOnesKeptWhole)
{
    // Filters hold at most 21.3 ms (1024 taps at 48 kHz), and never more than the convolver's 2048 taps; a short
    // measurement keeps all of itself and of the equaliser (rate / 200 taps) behind it.
    const struct
    {
        double rate;
        int taps;         // of each measurement
        int designedTaps; // of the filters at the file's own rate
    } cases[] = {
        {48000.0, 4096, 1024}, {96000.0, 4096, 2048}, {192000.0, 4096, 2048},
        {44100.0, 2048, 941},  {48000.0, 128, 367},   {8000.0, 64, 103},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.taps) + " taps");
        const auto file = written (sofa_fixtures::syntheticHead (c.rate, c.taps, 30.0), "set.sofa");
        const auto set = load (file);
        ASSERT_NE (set, nullptr);
        const auto own = set->filtersForRate (c.rate);
        EXPECT_EQ (own->taps (), c.designedTaps);
        for (double rate : {44100.0, 48000.0, 96000.0})
        {
            const auto filters = set->filtersForRate (rate);
            ASSERT_NE (filters, nullptr);
            EXPECT_LE (filters->taps (), 2048);
            EXPECT_EQ (filters->rate, rate);
            EXPECT_FALSE (filters->mirrored ());
            // Cut with a fade, never mid-response: the last tap is silent.
            for (size_t e = 0; e < 4; ++e)
                EXPECT_LT (std::abs (filters->left[e].back ()), 1e-4f);
        }
    }
}

TEST_F (SofaFiles, EveryFailureSaysWhatAndNamesTheFile)
{
    const auto head = sofa_fixtures::syntheticHead (48000.0, 128, 15.0);
    auto without = [&] (auto change)
    {
        auto set = head;
        change (set);
        return set;
    };
    auto onlyElevations = [&] (double low, double high)
    {
        return without (
            [=] (sofa_fixtures::Set& s)
            {
                std::vector<sofa_fixtures::Measurement> kept;
                for (const auto& m : s.measurements)
                    if (m.elevation >= low && m.elevation <= high)
                        kept.push_back (m);
                s.measurements = kept;
            });
    };
    juce::MemoryBlock kemarBytes;
    ASSERT_TRUE (kemar.loadFileAsData (kemarBytes));

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* says;
        bool factsReadable; // the facts can be read, only the design refuses it
    };
    auto sofa = [&] (const sofa_fixtures::Set& set)
    { return [set] (const juce::File& f) { ASSERT_TRUE (sofa_fixtures::write (set, f)); }; };
    const Case cases[] = {
        {"absent.sofa", [] (const juce::File&) {}, "does not exist", false},
        {"pipe.sofa", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName ().toRawUTF8 (), 0600), 0); },
         "cannot be read", false}, // opening it would wait for a writer for ever
        {"text.sofa", [] (const juce::File& f) { f.replaceWithText ("netcdf head {}\n"); }, "is not a SOFA file",
         false},
        {"empty.sofa", [] (const juce::File& f) { f.replaceWithText (""); }, "is not a SOFA file", false},
        {"truncated.sofa",
         [&] (const juce::File& f) { f.replaceWithData (kemarBytes.getData (), kemarBytes.getSize () / 3); },
         "is incomplete: it should be 1173158 bytes long but has 391052.", false},
        {"signature.sofa", [] (const juce::File& f) { f.replaceWithData ("\x89HDF\r\n\x1a\n\x02", 9); },
         "is damaged or cannot be read (libmysofa error", false},
        {"scrambled.sofa",
         [&] (const juce::File& f)
         {
             juce::MemoryBlock bytes (kemarBytes);
             for (size_t i = 2000; i < 6000; ++i)
                 bytes[i] = char (i * 7);
             f.replaceWithData (bytes.getData (), bytes.getSize ());
         },
         "is damaged or cannot be read (libmysofa error", false},
        {"nolistener.sofa", sofa (without ([] (sofa_fixtures::Set& s) { s.listenerPositions = false; })),
         "has no listener or receiver positions", false},
        {"oneear.sofa", sofa (without ([] (sofa_fixtures::Set& s) { s.receivers = 1; })),
         "has 1 receivers; a head-related set has two", false},
        {"slow.sofa", sofa (without ([] (sofa_fixtures::Set& s) { s.rate = 4000.0; })),
         "has a sample rate of 4000 Hz, which cannot be used", false},
        {"fast.sofa", sofa (without ([] (sofa_fixtures::Set& s) { s.rate = 384000.0; })),
         "has a sample rate of 384000 Hz, which cannot be used", false},
        {"silent.sofa",
         sofa (without (
             [] (sofa_fixtures::Set& s)
             {
                 for (auto& m : s.measurements)
                     std::fill (m.left.begin (), m.left.end (), 0.0f),
                         std::fill (m.right.begin (), m.right.end (), 0.0f);
             })),
         "holds responses that cannot be used (silent, or not finite numbers)", true},
        {"nan.sofa",
         sofa (without ([] (sofa_fixtures::Set& s)
                        { s.measurements[7].right[3] = std::numeric_limits<float>::quiet_NaN (); })),
         "holds responses that cannot be used (silent, or not finite numbers)", false},
        {"room.sofa", sofa (without ([] (sofa_fixtures::Set& s) { s.convention = "GeneralFIR"; })),
         "is not a head-related impulse response set that can be used (libmysofa error", false},
        {"flat.sofa", sofa (onlyElevations (-10.0, 10.0)),
         "has too few directions: nothing is measured within 20 degrees of azimuth 22.5 degrees, elevation 35.3 "
         "degrees; azimuth 67.5 degrees",
         true},
        {"upper.sofa", sofa (onlyElevations (-10.0, 90.0)),
         "has too few directions: nothing is measured within 20 degrees of azimuth 22.5 degrees, elevation -35.3 "
         "degrees",
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        c.make (file);
        juce::String error;
        EXPECT_EQ (SofaFile::loadHrtfSet (file, error), nullptr);
        EXPECT_TRUE (error.contains (c.says)) << error;
        EXPECT_TRUE (error.contains ("\"" + juce::String (c.name) + "\"")) << error;
        HrtfSet::Facts facts;
        const auto read = SofaFile::readFacts (file, facts);
        EXPECT_EQ (read.wasOk (), c.factsReadable) << read.getErrorMessage ();
        if (!c.factsReadable)
        {
            EXPECT_EQ (read.getErrorMessage (), error);
        }
    }
    // The upper half-sphere lacks only the lower ring.
    juce::String error;
    SofaFile::loadHrtfSet (folder.getChildFile ("upper.sofa"), error);
    EXPECT_FALSE (error.contains ("elevation 35.3")) << error;
    EXPECT_EQ (error.length () - error.replace ("azimuth", "").length (), 8 * 7) << error;
}

TEST_F (SofaFiles, EveryMessageIsTranslatedToJapanese)
{
    const juce::LocalisedStrings japanese (
        juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans").loadFileAsString (), false);
    for (const char* text : {
             "The file \"<file>\" does not exist.",
             "The file \"<file>\" cannot be read.",
             "The file \"<file>\" is too large for a SOFA file (more than 256 MB).",
             "The file \"<file>\" is not a SOFA file (it is not a netCDF-4 file).",
             "The SOFA file \"<file>\" is incomplete: it should be <expected> bytes long but has <actual>.",
             "The SOFA file \"<file>\" is damaged or cannot be read (libmysofa error <code>).",
             "The SOFA file \"<file>\" has no listener or receiver positions.",
             "The SOFA file \"<file>\" holds responses that cannot be used (silent, or not finite numbers).",
             "The SOFA file \"<file>\" has <count> receivers; a head-related set has two, one per ear.",
             "The SOFA file \"<file>\" has a sample rate of <rate> Hz, which cannot be used (8 to 192 kHz).",
             "The SOFA file \"<file>\" is not a head-related impulse response set that can be used (libmysofa "
             "error <code>).",
             "The SOFA file \"<file>\" has too few directions: nothing is measured within <degrees> degrees of "
             "<directions>.",
             "azimuth <azimuth> degrees, elevation <elevation> degrees",
             "The SOFA file \"<file>\" is damaged: the SOFA reader crashed on it.",
             "The SOFA file \"<file>\" is damaged: the SOFA reader did not finish reading it within <seconds> "
             "seconds.",
             "The SOFA file \"<file>\" was not read: it could not be checked first (the checking program did not "
             "run).",
         })
    {
        const juce::String translated = japanese.translate (text);
        EXPECT_NE (translated, juce::String (text));
        // Every placeholder survives the translation.
        for (const char* tag : {"<file>", "<code>", "<count>", "<rate>", "<degrees>", "<directions>", "<azimuth>",
                                "<elevation>", "<expected>", "<actual>", "<seconds>"})
            EXPECT_EQ (juce::String (text).contains (tag), translated.contains (tag)) << text << " / " << tag;
    }
}
