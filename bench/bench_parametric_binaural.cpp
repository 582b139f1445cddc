// The parametric binaural decoder measured against the standard decoder and against the head itself: prints one
// table of interaural level and time differences, two-source separation, diffuse-field coherence and timbre,
// steadiness, cost and latency, each row with its goal.
//
//   bench_parametric_binaural [--sofa FILE] [--quick]
//
// The head: by default the built-in one (the 48 kHz built-in filters and HrtfGrid::builtIn ()), whose direct
// responses are the KEMAR measurements it was designed from; with --sofa, the set SofaFile makes from FILE and
// FILE's own measurements. Signals are FuMa at 48 kHz; the parametric output is moved back by the decoder's
// latency before anything is measured, and the first half second of every render is left out.
// Always exits 0 when the head loads: the table, with PASS or FAIL against each goal, is the result.
#include "dsp/BinauralConvolver.h"
#include "dsp/BinauralKernel.h"
#include "dsp/FilterDesign.h"
#include "dsp/FilterSet.h"
#include "dsp/HrtfGrid.h"
#include "dsp/HrtfSet.h"
#include "dsp/ParametricBinauralDecoder.h"
#include "dsp/ParametricKernel.h"
#include "media/SofaFile.h"
#include "tests/support/EarSpectra.h"
#include "tests/support/InterauralTimeDifference.h"

#include <fftw3.h>
#include <mysofa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    // The decoders are called with at most 64 frames at a time, in runInChunks and cpuPercent. One
    // second, 48000 frames, is exactly 750 chunks, and cpuPercent's wrap-around relies on that.
    constexpr int chunk = 64;              // frames per decoder call, as the audio thread calls it
    // This equals framesOf (0.5) at 48 kHz. spectraOf, itdMs and levelSpreadDb all start measuring
    // here, so every render must be longer than 24000 frames.
    constexpr int skipFrames = 24000;      // the first 0.5 s of every render is left out
    // Passed to interauralTimeDifferenceMs as the upper limit of the band whose cross-correlation
    // gives the ITD.
    constexpr double itdCutoffHz = 1500.0; // the time cue of a measured head reaches about this high
    // gaussianNoise uses it as the standard deviation and independentNoise uses it as the float
    // distribution's spread. tone scales its amplitude by sqrt 2 so that its RMS matches.
    constexpr double noiseRms = 0.1;       // every noise signal's level
    // When no --sofa is given, the direct responses are read from this file while the built-in
    // filters and grid decode.
    const char* const kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

    // Goals.
    constexpr double ildGoalDb = 2.0;
    // Every goal is compared with a magnitude, except steadiness, which only counts fluctuation
    // above the standard decoder's. The CPU and latency goals are upper limits, not deviations.
    constexpr double itdGoalMs = 0.1;
    constexpr double separationGoalDb = 3.0;
    // This is an absolute difference between the parametric output's coherence and the direct
    // render's coherence, in each octave row from 250 Hz up.
    constexpr double coherenceGoal = 0.05; // of the head's own, per octave 250 Hz .. 8 kHz
    // The parametric decoder's mean ear level is judged against the standard decoder's, not
    // against the direct HRTF.
    constexpr double spectrumGoalDb = 1.0;
    constexpr double steadinessGoalDb = 0.5;
    constexpr double cpuGoalPercent = 5.0;
    constexpr double latencyGoalMs = 25.0;

    using Signal = std::vector<double>;
    using Fuma = std::vector<float>; // interleaved W, X, Y, Z frames

    // Both signals have the same length. After renderParametric's shift, frame n of either ear
    // answers input frame n.
    struct Ears
    {
        Signal left, right;
    };

    struct Durations
    {
        // How long each section renders. itd is instead the length of the window, after
        // skipFrames, that itdMs correlates; it is clipped to whatever is left of the render.
        double planeWave, twoSources, diffuse, steady, cost, itd; // seconds
    };

    // Degrees; azimuth counter-clockwise seen from above (90 = left), elevation up.
    struct Direction
    {
        double azimuth, elevation;
    };

    // x is to the front, y to the left and z up, the same order addPlaneWave writes into FuMa X,
    // Y, Z. For example {90, 0} gives (about 0, 1, 0).
    std::array<double, 3> unitVector (Direction d)
    {
        const double a = d.azimuth * M_PI / 180.0, e = d.elevation * M_PI / 180.0;
        return {std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e)};
    }

    int framesOf (double seconds)
    {
        // Rounded to the nearest frame, e.g. 0.020 s gives 960 frames and 0.5 s gives 24000.
        return int (std::lround (seconds * rate));
    }

    // ---- Signals ----

    Signal gaussianNoise (int frames, unsigned seed)
    {
        // Seeded, so a run is repeatable. Each caller passes its own seed (100 up, 200 up, 300,
        // 400, 401, 999, 1000 up) so that sources played together are independent.
        std::mt19937 rng (seed);
        std::normal_distribution<double> d (0.0, noiseRms);
        Signal s (static_cast<size_t> (frames));
        for (auto& x : s)
            x = d (rng);
        return s;
    }

    // The phase starts at zero. An amplitude of 0.1 times sqrt 2 gives an RMS of 0.1, the same
    // level as the noise.
    Signal tone (int frames, double frequency)
    {
        Signal s (static_cast<size_t> (frames));
        for (size_t n = 0; n < s.size (); ++n)
            s[n] = noiseRms * std::sqrt (2.0) * std::sin (2.0 * M_PI * frequency * double (n) / rate);
        return s;
    }

    // The signal with everything outside lo .. hi Hz removed (brick wall, over the whole signal at once).
    Signal bandLimited (const Signal& s, double lo, double hi)
    {
        // The filter works on one transform of the whole signal. n / 2 + 1 bins cover 0 to rate /
        // 2, and bin k sits at k * rate / n Hz. A 4 s signal of 192000 frames therefore has bins
        // 0.25 Hz apart.
        const int n = int (s.size ());
        std::vector<double> time (s);
        std::vector<std::complex<double>> spectrum (size_t (n / 2 + 1));
        // std::complex<double> has the layout of two doubles, so FFTW can write the bins straight
        // into the vector.
        auto* freq = reinterpret_cast<fftw_complex*> (spectrum.data ());
        // Both plans are made before execution. FFTW_ESTIMATE leaves the arrays untouched while
        // planning, so the copy of s survives until the forward transform reads it.
        fftw_plan forward = fftw_plan_dft_r2c_1d (n, time.data (), freq, FFTW_ESTIMATE);
        fftw_plan inverse = fftw_plan_dft_c2r_1d (n, freq, time.data (), FFTW_ESTIMATE);
        fftw_execute (forward);
        for (size_t k = 0; k < spectrum.size (); ++k)
        {
            const double f = double (k) * rate / n;
            // FFTW's inverse is unnormalised, multiplying by n, so kept bins are divided by n
            // beforehand. Bins outside [lo, hi), DC included, are zeroed.
            spectrum[k] = (f >= lo && f < hi) ? spectrum[k] / double (n) : 0.0;
        }
        // The c2r transform overwrites spectrum, which is no longer needed. The result lands in
        // time.
        fftw_execute (inverse);
        fftw_destroy_plan (forward);
        fftw_destroy_plan (inverse);
        // Back to the broadband noise's total power (the band held `share` of it), so every test signal has one level.
        const double share = (hi - lo) / (rate / 2);
        for (auto& x : time)
            x /= std::sqrt (share);
        return time;
    }

    // Adds a plane wave of s from d to a FuMa stream of the same length (W = s / sqrt 2).
    void addPlaneWave (Fuma& fuma, const Signal& s, Direction d, double gain = 1.0)
    {
        // fuma must already hold at least 4 * s.size () floats. Values are added, not stored, so
        // several plane waves can be mixed into one stream.
        const auto u = unitVector (d);
        const double w = gain / std::sqrt (2.0);
        for (size_t n = 0; n < s.size (); ++n)
        {
            fuma[4 * n] += float (w * s[n]);
            for (size_t c = 0; c < 3; ++c)
                fuma[4 * n + 1 + c] += float (gain * u[c] * s[n]);
        }
    }

    // A stream of one plane wave at unit gain, with the zeroed FuMa sized to match s.
    Fuma planeWave (const Signal& s, Direction d)
    {
        Fuma fuma (4 * s.size (), 0.0f);
        addPlaneWave (fuma, s, d);
        return fuma;
    }

    // ---- The head's own measured responses (read with libmysofa) ----

    class MeasuredHead
    {
    public:
        // One measurement's two ear responses, resampled, with the position they were measured at
        // in the same degree convention as Direction.
        struct Response
        {
            Direction measured; // where the nearest measurement was made
            Signal left, right; // at 48 kHz
        };

        // reset frees any set already held. The positions are turned into cartesian so that
        // nearest can compare them with unitVector. The checks require exactly two receivers, at
        // least one measurement, and a sampling rate for earResponse to read.
        bool load (const std::string& path)
        {
            int err = 0;
            hrtf.reset (mysofa_load (path.c_str (), &err));
            if (hrtf == nullptr || err != MYSOFA_OK)
                return false;
            mysofa_tocartesian (hrtf.get ());
            return hrtf->R == 2 && hrtf->M > 0 && hrtf->DataSamplingRate.elements > 0;
        }

        // The measurement nearest to d (the first in the file's order of equally near ones).
        Response nearest (Direction d) const
        {
            // Picks the position whose direction has the largest cosine with d, with each position
            // normalised by its own length so its distance does not count. Starting below -1 makes
            // sure measurement 0 is taken if nothing beats it. The 1e-12 margin keeps the earlier
            // of two equal ones.
            const auto u = unitVector (d);
            unsigned best = 0;
            double bestCosine = -2.0;
            for (unsigned m = 0; m < hrtf->M; ++m)
            {
                const float* p = hrtf->SourcePosition.values + 3 * m;
                const double norm = std::sqrt (double (p[0]) * p[0] + double (p[1]) * p[1] + double (p[2]) * p[2]);
                const double cosine = (u[0] * p[0] + u[1] * p[1] + u[2] * p[2]) / norm;
                if (cosine > bestCosine + 1e-12)
                    bestCosine = cosine, best = m;
            }
            const float* p = hrtf->SourcePosition.values + 3 * best;
            Response r;
            // atan2 of y over x gives the azimuth counter-clockwise from the front, like
            // unitVector. A plane wave built from this Direction therefore comes from exactly the
            // measured position.
            r.measured.azimuth = std::atan2 (double (p[1]), double (p[0])) * 180.0 / M_PI;
            r.measured.elevation = std::atan2 (double (p[2]), std::hypot (double (p[0]), double (p[1]))) * 180.0 / M_PI;
            r.left = earResponse (best, 0);
            r.right = earResponse (best, 1);
            return r;
        }

    private:
        struct Deleter
        {
            // Releases the set with the library's own free, since mysofa_load allocated it.
            void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
        };
        std::unique_ptr<MYSOFA_HRTF, Deleter> hrtf;

        // The file's Data.Delay in samples: one per ear for the set, or one per measurement and ear.
        double delayOf (unsigned m, unsigned ear) const
        {
            // Other layouts of the delay array give no delay.
            const auto& d = hrtf->DataDelay;
            if (d.elements == hrtf->R)
                return double (d.values[ear]);
            if (d.elements == hrtf->M * hrtf->R)
                return double (d.values[m * hrtf->R + ear]);
            return 0.0;
        }

        Signal earResponse (unsigned m, unsigned ear) const
        {
            // A delay stored apart from the response is put back as leading zeros, rounded to
            // whole samples at the file's rate (3.4 gives 3), and negative delays count as zero.
            // Without this, a set that keeps its ITD in Data.Delay would show none.
            const int taps = int (hrtf->N);
            const int shift = int (std::lround (std::max (0.0, delayOf (m, ear))));
            std::vector<float> ir (size_t (taps + shift), 0.0f);
            // The file's impulse responses are laid out measurement, then ear, then tap, so this
            // ear's N taps start at (m * R + ear) * N.
            std::copy_n (hrtf->DataIR.values + (size_t (m) * hrtf->R + ear) * hrtf->N, taps, ir.begin () + shift);
            // The delayed response is brought from the file's rate to 48 kHz, so it can be
            // convolved with the 48 kHz test signals.
            const auto resampled =
                FilterDesign::resampleResponse (ir.data (), int (ir.size ()), hrtf->DataSamplingRate.values[0], rate);
            return Signal (resampled.begin (), resampled.end ());
        }
    };

    // The real FFT of x zero-padded to `size` (size / 2 + 1 bins).
    std::vector<std::complex<double>> spectrumOf (const Signal& x, int size)
    {
        // size must be at least x.size (), since x is copied into the front of a zeroed buffer of
        // that length.
        std::vector<double> time (size_t (size), 0.0);
        std::copy (x.begin (), x.end (), time.begin ());
        std::vector<std::complex<double>> spectrum (size_t (size / 2 + 1));
        fftw_plan plan = fftw_plan_dft_r2c_1d (size, time.data (), reinterpret_cast<fftw_complex*> (spectrum.data ()),
                                               FFTW_ESTIMATE);
        fftw_execute (plan);
        fftw_destroy_plan (plan);
        return spectrum;
    }

    // The first `frames` samples of the inverse of spectrumOf.
    Signal signalOf (std::vector<std::complex<double>> spectrum, int size, size_t frames)
    {
        // The spectrum is taken by value because FFTW's c2r transform overwrites its input. frames
        // must not exceed size.
        std::vector<double> time (static_cast<size_t> (size));
        fftw_plan plan = fftw_plan_dft_c2r_1d (size, reinterpret_cast<fftw_complex*> (spectrum.data ()), time.data (),
                                               FFTW_ESTIMATE);
        fftw_execute (plan);
        fftw_destroy_plan (plan);
        Signal out (time.begin (), time.begin () + long (frames));
        // FFTW's round trip multiplies by size, so each kept sample is divided by it once.
        for (auto& v : out)
            v /= double (size);
        return out;
    }

    // Each source through its own measured responses, summed (linear convolution by one FFT over the whole
    // signal), as long as the sources.
    Ears renderDirect (const std::vector<MeasuredHead::Response>& responses, const std::vector<Signal>& sources)
    {
        // responses[i] goes with sources[i], and every source is taken to be as long as the first.
        // The FFT size is the power of two from 4096 up that covers the frames plus the longest
        // response, so the circular convolution equals the linear one over the kept frames. For
        // example, 192000 frames plus 512 taps gives 262144.
        const size_t frames = sources.front ().size ();
        size_t longest = 0;
        for (const auto& r : responses)
            longest = std::max ({longest, r.left.size (), r.right.size ()});
        int size = 4096;
        while (size_t (size) < frames + longest)
            size *= 2;
        std::array<std::vector<std::complex<double>>, 2> sum;
        sum.fill (std::vector<std::complex<double>> (size_t (size / 2 + 1)));
        for (size_t i = 0; i < sources.size (); ++i)
        {
            const auto x = spectrumOf (sources[i], size);
            const std::array<const Signal*, 2> ears{&responses[i].left, &responses[i].right};
            for (size_t ear = 0; ear < 2; ++ear)
            {
                const auto h = spectrumOf (*ears[ear], size);
                // Sums of products in the frequency domain equal the sum of the separate
                // convolutions, so each ear needs only one inverse transform.
                for (size_t k = 0; k < x.size (); ++k)
                    sum[ear][k] += x[k] * h[k];
            }
        }
        // Only the first frames samples are kept; the responses' tail past the end of the sources
        // is dropped.
        return {signalOf (sum[0], size, frames), signalOf (sum[1], size, frames)};
    }

    // One source through one measurement, for the single plane wave and two-source references.
    Ears renderDirect (const MeasuredHead::Response& r, const Signal& s)
    {
        return renderDirect (std::vector<MeasuredHead::Response>{r}, std::vector<Signal>{s});
    }

    // ---- The two decoders ----

    struct Head
    {
        // Printed in the head line; it is "built-in" or the --sofa argument.
        std::string name;
        BinauralFilters filters;            // the standard decoder's, at 48 kHz
        // This is null for the built-in head. parametricDecoder uses that to choose the built-in
        // parametric head.
        std::shared_ptr<const HrtfSet> set; // the loaded set, when one is (owns the grid)
        // Points either at the built-in grid or into set, which keeps it alive for as long as head
        // lives.
        const HrtfGrid* grid = nullptr;
        MeasuredHead measured;
    };

    // The decoders write six interleaved channels per frame, of which only the first two, left and
    // right, are read. from skips the frames before the answer to input frame 0.
    Ears earsOf (const std::vector<float>& out, size_t from, size_t frames)
    {
        Ears e{Signal (frames), Signal (frames)};
        for (size_t n = 0; n < frames; ++n)
            e.left[n] = out[6 * (from + n)], e.right[n] = out[6 * (from + n) + 1];
        return e;
    }

    // The output is zeroed at six channels per frame. The last call is shorter when the frames are
    // not a multiple of 64, e.g. 100 frames give calls of 64 and 36.
    template <typename Process> std::vector<float> runInChunks (Process&& process, const Fuma& in)
    {
        const int frames = int (in.size () / 4);
        std::vector<float> out (size_t (frames) * 6, 0.0f);
        for (int start = 0; start < frames; start += chunk)
            process (in.data () + 4 * start, out.data () + 6 * start, std::min (chunk, frames - start));
        return out;
    }

    // A new convolver is prepared for each render, so no state from an earlier render reaches this
    // one.
    Ears renderStandard (const Head& head, const Fuma& in)
    {
        auto convolver = std::make_unique<BinauralConvolver> ();
        convolver->prepare (std::make_unique<BinauralKernel> (head.filters));
        const auto out = runInChunks ([&] (const float* i, float* o, int n) { convolver->process (i, o, n); }, in);
        return earsOf (out, 0, in.size () / 4);
    }

    // Each call builds and prepares a separate decoder, from the loaded set's parametric head at
    // the filters' rate or else the built-in one. Renders therefore never share state with each
    // other or with the latency query.
    std::unique_ptr<ParametricBinauralDecoder> parametricDecoder (const Head& head)
    {
        auto decoder = std::make_unique<ParametricBinauralDecoder> ();
        auto parametricHead = head.set != nullptr ? head.set->parametricHeadForRate (head.filters.rate)
                                                  : ParametricHead::builtIn (head.filters.rate);
        decoder->prepare (std::make_unique<ParametricKernel> (head.filters, std::move (parametricHead)));
        return decoder;
    }

    // As the decoder gives it: latency frames late.
    std::vector<float> renderParametricRaw (const Head& head, const Fuma& in)
    {
        // The output holds the decoder's delay, unlike renderParametric; costAndLatency needs this
        // to see where a click really arrives.
        auto decoder = parametricDecoder (head);
        return runInChunks ([&] (const float* i, float* o, int n) { decoder->process (i, o, n); }, in);
    }

    int parametricLatency (const Head& head)
    {
        // A whole decoder is prepared just to read its latency, and it is discarded right after.
        return parametricDecoder (head)->latencyFrames ();
    }

    // Moved back by the decoder's latency: frame n of the result answers frame n of the input.
    Ears renderParametric (const Head& head, const Fuma& in)
    {
        // The input gets latency frames of silence appended so the shifted output still covers
        // every input frame. With a latency of 1024 frames, a 192000-frame input is run for 193024
        // frames and frames 1024 to 193023 are kept.
        const size_t latency = size_t (parametricLatency (head));
        Fuma padded (in);
        padded.resize (in.size () + 4 * latency, 0.0f);
        return earsOf (renderParametricRaw (head, padded), latency, in.size () / 4);
    }

    // ---- Measures ----

    // Both ears' spectra (velorane_measures' Welch estimate), from skipFrames on.
    using Spectra = measures::EarSpectra;

    // The estimate starts at skipFrames, so each decoder's start-up is excluded.
    Spectra spectraOf (const Ears& e)
    {
        return Spectra (e.left, e.right, rate, skipFrames);
    }

    double itdMs (const Ears& e, const Durations& d)
    {
        // With a full run this is 48000 frames taken from frame 24000 on. A shorter render gives
        // whatever is left after skipFrames.
        const size_t frames = std::min (size_t (framesOf (d.itd)), e.left.size () - skipFrames);
        const Signal l (e.left.begin () + skipFrames, e.left.begin () + long (skipFrames + frames));
        const Signal r (e.right.begin () + skipFrames, e.right.begin () + long (skipFrames + frames));
        const auto silent = [] (const Signal& x)
        { return std::all_of (x.begin (), x.end (), [] (double v) { return v == 0.0; }); };
        // A NaN makes within fail, makes worsen mark the worst value unmeasured, and prints as
        // "--".
        if (silent (l) || silent (r))
            return std::nan (""); // no lag to find
        return measures::interauralTimeDifferenceMs (l, r, rate, itdCutoffHz);
    }

    // Standard deviation of the level of 20 ms windows, dB, from skipFrames on.
    double levelSpreadDb (const Signal& s)
    {
        // The render is cut into back-to-back 960-frame windows from frame 24000, and a partial
        // window at the end is dropped; a 4 s render gives 175 windows. A silent window has a
        // level of minus infinity, which makes the result non-finite, and steadySource treats that
        // as unmeasured.
        const size_t window = size_t (framesOf (0.020));
        std::vector<double> levels;
        for (size_t start = skipFrames; start + window <= s.size (); start += window)
        {
            double p = 0.0;
            for (size_t k = 0; k < window; ++k)
                p += s[start + k] * s[start + k];
            levels.push_back (10.0 * std::log10 (p / double (window)));
        }
        double mean = 0.0, square = 0.0;
        for (double v : levels)
            mean += v;
        mean /= double (levels.size ());
        for (double v : levels)
            square += (v - mean) * (v - mean);
        return std::sqrt (square / double (levels.size ()));
    }

    // ---- Printing ----

    int goalsMet = 0, goalsMissed = 0;

    // The worst deviation of each kind, for the closing summary: NaN once a value could not be measured.
    struct Worst
    {
        // Each field starts at 0 and only grows as worsen sees bigger magnitudes. worstGrid uses
        // only ild and itd.
        double ild = 0, itd = 0, separation = 0, coherence = 0, level = 0, steadiness = 0, cpu = 0, latency = 0;
        double planeWaveLevel = 0, partlyDiffuseCoherence = 0, partlyDiffuseLevel = 0; // for reference
        double halfDiffuseCoherence = 0;                                               // not met yet: shown apart
    };
    // The standard decoder's figures are shown in the summary beside the parametric ones; the
    // grid's show how far the target itself is from the direct responses.
    Worst worstStandard, worstParametric, worstGrid;
    // This is set when any single plane wave left the parametric output silent in one ear;
    // printSummary then adds a note.
    bool parametricSilent = false;

    // Once NaN, worst stays NaN, because a non-finite worst skips the max. Otherwise the magnitude
    // is kept, e.g. worst 1.2 with deviation -1.5 becomes 1.5.
    void worsen (double& worst, double deviation)
    {
        if (!std::isfinite (deviation))
            worst = std::nan ("");
        else if (std::isfinite (worst))
            worst = std::max (worst, std::abs (deviation));
    }

    const char* verdict (bool met)
    {
        // Only rows passed through verdict are counted in main's closing totals. Rows marked
        // "(within)" or "(outside)", and the summary's PASS/FAIL, are not.
        ++(met ? goalsMet : goalsMissed);
        return met ? "PASS" : "FAIL";
    }

    // Within goal; a value that could not be measured (silence: not finite) misses it.
    bool within (double deviation, double goal)
    {
        return std::isfinite (deviation) && std::abs (deviation) <= goal;
    }

    // A number in a fixed width, or "--" where it could not be measured.
    std::string cell (double v, int width, int decimals)
    {
        // Values that would round to zero at this precision are set to exactly 0, e.g. -0.04 at
        // one decimal. A NaN fails that comparison and, like an infinity, prints as "--".
        char text[32];
        if (std::abs (v) < 0.5 * std::pow (10.0, -decimals))
            v = 0.0; // no "-0.0"
        if (std::isfinite (v))
            std::snprintf (text, sizeof text, "%*.*f", width, decimals, v);
        else
            std::snprintf (text, sizeof text, "%*s", width, "--");
        return text;
    }

    std::string directionName (Direction d)
    {
        char text[32];
        // Signed whole degrees, e.g. {-30, 0} gives "-30/+0".
        std::snprintf (text, sizeof text, "%+.0f/%+.0f", d.azimuth, d.elevation);
        return text;
    }

    // ---- 1. Single plane waves ----

    constexpr std::array<double, 5> ildOctaves{500, 1000, 2000, 4000, 8000};

    struct Cues
    {
        // The five octave ILDs in dB, left over right, and the ITD in ms.
        std::array<double, ildOctaves.size ()> ild;
        double itd;
    };

    Cues cuesOf (const Ears& e, const Spectra& s, const Durations& d)
    {
        // Each octave's ILD comes from the Welch spectra and the ITD from the time signals, so
        // both ears and both spectra must come from the same render.
        Cues c;
        for (size_t b = 0; b < ildOctaves.size (); ++b)
            c.ild[b] = s.levelDifferenceDb (ildOctaves[b]);
        c.itd = itdMs (e, d);
        return c;
    }

    void printCuesRow (const char* label, const Cues& c, const char* verdictText = "")
    {
        // verdictText is empty for plain rows. When verdict's result is passed in, the row has
        // already been counted.
        std::printf ("   %-13s", label);
        for (double v : c.ild)
            std::printf (" %s", cell (v, 6, 1).c_str ());
        std::printf ("  %s  %s\n", cell (c.itd, 6, 3).c_str (), verdictText);
    }

    // What the head's grid holds for a direction: per octave, the ratio of the two ears' power (the sixth-octave
    // levels in the octave, each weighted by its bandwidth as white noise fills it), and its time difference: what
    // the parametric decoder's direct part aims at, so a gap can be told apart as the grid's or the decoder's.
    Cues gridCues (const HrtfGrid& grid, Direction d)
    {
        // The grid is sampled at its neighbours of the direction. Per octave, the bands whose
        // centre lies in [f / sqrt 2, f * sqrt 2) are summed as power, each weighted by its centre
        // frequency. An octave with no band would give 0 / 0, a NaN.
        const auto u = unitVector (d);
        const auto n = HrtfGrid::neighbours (float (u[0]), float (u[1]), float (u[2]));
        Cues c;
        for (size_t o = 0; o < ildOctaves.size (); ++o)
        {
            std::array<double, 2> power{};
            for (int b = 0; b < HrtfGrid::bands; ++b)
            {
                const double f = HrtfGrid::bandFrequency (b);
                if (f >= ildOctaves[o] / std::sqrt (2.0) && f < ildOctaves[o] * std::sqrt (2.0))
                    for (int ear = 0; ear < 2; ++ear)
                        power[size_t (ear)] += f * std::pow (10.0, grid.levelDb (ear, n, b) / 10.0);
            }
            c.ild[o] = 10.0 * std::log10 (power[0] / power[1]);
        }
        // Scaled by 1000 to the milliseconds that itdMs gives, so the grid's ITD can be subtracted
        // from the direct one.
        c.itd = 1000.0 * grid.timeDifference (n);
        return c;
    }

    // Signed difference, field by field, of a over the reference. A NaN in either gives NaN in
    // that field.
    Cues deviation (const Cues& a, const Cues& reference)
    {
        Cues d;
        for (size_t b = 0; b < a.ild.size (); ++b)
            d.ild[b] = a.ild[b] - reference.ild[b];
        d.itd = a.itd - reference.itd;
        return d;
    }

    // All five octave ILDs and the ITD must be within goal, and a NaN anywhere fails the whole
    // row.
    bool cuesWithinGoal (const Cues& d)
    {
        bool ok = within (d.itd, itdGoalMs);
        for (double v : d.ild)
            ok = ok && within (v, ildGoalDb);
        return ok;
    }

    // Eight directions, each with its own noise (seeds 100 to 107), are rendered directly and
    // through both decoders. Only the parametric deviation row is counted as a goal; the standard
    // and grid rows are shown as within or outside.
    void singlePlaneWaves (const Head& head, const Durations& d)
    {
        std::printf ("\n1. Single plane wave of white noise, %.0f s: ILD (dB, left over right) per octave, ITD (ms, "
                     "left leads, cross-correlation below %.0f Hz)\n",
                     d.planeWave, itdCutoffHz);
        std::printf ("   goal: parametric within %.0f dB and %.2f ms of the direct HRTF\n", ildGoalDb, itdGoalMs);
        std::printf ("   %-13s %6s %6s %6s %6s %6s  %6s\n", "", "500", "1k", "2k", "4k", "8k", "ITD");
        // These are the directions asked for. Each is replaced below by the nearest measured
        // position, which is what the plane wave and the grid actually use.
        const Direction wanted[] = {{0, 0}, {30, 0}, {-30, 0}, {90, 0}, {-90, 0}, {150, 0}, {45, 30}, {45, -30}};
        unsigned seed = 100;
        for (const auto w : wanted)
        {
            const auto response = head.measured.nearest (w);
            // The plane wave comes from where the head was measured, so the direct responses are exactly its own.
            const Direction at = response.measured;
            const Signal s = gaussianNoise (framesOf (d.planeWave), seed++);
            const Fuma fuma = planeWave (s, at);
            const Ears directEars = renderDirect (response, s), standardEars = renderStandard (head, fuma),
                       parametricEars = renderParametric (head, fuma);
            const Spectra standardSpectra = spectraOf (standardEars), parametricSpectra = spectraOf (parametricEars);
            const Cues direct = cuesOf (directEars, spectraOf (directEars), d);
            const Cues standard = cuesOf (standardEars, standardSpectra, d);
            const Cues parametric = cuesOf (parametricEars, parametricSpectra, d);
            std::printf ("   %s", directionName (w).c_str ());
            // A note is printed when the measurement lies more than 0.05 degrees from the
            // direction asked for, so the row label is not taken for the true position.
            if (std::abs (at.azimuth - w.azimuth) > 0.05 || std::abs (at.elevation - w.elevation) > 0.05)
                std::printf ("  (nearest measurement: azimuth %.1f, elevation %.1f)", at.azimuth, at.elevation);
            std::printf ("\n");
            // The grid is evaluated at the measured direction, the same one the plane wave came
            // from, so all three sets of cues answer the same position.
            const Cues grid = gridCues (*head.grid, at);
            printCuesRow ("direct", direct);
            printCuesRow ("grid", grid);
            printCuesRow ("standard", standard);
            printCuesRow ("parametric", parametric);
            const Cues standardOff = deviation (standard, direct), parametricOff = deviation (parametric, direct);
            printCuesRow ("std - direct", standardOff, cuesWithinGoal (standardOff) ? "(within)" : "(outside)");
            const Cues gridOff = deviation (grid, direct);
            printCuesRow ("grid - direct", gridOff, cuesWithinGoal (gridOff) ? "(within)" : "(outside)");
            printCuesRow ("par - direct", parametricOff, verdict (cuesWithinGoal (parametricOff)));
            // The timbre: how much louder the parametric decode is than the standard one, both ears' mean power.
            std::printf ("   %-13s", "level par-std");
            for (double f : ildOctaves)
            {
                const double shift = parametricSpectra.meanLevelDb (f) - standardSpectra.meanLevelDb (f);
                std::printf (" %s", cell (shift, 6, 1).c_str ());
                // Every direction's five octaves feed one worst value, shown in the summary for
                // reference only.
                worsen (worstParametric.planeWaveLevel, shift);
            }
            std::printf ("  %6s  (reference)\n", "");
            for (size_t b = 0; b < ildOctaves.size (); ++b)
                worsen (worstGrid.ild, gridOff.ild[b]);
            worsen (worstGrid.itd, gridOff.itd);
            for (size_t b = 0; b < ildOctaves.size (); ++b)
                worsen (worstStandard.ild, standardOff.ild[b]), worsen (worstParametric.ild, parametricOff.ild[b]);
            worsen (worstStandard.itd, standardOff.itd);
            worsen (worstParametric.itd, parametricOff.itd);
            // A NaN ITD means one of the parametric ears was silent for the whole window.
            parametricSilent = parametricSilent || !std::isfinite (parametric.itd);
        }
    }

    // ---- 2. Two sources at once, in different octaves ----

    void twoSources (const Head& head, const Durations& d)
    {
        // The two pairs put the same two directions in swapped octaves, so each side is tested
        // both at 1 kHz and at 4 kHz while the other side plays at the other octave.
        std::printf ("\n2. Two noise sources at once, each band-limited to one octave, %.0f s: ILD (dB) in each "
                     "source's octave\n",
                     d.twoSources);
        std::printf ("   goal: parametric within %.0f dB of that source's own direct HRTF\n", separationGoalDb);
        std::printf ("   %-26s %7s %8s %10s %8s %8s\n", "source (with the other)", "direct", "standard", "parametric",
                     "std-dir", "par-dir");
        struct Source
        {
            Direction wanted;
            double octave; // Hz
        };
        const std::array<std::array<Source, 2>, 2> pairs{
            {{{{{60, 0}, 1000}, {{-60, 0}, 4000}}}, {{{{60, 0}, 4000}, {{-60, 0}, 1000}}}}};
        unsigned seed = 200;
        for (const auto& pair : pairs)
        {
            std::array<MeasuredHead::Response, 2> responses;
            std::array<Signal, 2> signals;
            // One FuMa stream holds both sources mixed, so each decoder must tell them apart
            // itself.
            Fuma fuma (4 * size_t (framesOf (d.twoSources)), 0.0f);
            for (size_t i = 0; i < 2; ++i)
            {
                responses[i] = head.measured.nearest (pair[i].wanted);
                const double f = pair[i].octave;
                // Noise cut to one octave around the source's centre, with seeds 200 to 203, and
                // brought back to the level of the broadband noise.
                signals[i] = bandLimited (gaussianNoise (framesOf (d.twoSources), seed++), f / std::sqrt (2.0),
                                          f * std::sqrt (2.0));
                // The plane wave comes from the measured position, so the direct reference uses
                // exactly the responses of where it was played from.
                addPlaneWave (fuma, signals[i], responses[i].measured);
            }
            const Spectra standard = spectraOf (renderStandard (head, fuma)),
                          parametric = spectraOf (renderParametric (head, fuma));
            for (size_t i = 0; i < 2; ++i)
            {
                const double f = pair[i].octave;
                // The reference renders this source alone, while both decoders heard the pair. The
                // decoders' ILD in this source's octave is thus compared with what its own
                // direction gives on its own.
                const double direct = spectraOf (renderDirect (responses[i], signals[i])).levelDifferenceDb (f);
                const double st = standard.levelDifferenceDb (f), pa = parametric.levelDifferenceDb (f);
                char label[64];
                std::snprintf (label, sizeof label, "%s in %.0fk (%s in %.0fk)",
                               directionName (pair[i].wanted).c_str (), f / 1000,
                               directionName (pair[1 - i].wanted).c_str (), pair[1 - i].octave / 1000);
                std::printf ("   %-26s %s %s %s %s %s  %s\n", label, cell (direct, 7, 1).c_str (),
                             cell (st, 8, 1).c_str (), cell (pa, 10, 1).c_str (), cell (st - direct, 8, 1).c_str (),
                             cell (pa - direct, 8, 1).c_str (), verdict (within (pa - direct, separationGoalDb)));
                worsen (worstStandard.separation, st - direct);
                worsen (worstParametric.separation, pa - direct);
            }
        }
    }

    // ---- 3. Diffuse field ----

    // Independent white noise from `count` directions spread evenly over the sphere (a Fibonacci lattice), of
    // unit total power density, plus (sourceGain > 0) a noise plane wave from `source` of sourceGain^2 times that
    // power. Prints coherence and level per octave; judged: against the goals, otherwise for reference. The
    // coherence is judged against the head's own (its measured responses), the standard decoder's shown beside.
    void diffuseRows (const Head& head, const Durations& d, double sourceGain, bool judged, Direction source = {30, 0})
    {
        // Points are spaced evenly in z from 1 - 1/64 down to -(1 - 1/64). Each step turns by the
        // golden angle, with azimuth kept within ±180 degrees; the first point is at elevation
        // about 79.9. Each source gets a gain of 1/8, so the 64 together have the power of one
        // unit source.
        constexpr int count = 64;
        std::printf ("   %-8s %9s %9s %9s %7s %7s %9s   %9s %9s\n", "octave", "coh head", "coh std", "coh par",
                     "std-hd", "par-hd", "", "level dB", "");
        const int frames = framesOf (d.diffuse);
        Fuma fuma (4 * size_t (frames), 0.0f);
        std::vector<MeasuredHead::Response> responses;
        std::vector<Signal> sources;
        const double golden = M_PI * (3.0 - std::sqrt (5.0)); // radians between successive points of the spiral
        const double gain = 1.0 / std::sqrt (double (count));
        for (int i = 0; i < count; ++i)
        {
            const double z = 1.0 - (2.0 * i + 1.0) / count;
            const Direction at{std::remainder (i * golden, 2.0 * M_PI) * 180.0 / M_PI, std::asin (z) * 180.0 / M_PI};
            sources.push_back (gaussianNoise (frames, 1000u + unsigned (i)));
            // addPlaneWave applies gain to the FuMa, and the stored source is scaled by the same
            // gain only afterwards. The direct render thus hears the same field, and the gain is
            // not applied twice.
            addPlaneWave (fuma, sources.back (), at, gain);
            for (auto& v : sources.back ())
                v *= gain;
            responses.push_back (head.measured.nearest (at));
        }
        // The extra source is scaled first and then added at unit gain, so again both renders get
        // sourceGain once. Its response is pushed last, keeping responses and sources paired.
        if (sourceGain > 0.0)
        {
            responses.push_back (head.measured.nearest (source));
            sources.push_back (gaussianNoise (frames, 999));
            for (auto& v : sources.back ())
                v *= sourceGain;
            addPlaneWave (fuma, sources.back (), responses.back ().measured);
        }
        const Spectra standard = spectraOf (renderStandard (head, fuma)),
                      parametric = spectraOf (renderParametric (head, fuma));
        const Spectra direct = spectraOf (renderDirect (responses, sources));
        // Judged rows count towards the totals through verdict; other rows print within or outside
        // without counting.
        const auto judge = [judged] (bool met) { return judged ? verdict (met) : met ? "(within)" : "(outside)"; };
        // Seven octave rows, 125 Hz to 8 kHz. The 125 Hz row has no coherence verdict, but its
        // level is still judged in a judged run.
        for (double f = 125; f <= 8000; f *= 2)
        {
            const double cs = standard.coherence (f), cp = parametric.coherence (f), ch = direct.coherence (f);
            const double level = parametric.meanLevelDb (f) - standard.meanLevelDb (f);
            char name[16];
            // The label reads e.g. "125" below 1 kHz and "2k" above.
            std::snprintf (name, sizeof name, f < 1000 ? "%.0f" : "%.0fk", f < 1000 ? f : f / 1000);
            const bool goalBand = f >= 250.0; // the goal spans 250 Hz .. 8 kHz
            const char* coherenceVerdict = goalBand ? judge (within (cp - ch, coherenceGoal)) : "";
            std::printf ("   %-8s %s %s %s %s %s %9s   %s %9s\n", name, cell (ch, 9, 3).c_str (),
                         cell (cs, 9, 3).c_str (), cell (cp, 9, 3).c_str (), cell (cs - ch, 7, 3).c_str (),
                         cell (cp - ch, 7, 3).c_str (), coherenceVerdict, cell (level, 9, 2).c_str (),
                         judge (within (level, spectrumGoalDb)));
            if (goalBand)
            {
                // Judged runs feed the main figures. An unjudged run with a source at +60 feeds
                // the half-diffuse ones, and any other unjudged run, i.e. 3b's source at +30,
                // feeds the partly diffuse ones.
                double& worst = judged                                       ? worstParametric.coherence
                                : sourceGain > 0.0 && source.azimuth == 60.0 ? worstParametric.halfDiffuseCoherence
                                                                             : worstParametric.partlyDiffuseCoherence;
                worsen (worst, cp - ch);
                double& worstStd = judged                                       ? worstStandard.coherence
                                   : sourceGain > 0.0 && source.azimuth == 60.0 ? worstStandard.halfDiffuseCoherence
                                                                                : worstStandard.partlyDiffuseCoherence;
                worsen (worstStd, cs - ch);
            }
            // The level deviation is collected in every octave row, 125 Hz included, unlike
            // coherence.
            worsen (judged ? worstParametric.level : worstParametric.partlyDiffuseLevel, level);
        }
    }

    // The same 64-direction field is rendered three times: alone and judged, then with an
    // equal-power source at +30, then with one at +60. The last two are for reference only.
    void diffuseField (const Head& head, const Durations& d)
    {
        std::printf ("\n3. Diffuse field: independent white noise from 64 directions spread evenly over the sphere, "
                     "%.0f s\n",
                     d.diffuse);
        std::printf ("   interaural coherence per octave (|cross-spectrum| / sqrt (auto spectra), summed over the "
                     "octave); level: mean of both ears' power, parametric - standard\n");
        std::printf ("   goal: parametric coherence within %.2f of the head's own (coh head: its measured responses, "
                     "nearest measurements) from 250 Hz to 8 kHz, level within %.0f dB of standard\n",
                     coherenceGoal, spectrumGoalDb);
        diffuseRows (head, d, 0.0, true);
        std::printf ("\n3b. Partly diffuse, for reference (no goal): the same field plus a noise plane wave from "
                     "+30/+0 of the same power\n");
        diffuseRows (head, d, 1.0, false);
        std::printf (
            "\n3c. Half diffuse, the issue's goal (coherence within %.2f of the head's), shown apart: the same "
            "field plus a noise plane wave from +60/+0 of the same power\n",
            coherenceGoal);
        diffuseRows (head, d, 1.0, false, {60, 0});
    }

    // ---- 4. Steady single source ----

    void steadySource (const Head& head, const Durations& d)
    {
        // Two signals from +30, noise (seed 300) and a 1 kHz tone. The 20 ms level spread of each
        // ear is compared between decoders.
        std::printf ("\n4. Steady single source from +30/+0, %.0f s: standard deviation of the 20 ms level (dB)\n",
                     d.steady);
        std::printf ("   goal: parametric at most %.1f dB above standard, in each ear\n", steadinessGoalDb);
        std::printf ("   %-12s %8s %8s %8s %8s %8s %8s\n", "signal", "std L", "std R", "par L", "par R", "diff L",
                     "diff R");
        struct Case
        {
            const char* name;
            Signal signal;
        };
        const Case cases[] = {{"white noise", gaussianNoise (framesOf (d.steady), 300)},
                              {"1 kHz tone", tone (framesOf (d.steady), 1000.0)}};
        for (const auto& c : cases)
        {
            const Fuma fuma = planeWave (c.signal, {30, 0});
            const Ears standard = renderStandard (head, fuma), parametric = renderParametric (head, fuma);
            const double sl = levelSpreadDb (standard.left), sr = levelSpreadDb (standard.right);
            const double pl = levelSpreadDb (parametric.left), pr = levelSpreadDb (parametric.right);
            // Both differences must be finite, and neither ear may fluctuate more than 0.5 dB
            // beyond the standard decoder. Less fluctuation than standard always passes.
            const bool met = std::isfinite (pl - sl) && std::isfinite (pr - sr) && pl - sl <= steadinessGoalDb &&
                             pr - sr <= steadinessGoalDb;
            std::printf ("   %-12s %s %s %s %s %s %s  %s\n", c.name, cell (sl, 8, 2).c_str (), cell (sr, 8, 2).c_str (),
                         cell (pl, 8, 2).c_str (), cell (pr, 8, 2).c_str (), cell (pl - sl, 8, 2).c_str (),
                         cell (pr - sr, 8, 2).c_str (), verdict (met));
            // Only more fluctuation counts against the goal.
            worsen (worstParametric.steadiness, std::isfinite (pl - sl) && std::isfinite (pr - sr)
                                                    ? std::max ({0.0, pl - sl, pr - sr})
                                                    : std::nan (""));
        }
    }

    // ---- 5. Cost and latency ----

    double cpuSeconds (clockid_t clock)
    {
        // The POSIX clock is read as seconds. With the thread and process clocks this gives CPU
        // time, not wall time.
        timespec t{};
        clock_gettime (clock, &t);
        return double (t.tv_sec) + 1e-9 * double (t.tv_nsec);
    }

    struct Cost
    {
        // CPU time as a percentage of the audio's duration; 100 means one core fully busy.
        double thread, process; // % of one core
    };

    // One second of four independent noise channels (a diffuse field, as far as a first-order stream can tell).
    Fuma independentNoise ()
    {
        // Four float channels from one generator with seed 400, each sample independent, so W, X,
        // Y and Z are uncorrelated.
        std::mt19937 rng (400);
        std::normal_distribution<float> dist (0.0f, float (noiseRms));
        Fuma in (4 * size_t (framesOf (1.0)));
        for (auto& x : in)
            x = dist (rng);
        return in;
    }

    // CPU time to decode `seconds` of `in` (one second, repeated) in 64-frame chunks, as % of the time the audio
    // lasts (one core): the calling thread's, and the whole process's (more only if the decoder handed work to
    // other threads).
    template <typename Process> Cost cpuPercent (Process&& process, const Fuma& in, double seconds)
    {
        // The input index wraps with done % second. Because a second is a whole number of chunks,
        // no call reads past the buffer. One chunk of output is overwritten every call and
        // discarded. 60 s is 45000 calls, and 1.2 s of CPU over 60 s gives 2 %.
        const int second = framesOf (1.0); // a multiple of the chunk
        std::vector<float> out (6 * size_t (chunk));
        const long total = long (framesOf (seconds));
        const double threadStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        for (long done = 0; done < total; done += chunk)
            process (in.data () + 4 * (done % second), out.data (), chunk);
        return {100.0 * (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) / seconds,
                100.0 * (cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart) / seconds};
    }

    // Frame of the loudest output sample (both ears); -1 when the output is silent.
    long arrival (const std::vector<float>& out)
    {
        // The strict greater-than keeps the first of equally loud frames. An all-zero output never
        // beats 0, so -1 is returned.
        long best = -1;
        double loudest = 0.0;
        for (size_t n = 0; n < out.size () / 6; ++n)
            if (const double v = std::abs (out[6 * n]) + std::abs (out[6 * n + 1]); v > loudest)
                loudest = v, best = long (n);
        return best;
    }

    void costAndLatency (const Head& head, const Durations& d)
    {
        std::printf ("\n5. Cost: thread CPU time to decode %.0f s at 48 kHz in %d-frame chunks, %% of one core; "
                     "latency\n",
                     d.cost, chunk);
        std::printf ("   goal: parametric <= %.0f %%, latency <= %.0f ms\n", cpuGoalPercent, latencyGoalMs);
        auto convolver = std::make_unique<BinauralConvolver> ();
        convolver->prepare (std::make_unique<BinauralKernel> (head.filters));
        // The decoder may do less for a diffuse stream than for a clear direction: both are timed, the dearer counts.
        const Fuma diffuse = independentNoise (), single = planeWave (gaussianNoise (framesOf (1.0), 401), {30, 0});
        const auto standardProcess = [&] (const float* i, float* o, int n) { convolver->process (i, o, n); };
        const Cost standard = cpuPercent (standardProcess, diffuse, d.cost);
        // One decoder is timed for both streams one after the other, so the second timing starts
        // from the state the first left.
        auto decoder = parametricDecoder (head);
        const auto parametricProcess = [&] (const float* i, float* o, int n) { decoder->process (i, o, n); };
        const Cost parametricDiffuse = cpuPercent (parametricProcess, diffuse, d.cost);
        const Cost parametricSingle = cpuPercent (parametricProcess, single, d.cost);
        const double standardCpu = standard.thread;
        // Only the calling thread's time is judged, from the dearer stream; the whole-process
        // figures are printed beside it.
        const double parametricCpu = std::max (parametricDiffuse.thread, parametricSingle.thread);
        std::printf ("   %-34s %8.2f %%  (whole process %.2f %%)\n", "standard CPU", standardCpu, standard.process);
        std::printf ("   %-34s %8.2f %%  (whole process %.2f %%)\n", "parametric CPU, diffuse noise",
                     parametricDiffuse.thread, parametricDiffuse.process);
        std::printf ("   %-34s %8.2f %%  (whole process %.2f %%)\n", "parametric CPU, one source at +30",
                     parametricSingle.thread, parametricSingle.process);
        std::printf ("   %-34s %8.2f %%  %s\n", "parametric CPU, the dearer", parametricCpu,
                     verdict (parametricCpu <= cpuGoalPercent));
        // These are set directly rather than through worsen: there is one measurement each.
        worstStandard.cpu = standardCpu;
        worstParametric.cpu = parametricCpu;

        // A frontal click: how much later the parametric decoder's loudest sample comes than the standard one's.
        constexpr int clickAt = 4800;
        // A 0.5 s stream, 24000 frames, with a single frontal impulse at frame 4800 (0.1 s): W is
        // 1 / sqrt 2 and X is 1, as addPlaneWave would write it.
        Fuma click (4 * size_t (framesOf (0.5)), 0.0f);
        const auto u = unitVector ({0, 0});
        click[4 * clickAt] = float (1.0 / std::sqrt (2.0));
        for (size_t c = 0; c < 3; ++c)
            click[4 * clickAt + 1 + c] = float (u[c]);
        const long standardArrival =
            arrival (runInChunks ([&] (const float* i, float* o, int n) { convolver->process (i, o, n); }, click));
        // The raw render keeps the decoder's delay, so the difference from the standard arrival
        // can be checked against latencyFrames.
        const long parametricArrival = arrival (renderParametricRaw (head, click));
        // The goal is judged on the reported latency; the click only checks that the report
        // matches what the output shows.
        const int latency = parametricLatency (head);
        const double latencyMs = 1000.0 * latency / rate;
        std::printf ("   %-34s %8d frames %6.2f ms  %s\n", "parametric latencyFrames ()", latency, latencyMs,
                     verdict (latencyMs <= latencyGoalMs));
        worstParametric.latency = latencyMs;
        // "(agrees)" means the measured shift is within one chunk of the reported latency. With a
        // latency of 1024, shifts from 960 to 1088 frames agree.
        if (parametricArrival < 0 || standardArrival < 0)
            std::printf ("   %-34s %8s (silent output)\n", "click arrival, parametric - std", "--");
        else
            std::printf (
                "   %-34s %8ld frames %6.2f ms  %s\n", "click arrival, parametric - std",
                parametricArrival - standardArrival, 1000.0 * double (parametricArrival - standardArrival) / rate,
                std::abs (parametricArrival - standardArrival - latency) <= chunk ? "(agrees)" : "(disagrees)");
    }

    // ---- Summary ----

    // judged: a goal of the parametric decoder (PASS / FAIL); otherwise shown for reference (within / outside).
    void printSummaryRow (const char* measure, double goal, double standard, double parametric, bool judged = true)
    {
        // A goal of NaN: a figure without one.
        const bool within = std::isfinite (parametric) && parametric <= goal;
        // A NaN goal leaves the verdict empty and prints "--" in the goal column. These PASS and
        // FAIL marks are not counted in the totals.
        const char* met = std::isnan (goal) ? ""
                          : judged          ? (within ? "PASS" : "FAIL")
                          : within          ? "(within)"
                                            : "(outside)";
        // A NaN in the standard column, for rows with no standard figure, also prints as "--".
        std::printf ("   %-38s %s %9s %11s  %s\n", measure, cell (goal, 6, 2).c_str (), cell (standard, 9, 2).c_str (),
                     cell (parametric, 11, 2).c_str (), met);
    }

    // Reads every Worst and parametricSilent, so it must run after all five sections.
    void printSummary ()
    {
        std::printf ("\nSummary: the worst case of each measure (deviations as magnitudes; indented: for reference, "
                     "no goal)\n");
        std::printf ("   %-38s %6s %9s %11s\n", "", "goal", "standard", "parametric");
        const double none = std::nan ("");
        printSummaryRow ("ILD vs direct HRTF, dB", ildGoalDb, worstStandard.ild, worstParametric.ild);
        printSummaryRow ("ITD vs direct HRTF, ms", itdGoalMs, worstStandard.itd, worstParametric.itd);
        printSummaryRow ("  the head's grid: ILD vs direct, dB", ildGoalDb, none, worstGrid.ild, false);
        printSummaryRow ("  the head's grid: ITD vs direct, ms", itdGoalMs, none, worstGrid.itd, false);
        printSummaryRow ("two sources: ILD vs own HRTF, dB", separationGoalDb, worstStandard.separation,
                         worstParametric.separation);
        printSummaryRow ("diffuse coherence vs head", coherenceGoal, worstStandard.coherence,
                         worstParametric.coherence);
        printSummaryRow ("diffuse level vs standard, dB", spectrumGoalDb, none, worstParametric.level);
        printSummaryRow ("  plane waves: level vs standard, dB", none, none, worstParametric.planeWaveLevel, false);
        printSummaryRow ("  partly diffuse: coherence vs head", coherenceGoal, worstStandard.partlyDiffuseCoherence,
                         worstParametric.partlyDiffuseCoherence, false);
        printSummaryRow ("  half diffuse (+60): coherence vs head", coherenceGoal, worstStandard.halfDiffuseCoherence,
                         worstParametric.halfDiffuseCoherence, false);
        printSummaryRow ("  partly diffuse: level vs std, dB", spectrumGoalDb, none, worstParametric.partlyDiffuseLevel,
                         false);
        printSummaryRow ("level fluctuation over standard, dB", steadinessGoalDb, none, worstParametric.steadiness);
        printSummaryRow ("CPU, % of one core", cpuGoalPercent, worstStandard.cpu, worstParametric.cpu);
        // The standard decoder's latency is shown as 0, since renderStandard reads its output with
        // no shift.
        printSummaryRow ("latency, ms", latencyGoalMs, 0.0, worstParametric.latency);
        if (parametricSilent)
            std::printf ("   the parametric decoder's output is silent: its figures are not measured\n");
    }

    // ---- The head ----

    bool loadHead (Head& head, const std::string& sofaPath)
    {
        // The built-in head is compared with the file at kemarPath. A SOFA head is compared with
        // its own file's measurements.
        const std::string measuredPath = sofaPath.empty () ? kemarPath : sofaPath;
        if (sofaPath.empty ())
        {
            // The built-in filters come at the 48 kHz rate, and the head's grid is the built-in
            // one.
            const auto set = FilterSet::forRate (rate);
            head.name = "built-in";
            head.filters.rate = set->rate;
            head.filters.left = set->binaural;
            head.grid = &HrtfGrid::builtIn ();
        }
        else
        {
            juce::String error;
            // A relative path is taken from the current working directory. On failure the loader's
            // error text goes to stderr.
            head.set = SofaFile::loadHrtfSet (juce::File::getCurrentWorkingDirectory ().getChildFile (sofaPath), error);
            if (head.set == nullptr)
            {
                std::fprintf (stderr, "%s\n", error.toRawUTF8 ());
                return false;
            }
            head.name = sofaPath;
            head.filters = *head.set->filtersForRate (rate);
            head.grid = &head.set->grid ();
        }
        // The direct responses are read with libmysofa for either head. Without them nothing can
        // be measured, so main exits with 1.
        if (!head.measured.load (measuredPath))
        {
            std::fprintf (stderr, "cannot read the measured responses of %s with libmysofa\n", measuredPath.c_str ());
            return false;
        }
        std::printf ("head: %s (standard filters: %d taps, %s); direct responses: %s\n", head.name.c_str (),
                     head.filters.taps (), head.filters.mirrored () ? "mirrored" : "two-eared", measuredPath.c_str ());
        return true;
    }
} // namespace

int main (int argc, char** argv)
{
    // An unknown argument, or --sofa with no file after it, prints the usage and exits with 2.
    std::string sofaPath;
    bool quick = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp (argv[i], "--sofa") == 0 && i + 1 < argc)
            sofaPath = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: %s [--sofa FILE] [--quick]\n", argv[0]);
            return 2;
        }
    }
    // The fields are planeWave, twoSources, diffuse, steady, cost and itd, in that order. --quick
    // halves most lengths and cuts the CPU timing from 60 to 10 s.
    const Durations d = quick ? Durations{2, 2, 4, 2, 10, 0.5} : Durations{4, 4, 8, 4, 60, 1};

    Head head;
    if (!loadHead (head, sofaPath))
        return 1;
    // This builds a decoder of its own just to report its latency.
    std::printf ("parametric decoder latency: %d frames at 48 kHz%s\n", parametricLatency (head),
                 quick ? "; quick run" : "");

    // Each section adds to the Worst records and the goal counts, which printSummary and the
    // closing line then read.
    singlePlaneWaves (head, d);
    twoSources (head, d);
    diffuseField (head, d);
    steadySource (head, d);
    costAndLatency (head, d);

    printSummary ();
    // 29 rows in all are counted: 8 plane waves, 4 two-source rows, 13 in the judged diffuse run,
    // 2 steadiness rows, and CPU and latency.
    std::printf ("\nparametric: %d goals met, %d missed\n", goalsMet, goalsMissed);
    // The program exits 0 whatever the goals, once the head has loaded.
    return 0;
}
