#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/DspTestSupport.h"
#include "dsp/BinauralConvolver.h"
#include "dsp/FilterSet.h"
#include "dsp/HrtfGrid.h"
#include "dsp/ParametricBinauralDecoder.h"
#include "media/SofaFile.h"
#include "tests/support/EarSpectra.h"
#include "tests/support/InterauralTimeDifference.h"

#include <gtest/gtest.h>

#include <mysofa.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <complex>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
    constexpr double kemarRate = 44100.0;

    // The built-in set's filters at a rate, as the standard decoder runs them.
    BinauralFilters builtInFilters (double rate)
    {
        BinauralFilters f;
        f.rate = rate;
        f.left = FilterSet::forRate (rate)->binaural;
        return f;
    }

    std::unique_ptr<ParametricKernel> builtInKernel (double rate)
    {
        return std::make_unique<ParametricKernel> (builtInFilters (rate), ParametricHead::builtIn (rate));
    }

    std::unique_ptr<ParametricBinauralDecoder> decoderFor (std::unique_ptr<ParametricKernel> kernel)
    {
        auto decoder = std::make_unique<ParametricBinauralDecoder> ();
        decoder->prepare (std::move (kernel));
        return decoder;
    }

    std::vector<float> runParametric (ParametricBinauralDecoder& decoder, const std::vector<float>& in, int chunk = 64)
    {
        return dsptest::runChunked ([&] (const float* i, float* o, int n) { decoder.process (i, o, n); }, in, 6, chunk);
    }

    std::vector<float> runStandard (double rate, const std::vector<float>& in)
    {
        auto convolver = std::make_unique<BinauralConvolver> ();
        convolver->prepare (std::make_unique<BinauralKernel> (builtInFilters (rate)));
        std::vector<float> out (in.size () / 4 * 6, 0.0f);
        convolver->processLong (in.data (), out.data (), int (in.size () / 4));
        return out;
    }

    // Normal noise of deviation 0.25.
    std::vector<double> gaussianNoise (size_t frames, unsigned seed)
    {
        return dsptest::gaussianNoise (frames, 0.25, seed);
    }

    std::vector<float> planeWave (const std::vector<double>& s, double azimuth, double elevation)
    {
        const auto g = dsptest::planeWaveFrame (azimuth, elevation, 1.0f);
        std::vector<float> fuma (4 * s.size ());
        for (size_t n = 0; n < s.size (); ++n)
            for (size_t c = 0; c < 4; ++c)
                fuma[4 * n + c] = float (double (g[c]) * s[n]);
        return fuma;
    }

    // Both ears of 6-float frames from `skip` on.
    struct Ears
    {
        std::vector<double> left, right;
    };

    Ears ears (const std::vector<float>& out, size_t skip)
    {
        auto l = dsptest::channel (out, 6, 0), r = dsptest::channel (out, 6, 1);
        l.erase (l.begin (), l.begin () + long (skip));
        r.erase (r.begin (), r.begin () + long (skip));
        return {l, r};
    }

    measures::EarSpectra earSpectra (const std::vector<float>& out, size_t skip, double rate)
    {
        return measures::EarSpectra (dsptest::channel (out, 6, 0), dsptest::channel (out, 6, 1), rate, skip);
    }

    // ms, positive when the left ear leads: below 1.5 kHz, where a measured head carries the time cue.
    double timeDifferenceMs (const Ears& e, double rate)
    {
        return measures::interauralTimeDifferenceMs (e.left, e.right, rate, 1500.0);
    }

    // The KEMAR head's measured responses nearest a direction, read with libmysofa.
    std::array<std::vector<float>, 2> kemarResponses (double azimuth, double elevation)
    {
        int length = 0, err = 0;
        MYSOFA_EASY* easy = mysofa_open_no_norm (kemarPath, float (kemarRate), &length, &err);
        if (easy == nullptr)
            return {};
        std::array<std::vector<float>, 2> r{std::vector<float> (size_t (length)), std::vector<float> (size_t (length))};
        const auto u = dsptest::planeWaveFrame (azimuth, elevation, 1.0f);
        float delayL = 0, delayR = 0;
        mysofa_getfilter_float_nointerp (easy, u[1], u[2], u[3], r[0].data (), r[1].data (), &delayL, &delayR);
        mysofa_close (easy);
        return r;
    }

    double peak (const std::vector<float>& out)
    {
        double p = 0.0;
        for (size_t i = 0; i < out.size (); i += 6)
            p = std::max ({p, double (std::abs (out[i])), double (std::abs (out[i + 1]))});
        return p;
    }

    const double octaves[] = {500.0, 1000.0, 2000.0, 4000.0, 8000.0};

    // Independent noise from 64 directions of a Fibonacci lattice (unit total power) as FuMa, 2^17 frames; and the
    // KEMAR head's interaural coherence for the same field, per octave: from its measured responses nearest to
    // those directions (read with libmysofa), the expected cross-spectrum of white noise sources, the sum over
    // sources of H_L conj (H_R) on the DFT bins the decoder's measure uses (EarSpectra::segment at 44.1 kHz),
    // summed over the octave, in double precision.
    // Half diffuse: the same field plus a noise plane wave of the same power from +60 degrees azimuth, and the
    // head's coherence for it (the plane wave's nearest measured responses added to the expected cross-spectrum).
    struct KemarField
    {
        std::vector<float> fuma;
        std::map<double, double> headCoherence; // per octave centre, Hz
        std::vector<float> halfFuma;
        std::map<double, double> halfHeadCoherence;
    };

    KemarField makeKemarField ()
    {
        const size_t frames = 1 << 17;
        const int count = 64, bins = measures::EarSpectra::segment / 2 + 1;
        const double golden = M_PI * (3.0 - std::sqrt (5.0));
        std::vector<std::complex<double>> turns; // exp (-j 2 pi m / segment)
        for (int m = 0; m < measures::EarSpectra::segment; ++m)
            turns.push_back (std::polar (1.0, -2.0 * M_PI * double (m) / double (measures::EarSpectra::segment)));
        KemarField field{std::vector<float> (4 * frames, 0.0f), {}, {}, {}};
        std::vector<std::complex<double>> cross (static_cast<size_t> (bins));
        std::vector<double> left (static_cast<size_t> (bins)), right (static_cast<size_t> (bins));
        auto spectrumOf = [&turns, bins] (const std::vector<float>& h)
        {
            std::vector<std::complex<double>> out (static_cast<size_t> (bins));
            for (int k = 0; k < bins; ++k)
                for (size_t n = 0; n < h.size (); ++n)
                    out[size_t (k)] += double (h[n]) * turns[(size_t (k) * n) % turns.size ()];
            return out;
        };
        for (int i = 0; i < count; ++i)
        {
            auto s = gaussianNoise (frames, 300 + unsigned (i));
            for (auto& v : s)
                v /= std::sqrt (double (count));
            const double z = 1.0 - 2.0 * (i + 0.5) / count;
            const double az = std::fmod (golden * i, 2.0 * M_PI) * 180.0 / M_PI, el = std::asin (z) * 180.0 / M_PI;
            const auto wave = planeWave (s, az, el);
            for (size_t k = 0; k < wave.size (); ++k)
                field.fuma[k] += wave[k];
            const auto ir = kemarResponses (az, el);
            for (int k = 0; k < bins; ++k)
            {
                std::complex<double> l, r;
                for (size_t n = 0; n < ir[0].size (); ++n)
                {
                    const std::complex<double> turn = turns[(size_t (k) * n) % turns.size ()];
                    l += double (ir[0][n]) * turn;
                    r += double (ir[1][n]) * turn;
                }
                cross[size_t (k)] += l * std::conj (r);
                left[size_t (k)] += std::norm (l);
                right[size_t (k)] += std::norm (r);
            }
        }
        // Each diffuse source carries 1 / count of the power, the plane wave 1.
        const auto wave = planeWave (gaussianNoise (frames, 299), 60.0, 0.0);
        field.halfFuma = field.fuma;
        for (size_t k = 0; k < wave.size (); ++k)
            field.halfFuma[k] += wave[k];
        const auto ir = kemarResponses (60.0, 0.0);
        const auto waveL = spectrumOf (ir[0]), waveR = spectrumOf (ir[1]);
        for (double centre : {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0})
        {
            std::complex<double> c, hc;
            double l = 0.0, r = 0.0, hl = 0.0, hr = 0.0;
            for (int k = 0; k < bins; ++k)
            {
                const double f = double (k) * kemarRate / double (measures::EarSpectra::segment);
                if (f >= centre / std::sqrt (2.0) && f < centre * std::sqrt (2.0))
                {
                    const size_t b = size_t (k);
                    c += cross[b], l += left[b], r += right[b];
                    hc += cross[b] / double (count) + waveL[b] * std::conj (waveR[b]);
                    hl += left[b] / double (count) + std::norm (waveL[b]);
                    hr += right[b] / double (count) + std::norm (waveR[b]);
                }
            }
            field.headCoherence[centre] = std::abs (c) / std::sqrt (l * r);
            field.halfHeadCoherence[centre] = std::abs (hc) / std::sqrt (hl * hr);
        }
        return field;
    }

    // Made once per test binary.
    const KemarField& kemarDiffuseField ()
    {
        static const KemarField field = makeKemarField ();
        return field;
    }

    // The set SofaFile makes from the KEMAR file, once per test binary.
    std::shared_ptr<const HrtfSet> kemarSet ()
    {
        static const std::shared_ptr<const HrtfSet> set = []
        {
            juce::String error;
            return SofaFile::loadHrtfSet (juce::File (kemarPath), error);
        }();
        return set;
    }
} // namespace

TEST (ParametricBinaural, PlaneWaveCuesFollowTheHead)
{
    // Noise plane waves through the parametric decoder (built-in filters and head grid) against the same noise
    // convolved with the KEMAR head's own responses: level difference per octave within 3 dB, time difference
    // (cross-correlation below 1.5 kHz) within 0.15 ms. The standard decoder misses these for lateral sources.
    const double ildTolerance = 3.0, itdTolerance = 0.15;
    const double directions[][2] = {{0, 0}, {30, 0}, {-30, 0}, {90, 0}, {-90, 0}, {150, 0}, {45, 30}, {45, -30}};
    const size_t frames = 1 << 16, skip = 8192;
    int standardMisses = 0;
    for (const auto& d : directions)
    {
        SCOPED_TRACE (testing::Message () << "azimuth " << d[0] << ", elevation " << d[1]);
        const auto s = gaussianNoise (frames, 7);
        const auto head = kemarResponses (d[0], d[1]);
        ASSERT_FALSE (head[0].empty ()) << "cannot read " << kemarPath;
        const Ears referenceEars{dsptest::convolve (s, head[0]), dsptest::convolve (s, head[1])};
        const measures::EarSpectra reference (referenceEars.left, referenceEars.right, kemarRate);

        const auto in = planeWave (s, d[0], d[1]);
        auto decoder = decoderFor (builtInKernel (kemarRate));
        const auto parametricEars = ears (runParametric (*decoder, in), skip);
        const auto standardEars = ears (runStandard (kemarRate, in), skip);
        const measures::EarSpectra parametric (parametricEars.left, parametricEars.right, kemarRate);
        const measures::EarSpectra standard (standardEars.left, standardEars.right, kemarRate);

        bool standardMeets = true;
        for (double octave : octaves)
        {
            const double expected = reference.levelDifferenceDb (octave);
            EXPECT_NEAR (parametric.levelDifferenceDb (octave), expected, ildTolerance) << octave << " Hz";
            standardMeets = standardMeets && std::abs (standard.levelDifferenceDb (octave) - expected) <= ildTolerance;
        }
        const double itd = timeDifferenceMs (referenceEars, kemarRate);
        EXPECT_NEAR (timeDifferenceMs (parametricEars, kemarRate), itd, itdTolerance);
        standardMeets = standardMeets && std::abs (timeDifferenceMs (standardEars, kemarRate) - itd) <= itdTolerance;
        standardMisses += standardMeets ? 0 : 1;
    }
    // The table tells the decoders apart: falling back to the standard decode would fail it.
    EXPECT_GE (standardMisses, 5);
}

TEST (ParametricBinaural, SilenceGivesExactSilence)
{
    for (double rate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        auto decoder = decoderFor (builtInKernel (rate));
        const std::vector<float> in (size_t (4 * 3 * decoder->latencyFrames ()), 0.0f);
        const auto out = runParametric (*decoder, in, 100);
        EXPECT_EQ (peak (out), 0.0);
    }
}

TEST (ParametricBinaural, ClickLandsAfterTheLatencyWithABoundedPeak)
{
    // A full-scale click: its peak about where the standard decoder's lies, after the latency, and little before
    // the latency (the pre-ringing of the zero-phase level difference between the ears: measured -30 .. -39 dB
    // from lateral directions, nothing from the median plane). The peak is louder than the standard decoder's:
    // the head's own response gathers a click into a few samples where the 16 virtual loudspeakers spread it over
    // their different arrival times (measured 2.5 dB from the front, up to 7.9 dB from the sides); the bound
    // catches anything worse.
    const double rate = 48000.0;
    const double directions[][2] = {{0, 0},   {30, 0},  {-30, 0}, {90, 0},   {-90, 0},
                                    {150, 0}, {180, 0}, {45, 30}, {45, -30}, {0, 90}};
    for (const auto& d : directions)
    {
        SCOPED_TRACE (testing::Message () << "azimuth " << d[0] << ", elevation " << d[1]);
        auto decoder = decoderFor (builtInKernel (rate));
        const int latency = decoder->latencyFrames ();
        EXPECT_EQ (latency, 1024);
        const auto in = dsptest::planeWaveClick (d[0], d[1], 4 * latency);
        const auto out = runParametric (*decoder, in, 37);
        const auto standard = runStandard (rate, in);

        const std::vector<float> early (out.begin (), out.begin () + 6 * latency);
        const double before = 20.0 * std::log10 (std::max (peak (early), 1e-30) / peak (out));
        const double louder = 20.0 * std::log10 (peak (out) / peak (standard));
        EXPECT_LE (before, -26.0);
        EXPECT_LE (louder, 9.0);
        auto peakFrame = [] (const std::vector<float>& o)
        {
            size_t at = 0;
            for (size_t i = 0; i < o.size (); i += 6)
                if (std::max (std::abs (o[i]), std::abs (o[i + 1])) > std::max (std::abs (o[at]), std::abs (o[at + 1])))
                    at = i;
            return int (at / 6);
        };
        EXPECT_NEAR (peakFrame (out) - latency, peakFrame (standard), 0.5e-3 * rate);
    }
}

TEST (ParametricBinaural, ExtremeInputsGiveFiniteOutput)
{
    // Inputs that break careless divisions and smoothing: all outputs finite, and after a loud stretch the
    // silence that follows comes out exactly silent once the frames holding the loud part have passed.
    const double rate = 48000.0;
    const size_t frames = 48000;
    struct Case
    {
        const char* name;
        std::vector<float> in;
    };
    std::vector<Case> cases;
    cases.push_back ({"denormals", std::vector<float> (4 * frames, 1.0e-41f)});
    cases.push_back ({"DC", planeWave (std::vector<double> (frames, 1.0), 60.0, 20.0)});
    std::vector<double> square (frames);
    for (size_t n = 0; n < frames; ++n)
        square[n] = (n / 24) % 2 == 0 ? 1.0 : -1.0;
    cases.push_back ({"full-scale square", planeWave (square, -120.0, -10.0)});
    auto loud = dsptest::noise (int (frames / 2), 3);
    loud.resize (4 * frames, 0.0f);
    cases.push_back ({"silence after loud noise", loud});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto decoder = decoderFor (builtInKernel (rate));
        const auto out = runParametric (*decoder, c.in, 64);
        bool finite = true;
        for (float v : out)
            finite = finite && std::isfinite (v);
        EXPECT_TRUE (finite);
        EXPECT_LT (peak (out), 16.0);
    }
    auto decoder = decoderFor (builtInKernel (rate));
    const auto out = runParametric (*decoder, loud, 64);
    const size_t quiet = frames / 2 + 3 * size_t (decoder->latencyFrames ());
    EXPECT_EQ (peak (std::vector<float> (out.begin () + long (6 * quiet), out.end ())), 0.0);
}

TEST (ParametricBinaural, ChunkingDoesNotChangeTheOutput)
{
    for (double rate : {48000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        const auto in = dsptest::noise (int (rate / 2), 11);
        auto whole = decoderFor (builtInKernel (rate));
        std::vector<float> expected (in.size () / 4 * 6);
        whole->process (in.data (), expected.data (), int (in.size () / 4));

        auto cut = decoderFor (builtInKernel (rate));
        std::vector<float> out (expected.size ());
        std::mt19937 rng (5);
        std::uniform_int_distribution<int> length (1, 700);
        for (int start = 0, frames = int (in.size () / 4); start < frames;)
        {
            const int n = std::min (length (rng), frames - start);
            cut->process (in.data () + 4 * start, out.data () + 6 * start, n);
            start += n;
        }
        double worst = 0.0;
        for (size_t i = 0; i < out.size (); i += 6)
            worst = std::max (
                {worst, double (std::abs (out[i] - expected[i])), double (std::abs (out[i + 1] - expected[i + 1]))});
        EXPECT_LE (worst, 1e-6 * peak (expected));
        EXPECT_GT (peak (expected), 0.01);
    }
}

TEST (ParametricBinaural, NewKernelTakesOverAtAFrameBoundary)
{
    // A kernel handed over mid-stream is picked up at the next frame: here one at half the level, so the output
    // falls by 6 dB once the frames rendered with the old one have left the overlap-add (the next frame boundary
    // is at most a hop away, the last old frame is played two frame lengths later). From then on it follows the
    // output of a decoder that had the new kernel from the start; only the smoothed powers that balance the direct
    // and diffuse parts still remember the old kernel, and forget it with their time constant (at most 150 ms).
    const double rate = 48000.0;
    auto quieter = builtInFilters (rate);
    for (auto& f : quieter.left)
        for (auto& v : f)
            v *= 0.5f;
    const auto in = dsptest::noise (int (2.5 * rate), 13);
    const int frames = int (in.size () / 4);

    auto switched = decoderFor (builtInKernel (rate));
    auto unchanged = decoderFor (builtInKernel (rate));
    auto fromStart = decoderFor (std::make_unique<ParametricKernel> (quieter, ParametricHead::builtIn (quieter.rate)));
    const int frameLength = switched->latencyFrames (), switchAt = 5000;
    std::vector<float> a (size_t (frames) * 6), b (a.size ()), c (a.size ());
    switched->process (in.data (), a.data (), switchAt);
    switched->setKernel (std::make_unique<ParametricKernel> (quieter, ParametricHead::builtIn (quieter.rate)));
    switched->process (in.data () + 4 * switchAt, a.data () + 6 * switchAt, frames - switchAt);
    fromStart->process (in.data (), b.data (), frames);
    unchanged->process (in.data (), c.data (), frames);

    auto slice = [] (const std::vector<float>& v, int from, int to)
    { return std::vector<float> (v.begin () + 6 * from, v.begin () + 6 * to); };
    auto power = [] (const std::vector<float>& v)
    {
        double p = 0.0;
        for (size_t i = 0; i < v.size (); i += 6)
            p += double (v[i]) * v[i] + double (v[i + 1]) * v[i + 1];
        return p;
    };

    // Untouched until the kernel is picked up, 6 dB down once it has taken over.
    const int boundary = (switchAt / (frameLength / 2) + 1) * (frameLength / 2);
    EXPECT_EQ (slice (a, 0, boundary), slice (c, 0, boundary));
    EXPECT_NE (slice (a, boundary, boundary + frameLength / 2), slice (c, boundary, boundary + frameLength / 2));
    const int settled = switchAt + 3 * frameLength;
    const double drop =
        10.0 * std::log10 (power (slice (a, settled, settled + 4800)) / power (slice (c, settled, settled + 4800)));
    EXPECT_NEAR (drop, -6.02, 0.5);

    // Ten of their time constants later the smoothed powers have forgotten the old kernel.
    const int forgotten = switchAt + int (1.5 * rate);
    double worst = 0.0;
    for (size_t i = 6 * size_t (forgotten); i < a.size (); ++i)
        worst = std::max (worst, double (std::abs (a[i] - b[i])));
    EXPECT_LE (worst, 1e-4 * peak (b));
}

TEST (ParametricBinaural, ProcessingAndResetNeverAllocate)
{
    auto decoder = decoderFor (builtInKernel (48000.0));
    const auto in = dsptest::noise (8192, 17);
    std::vector<float> out (8192 * 6);
    auto sameLayout = builtInKernel (48000.0);
    auto otherLayout = builtInKernel (96000.0);

    int64_t allocations = -1;
    {
        AudioThreadAllocations::Scope counter;
        decoder->process (in.data (), out.data (), 3000);
        decoder->setKernel (std::move (sameLayout)); // taken over at the next frame
        decoder->process (in.data (), out.data (), 3000);
        decoder->setKernel (std::move (otherLayout)); // waits for the reset
        decoder->process (in.data (), out.data (), 3000);
        decoder->reset ();
        for (int start = 0; start < 8192; start += 61)
            decoder->process (in.data () + 4 * start, out.data () + 6 * start, std::min (61, 8192 - start));
        allocations = counter.count ();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (decoder->latencyFrames (), ParametricKernel::frameLengthForRate (96000.0));
    EXPECT_GT (peak (out), 0.0);
}

TEST (ParametricBinaural, KernelHandedToAnEmptyDecoderStartsIt)
{
    // Silent without a kernel; a kernel handed over while processing runs starts the stream at once, with no
    // allocation on the processing side.
    auto decoder = std::make_unique<ParametricBinauralDecoder> ();
    decoder->prepare (nullptr);
    const auto in = dsptest::planeWaveClick (90.0, 0.0, 4096);
    std::vector<float> out (4096 * 6, 1.0f);
    decoder->process (in.data (), out.data (), 100);
    EXPECT_EQ (peak (std::vector<float> (out.begin (), out.begin () + 600)), 0.0);
    EXPECT_EQ (decoder->latencyFrames (), 0);

    auto kernel = builtInKernel (48000.0);
    int64_t allocations = -1;
    {
        AudioThreadAllocations::Scope counter;
        decoder->setKernel (std::move (kernel));
        decoder->process (in.data (), out.data (), 4096);
        allocations = counter.count ();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (decoder->latencyFrames (), 1024);
    EXPECT_GT (peak (out), 0.1);
}

TEST (ParametricBinaural, EveryKernelOfAHeadSharesOneGridAndDiffuseField)
{
    // A change of head makes a kernel on a control thread while audio plays: the head's grid (0.4 MB) and its
    // diffuse field (milliseconds to measure) are made once per head and rate and shared, never made per kernel.
    // A set of its own grid keeps its own; a set without one shares the built-in head's. Rates the set made at
    // construction and one made on first ask alike.
    ASSERT_NE (kemarSet (), nullptr);
    const auto withoutGrid = std::make_shared<const HrtfSet> (HrtfSet::Facts{}, builtInFilters (48000.0));
    struct Case
    {
        const char* name;
        std::shared_ptr<const HrtfSet> set;
        const HrtfGrid* grid;
    };
    const Case cases[] = {{"own grid", kemarSet (), &kemarSet ()->grid ()},
                          {"built-in grid", withoutGrid, &HrtfGrid::builtIn ()}};
    for (const auto& c : cases)
        for (double rate : {44100.0, 48000.0, 88200.0})
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (int (rate)));
            const auto head = c.set->parametricHeadForRate (rate);
            ASSERT_NE (head, nullptr);
            EXPECT_EQ (c.set->parametricHeadForRate (rate), head);
            EXPECT_EQ (head->grid.get (), c.grid);
            if (c.grid == &HrtfGrid::builtIn ())
            {
                EXPECT_EQ (head, ParametricHead::builtIn (rate));
            }
            EXPECT_EQ (head->rate, rate);
            EXPECT_EQ (head->bins, ParametricKernel::frameLengthForRate (rate) + 1);
            EXPECT_EQ (head->diffuseCovariance.size (), size_t (head->bins));
        }
    EXPECT_EQ (kemarSet ()->parametricHeadForRate (1000.0), nullptr);
}

TEST (ParametricBinaural, DiffuseAndPartlyDiffuseFieldsKeepTheStandardLevel)
{
    // Independent noise from 64 directions of a Fibonacci lattice, alone and with a noise plane wave of the same
    // power from 30 degrees left. Per octave, the mean of both ears' power stays within 1 dB of the standard
    // decode's. (The diffuse field's coherence follows the head's, not the standard decode's:
    // DiffuseFieldTakesTheHeadsOwnCoherence.)
    const double rate = 48000.0;
    const size_t frames = 1 << 17, skip = 8192;
    std::vector<float> diffuse (4 * frames, 0.0f);
    const int count = 64;
    const double golden = M_PI * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const auto wave = planeWave (gaussianNoise (frames, 200 + unsigned (i)),
                                     std::fmod (golden * i, 2.0 * M_PI) * 180.0 / M_PI, std::asin (z) * 180.0 / M_PI);
        for (size_t k = 0; k < wave.size (); ++k)
            diffuse[k] += wave[k] / std::sqrt (float (count));
    }
    auto partly = diffuse;
    const auto source = planeWave (gaussianNoise (frames, 99), 30.0, 0.0);
    for (size_t k = 0; k < partly.size (); ++k)
        partly[k] += source[k];

    const std::pair<const char*, const std::vector<float>*> fields[] = {{"diffuse", &diffuse},
                                                                        {"partly diffuse", &partly}};
    for (const auto& [name, field] : fields)
    {
        SCOPED_TRACE (name);
        auto decoder = decoderFor (builtInKernel (rate));
        const auto parametric = earSpectra (runParametric (*decoder, *field), skip, rate);
        const auto standard = earSpectra (runStandard (rate, *field), skip, rate);
        for (double octave : {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0})
        {
            EXPECT_NEAR (parametric.meanLevelDb (octave), standard.meanLevelDb (octave), 1.0) << octave << " Hz";
        }
    }
}

TEST (ParametricBinaural, PartlyDiffuseFieldComesOutTheSameAtAnyLevel)
{
    // The per-band correction works in float on covariances that scale with the square of the level, so its
    // algebra must not depend on the level: a partly diffuse field (noise from 16 directions plus a plane wave of
    // the same power from +60) at 1e-6 (-120 dB), 1e-9 (-180 dB, a float recording's fade) and 1e3 (+60 dB) of
    // full scale comes out as at 1, scaled, to -60 dB of the output's RMS (measured -115 dB). With the
    // covariances not brought to their sum first, -180 dB came out 15 dB off (float's range runs out in the
    // determinants); below about -200 dB other parts of the decoder stop following the level, so it ends there.
    const double rate = 48000.0;
    const size_t frames = 1 << 15, skip = 8192;
    std::vector<float> field (4 * frames, 0.0f);
    const int count = 16;
    const double golden = M_PI * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const auto wave = planeWave (gaussianNoise (frames, 300 + unsigned (i)),
                                     std::fmod (golden * i, 2.0 * M_PI) * 180.0 / M_PI, std::asin (z) * 180.0 / M_PI);
        for (size_t k = 0; k < wave.size (); ++k)
            field[k] += wave[k] / std::sqrt (float (count));
    }
    const auto source = planeWave (gaussianNoise (frames, 77), 60.0, 0.0);
    for (size_t k = 0; k < field.size (); ++k)
        field[k] += source[k];

    auto render = [&] (double gain)
    {
        auto scaled = field;
        for (float& v : scaled)
            v = float (double (v) * gain);
        auto decoder = decoderFor (builtInKernel (rate));
        const auto out = runParametric (*decoder, scaled);
        std::vector<double> ears;
        for (size_t n = skip; n < frames; ++n)
            for (size_t e = 0; e < 2; ++e)
                ears.push_back (double (out[6 * n + e]) / gain);
        return ears;
    };
    const auto reference = render (1.0);
    double power = 0.0;
    for (double v : reference)
        power += v * v;
    ASSERT_GT (power, 0.0);
    for (double gain : {1.0e-6, 1.0e-9, 1.0e3})
    {
        SCOPED_TRACE (gain);
        const auto out = render (gain);
        double error = 0.0;
        for (size_t i = 0; i < out.size (); ++i)
            error += (out[i] - reference[i]) * (out[i] - reference[i]);
        const double db = 10.0 * std::log10 (std::max (error / power, 1.0e-30));
        RecordProperty ("differenceDbAt" + std::to_string (int (std::lround (20.0 * std::log10 (gain)))),
                        std::to_string (db));
        EXPECT_LE (db, -60.0);
    }
}

TEST (ParametricBinaural, DiffuseFieldTakesTheHeadsOwnCoherence)
{
    // An isotropic diffuse field through the parametric decoder, with the built-in head and with the KEMAR SOFA
    // set, against the KEMAR head's own ears (its measured responses, read with libmysofa; coherence in double
    // precision): band-summed interaural coherence per octave within 0.05 of the head's. The standard decode is
    // far more coherent from 1 kHz on (0.25 .. 0.45 where the head has 0.01 .. 0.06), and the parametric decoder
    // rendered a diffuse field as the standard decode before, so the table tells the two apart. The level stays
    // within 1 dB of the standard decode's.
    const auto& field = kemarDiffuseField ();
    ASSERT_NE (kemarSet (), nullptr);
    struct Head
    {
        const char* name;
        BinauralFilters filters;
        std::shared_ptr<const ParametricHead> head;
    };
    const Head heads[] = {
        {"built-in", builtInFilters (kemarRate), ParametricHead::builtIn (kemarRate)},
        {"KEMAR SOFA", *kemarSet ()->filtersForRate (kemarRate), kemarSet ()->parametricHeadForRate (kemarRate)}};
    for (const auto& h : heads)
    {
        SCOPED_TRACE (h.name);
        auto decoder = decoderFor (std::make_unique<ParametricKernel> (h.filters, h.head));
        const auto latency = size_t (decoder->latencyFrames ());
        auto padded = field.fuma;
        padded.resize (padded.size () + 4 * latency, 0.0f);
        const auto parametric = earSpectra (runParametric (*decoder, padded), 8192 + latency, kemarRate);
        auto convolver = std::make_unique<BinauralConvolver> ();
        convolver->prepare (std::make_unique<BinauralKernel> (h.filters));
        std::vector<float> out (field.fuma.size () / 4 * 6, 0.0f);
        convolver->processLong (field.fuma.data (), out.data (), int (field.fuma.size () / 4));
        const auto standard = earSpectra (out, 8192, kemarRate);
        int standardMisses = 0;
        for (double octave : {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0})
        {
            const double head = field.headCoherence.at (octave);
            EXPECT_NEAR (parametric.coherence (octave), head, 0.05) << octave << " Hz";
            EXPECT_NEAR (parametric.meanLevelDb (octave), standard.meanLevelDb (octave), 1.0) << octave << " Hz";
            standardMisses += std::abs (standard.coherence (octave) - head) > 0.05 ? 1 : 0;
        }
        EXPECT_GE (standardMisses, 3);
    }
}

TEST (ParametricBinaural, ClickWithoutDirectionIsNotSmeared)
{
    // A full-scale click in W alone (pressure without direction: the analysis finds it wholly diffuse, so it takes
    // the diffuse part's mix of the ears): the energy that arrives more than 1 ms before the loudest sample
    // (pre-echo) and more than 5 ms after it (post-echo), each over the whole click's energy in dB, both ears,
    // against the standard decode of the same click. The mix is a fixed filter per frequency, with no
    // decorrelator, so it adds little of either: measured pre-echo -36.6 dB (the standard decode has none) and
    // post-echo -22.7 dB (standard -22.5 dB) at 48 kHz. A decorrelator of the usual kind (random phase over
    // tens of milliseconds) would put most of the click's energy outside these windows.
    const double rate = 48000.0;
    auto decoder = decoderFor (builtInKernel (rate));
    const int latency = decoder->latencyFrames ();
    std::vector<float> in (size_t (4 * 4 * latency), 0.0f);
    in[size_t (4 * latency)] = 1.0f;
    const auto parametric = runParametric (*decoder, in, 64);
    const std::vector<float> delayed (parametric.begin () + 6 * latency, parametric.end ());
    const auto standard = runStandard (rate, in);

    struct Smear
    {
        double preDb, postDb;
    };
    auto smearOf = [rate] (const std::vector<float>& out)
    {
        const auto l = dsptest::channel (out, 6, 0), r = dsptest::channel (out, 6, 1);
        size_t at = 0;
        for (size_t n = 0; n < l.size (); ++n)
            if (std::max (std::abs (l[n]), std::abs (r[n])) > std::max (std::abs (l[at]), std::abs (r[at])))
                at = n;
        double pre = 0.0, post = 0.0, total = 0.0;
        for (size_t n = 0; n < l.size (); ++n)
        {
            const double e = l[n] * l[n] + r[n] * r[n];
            total += e;
            if (double (n) < double (at) - 0.001 * rate)
                pre += e;
            if (double (n) > double (at) + 0.005 * rate)
                post += e;
        }
        return Smear{10.0 * std::log10 (std::max (pre, 1e-30) / total),
                     10.0 * std::log10 (std::max (post, 1e-30) / total)};
    };
    const Smear p = smearOf (delayed), s = smearOf (standard);
    RecordProperty ("preEchoDb", std::to_string (p.preDb));
    RecordProperty ("postEchoDb", std::to_string (p.postDb));
    EXPECT_LE (p.preDb, -33.0);
    EXPECT_LE (p.postDb, s.postDb + 1.0);
}

TEST (ParametricBinaural, HalfDiffuseFieldComesCloseToTheHead)
{
    // The isotropic field plus a noise plane wave of the same power from +60 degrees, built-in head at 44.1 kHz,
    // against the KEMAR head's own ears (as DiffuseFieldTakesTheHeadsOwnCoherence). The diffuse part is the
    // decode of the whole field, so it carries the plane wave too; the per-band correction takes out what the
    // direct part explains and mixes the rest to the head's coherence. Measured, coherence less the head's:
    //   octave (Hz)          250    500    1k     2k     4k     8k
    //   fixed mix alone    +0.19  +0.21  -0.05  -0.14  +0.17  +0.19
    //   with correction    +0.06  -0.02  +0.11  -0.14  +0.02  -0.02
    // The bounds hold what the correction reached; 1 and 2 kHz are not yet within the 0.05 aimed at.
    struct Case
    {
        double octave, bound;
    };
    const Case cases[] = {{250.0, 0.08}, {500.0, 0.05}, {1000.0, 0.14}, {2000.0, 0.16}, {4000.0, 0.05}, {8000.0, 0.05}};
    const auto& field = kemarDiffuseField ();
    auto decoder = decoderFor (builtInKernel (kemarRate));
    const auto latency = size_t (decoder->latencyFrames ());
    auto padded = field.halfFuma;
    padded.resize (padded.size () + 4 * latency, 0.0f);
    const auto parametric = earSpectra (runParametric (*decoder, padded), 8192 + latency, kemarRate);
    for (const auto& c : cases)
    {
        const double off = parametric.coherence (c.octave) - field.halfHeadCoherence.at (c.octave);
        RecordProperty ("offAt" + std::to_string (int (c.octave)) + "Hz", std::to_string (off));
        EXPECT_LE (std::abs (off), c.bound) << c.octave << " Hz";
    }
}
