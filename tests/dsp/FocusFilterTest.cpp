// The focus filter against closed forms: a plane wave inside the focus passes whole and keeps its direction, one
// outside it and a diffuse field come out at the floor (10^(-depth / 20)); off (and once faded out) the chain's
// output is bit for bit what it is without the filter; the processing side never allocates, a focus change or a
// switch while a tone plays never clicks, and control threads may change everything while the audio thread runs.
#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/DspTestSupport.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/FocusFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int chunk = 64;

    /** Noise plane wave (normal, deviation 0.1) from a direction: frames x 4 floats. */
    std::vector<float> noisePlaneWave (double azimuth, double elevation, int frames, unsigned seed)
    {
        const auto s = dsptest::gaussianNoise (size_t (frames), 0.1, seed);
        std::vector<float> in (size_t (frames) * 4);
        for (int i = 0; i < frames; ++i)
        {
            const auto f = dsptest::planeWaveFrame (azimuth, elevation, float (s[size_t (i)]));
            std::copy (f.begin (), f.end (), in.begin () + 4 * i);
        }
        return in;
    }

    /** Independent noise from 64 directions spread evenly over the sphere, of total deviation 0.1. */
    std::vector<float> diffuseField (int frames)
    {
        std::vector<float> in (size_t (frames) * 4, 0.0f);
        const int count = 64;
        for (int d = 0; d < count; ++d)
        {
            const double z = 1.0 - (2.0 * d + 1.0) / count;
            const double azimuth = std::fmod (d * 137.50776405, 360.0), elevation = std::asin (z) * 180.0 / M_PI;
            const auto s =
                dsptest::gaussianNoise (size_t (frames), 0.1 / std::sqrt (double (count)), 100u + unsigned (d));
            for (int i = 0; i < frames; ++i)
            {
                const auto f = dsptest::planeWaveFrame (azimuth, elevation, float (s[size_t (i)]));
                for (int c = 0; c < 4; ++c)
                    in[size_t (4 * i + c)] += f[size_t (c)];
            }
        }
        return in;
    }

    std::vector<float> runFilter (FocusFilter& filter, std::vector<float> frames)
    {
        for (int start = 0; start < int (frames.size () / 4); start += chunk)
            filter.process (frames.data () + 4 * start, std::min (chunk, int (frames.size () / 4) - start));
        return frames;
    }

    /** Power of component c over frames [from, to). */
    double power (const std::vector<float>& frames, int c, int from, int to)
    {
        double p = 0.0;
        for (int i = from; i < to; ++i)
            p += double (frames[size_t (4 * i + c)]) * frames[size_t (4 * i + c)];
        return p / double (to - from);
    }

    double db (double ratio)
    {
        return 10.0 * std::log10 (ratio);
    }
} // namespace

TEST (FocusFilter, PlaneWavesAndDiffuseSoundMeetTheirClosedForms)
{
    // Focus at the front (0, 0), width 30, depth 18: a plane wave within 15 degrees passes at 0 dB and keeps its
    // direction (the output, shifted by the latency, is the input); beyond 30 degrees it comes out at -18 dB, as
    // does an isotropic diffuse field (within 1 dB, steady over 100 ms blocks).
    struct Case
    {
        const char* name;
        double azimuth, elevation; // NaN: the diffuse field
        double expectedDb, toleranceDb;
    };
    const Case cases[] = {
        {"front", 0.0, 0.0, 0.0, 0.3},
        {"10 degrees left", 10.0, 0.0, 0.0, 0.3},
        {"8 degrees up and right", -5.0, 6.0, 0.0, 0.3},
        {"60 degrees left", 60.0, 0.0, -18.0, 0.5},
        {"90 degrees right", -90.0, 0.0, -18.0, 0.5},
        {"behind", 180.0, 0.0, -18.0, 0.5},
        {"45 left, 30 up", 45.0, 30.0, -18.0, 0.5},
        {"diffuse field", std::nan (""), 0.0, -18.0, 1.0},
    };
    const int frames = int (rate * 3.0);
    const int from = int (rate * 0.5); // past the analysis' settling
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        FocusFilter filter;
        filter.prepare (rate);
        filter.setFocus (0.0f, 0.0f);
        filter.setWidth (30.0f);
        filter.setDepth (18.0f);
        filter.setEnabled (true);
        filter.settle ();
        const int latency = filter.latencyFrames ();
        ASSERT_EQ (latency, filter.focusedLatency ());
        const bool diffuse = std::isnan (c.azimuth);
        const auto in = diffuse ? diffuseField (frames) : noisePlaneWave (c.azimuth, c.elevation, frames, 7u);
        const auto out = runFilter (filter, in);

        // Level of the whole field (W and X, Y, Z as the stereo decoder weighs them: all four), the output shifted.
        double pin = 0.0, pout = 0.0;
        for (int comp = 0; comp < 4; ++comp)
        {
            pin += power (in, comp, from - latency, frames - latency);
            pout += power (out, comp, from, frames);
        }
        const double level = db (pout / pin);
        std::cout << c.name << ": " << level << " dB\n";
        EXPECT_NEAR (level, c.expectedDb, c.toleranceDb);

        if (!diffuse && c.expectedDb == 0.0)
        {
            // Whole and in place: the output is the delayed input, sample for sample within 2 % of its deviation.
            double worst = 0.0;
            for (int i = from; i < frames; ++i)
                for (int comp = 0; comp < 4; ++comp)
                    worst = std::max (
                        worst, std::abs (double (out[size_t (4 * i + comp)]) - in[size_t (4 * (i - latency) + comp)]));
            EXPECT_LT (worst, 0.02 * 0.1 * 4.0) << "the focused plane wave is the input, delayed";
        }
        if (diffuse)
        {
            // No pumping: the 100 ms levels of the output spread no more than 1 dB around their mean.
            std::vector<double> blocks;
            const int block = int (rate * 0.1);
            for (int at = from; at + block <= frames; at += block)
            {
                double p = 0.0;
                for (int comp = 0; comp < 4; ++comp)
                    p += power (out, comp, at, at + block);
                blocks.push_back (db (p));
            }
            const auto [lo, hi] = std::minmax_element (blocks.begin (), blocks.end ());
            std::cout << "diffuse 100 ms levels span " << (*hi - *lo) << " dB\n";
            EXPECT_LT (*hi - *lo, 2.0);
        }
    }
}

TEST (FocusFilter, EveryRateReconstructsAPlaneWaveInTheFocusAndPushesBackOneOutside)
{
    // The frames' window pair must add up to exactly 1 at every frame length the rates give (512 .. 4096): a
    // plane wave in the focus is the input delayed by the latency, sample for sample; one outside is at the floor.
    struct Case
    {
        double rate;
        int frameLength;
    };
    const Case cases[] = {{22050.0, 512}, {44100.0, 1024}, {96000.0, 2048}, {192000.0, 4096}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.rate);
        for (const double azimuth : {5.0, 120.0})
        {
            FocusFilter filter;
            filter.prepare (c.rate);
            filter.setFocus (0.0f, 0.0f);
            filter.setWidth (30.0f);
            filter.setDepth (18.0f);
            filter.setEnabled (true);
            filter.settle ();
            const int latency = filter.latencyFrames ();
            ASSERT_EQ (latency, c.frameLength);
            const int frames = int (c.rate * 1.5), from = int (c.rate * 0.5);
            const auto in = noisePlaneWave (azimuth, 0.0, frames, 11u);
            const auto out = runFilter (filter, in);
            double pin = 0.0, pout = 0.0, worst = 0.0;
            for (int comp = 0; comp < 4; ++comp)
            {
                pin += power (in, comp, from - latency, frames - latency);
                pout += power (out, comp, from, frames);
            }
            for (int i = from; i < frames; ++i)
                for (int comp = 0; comp < 4; ++comp)
                    worst = std::max (
                        worst, std::abs (double (out[size_t (4 * i + comp)]) - in[size_t (4 * (i - latency) + comp)]));
            if (azimuth < 15.0)
                EXPECT_LT (worst, 0.02 * 0.1 * 4.0) << "the focused plane wave is the input, delayed";
            else
                EXPECT_NEAR (db (pout / pin), -18.0, 0.5);
        }
    }
}

TEST (FocusFilter, ASoundStartingInTheFocusComesUpAtOnce)
{
    // A noise burst in the focus after a second of silence: the gains start from the floor, and must reach the
    // burst within the first frames, or every onset of speech or birdsong in the focus is swallowed. The burst's
    // first 10 ms stay within 0.5 dB of the level it keeps after 200 ms.
    FocusFilter filter;
    filter.prepare (rate);
    filter.setFocus (0.0f, 0.0f);
    filter.setWidth (30.0f);
    filter.setDepth (18.0f);
    filter.setEnabled (true);
    filter.settle ();
    const int latency = filter.latencyFrames ();
    const int onset = int (rate), frames = int (rate * 1.5);
    auto in = noisePlaneWave (0.0, 0.0, frames, 13u);
    std::fill (in.begin (), in.begin () + 4 * onset, 0.0f);
    const auto out = runFilter (filter, in);
    auto level = [&] (int from, int to)
    {
        double p = 0.0, q = 0.0;
        for (int comp = 0; comp < 4; ++comp)
        {
            p += power (out, comp, from + latency, to + latency);
            q += power (in, comp, from, to);
        }
        return db (p / q);
    };
    const int ms = int (rate / 1000.0);
    const double first = level (onset, onset + 10 * ms), later = level (onset + 200 * ms, onset + 400 * ms);
    std::cout << "onset: first 10 ms " << first << " dB, later " << later << " dB\n";
    EXPECT_NEAR (later, 0.0, 0.3);
    EXPECT_GT (first, later - 0.5) << "the onset is pushed back";
}

TEST (FocusFilter, OffIsBitIdenticalAndFadesOutToIt)
{
    // Two processors on the same noise: one whose focus is never on, one whose focus is on for a second and then
    // off. Until it is switched on, and from the end of the fade out on (one frame), the frames the decoders get
    // and the stereo output are bit for bit those of the first.
    const int frames = int (rate * 2.0);
    const auto in = dsptest::noise (frames, 3u);
    auto plain = std::make_unique<AmbiProcessor> ();
    auto focused = std::make_unique<AmbiProcessor> ();
    plain->prepareForRate (rate);
    focused->prepareForRate (rate);
    plain->setRotation (0.0, 10.0, 30.0, int (rate));
    focused->setRotation (0.0, 10.0, 30.0, int (rate));
    std::vector<float> fieldA (in.size ()), fieldB (in.size ());
    std::vector<float> a (size_t (frames) * 6, 0.0f), b (size_t (frames) * 6, 0.0f);
    const int onAt = 200 * chunk, offAt = 750 * chunk; // at chunk boundaries
    for (int start = 0; start < frames; start += chunk)
    {
        if (start == onAt)
            focused->focusControls ().setEnabled (true);
        if (start == offAt)
            focused->focusControls ().setEnabled (false);
        for (auto* p : {plain.get (), focused.get ()})
        {
            float* work = (p == plain.get () ? fieldA.data () : fieldB.data ()) + 4 * start;
            std::copy_n (in.data () + 4 * start, 4 * chunk, work);
            p->rotate (work, work, chunk);
            p->focus (work, chunk);
            AmbiProcessor::decodeStereo (work, (p == plain.get () ? a.data () : b.data ()) + 6 * start, chunk);
        }
    }
    auto firstDifference = [&] (int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            for (int c = 0; c < 4; ++c)
                if (fieldA[size_t (4 * i + c)] != fieldB[size_t (4 * i + c)])
                    return i;
            for (int c = 0; c < 6; ++c)
                if (a[size_t (6 * i + c)] != b[size_t (6 * i + c)])
                    return i;
        }
        return -1;
    };
    EXPECT_EQ (firstDifference (0, onAt), -1) << "bit-identical before the focus is on";
    EXPECT_NE (firstDifference (onAt + int (rate * 0.1), offAt), -1) << "the focus was heard while on";
    EXPECT_EQ (firstDifference (offAt + focused->focusControls ().fadeFrames (), frames), -1)
        << "bit-identical once faded out";
    EXPECT_EQ (focused->focusLatencyFrames (), 0);

    // A filter that is off leaves the frames alone, whatever they hold.
    FocusFilter filter;
    auto frames0 = dsptest::noise (1000, 4u);
    frames0[17] = std::nanf ("");
    const auto before = frames0;
    filter.process (frames0.data (), 1000);
    EXPECT_EQ (std::memcmp (before.data (), frames0.data (), before.size () * sizeof (float)), 0);
}

TEST (FocusFilter, ChangesWhilePlayingNeitherClickNorAllocate)
{
    // A 300 Hz plane wave from 60 degrees left, 0.25. The focus jumps between the tone (lifted to 0 dB) and the
    // front (the tone at -18 dB), width and depth change, and the focus is switched off and on, at uneven
    // moments. The largest sample step must stay within what the steady tone has plus what a gain ramp of one
    // hop (the gains move once per frame and the overlapping Hann windows spread the move over a hop) can add:
    // step <= steady + peak * pi / hop. A gain that jumped at a sample would step by up to the tone's peak.
    const int frames = int (rate * 4.0);
    std::vector<float> in (size_t (frames) * 4);
    for (int i = 0; i < frames; ++i)
    {
        const auto f = dsptest::planeWaveFrame (60.0, 0.0, float (0.25 * std::sin (2.0 * M_PI * 300.0 * i / rate)));
        std::copy (f.begin (), f.end (), in.begin () + 4 * i);
    }
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepareForRate (rate);
    FocusFilter& focus = dsp->focusControls ();
    focus.setWidth (30.0f);
    focus.setDepth (18.0f);
    focus.setFocus (60.0f, 0.0f);
    focus.setEnabled (true);

    std::vector<float> out (size_t (frames) * 6, 0.0f);
    std::mt19937 rng (5);
    std::uniform_int_distribution<int> gap (int (rate * 0.05), int (rate * 0.2));
    int next = int (rate * 0.3), change = 0;
    int64_t allocations = -1;
    {
        AudioThreadAllocations::Scope counter;
        for (int start = 0; start < frames; start += chunk)
        {
            if (start >= next)
            {
                switch (change++ % 6)
                {
                    case 0:
                        focus.setFocus (0.0f, 0.0f);
                        break;
                    case 1:
                        focus.setFocus (60.0f, 0.0f);
                        break;
                    case 2:
                        focus.setDepth (6.0f);
                        break;
                    case 3:
                        focus.setWidth (90.0f), focus.setDepth (24.0f);
                        break;
                    case 4:
                        focus.setEnabled (false);
                        break;
                    default:
                        focus.setEnabled (true), focus.setWidth (30.0f), focus.setDepth (18.0f);
                        break;
                }
                next = start + gap (rng);
            }
            float work[chunk * 4];
            std::copy_n (in.data () + 4 * start, 4 * chunk, work);
            dsp->focus (work, chunk);
            AmbiProcessor::decodeStereo (work, out.data () + 6 * start, chunk);
        }
        allocations = counter.count ();
    }
    EXPECT_EQ (allocations, 0) << "the focus allocated on the processing side";
    ASSERT_GE (change, 12);

    // The steady tone through the stereo decoder: its peak and largest step.
    std::vector<float> plain (size_t (frames) * 6, 0.0f);
    for (int start = 0; start < frames; start += chunk)
        AmbiProcessor::decodeStereo (in.data () + 4 * start, plain.data () + 6 * start, chunk);
    double peak = 0.0, steadyStep = 0.0, step = 0.0;
    for (int i = 1; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            peak = std::max (peak, double (std::abs (plain[size_t (6 * i + ch)])));
            steadyStep = std::max (steadyStep,
                                   double (std::abs (plain[size_t (6 * i + ch)] - plain[size_t (6 * (i - 1) + ch)])));
            step = std::max (step, double (std::abs (out[size_t (6 * i + ch)] - out[size_t (6 * (i - 1) + ch)])));
        }
    const int hop = focus.fadeFrames () / 2;
    const double bound = 1.01 * (steadyStep + peak * M_PI / hop);
    std::cout << change << " changes: largest step " << step << " (steady " << steadyStep << ", bound " << bound
              << ")\n";
    EXPECT_LE (step, bound) << "a click at a change";
    EXPECT_GT (bound * 4.0, steadyStep) << "sanity";
    EXPECT_LT (bound, 0.25 * peak) << "the bound would catch a gain that jumps";
}

TEST (FocusFilter, ControlThreadsMayChangeEverythingWhileTheAudioThreadRuns)
{
    // For ThreadSanitizer (the tsan build runs this test): every control call from another thread while
    // processing runs; the output stays finite.
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepareForRate (rate);
    FocusFilter& focus = dsp->focusControls ();
    std::atomic<bool> done{false};
    std::thread control (
        [&]
        {
            for (int i = 0; !done.load (); ++i)
            {
                focus.setEnabled (i % 7 != 0);
                focus.setFocus (float (i % 360), float (i % 90 - 45));
                focus.setWidth (float (10 + i % 100));
                focus.setDepth (float (i % 30));
                (void)dsp->focusLatencyFrames ();
                std::this_thread::yield ();
            }
        });
    auto frames = dsptest::noise (int (rate * 1.0), 9u);
    bool finite = true;
    for (int start = 0; start + chunk <= int (frames.size () / 4); start += chunk)
    {
        dsp->focus (frames.data () + 4 * start, chunk);
        for (int j = 0; j < 4 * chunk; ++j)
            finite = finite && std::isfinite (frames[size_t (4 * start + j)]);
    }
    done = true;
    control.join ();
    EXPECT_TRUE (finite);
}
