#include "tests/support/DspTestSupport.h"
#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/FilterDesign.h"
#include "dsp/FilterSet.h"
#include "dsp/FilterTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    enum class Path
    {
        binaural,   // decodeBinaural, left ear
        correction, // correctionFilter on, the impulse's own channel
        lfe         // decodeSurround51, output 3 (LFE)
    };

    // What the processor makes of a unit impulse on one input channel, run in 64-frame chunks.
    std::vector<double> impulseResponse (AmbiProcessor& dsp, Path path, int channel, int frames)
    {
        std::vector<float> in (size_t (frames) * 4, 0.0f);
        in[size_t (channel)] = 1.0f;
        const int stride = path == Path::correction ? 4 : 6;
        const auto out = dsptest::runChunked (
            [&] (const float* i, float* o, int n)
            {
                if (path == Path::binaural)
                    dsp.decodeBinaural (i, o, n);
                else if (path == Path::correction)
                    dsp.correctionFilter (i, o, true, n);
                else
                    dsp.decodeSurround51 (i, o, n);
            },
            in, stride, 64);
        return dsptest::channel (out, stride, path == Path::binaural ? 0 : path == Path::lfe ? 3 : channel);
    }

    std::vector<double> frequenciesUpTo (double highest)
    {
        std::vector<double> f;
        for (double x = 30.0; x <= highest; x *= std::pow (2.0, 1.0 / 24.0))
            f.push_back (x);
        return f;
    }

    using dsptest::noise;

    double peakOf (const std::vector<float>& frames, int stride, int c)
    {
        double peak = 0;
        for (double v : dsptest::channel (frames, stride, c))
            peak = std::max (peak, std::abs (v));
        return peak;
    }
} // namespace

TEST (SampleRates, BuiltInTablesAreWhatTheDesignMakes)
{
    // tools/make_filters.cpp writes the tables with the program's own design; a table edited by hand, or a design
    // changed without regenerating them, shows here.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        const auto builtIn = FilterSet::forRate (rate);
        const auto designed = FilterSet::design (rate);
        ASSERT_NE (builtIn, nullptr);
        ASSERT_NE (designed, nullptr);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ (builtIn->binaural[c], designed->binaural[c]) << "binaural component " << c;
        for (size_t f = 0; f < 2; ++f)
            EXPECT_EQ (builtIn->correction[f], designed->correction[f]) << "correction filter " << f;
        // The built-in low-pass taps came from elsewhere: their feed-forward taps differ from the double-precision
        // design in the sixth digit (far below anything audible), and they are kept as they were.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_NEAR (builtIn->lfe[i], designed->lfe[i], 1e-5 * std::abs (builtIn->lfe[i])) << "LFE " << i;
    }
}

TEST (SampleRates, EveryServedRateHasTheResponsesOf48kHz)
{
    // A rate given another rate's filters hears them shifted by the rate ratio (at 88.2 kHz the 96 kHz set puts
    // every notch 8 % low); filters made for the rate give the 48 kHz responses at the same frequencies.
    struct Case
    {
        double rate, highest; // compared from 30 Hz up to `highest`
    };
    const Case cases[] = {
        {88200, 16000}, {176400, 16000}, {192000, 16000}, {44100, 16000},
        {96000, 16000}, {32000, 14000},  {22050, 9700},   {8000, 3500},
    };
    auto reference = std::make_unique<AmbiProcessor> ();
    ASSERT_TRUE (reference->prepareForRate (48000).wasOk ());
    std::vector<std::vector<double>> binaural48, correction48;
    for (int c = 0; c < 4; ++c)
        binaural48.push_back (impulseResponse (*reference, Path::binaural, c, 2048));
    for (int c : {0, 1})
        correction48.push_back (impulseResponse (*reference, Path::correction, c, 256));

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.rate);
        auto dsp = std::make_unique<AmbiProcessor> ();
        ASSERT_TRUE (dsp->prepareForRate (test.rate).wasOk ());
        EXPECT_EQ (dsp->preparedRate (), test.rate);
        const auto frequencies = frequenciesUpTo (test.highest);
        for (int c = 0; c < 4; ++c)
        {
            const auto h = impulseResponse (*dsp, Path::binaural, c, 2048 + 64);
            double peak = -1e9;
            for (double f : frequencies)
                peak = std::max (peak, dsptest::magnitudeDb (binaural48[size_t (c)], f, 48000));
            int compared = 0;
            for (double f : frequencies)
            {
                const double expected = dsptest::magnitudeDb (binaural48[size_t (c)], f, 48000);
                if (expected < peak - 20.0)
                    continue;
                ++compared;
                EXPECT_NEAR (dsptest::magnitudeDb (h, f, test.rate), expected, 0.5)
                    << "binaural component " << c << " at " << f << " Hz";
            }
            EXPECT_GT (compared, int (frequencies.size ()) / 2);
        }
        for (int c : {0, 1})
        {
            const auto h = impulseResponse (*dsp, Path::correction, c, 256);
            for (double f : frequencies)
                EXPECT_NEAR (dsptest::magnitudeDb (h, f, test.rate),
                             dsptest::magnitudeDb (correction48[size_t (c)], f, 48000), 0.5)
                    << "correction channel " << c << " at " << f << " Hz";
        }
    }
}

TEST (SampleRates, LfeIsA120HzLowPassAtEveryRate)
{
    // The analogue prototype: second order, 120 Hz, Q 0.7. The bilinear transform's warping is far below the
    // tolerance up to 240 Hz at every rate.
    const auto prototypeDb = [] (double f)
    {
        const double x = f / 120.0;
        return -10.0 * std::log10 ((1.0 - x * x) * (1.0 - x * x) + (x / 0.7) * (x / 0.7));
    };
    for (double rate : {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        auto dsp = std::make_unique<AmbiProcessor> ();
        ASSERT_TRUE (dsp->prepareForRate (rate).wasOk ());
        const auto h = impulseResponse (*dsp, Path::lfe, 0, int (rate / 2)); // 0.5 s: the response has died away
        for (double f : {20.0, 60.0, 120.0, 240.0})
            EXPECT_NEAR (dsptest::magnitudeDb (h, f, rate), prototypeDb (f), 0.2) << f << " Hz";
    }
}

TEST (SampleRates, UnservedRatesAreRefusedAndNeverHearAnotherRatesFilters)
{
    const auto in = noise (4096, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN ();
    for (double rate : {0.0, 4000.0, 7999.0, 192001.0, 352800.0, 384000.0, -48000.0, nan})
    {
        SCOPED_TRACE (rate);
        const auto refusal = AmbiDsp::checkRate (rate);
        ASSERT_TRUE (refusal.failed ());
        EXPECT_TRUE (refusal.getErrorMessage ().contains ("not supported"));
        EXPECT_TRUE (refusal.getErrorMessage ().contains ("8000 to 192000 Hz")) << refusal.getErrorMessage ();
        EXPECT_EQ (FilterSet::forRate (rate), nullptr);

        auto dsp = std::make_unique<AmbiProcessor> ();
        dsp->prepareForRate (48000);
        const auto result = dsp->prepareForRate (rate);
        EXPECT_EQ (result.getErrorMessage (), refusal.getErrorMessage ());
        EXPECT_EQ (dsp->preparedRate (), 0.0);

        // Binaural, LFE and correction stay silent rather than play the 48 kHz filters loaded before.
        std::vector<float> out (4096 * 6, 0.0f), corrected = in;
        dsp->decodeBinaural (in.data (), out.data (), 4096);
        EXPECT_EQ (peakOf (out, 6, 0), 0.0);
        EXPECT_EQ (peakOf (out, 6, 1), 0.0);
        dsp->decodeSurround51 (in.data (), out.data (), 4096);
        EXPECT_EQ (peakOf (out, 6, 3), 0.0);
        EXPECT_GT (peakOf (out, 6, 0), 0.1) << "the rate-independent speaker feeds still play";
        dsp->correctionFilter (corrected.data (), corrected.data (), true, 4096);
        EXPECT_EQ (peakOf (corrected, 4, 0), 0.0);

        EXPECT_TRUE (dsp->prepareForRate (44100).wasOk ()) << "a served rate afterwards works again";
        EXPECT_EQ (dsp->preparedRate (), 44100.0);
    }
    for (double rate : {8000.0, 11025.0, 64000.0, 192000.0})
        EXPECT_TRUE (AmbiDsp::checkRate (rate).wasOk ()) << rate;
}

TEST (SampleRates, PrepareByIndexLoadsThatRateOrNothing)
{
    // prepare (0..2) is prepareForRate of 44.1, 48 or 96 kHz; prepare (3) names no rate and loads no filters.
    const auto in = noise (1024, 9);
    const double rates[] = {44100.0, 48000.0, 96000.0, 0.0};
    for (int index = 0; index < 4; ++index)
    {
        SCOPED_TRACE (index);
        auto byIndex = std::make_unique<AmbiProcessor> ();
        auto byRate = std::make_unique<AmbiProcessor> ();
        byIndex->prepare (index);
        byRate->prepareForRate (rates[index]);
        EXPECT_EQ (byIndex->preparedRate (), rates[index]);
        std::vector<float> a (1024 * 6, 0.0f), b (1024 * 6, 0.0f);
        byIndex->decodeBinaural (in.data (), a.data (), 1024);
        byRate->decodeBinaural (in.data (), b.data (), 1024);
        EXPECT_EQ (a, b);
        EXPECT_EQ (peakOf (a, 6, 0) > 0.0, index < 3);
    }
}
