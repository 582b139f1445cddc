#include "DspTestSupport.h"
#include "dsp/FilterTables.h"

#include <gtest/gtest.h>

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
    struct Span
    {
        int first, last;
    };
    const Span spans[3] = {{0, 405}, {0, 255}, {9, 511}};
    for (int set = 0; set < filterRateSets; ++set)
    {
        SCOPED_TRACE (set);
        std::vector<std::vector<double>> h;
        for (int c = 0; c < 4; ++c)
        {
            h.push_back (taps (binauralFilterTable[set][c], binauralFilterTaps));
            for (int k = 0; k < binauralFilterTaps; ++k)
            {
                ASSERT_TRUE (std::isfinite (h.back ()[size_t (k)]));
                if (k < spans[set].first || k > spans[set].last)
                {
                    EXPECT_EQ (h.back ()[size_t (k)], 0.0) << "component " << c << " tap " << k;
                }
            }
        }
        const double rate = rates[set];
        // W and Y carry the low frequencies; X and Z stay small there.
        for (double f : {200.0, 400.0})
        {
            EXPECT_GT (dsptest::magnitudeDb (h[0], f, rate), dsptest::magnitudeDb (h[1], f, rate) + 10.0) << f;
            EXPECT_GT (dsptest::magnitudeDb (h[0], f, rate), dsptest::magnitudeDb (h[3], f, rate) + 10.0) << f;
        }
        EXPECT_GT (dsptest::magnitudeDb (h[2], 1000, rate), dsptest::magnitudeDb (h[1], 1000, rate) + 6.0);
        // The three rates describe the same head: responses that matter (above -15 dB) agree within 2 dB to 8 kHz.
        for (double f : {500.0, 2000.0, 8000.0})
            for (int c = 0; c < 4; ++c)
            {
                const double reference =
                    dsptest::magnitudeDb (taps (binauralFilterTable[1][c], binauralFilterTaps), f, 48000);
                if (reference > -15.0)
                {
                    EXPECT_NEAR (dsptest::magnitudeDb (h[size_t (c)], f, rate), reference, 2.0)
                        << "component " << c << " at " << f;
                }
            }
    }
}
