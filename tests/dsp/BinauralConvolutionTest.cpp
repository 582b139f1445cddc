/*
 * Checks AmbiProcessor's binaural decode against a double-precision direct-form convolution built
 * from the FilterSet for each rate, over many call lengths. Input is four interleaved components
 * per frame; output is six floats per frame, of which only slots 0 and 1, the two ears, are
 * compared. Further tests check that 64- and 32-frame chunking agree, that prepare clears the
 * histories, and that decodeBinauralLong mixed with decodeBinaural continues one stream.
 */
#include "tests/support/DspTestSupport.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/FilterSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    using dsptest::noise;

    // The plain direct form in double: left = sum_c h_c * x_c, right the same with Y negated, times +1 dB.
    std::vector<double> directForm (const std::vector<float>& in, const FilterSet& set, int ear)
    {
        // The k <= n bound treats samples before the start as zero, matching a freshly prepared
        // processor; the cost is frames × taps per ear.
        const int frames = int (in.size () / 4);
        std::vector<double> out (size_t (frames), 0.0);
        for (int n = 0; n < frames; ++n)
        {
            double s = 0;
            for (int c = 0; c < 4; ++c)
            {
                const double sign = (c == 2 && ear == 1) ? -1.0 : 1.0;
                for (int k = 0; k < set.binauralTaps () && k <= n; ++k)
                    s += sign * double (set.binaural[size_t (c)][size_t (k)]) * double (in[size_t (4 * (n - k) + c)]);
            }
            out[size_t (n)] = s * 1.1220185;
        }
        return out;
    }
} // namespace

TEST (BinauralConvolution, MatchesTheDirectFormForEveryChunkingAndRate)
{
    struct Case
    {
        double rate;             // the sets differ in length: 406 taps at 44.1 kHz up to 1973 at 192 kHz
        std::vector<int> chunks; // repeated
    };
    // Each chunk list is cycled. The 0 in {0, 64, 13} makes a zero-length call, and lengths such
    // as 1, 17 and 63 cut across 64-frame blocks.
    const Case cases[] = {
        {48000, {64}},        {48000, {32}},  {44100, {1, 63, 17, 64, 5}}, {96000, {7, 64, 64, 3, 40}},
        {48000, {0, 64, 13}}, {192000, {64}}, {88200, {1, 63, 17, 64, 5}}, {22050, {7, 64, 64, 3, 40}},
        {8000, {64, 3}},
    };
    constexpr int frames = 3000;
    const auto in = noise (frames, 7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto dsp = std::make_unique<AmbiProcessor> ();
        // prepareForRate returns a Result and must succeed at every listed rate, from 8 kHz to 192
        // kHz.
        ASSERT_TRUE (dsp->prepareForRate (c.rate).wasOk ());
        std::vector<float> out (frames * 6, 0.0f);
        size_t next = 0;
        for (int start = 0; start < frames;)
        {
            // next++ cycles the list, and min clips the last chunk to the frames left, e.g. 3000
            // frames in chunks of 64 end with 56.
            const int n = std::min (c.chunks[next++ % c.chunks.size ()], frames - start);
            dsp->decodeBinaural (in.data () + 4 * start, out.data () + 6 * start, n);
            start += n;
        }
        double worst = 0;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto ref = directForm (in, *FilterSet::forRate (c.rate), ear);
            for (int n = 0; n < frames; ++n)
                worst = std::max (worst, std::abs (ref[size_t (n)] - double (out[size_t (6 * n + ear)])));
        }
        // 1e-6 is an absolute bound on the worst sample of either ear.
        EXPECT_LT (worst, 1e-6) << "full-scale noise on all four components";
    }
}

TEST (BinauralConvolution, TwoHalfBlocksEqualOneBlockAndPrepareClearsHistories)
{
    const auto in = noise (640, 3);
    auto whole = std::make_unique<AmbiProcessor> ();
    auto halves = std::make_unique<AmbiProcessor> ();
    // Both processors are prepared alike; one runs in 64-frame chunks, the other in 32-frame
    // chunks.
    whole->prepare (1);
    halves->prepare (1);
    const auto a =
        dsptest::runChunked ([&] (const float* i, float* o, int n) { whole->decodeBinaural (i, o, n); }, in, 6, 64);
    const auto b =
        dsptest::runChunked ([&] (const float* i, float* o, int n) { halves->decodeBinaural (i, o, n); }, in, 6, 32);
    for (size_t i = 0; i < a.size (); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-6f) << i;

    // Preparing a used processor again must make its output identical bit for bit to the first
    // run.
    whole->prepare (1);
    const auto again =
        dsptest::runChunked ([&] (const float* i, float* o, int n) { whole->decodeBinaural (i, o, n); }, in, 6, 64);
    EXPECT_EQ (a, again) << "prepare clears every history, so the same input gives the same output";
}

TEST (BinauralConvolution, LongBlocksContinueTheSameStreamAsShortChunks)
{
    // Each case: the lengths of successive calls, cycled; negative lengths go through the 64-frame path, so
    // the two paths hand the history back and forth mid-block.
    const std::vector<std::vector<int>> cases = {
        {4096}, {1001, 513, 4097, 37}, {512}, {1}, {-64, 1000, -7, 333, -100, 2049}, {-5, 3, -61, 700},
    };
    constexpr int frames = 9000;
    const auto in = noise (frames, 11);
    // Both renderings: the parametric one runs its own frames in any length, over the standard stream.
    for (const auto rendering : {BinauralRendering::standard, BinauralRendering::parametric})
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0, 32000.0})
        {
            // The reference always decodes through decodeBinaural in 64-frame chunks, for each
            // rendering and rate.
            auto reference = std::make_unique<AmbiProcessor> ();
            reference->setBinauralRendering (rendering);
            // Its Result is not checked here, so the rates must also prepare in the other tests to
            // be trusted.
            reference->prepareForRate (rate);
            const auto expected = dsptest::runChunked (
                [&] (const float* i, float* o, int n) { reference->decodeBinaural (i, o, n); }, in, 6, 64);
            for (const auto& lengths : cases)
            {
                SCOPED_TRACE (testing::Message () << BinauralRenderingNames::toString (rendering) << ", " << rate
                                                  << " Hz, first length " << lengths.front ());
                auto dsp = std::make_unique<AmbiProcessor> ();
                dsp->setBinauralRendering (rendering);
                dsp->prepareForRate (rate);
                std::vector<float> out (size_t (frames) * 6, 0.0f);
                size_t next = 0;
                for (int start = 0; start < frames;)
                {
                    // For {-5, 3, -61, 700} the calls go: 5 frames short path, 3 long, 61 short,
                    // 700 long, repeating until all 9000 frames are done.
                    const int length = lengths[next++ % lengths.size ()];
                    // abs turns a negative length into its frame count; the {1} case makes 9000
                    // one-frame long calls.
                    const int n = std::min (std::abs (length), frames - start);
                    if (length < 0)
                        dsp->decodeBinaural (in.data () + 4 * start, out.data () + 6 * start, n);
                    else
                        dsp->decodeBinauralLong (in.data () + 4 * start, out.data () + 6 * start, n);
                    start += n;
                }
                double worst = 0;
                for (int n = 0; n < frames; ++n)
                    for (int ear = 0; ear < 2; ++ear)
                        worst = std::max (worst, std::abs (double (expected[size_t (6 * n + ear)]) -
                                                           double (out[size_t (6 * n + ear)])));
                // Mixing the two paths in any order must stay within 1e-6 of the pure 64-frame
                // stream.
                EXPECT_LT (worst, 1e-6) << "full-scale noise on all four components";
            }
        }
}
