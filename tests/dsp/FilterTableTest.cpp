#include "tests/support/DspTestSupport.h"
#include "dsp/FilterTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr double rates[3] = {44100, 48000, 96000};

    std::vector<double> taps (const float* h, int n)
    {
        return std::vector<double> (h, h + n);
    }

    struct ResponsePoint
    {
        double frequency, wDb, xyzDb;
    };

    // The correction filters' listed responses; each must be met within 0.5 dB at every rate.
    const ResponsePoint responsePoints[] = {
        {100, 0.0, 0.0},   {500, 0.0, 0.0},   {1000, 0.0, -0.4}, {2000, 0.3, -0.8}, {4000, 1.2, -3.2},
        {8000, 4.7, -3.7}, {12000, 6.7, 1.1}, {16000, 6.7, 1.1}, {20000, 6.7, 1.1},
    };
} // namespace

TEST (FilterTables, CorrectionFiltersHaveTheirLayoutAndResponses)
{
    for (int set = 0; set < filterRateSets; ++set)
        for (int f = 0; f < 2; ++f)
        {
            SCOPED_TRACE (::testing::Message () << "set " << set << " filter " << f);
            const auto h = taps (correctionFilterTable[set][f], correctionFilterTaps);
            EXPECT_EQ (h[0], 0.0);
            EXPECT_EQ (h[63], 0.0);
            double sum = 0;
            int peak = 0;
            for (int k = 0; k < 64; ++k)
            {
                sum += h[size_t (k)];
                if (std::abs (h[size_t (k)]) > std::abs (h[size_t (peak)]))
                    peak = k;
            }
            EXPECT_EQ (peak, 31);
            EXPECT_NEAR (sum, 1.0, 0.01);
            for (int k = 1; k <= 30; ++k)
                EXPECT_EQ (h[size_t (31 - k)], h[size_t (31 + k)]) << "linear phase about tap 31";
            for (const auto& p : responsePoints)
                EXPECT_NEAR (dsptest::magnitudeDb (h, p.frequency, rates[set]), f == 0 ? p.wDb : p.xyzDb, 0.5)
                    << p.frequency << " Hz";
        }
}

TEST (FilterTables, BinauralFiltersHaveTheirLayoutAndCharacter)
{
    // The 44.1 kHz set spans 9.2 ms; the others are the same 9.2 ms (plus the resampling kernel) at their rates.
    const int lastTaps[3] = {405, 493, 986};
    std::vector<std::vector<double>> sets[3];
    for (int set = 0; set < filterRateSets; ++set)
    {
        SCOPED_TRACE (set);
        auto& h = sets[set];
        for (int c = 0; c < 4; ++c)
        {
            h.push_back (taps (binauralFilterTable[set][c], binauralTableTaps));
            for (int k = 0; k < binauralTableTaps; ++k)
            {
                ASSERT_TRUE (std::isfinite (h.back ()[size_t (k)]));
                if (k > lastTaps[set])
                {
                    EXPECT_EQ (h.back ()[size_t (k)], 0.0) << "component " << c << " tap " << k;
                }
            }
            EXPECT_NE (h.back ()[size_t (lastTaps[set])], 0.0) << "component " << c;
        }
        const double rate = rates[set];
        // W and Y carry the low frequencies; X and Z stay small there.
        for (double f : {200.0, 400.0})
        {
            EXPECT_GT (dsptest::magnitudeDb (h[0], f, rate), dsptest::magnitudeDb (h[1], f, rate) + 10.0) << f;
            EXPECT_GT (dsptest::magnitudeDb (h[0], f, rate), dsptest::magnitudeDb (h[3], f, rate) + 10.0) << f;
        }
        EXPECT_GT (dsptest::magnitudeDb (h[2], 1000, rate), dsptest::magnitudeDb (h[1], 1000, rate) + 6.0);
    }

    // The three rates describe the same head: from 30 Hz to 16 kHz (every 1/24 octave), wherever the 48 kHz
    // response is within 20 dB of its peak (or above -15 dB), the other sets agree with it within 0.5 dB.
    std::vector<double> frequencies;
    for (double f = 30.0; f <= 16000.0; f *= std::pow (2.0, 1.0 / 24.0))
        frequencies.push_back (f);
    for (int c = 0; c < 4; ++c)
    {
        std::vector<double> reference;
        double peak = -1e9;
        for (double f : frequencies)
        {
            reference.push_back (dsptest::magnitudeDb (sets[1][size_t (c)], f, 48000));
            peak = std::max (peak, reference.back ());
        }
        for (int set : {0, 2})
            for (size_t i = 0; i < frequencies.size (); ++i)
                if (reference[i] > peak - 20.0 || reference[i] > -15.0)
                {
                    EXPECT_NEAR (dsptest::magnitudeDb (sets[set][size_t (c)], frequencies[i], rates[set]), reference[i],
                                 0.5)
                        << "set " << set << " component " << c << " at " << frequencies[i] << " Hz";
                }
    }
}
