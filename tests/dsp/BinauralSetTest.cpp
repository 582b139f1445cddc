// Binaural sets other than the built-in one: two-eared filters against a double-precision direct form, synthetic
// heads with a known time difference between the ears, and sets swapped while the stream runs.
#include "DelayHead.h"
#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/DspTestSupport.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/BinauralConvolver.h"
#include "dsp/FilterSet.h"
#include "dsp/HrtfSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double outputGain = 1.1220185;

    using dsptest::noise;

    /** Random filters decaying like a measured response, peak about 0.3. */
    std::vector<float> randomResponse (int taps, std::mt19937& rng)
    {
        std::normal_distribution<float> d (0.0f, 0.1f);
        std::vector<float> h (static_cast<size_t> (taps));
        for (int k = 0; k < taps; ++k)
            h[size_t (k)] = d (rng) * std::exp (-3.0f * float (k) / float (taps));
        return h;
    }

    BinauralFilters randomSet (int taps, bool twoEared, unsigned seed)
    {
        std::mt19937 rng (seed);
        BinauralFilters f;
        f.rate = 48000.0;
        for (size_t c = 0; c < 4; ++c)
        {
            f.left[c] = randomResponse (taps, rng);
            if (twoEared)
                f.right[c] = randomResponse (taps, rng);
        }
        return f;
    }

    /** The filter from component c to an ear, as a mirrored set means it: the right ear negates Y. */
    std::vector<float> earFilter (const BinauralFilters& f, int ear, size_t c)
    {
        if (ear == 0 || !f.mirrored ())
            return ear == 0 ? f.left[c] : f.right[c];
        auto h = f.left[c];
        if (c == 2)
            for (auto& x : h)
                x = -x;
        return h;
    }

    /** Both ears by the plain direct form in double: ear = sum_c h_ear,c * x_c, times +1 dB. frames x 2. */
    std::vector<double> directForm (const std::vector<float>& in, const BinauralFilters& f)
    {
        const int frames = int (in.size () / 4);
        std::vector<double> out (size_t (frames) * 2, 0.0);
        for (int ear = 0; ear < 2; ++ear)
            for (size_t c = 0; c < 4; ++c)
            {
                const auto h = earFilter (f, ear, c);
                for (int n = 0; n < frames; ++n)
                {
                    double s = 0;
                    for (int k = 0; k < int (h.size ()) && k <= n; ++k)
                        s += double (h[size_t (k)]) * double (in[size_t (4 * (n - k)) + c]);
                    out[size_t (2 * n + ear)] += s * outputGain;
                }
            }
        return out;
    }

    /** Runs a convolver over the input in calls of the given lengths, cycled: positive lengths through
        processLong, negative ones through process. Returns frames x 6. */
    std::vector<float> run (BinauralConvolver& convolver, const std::vector<float>& in, const std::vector<int>& lengths)
    {
        const int frames = int (in.size () / 4);
        std::vector<float> out (size_t (frames) * 6, 0.0f);
        size_t next = 0;
        for (int start = 0; start < frames;)
        {
            const int length = lengths[next++ % lengths.size ()];
            const int n = std::min (std::abs (length), frames - start);
            if (length > 0)
                convolver.processLong (in.data () + 4 * start, out.data () + 6 * start, n);
            else
                convolver.process (in.data () + 4 * start, out.data () + 6 * start, n);
            start += n;
        }
        return out;
    }

    std::vector<float> runSet (const BinauralFilters& f, const std::vector<float>& in, const std::vector<int>& lengths)
    {
        auto convolver = std::make_unique<BinauralConvolver> ();
        convolver->prepare (std::make_unique<BinauralKernel> (f));
        return run (*convolver, in, lengths);
    }

    const std::vector<std::vector<int>> cuts = {
        {-64}, {-1, -63, -17, -64, -5}, {4096}, {-37, 1001, -64, 4097, 513, -200}, {1, 2049, -3},
    };

    using dsptest::DelayHead;

    std::shared_ptr<const HrtfSet> makeSet (BinauralFilters f, const juce::String& name)
    {
        HrtfSet::Facts facts;
        facts.name = name;
        facts.receivers = 2;
        facts.sampleRate = f.rate;
        facts.filterLength = f.taps ();
        return std::make_shared<const HrtfSet> (facts, std::move (f));
    }
} // namespace

TEST (BinauralSet, EightFiltersMatchTheDirectFormForEveryCut)
{
    struct Case
    {
        int taps;
        bool twoEared;
    };
    const Case cases[] = {{1, true}, {64, true}, {65, true}, {500, true}, {2048, true}, {700, false}, {2048, false}};
    constexpr int frames = 7000;
    const auto in = noise (frames, 5);
    for (const auto& c : cases)
    {
        const auto f = randomSet (c.taps, c.twoEared, unsigned (c.taps));
        const auto expected = directForm (in, f);
        double peak = 0;
        for (double x : expected)
            peak = std::max (peak, std::abs (x));
        for (const auto& lengths : cuts)
        {
            SCOPED_TRACE (testing::Message () << c.taps << " taps, " << (c.twoEared ? "two-eared" : "mirrored")
                                              << ", first call " << lengths.front ());
            const auto out = runSet (f, in, lengths);
            double worst = 0;
            for (int n = 0; n < frames; ++n)
                for (int ear = 0; ear < 2; ++ear)
                    worst = std::max (worst,
                                      std::abs (expected[size_t (2 * n + ear)] - double (out[size_t (6 * n + ear)])));
            // Single-precision rounding of sums over up to 8 x 2048 products of full-scale noise.
            EXPECT_LT (worst, 2e-6 * std::max (1.0, peak)) << "output peak " << peak;
        }
    }
}

TEST (BinauralSet, PlaneWavesFromEitherSideArriveWithTheHeadsTimeDifference)
{
    // Delays beyond the first 64 taps exercise both the direct and the partitioned part.
    const DelayHead head{200, 236, 203, 230};
    const auto f = head.filters (1024);
    struct Case
    {
        double azimuth;
        int leftAt, rightAt; // frames
        float leftGain, rightGain;
    };
    const Case cases[] = {
        {90.0, head.nearLeft, head.farRight, head.gainLeft, head.gainRight},  // left ear leads by 30 frames
        {-90.0, head.farLeft, head.nearRight, head.gainLeft, head.gainRight}, // right ear leads by 33 frames
    };
    for (const auto& c : cases)
        for (const auto& lengths : cuts)
        {
            SCOPED_TRACE (testing::Message () << c.azimuth << " degrees, first call " << lengths.front ());
            const auto out = runSet (f, dsptest::planeWaveClick (c.azimuth, 0.0, 3000), lengths);
            const int at[2] = {c.leftAt, c.rightAt};
            const float gain[2] = {c.leftGain, c.rightGain};
            for (int ear = 0; ear < 2; ++ear)
                for (int n = 0; n < 3000; ++n)
                {
                    const double expected = n == at[ear] ? gain[ear] * outputGain : 0.0;
                    ASSERT_NEAR (out[size_t (6 * n + ear)], expected, 1e-5) << "ear " << ear << ", frame " << n;
                }
        }
}

TEST (BinauralSet, AMirroredHeadHearsTheMirroredFieldWithItsEarsSwapped)
{
    // Mirroring the head left-right swaps its ears and negates Y: fed the field with Y negated, it must give
    // exactly the original's output with the channels exchanged.
    const auto a = randomSet (2048, true, 99);
    BinauralFilters b = a;
    for (size_t c = 0; c < 4; ++c)
    {
        b.left[c] = a.right[c];
        b.right[c] = a.left[c];
        if (c == 2)
            for (auto* h : {&b.left[c], &b.right[c]})
                for (auto& x : *h)
                    x = -x;
    }
    const auto in = noise (9000, 17);
    auto mirroredIn = in;
    for (size_t i = 2; i < mirroredIn.size (); i += 4)
        mirroredIn[i] = -mirroredIn[i];
    for (const auto& lengths : cuts)
    {
        SCOPED_TRACE (lengths.front ());
        const auto original = runSet (a, in, lengths);
        const auto mirrored = runSet (b, mirroredIn, lengths);
        for (size_t n = 0; n < 9000; ++n)
        {
            ASSERT_EQ (original[6 * n], mirrored[6 * n + 1]) << n;
            ASSERT_EQ (original[6 * n + 1], mirrored[6 * n]) << n;
        }
    }
}

TEST (BinauralSet, ASwapWhileRunningFadesFromTheOldSetsOutputToTheNewOnes)
{
    const auto shortSet = makeSet (randomSet (40, true, 1), "short"); // direct part only
    const auto longSet = makeSet (randomSet (2048, true, 2), "long"); // every partition
    const auto delays = makeSet (DelayHead{200, 236, 203, 230}.filters (1024), "delays");
    struct Case
    {
        std::shared_ptr<const HrtfSet> from, to; // nullptr: the built-in head
        std::vector<int> after;                  // call lengths after the swap (see run)
    };
    const Case cases[] = {
        {nullptr, longSet, {-37}}, {longSet, shortSet, {-64}}, {shortSet, longSet, {-5, -64, -1}},
        {delays, nullptr, {-37}},  {nullptr, delays, {4096}},  {shortSet, longSet, {1000, -3}},
        {longSet, delays, {-256}},
    };
    constexpr int frames = 12000, swapAt = 3000 + 37; // mid-block
    const auto in = noise (frames, 23);
    const auto steady = [&] (const std::shared_ptr<const HrtfSet>& set)
    {
        auto dsp = std::make_unique<AmbiProcessor> ();
        dsp->setHrtfSet (set);
        dsp->prepareForRate (48000.0);
        return dsptest::runChunked ([&] (const float* i, float* o, int n) { dsp->decodeBinaural (i, o, n); }, in, 6,
                                    64);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message ()
                      << (c.from ? c.from->facts ().name : "built-in") << " to "
                      << (c.to ? c.to->facts ().name : "built-in") << ", first call after " << c.after.front ());
        const auto before = steady (c.from), after = steady (c.to);
        auto dsp = std::make_unique<AmbiProcessor> ();
        dsp->setHrtfSet (c.from);
        dsp->prepareForRate (48000.0);
        std::vector<float> out (size_t (frames) * 6, 0.0f);
        for (int start = 0; start < swapAt; start += 37)
            dsp->decodeBinaural (in.data () + 4 * start, out.data () + 6 * start, std::min (37, swapAt - start));
        dsp->setHrtfSet (c.to);
        EXPECT_EQ (dsp->hrtfSet (), c.to);
        size_t next = 0;
        int64_t allocations = 0;
        for (int start = swapAt; start < frames;)
        {
            const int length = c.after[next++ % c.after.size ()];
            const int n = std::min (std::abs (length), frames - start);
            const AudioThreadAllocations::Scope counter;
            if (length > 0)
                dsp->decodeBinauralLong (in.data () + 4 * start, out.data () + 6 * start, n);
            else
                dsp->decodeBinaural (in.data () + 4 * start, out.data () + 6 * start, n);
            allocations += counter.count ();
            start += n;
        }
        EXPECT_EQ (allocations, 0) << "the processing side never allocates, a swap included";

        // The old set up to the next 64-frame boundary, a crossfade for fadeFrames, then the new set's own
        // stream (its history is the same input).
        const int fadeStart = (swapAt + 63) / 64 * 64, fadeEnd = fadeStart + BinauralConvolver::fadeFrames;
        for (int n = 0; n < frames; ++n)
            for (int ear = 0; ear < 2; ++ear)
            {
                const size_t i = size_t (6 * n + ear);
                if (n < fadeStart)
                    ASSERT_EQ (out[i], before[i]) << n;
                else if (n >= fadeEnd)
                    ASSERT_NEAR (out[i], after[i], 1e-5f) << n;
                else
                    ASSERT_TRUE (out[i] >= std::min (before[i], after[i]) - 1e-5f &&
                                 out[i] <= std::max (before[i], after[i]) + 1e-5f)
                        << "frame " << n << " outside the two sets' outputs";
            }
        // The new set's share in each block of the fade (least squares over both ears): rising, never all or
        // nothing at once.
        double previous = 0.0;
        for (int b = fadeStart; b < fadeEnd; b += 64)
        {
            double num = 0, den = 0;
            for (int n = b; n < b + 64; ++n)
                for (int ear = 0; ear < 2; ++ear)
                {
                    const size_t i = size_t (6 * n + ear);
                    num += double (out[i] - before[i]) * double (after[i] - before[i]);
                    den += double (after[i] - before[i]) * double (after[i] - before[i]);
                }
            const double share = num / den;
            EXPECT_GT (share, previous + (b == fadeStart ? 0.01 : 0.2)) << "block at frame " << b;
            EXPECT_LT (share, 0.99) << "block at frame " << b;
            previous = share;
        }
    }
}

TEST (BinauralSet, APrepareLoadsTheChosenSetForItsOwnRate)
{
    const auto set = makeSet (randomSet (1500, true, 4), "head");
    const auto in = noise (5000, 31);
    const auto decode = [&] (AmbiProcessor& dsp) {
        return dsptest::runChunked ([&] (const float* i, float* o, int n) { dsp.decodeBinaural (i, o, n); }, in, 6, 64);
    };

    // Chosen while prepared for 48 kHz and never picked up by the processing: the 96 kHz prepare that follows
    // must use the set's 96 kHz filters, not the 48 kHz ones handed over before.
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepareForRate (48000.0);
    dsp->setHrtfSet (set);
    ASSERT_TRUE (dsp->prepareForRate (96000.0).wasOk ());
    auto fresh = std::make_unique<BinauralConvolver> ();
    fresh->prepare (std::make_unique<BinauralKernel> (*set->filtersForRate (96000.0)));
    EXPECT_EQ (decode (*dsp), run (*fresh, in, {-64}));

    // Back to the built-in head: the next prepare loads the built-in filters.
    dsp->setHrtfSet (nullptr);
    EXPECT_EQ (dsp->hrtfSet (), nullptr);
    dsp->prepareForRate (44100.0);
    auto builtIn = std::make_unique<AmbiProcessor> ();
    builtIn->prepareForRate (44100.0);
    EXPECT_EQ (decode (*dsp), decode (*builtIn));
}
