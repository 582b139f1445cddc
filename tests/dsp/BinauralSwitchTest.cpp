// Switching the binaural rendering between standard and parametric while a steady tone plays: no click at any
// switch point (during the warm-up, mid-fade, in quick succession), no allocation, and the output settles on
// the chosen rendering with its latency.
#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/DspTestSupport.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/BinauralRenderer.h"
#include "dsp/ParametricKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int chunk = 64;

    /** A 300 Hz plane wave of amplitude 0.25 from 60 degrees to the left: smooth, so a click stands out. */
    std::vector<float> tone (int frames)
    {
        std::vector<float> in (size_t (frames) * 4, 0.0f);
        for (int i = 0; i < frames; ++i)
        {
            const double s = 0.25 * std::sin (2.0 * M_PI * 300.0 * i / rate);
            const auto frame = dsptest::planeWaveFrame (60.0, 0.0, float (s));
            std::copy (frame.begin (), frame.end (), in.begin () + 4 * i);
        }
        return in;
    }

    /** The input through a processor that plays one rendering from its prepare on, in 64-frame chunks. */
    std::vector<float> steadyOutput (BinauralRendering rendering, const std::vector<float>& in)
    {
        auto dsp = std::make_unique<AmbiProcessor> ();
        dsp->setBinauralRendering (rendering);
        dsp->prepareForRate (rate);
        return dsptest::runChunked ([&] (const float* i, float* o, int n) { dsp->decodeBinaural (i, o, n); }, in, 6,
                                    chunk);
    }

    /** Largest sample-to-sample step of both ears over frames [from, to). */
    double largestStep (const std::vector<float>& out, int from, int to)
    {
        double step = 0;
        for (int ear = 0; ear < 2; ++ear)
            for (int i = std::max (from, 1); i < to; ++i)
                step = std::max (step, double (std::abs (out[size_t (6 * i + ear)] - out[size_t (6 * (i - 1) + ear)])));
        return step;
    }

    double peak (const std::vector<float>& out, int from, int to)
    {
        double p = 0;
        for (int ear = 0; ear < 2; ++ear)
            for (int i = from; i < to; ++i)
                p = std::max (p, double (std::abs (out[size_t (6 * i + ear)])));
        return p;
    }
} // namespace

TEST (BinauralSwitch, SwitchingAtAnyPointNeitherClicksNorAllocates)
{
    const int latency = ParametricKernel::frameLengthForRate (rate);
    const int warmUpChunks = 2 * latency / chunk, fadeChunks = BinauralRenderer::fadeFrames / chunk;

    // Chunks played before each switch (the first to parametric): through a whole warm-up and fade; back
    // during the warm-up; back mid-fade either way; every chunk; then seeded random gaps; last a long settle.
    std::vector<int> gaps = {warmUpChunks + fadeChunks + 10,
                             fadeChunks + 10,
                             warmUpChunks / 2,
                             2,
                             warmUpChunks + fadeChunks / 2,
                             fadeChunks / 4,
                             fadeChunks / 8,
                             warmUpChunks + fadeChunks + 20,
                             fadeChunks / 2,
                             1,
                             1,
                             1,
                             1,
                             1,
                             warmUpChunks + fadeChunks + 5};
    std::mt19937 rng (3);
    std::uniform_int_distribution<int> randomGap (1, warmUpChunks + fadeChunks + 4);
    for (int k = 0; k < 40; ++k)
        gaps.push_back (randomGap (rng));
    if (gaps.size () % 2 == 1)
        gaps.push_back (1); // the last gap, an even one, plays parametric
    gaps.push_back (warmUpChunks + fadeChunks + 40);

    int chunks = 0;
    for (int g : gaps)
        chunks += g;
    const int frames = chunks * chunk;
    const auto in = tone (frames);

    // Each rendering on its own: its largest step and magnitude once past the parametric onset.
    const auto standard = steadyOutput (BinauralRendering::standard, in);
    const auto parametric = steadyOutput (BinauralRendering::parametric, in);
    const int settled = 4 * latency;
    const double steadyStep =
        std::max (largestStep (standard, settled, frames), largestStep (parametric, settled, frames));
    const double steadyPeak = std::max (peak (standard, settled, frames), peak (parametric, settled, frames));
    ASSERT_GT (peak (parametric, settled, frames), 0.2 * steadyPeak) << "the parametric decoder plays";

    // Switched at the chunk boundaries of the schedule. `wanted` keeps what was asked for, chunk by chunk.
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepareForRate (rate);
    std::vector<float> out (size_t (frames) * 6, 0.0f);
    std::vector<char> wanted (size_t (chunks), 0);
    std::vector<int> latencies (size_t (chunks), -1);
    int64_t allocations = 0;
    int c = 0;
    bool toParametric = true;
    for (int g : gaps)
    {
        dsp->setBinauralRendering (toParametric ? BinauralRendering::parametric : BinauralRendering::standard);
        for (int k = 0; k < g; ++k, ++c)
        {
            {
                AudioThreadAllocations::Scope counter;
                dsp->decodeBinaural (in.data () + 4 * c * chunk, out.data () + 6 * c * chunk, chunk);
                allocations += counter.count ();
            }
            wanted[size_t (c)] = toParametric ? 1 : 0;
            latencies[size_t (c)] = dsp->binauralLatencyFrames ();
        }
        toParametric = !toParametric;
    }
    EXPECT_EQ (allocations, 0) << "decodeBinaural allocated while switching";

    // During a crossfade of outputs a and b with the parametric share g: step <= max (|da|, |db|) + |dg| (|a| + |b|),
    // and the raised cosine moves g by at most pi / (2 fadeFrames) per frame. 1 % for float rounding.
    const double bound = 1.01 * (steadyStep + 2.0 * steadyPeak * M_PI / (2.0 * BinauralRenderer::fadeFrames));
    const double step = largestStep (out, chunk, frames);
    std::cout << gaps.size () << " switches: largest step " << step << " (steady " << steadyStep << ", bound " << bound
              << ", peak " << steadyPeak << ")\n";
    EXPECT_LE (step, bound) << "a click at a switch";
    EXPECT_GT (peak (out, settled, frames), 0.5 * steadyPeak) << "the output plays throughout";

    // The same switches made hard, each rendering's own output taken from the chunk the switch was asked for.
    std::vector<float> hard (out.size ());
    for (int i = 0; i < frames; ++i)
        for (int ear = 0; ear < 2; ++ear)
            hard[size_t (6 * i + ear)] = (wanted[size_t (i / chunk)] ? parametric : standard)[size_t (6 * i + ear)];
    const double hardStep = largestStep (hard, settled, frames);
    std::cout << "hard switches: largest step " << hardStep << "\n";
    EXPECT_GT (hardStep, 3.0 * bound) << "the check would catch a switch without a fade";

    // Settled on parametric at the end: its latency, and its output as when it plays alone.
    EXPECT_EQ (latencies.back (), latency);
    const int lastFrames = 2 * latency;
    double worst = 0, toStandard = 0;
    for (int i = frames - lastFrames; i < frames; ++i)
        for (int ear = 0; ear < 2; ++ear)
        {
            worst = std::max (worst, double (std::abs (out[size_t (6 * i + ear)] - parametric[size_t (6 * i + ear)])));
            toStandard =
                std::max (toStandard, double (std::abs (out[size_t (6 * i + ear)] - standard[size_t (6 * i + ear)])));
        }
    std::cout << "settled: largest difference from parametric alone " << worst << ", from standard " << toStandard
              << "\n";
    // Its frames start where it was started, so its per-frame estimates of the tone differ a little from those of
    // a run whose frames start elsewhere (a few tenths of a percent of the peak); from standard the output differs by
    // twice the peak.
    EXPECT_LT (worst, 0.05 * steadyPeak) << "settled on the parametric rendering";
    // And on standard after the first switch back: no latency.
    const int firstBack = gaps[0] + gaps[1] - 1;
    EXPECT_EQ (latencies[size_t (gaps[0] - 1)], latency);
    EXPECT_EQ (latencies[size_t (firstBack)], 0);
    for (int i = (firstBack + 1 - 4) * chunk; i < (firstBack + 1) * chunk; ++i)
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_EQ (out[size_t (6 * i + ear)], standard[size_t (6 * i + ear)]) << "frame " << i;
}

TEST (BinauralSwitch, LongParametricBlocksLeaveTheStandardStreamWarmForTheWayBack)
{
    // Long blocks on parametric (offline renders), then back to standard in 64-frame chunks: once the fade is over
    // the output is the standard stream as if it had heard every frame.
    const std::vector<std::vector<int>> cases = {{5000, 3001, 4100}, {100, 2111, 37, 9000}, {2112, 2175, 64}};
    constexpr int frames = 20000;
    const auto in = dsptest::noise (frames, 13);
    for (double r : {48000.0, 44100.0, 192000.0})
    {
        auto reference = std::make_unique<AmbiProcessor> ();
        reference->prepareForRate (r);
        const auto expected = dsptest::runChunked (
            [&] (const float* i, float* o, int n) { reference->decodeBinaural (i, o, n); }, in, 6, chunk);
        for (const auto& lengths : cases)
        {
            SCOPED_TRACE (testing::Message () << r << " Hz, first length " << lengths.front ());
            auto dsp = std::make_unique<AmbiProcessor> ();
            dsp->setBinauralRendering (BinauralRendering::parametric);
            dsp->prepareForRate (r);
            std::vector<float> out (size_t (frames) * 6, 0.0f);
            int start = 0;
            for (int length : lengths)
            {
                dsp->decodeBinauralLong (in.data () + 4 * start, out.data () + 6 * start, length);
                start += length;
            }
            dsp->setBinauralRendering (BinauralRendering::standard);
            const int back = start;
            for (; start < frames; start += std::min (chunk, frames - start))
                dsp->decodeBinaural (in.data () + 4 * start, out.data () + 6 * start, std::min (chunk, frames - start));
            EXPECT_EQ (dsp->binauralLatencyFrames (), 0);

            double worst = 0;
            for (int i = back + BinauralRenderer::fadeFrames + chunk; i < frames; ++i)
                for (int ear = 0; ear < 2; ++ear)
                    worst = std::max (
                        worst, std::abs (double (expected[size_t (6 * i + ear)]) - double (out[size_t (6 * i + ear)])));
            EXPECT_LT (worst, 1e-6) << "full-scale noise on all four components";
        }
    }
}
