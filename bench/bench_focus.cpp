// The focus filter's measurements (docs/focus.md): a plain program, run as bench_focus [seconds].
//
// Scenes at 48 kHz, encoded as FuMa plane waves in double precision:
// - sparse: five sources of equal level at azimuths 0 (the target), 60, 120, 180 and -90, each bursts of
//   octave-band noise (100 .. 300 ms, centres log-uniform 150 Hz .. 6 kHz, a new band per burst) active about 30 %
//   of the time, plus a diffuse field (independent pink noise from 32 directions spread over the sphere) of the
//   sources' total power;
// - continuous: the same directions with continuous white noise, and a white diffuse field of the same total power.
// Measure: every method's stereo output (the stereo decoder's formula, in double) is projected, per third-octave
// band (100 Hz .. 8 kHz) and channel, by least squares on the stereo decode of each source alone and of the
// diffuse field alone (each output channel on every reference channel). SIR: the target's projection against the
// others'; SAR: the target's projection against what no projection explains. Methods: the unfocused decode, a
// hypercardioid beam at the target (in both channels), a rough prototype (a Gaussian window on per-bin intensity
// directions, gains averaged over 3 frames x 5 bins, in double) and the FocusFilter itself (float, 64-frame calls, as
// playback runs it).
// Parts `beamgain` and `beamcheck` measure gains estimated from the beam's own output (a double precision prototype
// with the filter's frames, `beamGain`): the beam's power less the diffuse power it passes, or the minimum-variance
// power towards the focus from each band's covariance; `beamcheck [half widths]` runs the other goals for the latter.
// Its `mixing` option renders in the covariance domain instead (per band the optimal mixing matrix towards a target
// covariance: the direct part in the focus plus the floor times the rest).

#include "dsp/FocusFilter.h"
#include "dsp/ParametricBinauralDecoder.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Every scene, FFT bin frequency, frame count and filter preparation in the measurements
    // assumes this rate. For example, bin k of an n-point FFT is k * 48000 / n Hz.
    constexpr double rate = 48000.0;
    constexpr double pi = 3.14159265358979323846;
    using Signal = std::vector<double>;

    // Four separate double channels in FuMa order. size () reads W's length, so all four must stay
    // the same length. Every function here builds them with a single n.
    struct BFormat
    {
        Signal w, x, y, z;
        explicit BFormat (size_t n = 0) : w (n), x (n), y (n), z (n) {}
        size_t size () const { return w.size (); }
    };

    struct Stereo
    {
        Signal l, r;
    };

    // Adds to `into` rather than overwriting it, so several sources and directions can be summed
    // into one BFormat. W gets s / sqrt2 and X, Y, Z the direction cosines. For example, azimuth 0
    // gives gx = 1, and azimuth 90 gives gy = 1.
    void encode (const Signal& s, double azimuth, double elevation, BFormat& into)
    {
        const double a = azimuth * pi / 180.0, e = elevation * pi / 180.0;
        const double gx = std::cos (a) * std::cos (e), gy = std::sin (a) * std::cos (e), gz = std::sin (e);
        for (size_t i = 0; i < s.size (); ++i)
        {
            into.w[i] += s[i] / std::sqrt (2.0);
            into.x[i] += gx * s[i];
            into.y[i] += gy * s[i];
            into.z[i] += gz * s[i];
        }
    }

    // With `shift` the output starts at input frame `shift` and is that many frames shorter.
    Stereo decodeStereo (const BFormat& b, size_t shift = 0)
    {
        // AmbiProcessor::decodeStereo in double: L, R = 0.3548134 (2 W + X +- Y).
        Stereo out{Signal (b.size () - shift), Signal (b.size () - shift)};
        for (size_t i = 0; i + shift < b.size (); ++i)
        {
            const size_t k = i + shift;
            // A frontal plane wave s has W = s / sqrt2 and X = s, so t = (sqrt2 + 1) s and L = R ≈
            // 0.857 s. hypercardioid () scales its beam to this same level.
            const double t = 2.0 * b.w[k] + b.x[k];
            out.l[i] = 0.3548134 * (t + b.y[k]);
            out.r[i] = 0.3548134 * (t - b.y[k]);
        }
        return out;
    }

    // Mean square per sample. The max with 1 makes an empty signal give 0 instead of dividing by
    // zero.
    double power (const Signal& s)
    {
        double p = 0.0;
        for (double v : s)
            p += v * v;
        return p / double (std::max<size_t> (s.size (), 1));
    }

    // The 1e-30 keeps a silent signal from dividing by zero; the signal stays silent because every
    // sample is zero.
    void scaleTo (Signal& s, double rms)
    {
        const double g = rms / std::sqrt (std::max (power (s), 1e-30));
        for (double& v : s)
            v *= g;
    }

    // Noise shaped in the frequency domain: gain (f) per bin.
    template <typename Shape> Signal shapedNoise (size_t n, std::mt19937& rng, Shape shape)
    {
        // White Gaussian noise is taken to the frequency domain, shaped bin by bin, and brought
        // back.
        std::normal_distribution<double> normal;
        Signal s (n);
        for (double& v : s)
            v = normal (rng);
        std::vector<std::complex<double>> spectrum (n / 2 + 1);
        fftw_plan f = fftw_plan_dft_r2c_1d (int (n), s.data (), reinterpret_cast<fftw_complex*> (spectrum.data ()),
                                            FFTW_ESTIMATE);
        fftw_execute (f);
        fftw_destroy_plan (f);
        for (size_t k = 0; k < spectrum.size (); ++k)
            spectrum[k] *= shape (double (k) * rate / double (n)) / double (n);
        fftw_plan b = fftw_plan_dft_c2r_1d (int (n), reinterpret_cast<fftw_complex*> (spectrum.data ()), s.data (),
                                            FFTW_ESTIMATE);
        fftw_execute (b);
        fftw_destroy_plan (b);
        return s;
    }

    // An amplitude of 1 / sqrt (f) gives a power falling as 1 / f. Like the white fields, it is
    // zero outside 80 Hz .. 10 kHz.
    double pink (double f)
    {
        return f < 80.0 || f > 10000.0 ? 0.0 : 1.0 / std::sqrt (f);
    }

    // Bursts of octave-band noise, active about `duty` of the time.
    Signal sparseSource (size_t n, std::mt19937& rng, double duty = 0.3)
    {
        Signal s (n, 0.0);
        std::uniform_real_distribution<double> length (0.1, 0.3), logCentre (std::log (150.0), std::log (6000.0));
        // With duty 0.3 the mean gap is 0.2 * 0.7 / 0.3 ≈ 0.467 s. Bursts average 0.2 s (uniform
        // 0.1 .. 0.3), so the source is active for 0.2 / 0.667 = 30 % of the time.
        const double meanBurst = 0.2, meanGap = meanBurst * (1.0 - duty) / duty;
        std::exponential_distribution<double> gap (1.0 / meanGap);
        // The first burst also waits for a random gap, so a source can start silent. Each later
        // start is the burst's end plus a new exponential gap.
        size_t at = size_t (gap (rng) * rate);
        while (at < n)
        {
            // A burst that would run past the end of the signal is cut at n.
            const size_t len = std::min (n - at, size_t (length (rng) * rate));
            const double centre = std::exp (logCentre (rng));
            const double lo = centre / std::sqrt (2.0), hi = centre * std::sqrt (2.0);
            // The noise is generated at the next power of two at or above the burst's length, and
            // only the first `len` samples are used. For example, a 0.1 s burst is 4800 samples,
            // so the noise is 8192 samples long.
            size_t fftLen = 1;
            while (fftLen < len)
                fftLen *= 2;
            Signal burst = shapedNoise (fftLen, rng, [&] (double f) { return f >= lo && f <= hi ? 1.0 : 0.0; });
            // 5 ms (240 samples) raised-cosine fades at each end, so bursts start and stop without
            // a step. The gain is 0 at i = 0 and 1 at i = edge.
            const size_t edge = size_t (0.005 * rate);
            for (size_t i = 0; i < len; ++i)
            {
                double g = 1.0;
                if (i < edge)
                    g = 0.5 - 0.5 * std::cos (pi * double (i) / double (edge));
                else if (len - i <= edge)
                    g = 0.5 - 0.5 * std::cos (pi * double (len - i) / double (edge));
                // Each burst is divided by the RMS of its whole noise buffer, so bursts at any
                // centre frequency have about the same level. makeScene later scales the whole
                // signal to RMS 1.
                s[at + i] = g * burst[i] / std::sqrt (std::max (power (burst), 1e-30));
            }
            at += len + size_t (gap (rng) * rate);
        }
        return s;
    }

    // Evenly spread directions (a Fibonacci lattice): (azimuth, elevation) in degrees.
    std::vector<std::array<double, 2>> spread (int count)
    {
        std::vector<std::array<double, 2>> d;
        const double golden = pi * (3.0 - std::sqrt (5.0));
        for (int i = 0; i < count; ++i)
        {
            // z takes the centres of `count` equal slices of (-1, 1), and the azimuth steps by the
            // golden angle. For 32 directions, z runs from 0.96875 down to -0.96875. The azimuth
            // is wrapped into [0, 360) degrees and the elevation is asin (z).
            const double z = 1.0 - (2.0 * i + 1.0) / count;
            d.push_back ({std::fmod (golden * i, 2.0 * pi) * 180.0 / pi, std::asin (z) * 180.0 / pi});
        }
        return d;
    }

    // Each of the 32 directions gets independent noise scaled to totalRms / sqrt (32). Independent
    // powers add, so the field's total power is totalRms squared. `white` chooses flat noise over
    // pink within 80 Hz .. 10 kHz.
    BFormat diffuseField (size_t n, std::mt19937& rng, double totalRms, bool white)
    {
        BFormat b (n);
        const auto dirs = spread (32);
        for (const auto& d : dirs)
        {
            Signal s = white ? shapedNoise (n, rng, [] (double f) { return f < 80.0 || f > 10000.0 ? 0.0 : 1.0; })
                             : shapedNoise (n, rng, pink);
            scaleTo (s, totalRms / std::sqrt (double (dirs.size ())));
            encode (s, d[0], d[1], b);
        }
        return b;
    }

    struct Scene
    {
        std::vector<BFormat> sources; // each source alone, encoded
        BFormat diffuse;
        BFormat mix;
    };

    // Every source is scaled to RMS 1, so sources have equal power. The diffuse RMS is sqrt (share
    // * count), making its power `share` times the sources' total: 5 sources at share 1 give power
    // 5. All noise comes from one generator in a fixed order, so the same seed gives the same
    // scene, and changing one draw shifts everything after it.
    Scene makeScene (size_t n, const std::vector<double>& azimuths, bool continuous, double diffuseShare, unsigned seed)
    {
        std::mt19937 rng (seed);
        Scene scene;
        scene.mix = BFormat (n);
        for (double a : azimuths)
        {
            Signal s = continuous ? shapedNoise (n, rng, [] (double f) { return f < 80.0 || f > 10000.0 ? 0.0 : 1.0; })
                                  : sparseSource (n, rng);
            scaleTo (s, 1.0);
            BFormat b (n);
            encode (s, a, 0.0, b);
            // Sources keep the order of `azimuths`, so sources[0] is the one at the first azimuth.
            // oracle () treats it as the target, and referencesOf () puts its decode first.
            scene.sources.push_back (std::move (b));
        }
        // A share of 0 leaves the diffuse field all zero. referencesOf () then gives it no
        // reference, because its W power is 0.
        scene.diffuse = diffuseShare > 0.0
                            ? diffuseField (n, rng, std::sqrt (diffuseShare * double (azimuths.size ())), continuous)
                            : BFormat (n);
        // The mix is the sum of every source and the diffuse field. Because the stereo decode is
        // linear, the references' decodes add up to the mix's decode.
        auto add = [&] (const BFormat& b)
        {
            for (size_t i = 0; i < n; ++i)
            {
                scene.mix.w[i] += b.w[i];
                scene.mix.x[i] += b.x[i];
                scene.mix.y[i] += b.y[i];
                scene.mix.z[i] += b.z[i];
            }
        };
        for (const auto& s : scene.sources)
            add (s);
        add (scene.diffuse);
        return scene;
    }

    std::vector<std::complex<double>> spectrumOf (const Signal& s)
    {
        // FFTW takes a non-const input pointer, so it is given a copy while the argument stays
        // const. The spectrum is unnormalised, as for every signal measured here, which leaves the
        // projections' gains and the dB ratios unchanged.
        Signal copy (s);
        std::vector<std::complex<double>> out (s.size () / 2 + 1);
        fftw_plan f = fftw_plan_dft_r2c_1d (int (s.size ()), copy.data (),
                                            reinterpret_cast<fftw_complex*> (out.data ()), FFTW_ESTIMATE);
        fftw_execute (f);
        fftw_destroy_plan (f);
        return out;
    }

    struct Separation
    {
        // Both values are in dB.
        double sir = 0.0, sar = 0.0;
    };

    // Solves g c = v (symmetric positive definite, small) by Gaussian elimination with a ridge.
    std::vector<double> solve (std::vector<std::vector<double>> g, std::vector<double> v)
    {
        // Adding a ridge of 1e-12 of the trace, plus 1e-300, to the diagonal keeps every pivot
        // nonzero when two references coincide or a band holds no energy. An all-zero band gives
        // g[i][i] = 1e-300 and v = 0, so every c is 0.
        const size_t m = v.size ();
        double trace = 0.0;
        for (size_t i = 0; i < m; ++i)
            trace += g[i][i];
        for (size_t i = 0; i < m; ++i)
            g[i][i] += 1e-12 * trace + 1e-300;
        // Forward elimination without pivoting, on the copy passed by value. It relies on the
        // ridged Gram matrix being positive definite.
        for (size_t p = 0; p < m; ++p)
            for (size_t r = p + 1; r < m; ++r)
            {
                const double f = g[r][p] / g[p][p];
                for (size_t c = p; c < m; ++c)
                    g[r][c] -= f * g[p][c];
                v[r] -= f * v[p];
            }
        std::vector<double> c (m);
        // Back substitution from the last row. `p-- > 0` runs p from m - 1 down to 0 without the
        // unsigned index wrapping.
        for (size_t p = m; p-- > 0;)
        {
            double s = v[p];
            for (size_t k = p + 1; k < m; ++k)
                s -= g[p][k] * c[k];
            c[p] = s / g[p][p];
        }
        return c;
    }

    // Compares the squared correlation, so a sign flip still counts as proportional. A channel
    // that is all zero gives 0 >= 0 and counts as proportional too. A plane-wave source's L and R
    // are both multiples of its one signal, so they always pass; a diffuse field's two channels do
    // not.
    bool proportional (const Signal& a, const Signal& b)
    {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = 0; i < a.size (); ++i)
        {
            ab += a[i] * b[i];
            aa += a[i] * a[i];
            bb += b[i] * b[i];
        }
        return ab * ab >= 0.9999 * aa * bb;
    }

    // references[0] is the target's decode; the rest the interferers' (other sources, diffuse field). Each output
    // channel is projected on every channel of every reference (a source's two channels are one signal, so it
    // counts once; the diffuse field's are two).
    Separation separate (const Stereo& out, const std::vector<Stereo>& references)
    {
        std::vector<std::vector<std::complex<double>>> refs;
        std::vector<int> group;
        for (size_t r = 0; r < references.size (); ++r)
        {
            refs.push_back (spectrumOf (references[r].l));
            group.push_back (int (r));
            if (!proportional (references[r].l, references[r].r))
            {
                refs.push_back (spectrumOf (references[r].r));
                group.push_back (int (r));
            }
        }
        const size_t m = refs.size ();
        double target = 0.0, interference = 0.0, artefacts = 0.0;
        // Each output channel is projected separately, and the three energies are summed over both
        // channels and all bands before the dB ratios are taken.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto y = spectrumOf (ch == 0 ? out.l : out.r);
            const size_t n = out.l.size ();
            // Twenty third-octave bands, centre 1000 * 2^(band / 3): band -10 is about 99 Hz and
            // band 9 is 8 kHz. Each takes the bins from centre / 2^(1/6) to centre * 2^(1/6),
            // converted through n / rate. At 20 s (n = 960000) a bin is 0.05 Hz wide.
            for (int band = -10; band <= 9; ++band)
            {
                const double centre = 1000.0 * std::pow (2.0, band / 3.0);
                const size_t lo = size_t (centre / std::pow (2.0, 1.0 / 6.0) * double (n) / rate);
                const size_t hi = std::min (y.size (), size_t (centre * std::pow (2.0, 1.0 / 6.0) * double (n) / rate));
                std::vector<std::vector<double>> g (m, std::vector<double> (m, 0.0));
                std::vector<double> v (m, 0.0);
                // The Gram matrix and the cross-products use only real parts. The least-squares
                // coefficients are therefore real: each reference gets one gain per band and
                // channel, with no phase or filtering. The reference spectra must be as long as
                // the output's, which referencesOf () provides.
                for (size_t k = lo; k < hi; ++k)
                    for (size_t i = 0; i < m; ++i)
                    {
                        v[i] += std::real (y[k] * std::conj (refs[i][k]));
                        for (size_t j = 0; j < m; ++j)
                            g[i][j] += std::real (refs[i][k] * std::conj (refs[j][k]));
                    }
                const auto c = solve (g, v);
                // t is what the target's references explain, `rest` is what the other references
                // explain, and whatever neither explains counts as artefacts.
                for (size_t k = lo; k < hi; ++k)
                {
                    std::complex<double> t = 0.0, rest = 0.0;
                    for (size_t i = 0; i < m; ++i)
                        (group[i] == 0 ? t : rest) += c[i] * refs[i][k];
                    target += std::norm (t);
                    interference += std::norm (rest);
                    artefacts += std::norm (y[k] - t - rest);
                }
            }
        }
        // SIR compares the target's energy with the interferers'; SAR compares it with the
        // unexplained energy. The 1e-300 guard turns a zero denominator into a very large value
        // instead of a division by zero.
        return {10.0 * std::log10 (target / std::max (interference, 1e-300)),
                10.0 * std::log10 (target / std::max (artefacts, 1e-300))};
    }

    std::vector<Stereo> referencesOf (const Scene& scene, size_t length)
    {
        // The references follow scene.sources, so the target's decode is at index 0. The diffuse
        // decode, when present, comes last; measures () depends on this when it removes the last
        // one.
        std::vector<Stereo> refs;
        for (const auto& s : scene.sources)
            refs.push_back (decodeStereo (s));
        if (power (scene.diffuse.w) > 0.0)
            refs.push_back (decodeStereo (scene.diffuse));
        // The references are cut or zero-padded to the measured output's length, so their spectra
        // have the same bins as the output's.
        for (auto& r : refs)
        {
            r.l.resize (length);
            r.r.resize (length);
        }
        return refs;
    }

    // The FocusFilter as playback runs it: float frames, 64 at a time; the output shifted by its latency.
    BFormat focused (const BFormat& in, double width, double depth, const FocusFilter::Tuning& tuning,
                     double* seconds = nullptr)
    {
        // Every setting is made before settle () and before any audio is processed. The focus is
        // fixed at azimuth 0, elevation 0, where every scene here puts its target.
        FocusFilter filter;
        filter.setTuning (tuning);
        filter.prepare (rate);
        filter.setFocus (0.0f, 0.0f);
        filter.setWidth (float (width));
        filter.setDepth (float (depth));
        filter.setEnabled (true);
        filter.settle ();
        // The output below is read `latency` frames late, so the run aborts when latencyFrames ()
        // and focusedLatency () differ.
        const size_t latency = size_t (filter.latencyFrames ());
        if (latency != size_t (filter.focusedLatency ()))
            std::abort ();
        const size_t n = in.size ();
        // Zeros are appended for `latency` frames, so processing n + latency frames pushes all n
        // input frames through. Output frame i is then read at i + latency.
        std::vector<float> frames (4 * (n + latency), 0.0f);
        for (size_t i = 0; i < n; ++i)
        {
            frames[4 * i] = float (in.w[i]);
            frames[4 * i + 1] = float (in.x[i]);
            frames[4 * i + 2] = float (in.y[i]);
            frames[4 * i + 3] = float (in.z[i]);
        }
        // Only the processing calls are timed, not the copies in and out.
        const auto start = std::chrono::steady_clock::now ();
        // The buffer is processed in place, 64 frames per call as in playback, with a shorter last
        // call when n + latency is not a multiple of 64.
        for (size_t i = 0; i < n + latency; i += 64)
            filter.process (frames.data () + 4 * i, int (std::min<size_t> (64, n + latency - i)));
        if (seconds != nullptr)
            *seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
        BFormat out (n);
        for (size_t i = 0; i < n; ++i)
        {
            const float* f = frames.data () + 4 * (i + latency);
            out.w[i] = f[0];
            out.x[i] = f[1];
            out.y[i] = f[2];
            out.z[i] = f[3];
        }
        return out;
    }

    Stereo hypercardioid (const BFormat& in)
    {
        // 0.25 + 0.75 cos: P = sqrt2 W, the beam at the front reads X; scaled to the stereo decode of a frontal
        // source, in both channels.
        const double front = 0.3548134 * (std::sqrt (2.0) + 1.0);
        // For a horizontal plane wave s at angle θ, sqrt2 W = s and X = s cos θ, so the beam reads
        // s (0.25 + 0.75 cos θ). That is 1 at the front, 0 near 109.5 degrees (cos θ = -1/3), and
        // -0.5 at the back. The same signal goes to both channels.
        Stereo out{Signal (in.size ()), Signal (in.size ())};
        for (size_t i = 0; i < in.size (); ++i)
            out.l[i] = out.r[i] = front * (0.25 * std::sqrt (2.0) * in.w[i] + 0.75 * in.x[i]);
        return out;
    }

    // The rough prototype, in double with the same frames: per bin and frame the intensity direction of that
    // tile alone, a Gaussian window of the angle (sigma half the width) over the floor, gains averaged over 3
    // frames x 5 bins (centred; the frames' latency grows by one hop).
    BFormat prototype (const BFormat& in, double width, double depth)
    {
        // 1024-sample Hann frames, zero-padded to FFTs of 2048, at hops of 512. A Hann window at
        // half-frame hops sums to one, so with every gain at 1 the overlap-add of the full
        // 2048-sample inverse gives back the input.
        const int frame = 1024, fft = 2048, hop = 512, bins = fft / 2 + 1;
        const size_t n = in.size ();
        // For example, depth 18 gives floor ≈ 0.126, and width 30 gives sigma = 15 degrees ≈ 0.262
        // rad.
        const double floor = std::pow (10.0, -depth / 20.0), sigma = 0.5 * width * pi / 180.0;
        std::vector<double> window (frame);
        for (int j = 0; j < frame; ++j)
            window[size_t (j)] = 0.5 - 0.5 * std::cos (2.0 * pi * j / frame);
        const Signal* channels[4] = {&in.w, &in.x, &in.y, &in.z};
        // Frame m starts at m * 512 - 1024, so the first frames reach back before sample 0 and the
        // last reach past n. Every input sample is covered by two frames.
        const size_t frames = (n + size_t (frame)) / size_t (hop) + 2;
        std::vector<std::vector<std::complex<double>>> spectra (frames * 4, std::vector<std::complex<double>> (bins));
        // Every entry is overwritten in the first pass; the second pass needs all frames' raw
        // gains, including the next frame's, before it can average.
        std::vector<std::vector<double>> raw (frames, std::vector<double> (bins, floor));
        Signal time (fft);
        std::vector<std::complex<double>> freq (bins);
        fftw_plan f =
            fftw_plan_dft_r2c_1d (fft, time.data (), reinterpret_cast<fftw_complex*> (freq.data ()), FFTW_ESTIMATE);
        fftw_plan b =
            fftw_plan_dft_c2r_1d (fft, reinterpret_cast<fftw_complex*> (freq.data ()), time.data (), FFTW_ESTIMATE);
        for (size_t m = 0; m < frames; ++m)
        {
            const long start = long (m) * hop - frame;
            for (int c = 0; c < 4; ++c)
            {
                std::fill (time.begin (), time.end (), 0.0);
                for (int j = 0; j < frame; ++j)
                {
                    const long t = start + j;
                    if (t >= 0 && size_t (t) < n)
                        time[size_t (j)] = (*channels[c])[size_t (t)] * window[size_t (j)];
                }
                fftw_execute (f);
                spectra[m * 4 + size_t (c)] = freq;
            }
            for (int k = 0; k < bins; ++k)
            {
                // The per-bin intensity Re (conj (P) X), with P = sqrt2 W. Its angle from the
                // front (the +X axis) drives the Gaussian: an angle of sigma gives floor + (1 -
                // floor) * 0.607. A bin with zero intensity gets the angle π and so almost exactly
                // the floor.
                const std::complex<double> p = std::sqrt (2.0) * spectra[m * 4][size_t (k)];
                const double ix = std::real (std::conj (p) * spectra[m * 4 + 1][size_t (k)]);
                const double iy = std::real (std::conj (p) * spectra[m * 4 + 2][size_t (k)]);
                const double iz = std::real (std::conj (p) * spectra[m * 4 + 3][size_t (k)]);
                const double len = std::sqrt (ix * ix + iy * iy + iz * iz);
                const double angle = len > 0.0 ? std::acos (std::clamp (ix / len, -1.0, 1.0)) : pi;
                raw[m][size_t (k)] = floor + (1.0 - floor) * std::exp (-angle * angle / (2.0 * sigma * sigma));
            }
        }
        BFormat out (n);
        Signal* outs[4] = {&out.w, &out.x, &out.y, &out.z};
        for (size_t m = 0; m < frames; ++m)
        {
            std::vector<double> g (bins);
            for (int k = 0; k < bins; ++k)
            {
                double sum = 0.0;
                int count = 0;
                // A centred 3-frame by 5-bin average. Tiles beyond the edges are skipped, and
                // `count` only counts those used, so corner tiles average fewer gains.
                for (long dm = -1; dm <= 1; ++dm)
                    for (int dk = -2; dk <= 2; ++dk)
                    {
                        const long mm = long (m) + dm;
                        const int kk = k + dk;
                        if (mm < 0 || size_t (mm) >= frames || kk < 0 || kk >= bins)
                            continue;
                        sum += raw[size_t (mm)][size_t (kk)];
                        ++count;
                    }
                g[size_t (k)] = sum / count;
            }
            // The gains multiply the stored spectra, and dividing by fft undoes FFTW's scaling.
            // The full 2048-sample result is overlap-added without a synthesis window, which
            // matches the Hann analysis alone.
            const long start = long (m) * hop - frame;
            for (int c = 0; c < 4; ++c)
            {
                for (int k = 0; k < bins; ++k)
                    freq[size_t (k)] = g[size_t (k)] * spectra[m * 4 + size_t (c)][size_t (k)] / double (fft);
                fftw_execute (b);
                for (int j = 0; j < fft; ++j)
                {
                    const long t = start + j;
                    if (t >= 0 && size_t (t) < n)
                        (*outs[c])[size_t (t)] += time[size_t (j)];
                }
            }
        }
        fftw_destroy_plan (f);
        fftw_destroy_plan (b);
        return out;
    }

    // An adaptive beam per band, in double (frames of N = 1024, hops of N / 2, FFTs of N with a square-root Hann
    // pair): per band the covariance of W, X, Y, Z (smoothed as the analysis, 0.06 of its time constants), the
    // intensity direction u and diffuseness psi from it, and a minimum-variance distortionless beam (diagonal
    // loading `loading` times the band's energy, shaped as a diffuse field's) steered at the point of the focus
    // cone nearest u. Per bin: out = floor x + lift a (w^H x), a the plane-wave encoding of the steering.
    // lift = (1 - floor) * gate, gate by `law`: 0, the window on u and sqrt of the direct ratio (the filter's law
    // with another beam); 1, the Wiener gain of the beam's output (its power less the diffuse power it passes)
    // times a lenient window on u (0 at 90 degrees).
    BFormat adaptiveBeam (const BFormat& in, double width, double depth, double loading, int law)
    {
        using cd = std::complex<double>;
        // FFTs of N = 1024 with no padding. The square-root Hann window is used at both analysis
        // and synthesis; their product is a Hann window, which sums to one at hops of 512.
        const int frame = 1024, hop = 512, bins = frame / 2 + 1;
        const size_t n = in.size ();
        const double floor = std::pow (10.0, -depth / 20.0), halfWidth = 0.5 * width * pi / 180.0;
        DirectionalAnalysis layout;
        // The layout is used only for its band edges and centre frequencies, and the smoothing
        // coefficients below are worked out here from its time constants.
        layout.prepare (rate, frame, hop, 0.06);
        const int bandCount = layout.bands ();
        std::vector<double> keep (static_cast<size_t> (bandCount)), ratioFloor (static_cast<size_t> (bandCount));
        for (int b = 0; b < bandCount; ++b)
        {
            const double f = layout.bandFrequency (b);
            // keep is a one-pole coefficient per hop: exp (-hop / time in samples). For a
            // smoothing time of 10 ms (480 samples), keep = exp (-512 / 480) ≈ 0.34.
            keep[size_t (b)] = std::exp (-double (hop) / (0.06 * DirectionalAnalysis::timeConstantSeconds (f) * rate));
            // The cap of 0.9 keeps 1 - fl, the divisor of the direct ratio below, at 0.1 or more.
            ratioFloor[size_t (b)] = std::min (0.9, 2.5 * ParametricBinauralDecoder::diffuseRatioFloor (f));
        }
        // Row-major 4 x 4 per band, entry 4 i + j = x_i conj (x_j) over W, X, Y, Z. The diagonal
        // sits at 0, 5, 10 and 15.
        std::vector<std::array<cd, 16>> cov (static_cast<size_t> (bandCount));
        for (auto& c : cov)
            c.fill (0.0);
        std::vector<double> window (frame);
        for (int j = 0; j < frame; ++j)
            window[size_t (j)] = std::sqrt (0.5 - 0.5 * std::cos (2.0 * pi * j / frame));
        const Signal* ins[4] = {&in.w, &in.x, &in.y, &in.z};
        BFormat out (n);
        Signal* outs[4] = {&out.w, &out.x, &out.y, &out.z};
        Signal time (frame);
        std::vector<cd> freq (bins);
        fftw_plan f =
            fftw_plan_dft_r2c_1d (frame, time.data (), reinterpret_cast<fftw_complex*> (freq.data ()), FFTW_ESTIMATE);
        fftw_plan bw =
            fftw_plan_dft_c2r_1d (frame, reinterpret_cast<fftw_complex*> (freq.data ()), time.data (), FFTW_ESTIMATE);
        std::vector<std::vector<cd>> x (4, std::vector<cd> (bins)), y (4, std::vector<cd> (bins));
        // Per-channel powers of an isotropic field of unit power in FuMa: W, weighted 1 / sqrt2,
        // gets 1/2, and X, Y, Z each get the mean of cos squared, 1/3.
        const double diffuseShape[4] = {0.5, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
        // 1 up to the half width, then a raised cosine down to 0 at zeroAt. For example, with a
        // half width of 15 degrees and zeroAt 30 degrees, 22.5 degrees gives 0.5.
        auto windowOf = [&] (double cosAngle, double zeroAt)
        {
            const double angle = std::acos (std::clamp (cosAngle, -1.0, 1.0));
            if (angle <= halfWidth)
                return 1.0;
            if (angle >= zeroAt)
                return 0.0;
            return 0.5 + 0.5 * std::cos (pi * (angle - halfWidth) / (zeroAt - halfWidth));
        };
        // Starting one frame early makes every sample, the first ones included, fall in two
        // overlapping frames.
        for (long start = -frame; start < long (n); start += hop)
        {
            for (int c = 0; c < 4; ++c)
            {
                for (int j = 0; j < frame; ++j)
                {
                    const long t = start + j;
                    time[size_t (j)] = t >= 0 && size_t (t) < n ? (*ins[c])[size_t (t)] * window[size_t (j)] : 0.0;
                }
                fftw_execute (f);
                x[size_t (c)] = freq;
            }
            for (int b = 0; b < bandCount; ++b)
            {
                std::array<cd, 16> sum;
                sum.fill (0.0);
                for (int k = layout.bandStart (b); k < layout.bandStart (b + 1); ++k)
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            sum[size_t (4 * i + j)] +=
                                x[size_t (i)][size_t (k)] * std::conj (x[size_t (j)][size_t (k)]);
                auto& c = cov[size_t (b)];
                for (int e = 0; e < 16; ++e)
                    c[size_t (e)] = keep[size_t (b)] * c[size_t (e)] + (1.0 - keep[size_t (b)]) * sum[size_t (e)];
                // Intensity (P = sqrt2 W), energy, direction, diffuseness.
                const double ix = std::sqrt (2.0) * std::real (c[1]), iy = std::sqrt (2.0) * std::real (c[2]),
                             iz = std::sqrt (2.0) * std::real (c[3]);
                const double energy =
                    0.5 * (2.0 * std::real (c[0]) + std::real (c[5]) + std::real (c[10]) + std::real (c[15]));
                const double length = std::sqrt (ix * ix + iy * iy + iz * iz);
                const int first = layout.bandStart (b), last = layout.bandStart (b + 1);
                // A band with no energy, or one with no direction, is passed at the floor. The
                // negated comparisons also send NaN here.
                if (!(energy > 1e-20) || !(length > 1e-9 * energy))
                {
                    for (int i = 0; i < 4; ++i)
                        for (int k = first; k < last; ++k)
                            y[size_t (i)][size_t (k)] = floor * x[size_t (i)][size_t (k)];
                    continue;
                }
                const double ux = ix / length, uy = iy / length, uz = iz / length;
                const double psi = std::clamp (1.0 - length / energy, 0.0, 1.0);
                const double fl = ratioFloor[size_t (b)];
                // The direct ratio stretched above the floor. For example, fl = 0.5 and psi = 0.25
                // give (0.75 - 0.5) / 0.5 = 0.5. A ratio that would fall below 0 is clamped to 0.
                const double ratio = std::clamp ((1.0 - psi - fl) / (1.0 - fl), 0.0, 1.0);
                // Steering: u when inside the cone, else the cone's point nearest u (focus at the front).
                double dx = ux, dy = uy, dz = uz;
                // The steering direction is u when u lies inside the cone around +X. Otherwise it
                // is the point on the cone's rim in u's own azimuthal plane. Only u pointing
                // straight back (side ≈ 0) leaves that plane undefined, and the point on +Y is
                // then used.
                if (std::acos (std::clamp (ux, -1.0, 1.0)) > halfWidth)
                {
                    const double side = std::sqrt (uy * uy + uz * uz);
                    dx = std::cos (halfWidth);
                    dy = side > 1e-9 ? std::sin (halfWidth) * uy / side : std::sin (halfWidth);
                    dz = side > 1e-9 ? std::sin (halfWidth) * uz / side : 0.0;
                }
                const double a[4] = {1.0 / std::sqrt (2.0), dx, dy, dz};
                // R z = a, R = C + loading energy diag (diffuse shape), by elimination.
                std::array<cd, 16> r = c;
                for (int i = 0; i < 4; ++i)
                    r[size_t (5 * i)] += loading * energy * diffuseShape[i];
                cd z[4] = {a[0], a[1], a[2], a[3]};
                for (int p = 0; p < 4; ++p)
                    for (int q = p + 1; q < 4; ++q)
                    {
                        const cd m = r[size_t (4 * q + p)] / r[size_t (5 * p)];
                        for (int col = p; col < 4; ++col)
                            r[size_t (4 * q + col)] -= m * r[size_t (4 * p + col)];
                        z[q] -= m * z[p];
                    }
                for (int p = 3; p >= 0; --p)
                {
                    for (int col = p + 1; col < 4; ++col)
                        z[p] -= r[size_t (4 * p + col)] * z[col];
                    z[p] /= r[size_t (5 * p)];
                }
                // norm = aᵀ R⁻¹ a, and w = R⁻¹ a / norm. For the real a this gives aᵀ w = 1: a
                // plane wave from the steering direction passes with unit gain. capon = 1 / norm
                // is the minimum-variance power towards that direction.
                cd norm = 0.0;
                for (int i = 0; i < 4; ++i)
                    norm += a[i] * z[i];
                cd w[4];
                for (int i = 0; i < 4; ++i)
                    w[i] = z[i] / norm;
                const double capon = 1.0 / std::max (std::real (norm), 1e-30);
                // The beam's power gain for an isotropic field of unit power. Multiplied by psi
                // and the energy, it predicts the diffuse power in the beam's output.
                double passedDiffuse = 0.0;
                for (int i = 0; i < 4; ++i)
                    passedDiffuse += std::norm (w[i]) * diffuseShape[i];
                double gate = 0.0;
                const double cosAngle = ux;
                // Law 0's window falls to 0 at twice the half width and is scaled by sqrt (ratio).
                // Law 1's window is wider, reaching 0 at 90 degrees, and is scaled by the square
                // root of the beam's Wiener gain, (capon - noise) / capon, clamped to [0, 1].
                if (law == 0)
                    gate = windowOf (cosAngle, 2.0 * halfWidth) * std::sqrt (ratio);
                else
                {
                    const double noise = passedDiffuse * std::clamp (psi, 0.0, 1.0) * energy;
                    gate = windowOf (cosAngle, 0.5 * pi) *
                           std::sqrt (std::clamp ((capon - noise) / std::max (capon, 1e-30), 0.0, 1.0));
                }
                const double lift = (1.0 - floor) * gate;
                // Per bin, the floor share of all four channels plus the beam's output, re-encoded
                // as a plane wave at the steering direction.
                for (int k = first; k < last; ++k)
                {
                    cd beam = 0.0;
                    for (int i = 0; i < 4; ++i)
                        beam += std::conj (w[i]) * x[size_t (i)][size_t (k)];
                    for (int i = 0; i < 4; ++i)
                        y[size_t (i)][size_t (k)] = floor * x[size_t (i)][size_t (k)] + lift * a[i] * beam;
                }
            }
            for (int c = 0; c < 4; ++c)
            {
                // Dividing by frame undoes FFTW's scaling, and the second square-root Hann window
                // completes the Hann overlap-add.
                for (int k = 0; k < bins; ++k)
                    freq[size_t (k)] = y[size_t (c)][size_t (k)] / double (frame);
                fftw_execute (bw);
                for (int j = 0; j < frame; ++j)
                {
                    const long t = start + j;
                    if (t >= 0 && size_t (t) < n)
                        (*outs[c])[size_t (t)] += time[size_t (j)] * window[size_t (j)];
                }
            }
        }
        fftw_destroy_plan (f);
        fftw_destroy_plan (bw);
        return out;
    }

    // 4 x 4 complex matrices for the covariance-domain prototype (row-major).
    using Mat4 = std::array<std::complex<double>, 16>;

    Mat4 product (const Mat4& a, const Mat4& b)
    {
        // Row-major products, with the same index layout as the covariances: entry 4 i + j.
        Mat4 c{};
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j)
                for (size_t k = 0; k < 4; ++k)
                    c[4 * i + j] += a[4 * i + k] * b[4 * k + j];
        return c;
    }

    Mat4 adjoint (const Mat4& a)
    {
        Mat4 c{};
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j)
                c[4 * i + j] = std::conj (a[4 * j + i]);
        return c;
    }

    // Gauss-Jordan with partial pivoting; false when singular.
    bool inverse (Mat4 a, Mat4& out)
    {
        Mat4 r{};
        for (size_t i = 0; i < 4; ++i)
            r[5 * i] = 1.0;
        // In each column the row with the largest pivot is swapped in, in both a and r. The pivot
        // row is divided by its pivot, and that column is removed from every other row. a ends as
        // the identity and r as the inverse.
        for (size_t p = 0; p < 4; ++p)
        {
            size_t best = p;
            for (size_t q = p + 1; q < 4; ++q)
                if (std::abs (a[4 * q + p]) > std::abs (a[4 * best + p]))
                    best = q;
            // A pivot of 1e-300 or less, or NaN, counts as singular, and `out` is left unchanged.
            if (!(std::abs (a[4 * best + p]) > 1e-300))
                return false;
            for (size_t j = 0; j < 4; ++j)
                std::swap (a[4 * p + j], a[4 * best + j]), std::swap (r[4 * p + j], r[4 * best + j]);
            const std::complex<double> pivot = a[5 * p];
            for (size_t j = 0; j < 4; ++j)
                a[4 * p + j] /= pivot, r[4 * p + j] /= pivot;
            for (size_t q = 0; q < 4; ++q)
                if (q != p)
                {
                    const std::complex<double> f = a[4 * q + p];
                    for (size_t j = 0; j < 4; ++j)
                        a[4 * q + j] -= f * a[4 * p + j], r[4 * q + j] -= f * r[4 * p + j];
                }
        }
        out = r;
        return true;
    }

    // Lower-triangular K with K K^H = c (c Hermitian positive definite); false otherwise.
    bool cholesky (const Mat4& c, Mat4& k)
    {
        k = Mat4{};
        for (size_t j = 0; j < 4; ++j)
        {
            // d is the diagonal left after the earlier columns. A d that is zero, negative or NaN
            // makes the matrix not positive definite and ends the factorisation with false.
            double d = std::real (c[5 * j]);
            for (size_t m = 0; m < j; ++m)
                d -= std::norm (k[4 * j + m]);
            if (!(d > 0.0))
                return false;
            k[5 * j] = std::sqrt (d);
            for (size_t i = j + 1; i < 4; ++i)
            {
                std::complex<double> s = c[4 * i + j];
                for (size_t m = 0; m < j; ++m)
                    s -= k[4 * i + m] * std::conj (k[4 * j + m]);
                k[4 * i + j] = s / std::real (k[5 * j]);
            }
        }
        return true;
    }

    // The mixing matrix M with M cx M^H = cy nearest the prototype q (the optimal mixing solution: M = Ky P Kx^-1,
    // P the unitary polar factor of Ky^H q Kx, found by Newton's iteration). false: keep q.
    bool optimalMixing (const Mat4& cx, const Mat4& cy, const Mat4& q, Mat4& m)
    {
        Mat4 kx, ky, kxInverse;
        if (!cholesky (cx, kx) || !cholesky (cy, ky) || !inverse (kx, kxInverse))
            return false;
        // With Kx Kx^H = cx and Ky Ky^H = cy, M = Ky P Kx⁻¹ gives M cx M^H = Ky P P^H Ky^H = cy
        // for any unitary P. Starting from Ky^H q Kx, the iteration X ← (X + X^-H) / 2 converges
        // to that matrix's unitary polar factor.
        Mat4 x = product (product (adjoint (ky), q), kx);
        for (int iteration = 0; iteration < 30; ++iteration)
        {
            Mat4 xi;
            if (!inverse (x, xi))
                return false;
            const Mat4 xiH = adjoint (xi);
            double change = 0.0, size = 0.0;
            for (size_t e = 0; e < 16; ++e)
            {
                const std::complex<double> next = 0.5 * (x[e] + xiH[e]);
                change += std::norm (next - x[e]);
                size += std::norm (next);
                x[e] = next;
            }
            // The iteration stops when the step's squared size is at most 1e-24 of the new
            // matrix's, or after 30 steps. A singular step returns false, and the caller then
            // keeps q.
            if (change <= 1e-24 * size)
                break;
        }
        m = product (product (ky, x), kxInverse);
        return true;
    }

    // Gains from the beam's own output (double precision prototype; frames as the filter's: N = 1024, hops of
    // N / 2, FFTs of N between a square-root Hann pair). Per band and frame: the analysis as the filter's (intensity
    // and energy smoothed at 0.06 of DirectionalAnalysis' time constants, the diffuseness 4x slower, the direct
    // ratio r stretched by 2.5x the decoder's ratio floor) and, beside it, the power P of a hypercardioid beam
    // (towards the focus, or towards the band's direction u) summed over the band's bins, this frame's or smoothed.
    // The diffuse power the beam passes is predicted as a quarter (the hypercardioid's share of an isotropic field)
    // of (1 - r) E; the direct power in the beam is what is left, T = P - over (1 - r) E / 4. Per band:
    //   law 0 (the filter's): lift = (1 - floor) w (u) sqrt (r), the beam towards u;
    //   law 1: lift = (1 - floor) w (u) (T / P)^exponent;
    //   law 2: both, lift = (1 - floor) w (u) sqrt (r) (T / P)^exponent;
    //   law 3: T the minimum-variance (Capon) power towards the focus less the predicted diffuse power, from the
    //   band's 4 x 4 covariance smoothed as the intensity, P the beam's power from the same covariance:
    //   lift = (1 - floor) w (u) (T / P)^exponent.
    // Smoothed over frames (attack, release), over bands (1/4, 1/2, 1/4), interpolated over bins as the filter's.
    // Per bin: out = floor x + lift a (b^H x), a the plane-wave encoding of the beam's direction.
    struct BeamGain
    {
        // 0 and 3 have their own gain formulas in beamGain; every other value takes the beam-power
        // branch, and only 2 adds the sqrt (r) factor.
        int law = 1;
        bool atFocus = true;    // the beam towards the focus (false: towards the band's direction)
        double powerTime = 0.0; // s, one-pole smoothing of the beam's power (0: this frame's alone)
        double over = 1.0;      // over-subtraction of the predicted diffuse power
        double exponent = 0.5;  // of T / P
        double zeroAt = 2.0;    // the window on u reaches 0 at zeroAt half widths
        // Seconds. The attack applies while the gain rises and the release while it falls.
        double attack = 0.003, release = 0.01;
        // Read as a flag: any value above 0 chooses the fast energy.
        double fastDiffuse = 0;       // 1: the diffuse power from the fast energy, 0: from the slow one
        // beamGain also takes 2: the direction between the focus and u, moved as far towards u as
        // the direct ratio r.
        int steer = 0;                // with atFocus false: 0 towards u, 1 towards the focus cone's point nearest u
        double loading = 0.1;         // law 3: diagonal loading (times the energy, shaped as a diffuse field)
        bool estimateAtFocus = false; // law 3: the Capon and beam powers towards the focus whatever the output beam
        bool beamAtFocus = false;     // the output's beam towards the focus, encoded at the steered direction
        bool mixing = false;          // the covariance-domain output: per band M x, M the optimal mixing towards the
                                      // target covariance floor^2 Cx + (1 - floor^2) (lift / (1 - floor))^2 E a a^H
        bool covSpread = false;       // law 3: neighbouring bands' covariances shared (1/4, 1/2, 1/4)
        bool trustWindow = false;     // the window reaches 0 at 2 half widths for a plane wave (r = 1), at zeroAt
                                      // for r = 0: a mixture's direction is a blend, a plane wave's is exact
    };

    BFormat beamGain (const BFormat& in, double width, double depth, const BeamGain& o)
    {
        using cd = std::complex<double>;
        // Frames as in adaptiveBeam: FFTs of 1024 between square-root Hann windows, at hops of
        // 512.
        const int frame = 1024, hop = 512, bins = frame / 2 + 1;
        const size_t n = in.size ();
        const double floor = std::pow (10.0, -depth / 20.0), halfWidth = 0.5 * width * pi / 180.0;
        const double root2 = std::sqrt (2.0);
        DirectionalAnalysis layout;
        layout.prepare (rate, frame, hop, 0.06);
        const int bandCount = layout.bands ();
        const size_t nb = size_t (bandCount);
        std::vector<double> keep (nb), keepSlow (nb), ratioFloor (nb), centre (nb);
        for (int b = 0; b < bandCount; ++b)
        {
            const double f = layout.bandFrequency (b);
            // The analysis' smoothing time in samples. The fast coefficient uses it as it stands;
            // the slow one uses four times it.
            const double frames = 0.06 * DirectionalAnalysis::timeConstantSeconds (f) * rate;
            keep[size_t (b)] = std::exp (-double (hop) / frames);
            keepSlow[size_t (b)] = std::exp (-double (hop) / (4.0 * frames));
            ratioFloor[size_t (b)] = std::min (0.9, 2.5 * ParametricBinauralDecoder::diffuseRatioFloor (f));
            // The centre of the band's bins, used to interpolate the lift over bins. For example,
            // bins 10 .. 13 have centre 11.5.
            centre[size_t (b)] = 0.5 * double (layout.bandStart (b) + layout.bandStart (b + 1) - 1);
        }
        // A powerTime of 0 makes keepPower 0, so s.p is this frame's power alone.
        const double keepPower = o.powerTime > 0.0 ? std::exp (-double (hop) / (o.powerTime * rate)) : 0.0;
        const double keepUp = std::exp (-double (hop) / (o.attack * rate));
        const double keepDown = std::exp (-double (hop) / (o.release * rate));
        struct State
        {
            // Per band: the fast intensity and energy (ix .. e), the slow ones (sx .. se), the
            // beam's smoothed power p and smoothed lift, the covariance, and the last direction u.
            // u starts at the front and is kept while the band is too weak to give a new one.
            double ix = 0, iy = 0, iz = 0, e = 0, sx = 0, sy = 0, sz = 0, se = 0, p = 0, lift = 0;
            std::array<std::complex<double>, 16> cov{};
            double ux = 1, uy = 0, uz = 0;
        };
        std::vector<State> st (nb);
        std::vector<double> lift (nb), spread (nb), binLift (static_cast<size_t> (bins));
        std::vector<std::array<double, 3>> dir (nb);
        std::vector<double> window (frame);
        for (int j = 0; j < frame; ++j)
            window[size_t (j)] = std::sqrt (0.5 - 0.5 * std::cos (2.0 * pi * j / frame));
        const Signal* ins[4] = {&in.w, &in.x, &in.y, &in.z};
        BFormat out (n);
        Signal* outs[4] = {&out.w, &out.x, &out.y, &out.z};
        Signal time (frame);
        std::vector<cd> freq (bins);
        fftw_plan f =
            fftw_plan_dft_r2c_1d (frame, time.data (), reinterpret_cast<fftw_complex*> (freq.data ()), FFTW_ESTIMATE);
        fftw_plan bw =
            fftw_plan_dft_c2r_1d (frame, reinterpret_cast<fftw_complex*> (freq.data ()), time.data (), FFTW_ESTIMATE);
        std::vector<std::vector<cd>> x (4, std::vector<cd> (bins));
        auto windowOf = [&] (double cosAngle, double zeroAt)
        {
            const double angle = std::acos (std::clamp (cosAngle, -1.0, 1.0));
            if (angle <= halfWidth)
                return 1.0;
            if (angle >= zeroAt)
                return 0.0;
            return 0.5 + 0.5 * std::cos (pi * (angle - halfWidth) / (zeroAt - halfWidth));
        };
        auto beamAt = [&] (int k, double dx, double dy, double dz)
        {
            // A hypercardioid towards d: 0.25 sqrt2 W + 0.75 (d · (X, Y, Z)). A plane wave s from
            // d gives 0.25 s + 0.75 s = s.
            return 0.25 * root2 * x[0][size_t (k)] +
                   0.75 * (dx * x[1][size_t (k)] + dy * x[2][size_t (k)] + dz * x[3][size_t (k)]);
        };
        for (long start = -frame; start < long (n); start += hop)
        {
            for (int c = 0; c < 4; ++c)
            {
                for (int j = 0; j < frame; ++j)
                {
                    const long t = start + j;
                    time[size_t (j)] = t >= 0 && size_t (t) < n ? (*ins[c])[size_t (t)] * window[size_t (j)] : 0.0;
                }
                fftw_execute (f);
                x[size_t (c)] = freq;
            }
            // The covariance is built only for law 3 and for the covariance-domain output, the two
            // parts that read it.
            if (o.law == 3 || o.mixing)
                for (int b = 0; b < bandCount; ++b)
                {
                    const double a = keep[size_t (b)];
                    auto& cov = st[size_t (b)].cov;
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                        {
                            cd sum = 0.0;
                            for (int k = layout.bandStart (b); k < layout.bandStart (b + 1); ++k)
                                sum += x[size_t (i)][size_t (k)] * std::conj (x[size_t (j)][size_t (k)]);
                            cov[size_t (4 * i + j)] = a * cov[size_t (4 * i + j)] + (1.0 - a) * sum;
                        }
                }
            for (int b = 0; b < bandCount; ++b)
            {
                State& s = st[size_t (b)];
                double ix = 0, iy = 0, iz = 0, e = 0;
                const int first = layout.bandStart (b), last = layout.bandStart (b + 1);
                for (int k = first; k < last; ++k)
                {
                    const cd p = root2 * x[0][size_t (k)];
                    ix += std::real (std::conj (p) * x[1][size_t (k)]);
                    iy += std::real (std::conj (p) * x[2][size_t (k)]);
                    iz += std::real (std::conj (p) * x[3][size_t (k)]);
                    e += 0.5 * (std::norm (p) + std::norm (x[1][size_t (k)]) + std::norm (x[2][size_t (k)]) +
                                std::norm (x[3][size_t (k)]));
                }
                const double a = keep[size_t (b)], as = keepSlow[size_t (b)];
                s.ix = a * s.ix + (1 - a) * ix, s.iy = a * s.iy + (1 - a) * iy, s.iz = a * s.iz + (1 - a) * iz;
                s.e = a * s.e + (1 - a) * e;
                s.sx = as * s.sx + (1 - as) * ix, s.sy = as * s.sy + (1 - as) * iy, s.sz = as * s.sz + (1 - as) * iz;
                s.se = as * s.se + (1 - as) * e;
                const double length = std::sqrt (s.ix * s.ix + s.iy * s.iy + s.iz * s.iz);
                // u is updated only while the intensity is longer than 1e-6 of the energy.
                // Otherwise the band keeps its last direction.
                if (length > 1e-6 * s.e && s.e > 1e-20)
                    s.ux = s.ix / length, s.uy = s.iy / length, s.uz = s.iz / length;
                // psi comes from the slow averages. A silent band counts as fully diffuse, psi =
                // 1, which makes r = 0.
                const double psi =
                    s.se > 1e-20
                        ? std::clamp (1.0 - std::sqrt (s.sx * s.sx + s.sy * s.sy + s.sz * s.sz) / s.se, 0.0, 1.0)
                        : 1.0;
                const double fl = ratioFloor[size_t (b)];
                const double r = std::clamp ((1.0 - psi - fl) / (1.0 - fl), 0.0, 1.0);
                auto& d = dir[size_t (b)];
                if (o.atFocus)
                    d = {1.0, 0.0, 0.0};
                else if (o.steer == 2)
                {
                    // Between the focus and u, as far towards u as the tile is direct: a plane wave's own direction.
                    const double bx = r * s.ux + (1.0 - r), by = r * s.uy, bz = r * s.uz;
                    const double bl = std::sqrt (bx * bx + by * by + bz * bz);
                    d = bl > 1e-9 ? std::array<double, 3>{bx / bl, by / bl, bz / bl}
                                  : std::array<double, 3>{1.0, 0.0, 0.0};
                }
                else if (o.steer == 1 && std::acos (std::clamp (s.ux, -1.0, 1.0)) > halfWidth)
                {
                    const double side = std::sqrt (s.uy * s.uy + s.uz * s.uz);
                    d = {std::cos (halfWidth), side > 1e-9 ? std::sin (halfWidth) * s.uy / side : std::sin (halfWidth),
                         side > 1e-9 ? std::sin (halfWidth) * s.uz / side : 0.0};
                }
                else
                    d = {s.ux, s.uy, s.uz};
                double gate = 0.0;
                if (o.law == 0)
                    gate = windowOf (s.ux, o.zeroAt * halfWidth) * std::sqrt (r);
                else if (o.law == 3)
                {
                    // This band's covariance, or shared with its neighbours (1/4, 1/2, 1/4) for a steadier estimate.
                    std::array<cd, 16> cv = s.cov;
                    if (o.covSpread)
                    {
                        // Bands at the edges stand in for their missing neighbour with their own
                        // covariance.
                        const auto& below = st[size_t (std::max (b - 1, 0))].cov;
                        const auto& above = st[size_t (std::min (b + 1, bandCount - 1))].cov;
                        for (size_t e = 0; e < 16; ++e)
                            cv[e] = 0.5 * cv[e] + 0.25 * (below[e] + above[e]);
                    }
                    const double cvEnergy =
                        0.5 * (2.0 * std::real (cv[0]) + std::real (cv[5]) + std::real (cv[10]) + std::real (cv[15]));
                    // Towards the beam's direction d (the focus, or the cone's point nearest u).
                    const std::array<double, 3> e3 = o.estimateAtFocus ? std::array<double, 3>{1.0, 0.0, 0.0} : d;
                    // bw4 is the hypercardioid's weights and av the plane-wave encoding, both
                    // towards e3. With real weights and a Hermitian covariance, bᵀ C b equals bᵀ
                    // Re (C) b, so p sums only real parts.
                    const double bw4[4] = {0.25 * root2, 0.75 * e3[0], 0.75 * e3[1], 0.75 * e3[2]},
                                 av[4] = {1.0 / root2, e3[0], e3[1], e3[2]};
                    const double shape[4] = {0.5, 1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
                    double p = 0.0;
                    for (int i = 0; i < 4; ++i)
                        for (int j = 0; j < 4; ++j)
                            p += bw4[i] * bw4[j] * std::real (cv[size_t (4 * i + j)]);
                    std::array<cd, 16> rr = cv;
                    for (int i = 0; i < 4; ++i)
                        rr[size_t (5 * i)] += o.loading * cvEnergy * shape[i];
                    cd z[4] = {av[0], av[1], av[2], av[3]};
                    for (int pp = 0; pp < 4; ++pp)
                        for (int q = pp + 1; q < 4; ++q)
                        {
                            const cd m = rr[size_t (4 * q + pp)] / rr[size_t (5 * pp)];
                            for (int col = pp; col < 4; ++col)
                                rr[size_t (4 * q + col)] -= m * rr[size_t (4 * pp + col)];
                            z[q] -= m * z[pp];
                        }
                    for (int pp = 3; pp >= 0; --pp)
                    {
                        for (int col = pp + 1; col < 4; ++col)
                            z[pp] -= rr[size_t (4 * pp + col)] * z[col];
                        z[pp] /= rr[size_t (5 * pp)];
                    }
                    double norm = 0.0;
                    for (int i = 0; i < 4; ++i)
                        norm += av[i] * std::real (z[i]);
                    // The minimum-variance power towards e3. A norm of 1e-30 or less gives 0, and
                    // then a ratio of 0.
                    const double capon = norm > 1e-30 ? 1.0 / norm : 0.0;
                    const double energy = o.fastDiffuse > 0.0 ? s.e : s.se;
                    // The hypercardioid passes a quarter of an isotropic field: W's weight
                    // squared, 0.125, times 1/2, plus 0.5625 times 1/3 for X, gives 0.0625 +
                    // 0.1875. An isotropic field of unit power also has E = 1.
                    const double diffuse = o.over * (1.0 - r) * energy / 4.0;
                    const double ratio = p > 1e-20 ? std::clamp ((capon - diffuse) / p, 0.0, 1.0) : 0.0;
                    // With trustWindow, the window's end moves from 2 half widths at r = 1 to
                    // zeroAt at r = 0. For example, zeroAt 4 and r = 0.5 give 3 half widths.
                    const double zeroAt = o.trustWindow ? 2.0 + (o.zeroAt - 2.0) * (1.0 - r) : o.zeroAt;
                    gate = windowOf (s.ux, zeroAt * halfWidth) * std::pow (ratio, o.exponent);
                }
                else
                {
                    // Laws 1 and 2, and any law other than 0 and 3, measure the beam's power over
                    // the band's bins towards d.
                    double p = 0.0;
                    for (int k = first; k < last; ++k)
                        p += std::norm (beamAt (k, d[0], d[1], d[2]));
                    s.p = keepPower * s.p + (1.0 - keepPower) * p;
                    const double energy = o.fastDiffuse > 0.0 ? s.e : s.se;
                    const double diffuse = o.over * (1.0 - r) * energy / 4.0;
                    const double ratio = s.p > 1e-20 ? std::clamp ((s.p - diffuse) / s.p, 0.0, 1.0) : 0.0;
                    const double zeroAt = o.trustWindow ? 2.0 + (o.zeroAt - 2.0) * (1.0 - r) : o.zeroAt;
                    gate = windowOf (s.ux, zeroAt * halfWidth) * std::pow (ratio, o.exponent);
                    if (o.law == 2)
                        gate *= std::sqrt (r);
                }
                const double goal = (1.0 - floor) * gate;
                // The lift is smoothed with the attack coefficient while its goal rises and with
                // the release coefficient while it falls.
                const double k = goal < s.lift ? keepDown : keepUp;
                s.lift = k * s.lift + (1.0 - k) * goal;
                lift[size_t (b)] = s.lift;
            }
            // Each band's lift is mixed 1/4, 1/2, 1/4 with its neighbours. At the edges the band
            // stands in for its missing neighbour.
            for (int b = 0; b < bandCount; ++b)
                spread[size_t (b)] = 0.5 * lift[size_t (b)] + 0.25 * (lift[size_t (std::max (b - 1, 0))] +
                                                                      lift[size_t (std::min (b + 1, bandCount - 1))]);
            for (int b = 0; b < bandCount; ++b)
                for (int k = layout.bandStart (b); k < layout.bandStart (b + 1); ++k)
                {
                    // Bins below the band's centre interpolate towards the band below, bins above
                    // it towards the band above. t is 0 at this band's centre and 1 at the
                    // neighbour's. For example, centres 11.5 and 16 give bin 14 t = 2.5 / 4.5 ≈
                    // 0.56. The edge bands' outer halves stay flat.
                    const int other =
                        double (k) < centre[size_t (b)] ? std::max (b - 1, 0) : std::min (b + 1, bandCount - 1);
                    const double distance = centre[size_t (other)] - centre[size_t (b)];
                    const double t = other == b || distance == 0.0 ? 0.0 : (double (k) - centre[size_t (b)]) / distance;
                    binLift[size_t (k)] = spread[size_t (b)] + t * (spread[size_t (other)] - spread[size_t (b)]);
                }
            std::vector<std::vector<cd>> y (4, std::vector<cd> (bins));
            for (int b = 0; b < bandCount; ++b)
            {
                const auto& d = dir[size_t (b)];
                const double enc[4] = {1.0 / root2, d[0], d[1], d[2]};
                const std::array<double, 3> bd = o.beamAtFocus ? std::array<double, 3>{1.0, 0.0, 0.0} : d;
                // Per band, the covariance-domain output replaces the per-bin lift. The prototype
                // q = floor I + l a bᵀ has the same form as the plain output, and M is the matrix
                // nearest q that gives the target covariance. The band's spread lift is used, not
                // the interpolated per-bin one.
                if (o.mixing)
                {
                    const double bw[4] = {0.25 * root2, 0.75 * bd[0], 0.75 * bd[1], 0.75 * bd[2]};
                    const double l = spread[size_t (b)];
                    Mat4 q{}, cx = st[size_t (b)].cov, cy{};
                    double trace = 0.0;
                    // A ridge of 1e-6 of the trace makes cx positive definite, so its Cholesky
                    // factor exists even for a single plane wave.
                    for (size_t i = 0; i < 4; ++i)
                        trace += std::real (cx[5 * i]);
                    for (size_t i = 0; i < 4; ++i)
                        cx[5 * i] += 1e-6 * trace + 1e-30;
                    const double energy =
                        0.5 * (2.0 * std::real (cx[0]) + std::real (cx[5]) + std::real (cx[10]) + std::real (cx[15]));
                    // With l at its largest, 1 - floor, the direct power is (1 - floor²) E. Added
                    // to floor² cx, the target then keeps the band's energy.
                    const double direct = (1.0 - floor * floor) * std::pow (l / (1.0 - floor), 2.0) * energy;
                    for (size_t i = 0; i < 4; ++i)
                        for (size_t j = 0; j < 4; ++j)
                        {
                            q[4 * i + j] = (i == j ? floor : 0.0) + l * enc[i] * bw[j];
                            cy[4 * i + j] = floor * floor * cx[4 * i + j] + direct * enc[i] * enc[j];
                        }
                    Mat4 m;
                    // If a factorisation or an inverse fails, the prototype itself is applied.
                    if (!optimalMixing (cx, cy, q, m))
                        m = q;
                    for (int k = layout.bandStart (b); k < layout.bandStart (b + 1); ++k)
                        for (size_t c = 0; c < 4; ++c)
                        {
                            cd v = 0.0;
                            for (size_t j = 0; j < 4; ++j)
                                v += m[4 * c + j] * x[j][size_t (k)];
                            y[c][size_t (k)] = v;
                        }
                    continue;
                }
                // Per bin: floor x plus the interpolated lift times the beam towards bd,
                // re-encoded at d. With beamAtFocus the beam looks at the focus but is re-encoded
                // at the steered direction.
                for (int k = layout.bandStart (b); k < layout.bandStart (b + 1); ++k)
                {
                    const cd beam = beamAt (k, bd[0], bd[1], bd[2]);
                    for (int c = 0; c < 4; ++c)
                        y[size_t (c)][size_t (k)] =
                            floor * x[size_t (c)][size_t (k)] + binLift[size_t (k)] * enc[c] * beam;
                }
            }
            for (int c = 0; c < 4; ++c)
            {
                for (int k = 0; k < bins; ++k)
                    freq[size_t (k)] = y[size_t (c)][size_t (k)] / double (frame);
                fftw_execute (bw);
                for (int j = 0; j < frame; ++j)
                {
                    const long t = start + j;
                    if (t >= 0 && size_t (t) < n)
                        (*outs[c])[size_t (t)] += time[size_t (j)] * window[size_t (j)];
                }
            }
        }
        fftw_destroy_plan (f);
        fftw_destroy_plan (bw);
        return out;
    }

    // An oracle that knows the target: per frame and tile (a band of DirectionalAnalysis, or one bin), the
    // amplitude gain floor + (1 - floor) sqrt (T / (T + R)) from the target's and the rest's true energies
    // (W and X, Y, Z alike), applied to the mix with the same frames. What a tile resolution allows at best.
    // With `beam`: the filter's own structure, out = floor x + lift B x with B the hypercardioid at the target
    // (re-encoded there) and lift = (1 - floor) sqrt (T / (T + R)) from the energies of B's output of the target
    // and of the rest: the best that structure allows.
    BFormat oracle (const Scene& scene, double depth, bool perBin, int frame = 1024, bool beam = false)
    {
        // Hann frames of `frame` samples, zero-padded to FFTs of 2 * frame, at hops of half a
        // frame. With unit gains the overlap-add gives back the input.
        const int fft = 2 * frame, hop = frame / 2, bins = fft / 2 + 1;
        const BFormat& in = scene.mix;
        const BFormat& tgt = scene.sources[0];
        const size_t n = in.size ();
        const double floor = std::pow (10.0, -depth / 20.0);
        DirectionalAnalysis layout;
        layout.prepare (rate, fft, hop);
        std::vector<double> window (frame);
        for (int j = 0; j < frame; ++j)
            window[size_t (j)] = 0.5 - 0.5 * std::cos (2.0 * pi * j / frame);
        const Signal* mixC[4] = {&in.w, &in.x, &in.y, &in.z};
        const Signal* tgtC[4] = {&tgt.w, &tgt.x, &tgt.y, &tgt.z};
        BFormat out (n);
        Signal* outs[4] = {&out.w, &out.x, &out.y, &out.z};
        Signal time (fft);
        std::vector<std::complex<double>> freq (bins);
        fftw_plan f =
            fftw_plan_dft_r2c_1d (fft, time.data (), reinterpret_cast<fftw_complex*> (freq.data ()), FFTW_ESTIMATE);
        fftw_plan b =
            fftw_plan_dft_c2r_1d (fft, reinterpret_cast<fftw_complex*> (freq.data ()), time.data (), FFTW_ESTIMATE);
        // m holds the mix's spectra and t the target's, per channel and frame. Both use the same
        // window, so the rest is m - t bin by bin.
        std::vector<std::vector<std::complex<double>>> m (4), t (4);
        auto transform = [&] (const Signal& x, long start, std::vector<std::complex<double>>& into)
        {
            std::fill (time.begin (), time.end (), 0.0);
            for (int j = 0; j < frame; ++j)
                if (start + j >= 0 && size_t (start + j) < n)
                    time[size_t (j)] = x[size_t (start + j)] * window[size_t (j)];
            fftw_execute (f);
            into = freq;
        };
        for (long start = -frame; start < long (n); start += hop)
        {
            for (int c = 0; c < 4; ++c)
            {
                transform (*mixC[c], start, m[size_t (c)]);
                transform (*tgtC[c], start, t[size_t (c)]);
            }
            std::vector<double> g (bins);
            // The hypercardioid at the front (azimuth 0), and the plane-wave encoding that
            // re-encodes its output there.
            const double beamWeights[4] = {0.25 * std::sqrt (2.0), 0.75, 0.0, 0.0};
            const double encodeWeights[4] = {1.0 / std::sqrt (2.0), 1.0, 0.0, 0.0};
            auto beamOf = [&] (const std::vector<std::vector<std::complex<double>>>& v, int k, bool rest)
            {
                std::complex<double> y = 0.0;
                for (int c = 0; c < 4; ++c)
                    y += beamWeights[c] *
                         (rest ? m[size_t (c)][size_t (k)] - v[size_t (c)][size_t (k)] : v[size_t (c)][size_t (k)]);
                return y;
            };
            // With `beam`, the energies of the beam's output of the target and of the rest.
            // Otherwise, the target's and the rest's energies summed over all four channels.
            auto energy = [&] (int k, double& te, double& re)
            {
                if (beam)
                {
                    te += std::norm (beamOf (t, k, false));
                    re += std::norm (beamOf (t, k, true));
                    return;
                }
                for (int c = 0; c < 4; ++c)
                {
                    te += std::norm (t[size_t (c)][size_t (k)]);
                    re += std::norm (m[size_t (c)][size_t (k)] - t[size_t (c)][size_t (k)]);
                }
            };
            for (int band = 0; band < layout.bands (); ++band)
            {
                double te = 0.0, re = 0.0;
                for (int k = layout.bandStart (band); k < layout.bandStart (band + 1); ++k)
                {
                    // Per bin, the energies restart at each bin and each bin gets its own gain.
                    // Per band, they add up over the band and one gain is given to all its bins.
                    if (perBin)
                        te = re = 0.0;
                    energy (k, te, re);
                    if (perBin)
                        g[size_t (k)] = floor + (1.0 - floor) * std::sqrt (te / std::max (te + re, 1e-30));
                }
                if (!perBin)
                    for (int k = layout.bandStart (band); k < layout.bandStart (band + 1); ++k)
                        g[size_t (k)] = floor + (1.0 - floor) * std::sqrt (te / std::max (te + re, 1e-30));
            }
            for (int c = 0; c < 4; ++c)
            {
                for (int k = 0; k < bins; ++k)
                    freq[size_t (k)] = beam ? (floor * m[size_t (c)][size_t (k)] +
                                               (g[size_t (k)] - floor) * encodeWeights[c] * beamOf (m, k, false)) /
                                                  double (fft)
                                            : g[size_t (k)] * m[size_t (c)][size_t (k)] / double (fft);
                fftw_execute (b);
                for (int j = 0; j < fft; ++j)
                    if (start + j >= 0 && size_t (start + j) < n)
                        (*outs[c])[size_t (start + j)] += time[size_t (j)];
            }
        }
        fftw_destroy_plan (f);
        fftw_destroy_plan (b);
        return out;
    }

    // Levels (dB) of consecutive blocks of `seconds`, after the first half second.
    std::vector<double> blockLevels (const Stereo& s, double seconds)
    {
        // The first half second (24000 samples) is skipped, and a last block shorter than
        // `seconds` is dropped. The 1e-300 keeps a silent block finite in dB.
        const size_t block = size_t (seconds * rate), skip = size_t (0.5 * rate);
        std::vector<double> levels;
        for (size_t at = skip; at + block <= s.l.size (); at += block)
        {
            double p = 0.0;
            for (size_t i = at; i < at + block; ++i)
                p += s.l[i] * s.l[i] + s.r[i] * s.r[i];
            levels.push_back (10.0 * std::log10 (p / double (block) + 1e-300));
        }
        return levels;
    }

    // The population standard deviation, dividing by the count, of the levels in dB.
    double deviation (const std::vector<double>& v)
    {
        double mean = 0.0, sq = 0.0;
        for (double x : v)
            mean += x;
        mean /= double (v.size ());
        for (double x : v)
            sq += (x - mean) * (x - mean);
        return std::sqrt (sq / double (v.size ()));
    }

    // The two channels' mean powers added, in dB.
    double levelDb (const Stereo& s)
    {
        return 10.0 * std::log10 (power (s.l) + power (s.r));
    }

    // A default-constructed tuning. It is used by the tables, and it is the base for the variants
    // and the click runs.
    FocusFilter::Tuning chosen;

    void sparseTable (size_t n)
    {
        // Every sparse-scene part uses seed 27, so they all measure the same scene and their rows
        // can be compared.
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, false, 1.0, 27);
        const auto refs = referencesOf (scene, n);
        const auto plain = separate (decodeStereo (scene.mix), refs);
        std::printf ("\n1. Sparse scene (%.0f s): SIR / SAR in dB, rise = SIR - unfocused SIR\n", double (n) / rate);
        std::printf ("| method | width | depth | SIR | rise | SAR |\n|---|---|---|---|---|---|\n");
        std::printf ("| unfocused decode | - | - | %.1f | 0.0 | %.1f |\n", plain.sir, plain.sar);
        const auto beam = separate (hypercardioid (scene.mix), refs);
        std::printf ("| hypercardioid beam | - | - | %.1f | %.1f | %.1f |\n", beam.sir, beam.sir - plain.sir, beam.sar);
        // Two settings: width 30 with depth 18, and width 20 with depth 24.
        for (auto [w, d] : {std::pair{30.0, 18.0}, std::pair{20.0, 24.0}})
        {
            const auto p = separate (decodeStereo (prototype (scene.mix, w, d)), refs);
            std::printf ("| prototype (Gaussian, 3x5) | %.0f | %.0f | %.1f | %.1f | %.1f |\n", w, d, p.sir,
                         p.sir - plain.sir, p.sar);
        }
        for (bool perBin : {false, true})
        {
            // Both oracles use depth 18 with frames of 1024: one gain per band, then one per bin.
            const auto o = separate (decodeStereo (oracle (scene, 18.0, perBin)), refs);
            std::printf ("| oracle per %s (knows the target) | - | 18 | %.1f | %.1f | %.1f |\n",
                         perBin ? "bin" : "band", o.sir, o.sir - plain.sir, o.sar);
        }
        for (auto [w, d] : {std::pair{30.0, 18.0}, std::pair{20.0, 24.0}})
        {
            const auto f = separate (decodeStereo (focused (scene.mix, w, d, chosen)), refs);
            std::printf ("| focus filter | %.0f | %.0f | %.1f | %.1f | %.1f |\n", w, d, f.sir, f.sir - plain.sir,
                         f.sar);
        }
    }

    void tuningSweep (size_t n)
    {
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, false, 1.0, 27);
        const auto refs = referencesOf (scene, n);
        const auto plain = separate (decodeStereo (scene.mix), refs);
        std::printf ("\nTuning sweep, sparse scene, width 30, depth 18\n");
        std::printf ("| analysis time scale | ratio exponent | lookahead | rise | SAR | diffuse level | "
                     "100 ms deviation |\n|---|---|---|---|---|---|---|\n");
        std::mt19937 rng (32);
        // A pink diffuse field alone, half the scene's length, from its own seed. It measures the
        // filter's effect on a field with no direction.
        const BFormat diffuse = diffuseField (n / 2, rng, 1.0, false);
        const double diffuseLevel = levelDb (decodeStereo (diffuse));
        std::vector<FocusFilter::Tuning> tunings;
        // 2 time scales x 2 exponents x 3 lookaheads give 12 tunings. All use a ratio-floor scale
        // of 2.5 and gains smoothed over 10 ms.
        for (double ts : {0.12, 0.06})
            for (float ex : {0.5f, 1.0f})
                for (int look : {0, 1, 2})
                {
                    FocusFilter::Tuning t;
                    t.analysisTimeScale = ts;
                    t.ratioFloorScale = 2.5f;
                    t.gainTimeConstant = 0.01;
                    t.ratioExponent = ex;
                    t.lookahead = look;
                    tunings.push_back (t);
                }
        for (const auto& t : tunings)
        {
            const auto f = separate (decodeStereo (focused (scene.mix, 30.0, 18.0, t)), refs);
            const Stereo d = decodeStereo (focused (diffuse, 30.0, 18.0, t));
            // The diffuse level is the focused field's against its unfocused decode. The deviation
            // is over the focused field's 100 ms blocks.
            std::printf ("| %.2f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f |\n", t.analysisTimeScale,
                         double (t.ratioExponent), double (t.lookahead), f.sir - plain.sir, f.sar,
                         levelDb (d) - diffuseLevel, deviation (blockLevels (d, 0.1)));
        }
    }

    // Where the artefacts come from: what the filter does to one component, read as the difference its small
    // copy makes (the gains hardly move for 1e-3 of it), against that component's own decode and projection.
    void artefactSources (size_t n, const FocusFilter::Tuning& t)
    {
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, false, 1.0, 27);
        const Stereo base = decodeStereo (focused (scene.mix, 30.0, 18.0, t));
        // The component is added at 1e-3, and the output's change is divided by 1e-3. This leaves
        // the filter's response to that component under the gains the scene itself sets.
        const double eps = 1e-3;
        auto probe = [&] (const BFormat& c, const char* name)
        {
            BFormat m = scene.mix;
            for (size_t i = 0; i < n; ++i)
            {
                m.w[i] += eps * c.w[i];
                m.x[i] += eps * c.x[i];
                m.y[i] += eps * c.y[i];
                m.z[i] += eps * c.z[i];
            }
            Stereo d = decodeStereo (focused (m, 30.0, 18.0, t));
            for (size_t i = 0; i < n; ++i)
            {
                d.l[i] = (d.l[i] - base.l[i]) / eps;
                d.r[i] = (d.r[i] - base.r[i]) / eps;
            }
            const Stereo ref = decodeStereo (c);
            // The component's output against its own decode: the explained part and the rest.
            const auto sep = separate (d, {ref});
            // The level is the component's output against its own decode. The SAR uses that decode
            // as the only reference, so it compares what the decode explains with what it does
            // not.
            std::printf ("| %s | %.1f | %.1f |\n", name, levelDb (d) - levelDb (ref), sep.sar);
        };
        std::printf ("\nArtefacts by component (level: output against its decode, dB; own SAR, dB)\n"
                     "| component | level | explained / unexplained |\n|---|---|---|\n");
        probe (scene.sources[0], "target");
        BFormat others (n);
        for (size_t s = 1; s < scene.sources.size (); ++s)
            for (size_t i = 0; i < n; ++i)
            {
                others.w[i] += scene.sources[s].w[i];
                others.x[i] += scene.sources[s].x[i];
                others.y[i] += scene.sources[s].y[i];
                others.z[i] += scene.sources[s].z[i];
            }
        probe (others, "other sources");
        probe (scene.diffuse, "diffuse field");
    }

    // Where the SAR is lost: the target with each kind of interference alone (the diffuse field at the full
    // scene's power, the other four sources without it) and the whole scene, for a tuning.
    void diagnose (size_t n, const FocusFilter::Tuning& t, const char* name)
    {
        struct Case
        {
            const char* what;
            std::vector<double> azimuths;
            double diffuseShare;
        };
        // A share of 5 with the target alone gives a diffuse power of 5, the same as the whole
        // scene's: 5 sources at share 1.
        const Case cases[] = {{"target alone", {0.0}, 0.0},
                              {"target + diffuse", {0.0}, 5.0},
                              {"target + others", {0.0, 60.0, 120.0, 180.0, -90.0}, 0.0},
                              {"whole scene", {0.0, 60.0, 120.0, 180.0, -90.0}, 1.0}};
        std::printf ("| %s |", name);
        for (const auto& c : cases)
        {
            const Scene scene = makeScene (n, c.azimuths, false, c.diffuseShare, 27);
            const auto refs = referencesOf (scene, n);
            const auto plain = separate (decodeStereo (scene.mix), refs);
            const auto f = separate (decodeStereo (focused (scene.mix, 30.0, 18.0, t)), refs);
            // The SIR rise over the unfocused decode, then the SAR, for each case in turn, all in
            // one row.
            std::printf (" %.1f / %.1f |", f.sir - plain.sir, f.sar);
        }
        std::printf ("\n");
    }

    // Ways to a higher SAR, each a change of the first choice (or of the FFTs of N where named "N:"): the whole sparse
    // scene (width 30, depth 18) and a diffuse field alone (its level against the floor, its 100 ms levels' deviation).
    void variants (size_t n, const std::string& only)
    {
        std::vector<std::pair<std::string, FocusFilter::Tuning>> list;
        // Every variant starts from the chosen tuning with FFTs of 2N, 10 ms gain smoothing and a
        // release of 0. Only then is its own change applied.
        auto with = [&] (const std::string& name, auto change)
        {
            // From the first choice: FFTs of 2N, gains smoothed over 10 ms both ways.
            FocusFilter::Tuning t = chosen;
            t.padded = true;
            t.gainTimeConstant = 0.01;
            t.gainRelease = 0.0;
            change (t);
            list.emplace_back (name, t);
        };
        // The chosen tuning itself comes first, unmodified, as the reference row.
        list.emplace_back ("chosen", chosen);
        with ("first choice", [] (FocusFilter::Tuning&) {});
        with ("FFT of N, sqrt-Hann pair", [] (FocusFilter::Tuning& t) { t.padded = false; });
        with ("release 30 ms", [] (FocusFilter::Tuning& t) { t.gainRelease = 0.03; });
        with ("release 60 ms", [] (FocusFilter::Tuning& t) { t.gainRelease = 0.06; });
        with ("attack 3 ms, release 30 ms",
              [] (FocusFilter::Tuning& t)
              {
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.03;
              });
        with ("beam Wiener share (1/4)", [] (FocusFilter::Tuning& t) { t.wienerDiffuse = 0.25f; });
        with ("share r^0.3", [] (FocusFilter::Tuning& t) { t.ratioExponent = 0.3f; });
        with ("roll-off 0.5", [] (FocusFilter::Tuning& t) { t.rollOff = 0.5f; });
        with ("roll-off 2", [] (FocusFilter::Tuning& t) { t.rollOff = 2.0f; });
        with ("band spread 0", [] (FocusFilter::Tuning& t) { t.bandSpread = 0.0f; });
        with ("band spread 0.33", [] (FocusFilter::Tuning& t) { t.bandSpread = 0.33f; });
        with ("ratio floor x2", [] (FocusFilter::Tuning& t) { t.ratioFloorScale = 2.0f; });
        with ("ratio floor x3", [] (FocusFilter::Tuning& t) { t.ratioFloorScale = 3.0f; });
        with ("N: 3 ms both ways",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.0;
              });
        with ("N: attack 3, release 10",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.01;
              });
        with ("N: 5 ms both ways",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.005;
                  t.gainRelease = 0.0;
              });
        with ("N: analysis 0.03, ratio floor x3",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.01;
                  t.analysisTimeScale = 0.03;
                  t.ratioFloorScale = 3.0f;
              });
        with ("N: analysis 0.04, ratio floor x3",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.01;
                  t.analysisTimeScale = 0.04;
                  t.ratioFloorScale = 3.0f;
              });
        with ("N: analysis 0.03, ratio floor x3.5",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.01;
                  t.analysisTimeScale = 0.03;
                  t.ratioFloorScale = 3.5f;
              });
        with ("N: attack 3, release 30",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.03;
              });
        with ("N: attack 3, release 30, roll-off 2",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.03;
                  t.rollOff = 2.0f;
              });
        with ("N: attack 3, release 30, ratio floor x2",
              [] (FocusFilter::Tuning& t)
              {
                  t.padded = false;
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.03;
                  t.ratioFloorScale = 2.0f;
              });
        with ("attack 0, release 30 ms",
              [] (FocusFilter::Tuning& t)
              {
                  t.gainTimeConstant = 0.0001;
                  t.gainRelease = 0.03;
              });
        with ("attack 3, release 20 ms, roll-off 2",
              [] (FocusFilter::Tuning& t)
              {
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.02;
                  t.rollOff = 2.0f;
              });
        with ("attack 3, release 30, roll-off 2, r^0.3",
              [] (FocusFilter::Tuning& t)
              {
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.03;
                  t.rollOff = 2.0f;
                  t.ratioExponent = 0.3f;
              });
        with ("attack 3, release 30, roll-off 2, look-ahead 1",
              [] (FocusFilter::Tuning& t)
              {
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.03;
                  t.rollOff = 2.0f;
                  t.lookahead = 1;
              });
        with ("attack 3, release 30, analysis 0.03",
              [] (FocusFilter::Tuning& t)
              {
                  t.gainTimeConstant = 0.003;
                  t.gainRelease = 0.03;
                  t.analysisTimeScale = 0.03;
                  t.ratioFloorScale = 3.0f;
              });
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, false, 1.0, 27);
        const auto refs = referencesOf (scene, n);
        const auto plain = separate (decodeStereo (scene.mix), refs);
        std::mt19937 rng (32);
        const BFormat diffuse = diffuseField (n / 2, rng, 1.0, false);
        const double diffuseLevel = levelDb (decodeStereo (diffuse));
        std::printf ("| variant | rise | SAR | diffuse level | 100 ms deviation |\n|---|---|---|---|---|\n");
        for (const auto& [name, t] : list)
        {
            // `only` keeps the variants whose names contain it. An empty string keeps every
            // variant.
            if (!only.empty () && name.find (only) == std::string::npos)
                continue;
            const auto f = separate (decodeStereo (focused (scene.mix, 30.0, 18.0, t)), refs);
            const Stereo d = decodeStereo (focused (diffuse, 30.0, 18.0, t));
            std::printf ("| %s | %.1f | %.1f | %.2f | %.2f |\n", name.c_str (), f.sir - plain.sir, f.sar,
                         levelDb (d) - diffuseLevel, deviation (blockLevels (d, 0.1)));
            // Rows are flushed as they finish, so slow runs show progress.
            std::fflush (stdout);
        }
    }

    // A 300 Hz tone from 60 degrees while the focus jumps on and off it, width and depth change and the switch
    // turns: the largest sample step of the stereo output over the steady tone's, in units of peak * pi / hop (the
    // click test's allowance for a gain ramp of one hop).
    void clicks (const FocusFilter::Tuning& t, const char* name)
    {
        // A 4 s tone at 300 Hz, peak 0.25, from 60 degrees, which is where the focus starts.
        const size_t frames = size_t (rate * 4.0);
        BFormat in (frames);
        Signal tone (frames);
        for (size_t i = 0; i < frames; ++i)
            tone[i] = 0.25 * std::sin (2.0 * pi * 300.0 * double (i) / rate);
        encode (tone, 60.0, 0.0, in);
        FocusFilter focus;
        focus.setTuning (t);
        focus.prepare (rate);
        focus.setWidth (30.0f);
        focus.setDepth (18.0f);
        focus.setFocus (60.0f, 0.0f);
        focus.setEnabled (true);
        std::mt19937 rng (5);
        std::uniform_int_distribution<int> gap (int (rate * 0.05), int (rate * 0.2));
        // The first change comes at 0.3 s and the next ones 50 to 200 ms apart. They cycle through
        // the six cases in order.
        size_t next = size_t (rate * 0.3);
        int change = 0;
        BFormat out (frames);
        // 4 s at 48 kHz is 192000 frames, a multiple of 64, so every chunk is a full 64 frames.
        for (size_t start = 0; start < frames; start += 64)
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
                next = start + size_t (gap (rng));
            }
            float work[64 * 4];
            for (size_t j = 0; j < 64; ++j)
            {
                work[4 * j] = float (in.w[start + j]);
                work[4 * j + 1] = float (in.x[start + j]);
                work[4 * j + 2] = float (in.y[start + j]);
                work[4 * j + 3] = float (in.z[start + j]);
            }
            focus.process (work, 64);
            for (size_t j = 0; j < 64; ++j)
            {
                out.w[start + j] = work[4 * j];
                out.x[start + j] = work[4 * j + 1];
                out.y[start + j] = work[4 * j + 2];
                out.z[start + j] = work[4 * j + 3];
            }
        }
        // `steady` is the largest sample step of the unprocessed tone: about peak * 2π * 300 /
        // 48000 per channel. Only the output's step beyond that counts.
        const Stereo a = decodeStereo (in), b = decodeStereo (out);
        double peak = 0.0, steady = 0.0, step = 0.0;
        for (size_t i = 1; i < frames; ++i)
        {
            peak = std::max ({peak, std::abs (a.l[i]), std::abs (a.r[i])});
            steady = std::max ({steady, std::abs (a.l[i] - a.l[i - 1]), std::abs (a.r[i] - a.r[i - 1])});
            step = std::max ({step, std::abs (b.l[i] - b.l[i - 1]), std::abs (b.r[i] - b.r[i - 1])});
        }
        // Half of fadeFrames () stands for the hop in the unit.
        const double unit = peak * pi / double (focus.fadeFrames () / 2);
        std::printf ("| %s | %.2f |\n", name, (step - steady) / unit);
    }

    // The measure itself: the (the diffuse field projected through its stereo decode) beside one where the
    // diffuse field's four components are the references (any fixed first-order decode of it counts as diffuse
    // sound, not as an artefact). Only the second explains a fixed beam's share of the diffuse field.
    void measures (size_t n)
    {
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, false, 1.0, 27);
        const auto refs = referencesOf (scene, n);
        // The diffuse decode, last in `refs`, is replaced by four references, each one diffuse
        // channel in both L and R. proportional () then counts each once, so any fixed combination
        // of them is explained.
        auto wide = refs;
        wide.pop_back ();
        for (const Signal* c : {&scene.diffuse.w, &scene.diffuse.x, &scene.diffuse.y, &scene.diffuse.z})
            wide.push_back (
                Stereo{Signal (c->begin (), c->begin () + long (n)), Signal (c->begin (), c->begin () + long (n))});
        const auto plainA = separate (decodeStereo (scene.mix), refs),
                   plainB = separate (decodeStereo (scene.mix), wide);
        std::printf (
            "| method | rise, SAR: diffuse through its stereo decode | the same, diffuse by its four components |\n"
            "|---|---|---|\n");
        auto row = [&] (const char* name, const Stereo& out)
        {
            const auto a = separate (out, refs), b = separate (out, wide);
            std::printf ("| %s | %.1f, %.1f | %.1f, %.1f |\n", name, a.sir - plainA.sir, a.sar, b.sir - plainB.sir,
                         b.sar);
            std::fflush (stdout);
        };
        row ("hypercardioid beam", hypercardioid (scene.mix));
        row ("oracle per band", decodeStereo (oracle (scene, 18.0, false)));
        row ("focus filter 30 / 18", decodeStereo (focused (scene.mix, 30.0, 18.0, chosen)));
        // What shorter or longer frames would allow at best.
        row ("oracle per band, frames of 512", decodeStereo (oracle (scene, 18.0, false, 512)));
        row ("oracle per band, frames of 2048", decodeStereo (oracle (scene, 18.0, false, 2048)));
        row ("oracle per band with the filter's beam", decodeStereo (oracle (scene, 18.0, false, 1024, true)));
        row ("oracle per bin with the filter's beam", decodeStereo (oracle (scene, 18.0, true, 1024, true)));
    }

    void continuousTable (size_t n)
    {
        // Seed 28 gives this part its own scene of continuous white noise.
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, true, 1.0, 28);
        const auto refs = referencesOf (scene, n);
        const auto plain = separate (decodeStereo (scene.mix), refs);
        const auto f = separate (decodeStereo (focused (scene.mix, 30.0, 18.0, chosen)), refs);
        std::printf ("\n2. Continuous white noise: unfocused SIR %.1f SAR %.1f; focus (30, 18) SIR %.1f (%+.1f) SAR "
                     "%.1f\n",
                     plain.sir, plain.sar, f.sir, f.sir - plain.sir, f.sar);
    }

    void angleTable (size_t n)
    {
        std::printf ("\n3. Two sparse sources (target at 0) plus a diffuse field of their power: SIR rise, dB "
                     "(depth 18)\n| angle | width 20 | width 30 | width 60 |\n|---|---|---|---|\n");
        for (double angle : {30.0, 60.0, 90.0})
        {
            // Two sources with share 0.5 give a diffuse power of 0.5 * 2 = 1, equal to one
            // source's power.
            const Scene scene = makeScene (n, {0.0, angle}, false, 0.5, 29);
            const auto refs = referencesOf (scene, n);
            const auto plain = separate (decodeStereo (scene.mix), refs);
            std::printf ("| %.0f |", angle);
            for (double w : {20.0, 30.0, 60.0})
            {
                const auto f = separate (decodeStereo (focused (scene.mix, w, 18.0, chosen)), refs);
                std::printf (" %.1f |", f.sir - plain.sir);
            }
            std::printf ("\n");
        }
    }

    void steadyAndDiffuse (size_t n)
    {
        // The background's power of 0.1 against the source's 1 is -10 dB, so the diffuse field
        // gets RMS sqrt (0.1).
        std::mt19937 rng (30);
        std::printf ("\n4. Steady pink-noise source at 0 (width 30, depth 18): 20 ms level deviation, dB\n"
                     "| background | unfocused | focused | over unfocused |\n|---|---|---|---|\n");
        for (double background : {0.0, 0.1})
        {
            BFormat b (n);
            Signal s = shapedNoise (n, rng, pink);
            scaleTo (s, 1.0);
            encode (s, 0.0, 0.0, b);
            if (background > 0.0)
            {
                const BFormat d = diffuseField (n, rng, std::sqrt (background), false);
                for (size_t i = 0; i < n; ++i)
                {
                    b.w[i] += d.w[i];
                    b.x[i] += d.x[i];
                    b.y[i] += d.y[i];
                    b.z[i] += d.z[i];
                }
            }
            // The deviation of 20 ms levels, with and without the filter. The table prints both
            // and their difference.
            const double u = deviation (blockLevels (decodeStereo (b), 0.02));
            const double f = deviation (blockLevels (decodeStereo (focused (b, 30.0, 18.0, chosen)), 0.02));
            std::printf ("| %s | %.2f | %.2f | %+.2f |\n", background > 0.0 ? "diffuse at -10 dB" : "none", u, f,
                         f - u);
        }

        std::printf ("\n5. Diffuse field alone (pink, 32 directions): level against the unfocused decode, and the "
                     "100 ms level's deviation\n| depth | floor | level | 100 ms deviation unfocused | focused |\n"
                     "|---|---|---|---|---|\n");
        // A pink field of total power 1 from the same generator, focused at depths of 6 to 24 dB.
        // The floor column prints -depth.
        const BFormat d = diffuseField (n, rng, 1.0, false);
        const Stereo plain = decodeStereo (d);
        for (double depth : {6.0, 12.0, 18.0, 24.0})
        {
            const Stereo f = decodeStereo (focused (d, 30.0, depth, chosen));
            std::printf ("| %.0f | %.1f | %.2f | %.2f | %.2f |\n", depth, -depth, levelDb (f) - levelDb (plain),
                         deviation (blockLevels (plain, 0.1)), deviation (blockLevels (f, 0.1)));
        }
    }

    void cost (size_t n)
    {
        std::mt19937 rng (31);
        const BFormat d = diffuseField (n, rng, 1.0, false);
        // The frames of before (FFTs of 2N) beside the chosen ones, alternately, so that both see the same load.
        FocusFilter::Tuning padded = chosen;
        padded.padded = true;
        double best = 1e9, bestPadded = 1e9;
        for (int i = 0; i < 5; ++i)
        {
            double seconds = 0.0;
            focused (d, 30.0, 18.0, chosen, &seconds);
            best = std::min (best, seconds);
            focused (d, 30.0, 18.0, padded, &seconds);
            bestPadded = std::min (bestPadded, seconds);
        }
        // The share of a core is processing time over audio time. For example, 20 s of audio
        // processed in 0.2 s is 1 % and 100x real time.
        const double audio = double (n) / rate;
        std::printf ("\n6. Cost at 48 kHz, 64-frame calls, best of 5: %.2f %% of a core, %.0fx real time (FFTs of 2N: "
                     "%.2f %%, %.0fx)\n",
                     100.0 * best / audio, audio / best, 100.0 * bestPadded / audio, audio / bestPadded);
    }
} // namespace

int main (int argc, char** argv)
{
    // The length defaults to 20 s. It is rounded down to whole 64-frame calls: 1.001 s gives
    // 48048, then 48000.
    const double seconds = argc > 1 ? std::atof (argv[1]) : 20.0;
    const size_t n = size_t (seconds * rate) / 64 * 64;
    // "all" runs the sweep, sparse, continuous, angles, steady and cost parts. The other parts run
    // only when named.
    const char* part = argc > 2 ? argv[2] : "all";
    const std::string which (part);
    if (which == "all" || which == "sweep")
        tuningSweep (n);
    if (which == "artefacts")
    {
        // A tuning with the analysis time scale at 0.06 and the ratio-floor scale at 2.5; its
        // other fields keep their defaults.
        FocusFilter::Tuning t;
        t.analysisTimeScale = 0.06;
        t.ratioFloorScale = 2.5f;
        artefactSources (n, t);
    }
    if (which == "adaptive")
    {
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, false, 1.0, 27);
        const auto refs = referencesOf (scene, n);
        const auto plain = separate (decodeStereo (scene.mix), refs);
        std::mt19937 rng (32);
        const BFormat diffuse = diffuseField (n / 2, rng, 1.0, false);
        const double diffuseLevel = levelDb (decodeStereo (diffuse));
        std::printf ("| adaptive beam | loading | rise | SAR | diffuse level | 100 ms deviation |\n"
                     "|---|---|---|---|---|---|\n");
        // Two laws, each with three loadings, against the sparse scene and against the diffuse
        // field alone.
        for (int law : {0, 1})
            for (double loading : {0.03, 0.1, 0.3})
            {
                const auto f = separate (decodeStereo (adaptiveBeam (scene.mix, 30.0, 18.0, loading, law)), refs);
                const Stereo d = decodeStereo (adaptiveBeam (diffuse, 30.0, 18.0, loading, law));
                std::printf ("| %s | %.2f | %.1f | %.1f | %.2f | %.2f |\n",
                             law == 0 ? "window x sqrt ratio" : "Wiener on the beam", loading, f.sir - plain.sir, f.sar,
                             levelDb (d) - diffuseLevel, deviation (blockLevels (d, 0.1)));
                std::fflush (stdout);
            }
    }
    if (which == "beamgain")
    {
        const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, false, 1.0, 27);
        const auto refs = referencesOf (scene, n);
        const auto plain = separate (decodeStereo (scene.mix), refs);
        std::mt19937 rng (32);
        const BFormat diffuse = diffuseField (n / 2, rng, 1.0, false);
        const double diffuseLevel = levelDb (decodeStereo (diffuse));
        // As in `variants`, a third argument keeps only the rows whose names contain it.
        const std::string only = argc > 3 ? argv[3] : "";
        std::vector<std::pair<std::string, BeamGain>> list;
        auto with = [&] (const std::string& name, auto change)
        {
            BeamGain g;
            change (g);
            list.emplace_back (name, g);
        };
        // Each row starts from the BeamGain defaults (law 1, beam at the focus) and changes only
        // what its lambda sets.
        with ("law 0: the filter's law", [] (BeamGain& g) { g.law = 0, g.atFocus = false; });
        with ("law 0, beam at the focus", [] (BeamGain& g) { g.law = 0; });
        with ("law 0, beam at the cone's nearest point",
              [] (BeamGain& g) { g.law = 0, g.atFocus = false, g.steer = 1; });
        with ("law 0, beam at the focus, window to 3", [] (BeamGain& g) { g.law = 0, g.zeroAt = 3.0; });
        with ("law 3 (Capon), loading 0.1", [] (BeamGain& g) { g.law = 3; });
        with ("law 3 (Capon), loading 0.03", [] (BeamGain& g) { g.law = 3, g.loading = 0.03; });
        with ("law 3 (Capon), loading 0.1, window to 4", [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0; });
        with ("law 3 (Capon), loading 0.1, over 2", [] (BeamGain& g) { g.law = 3, g.over = 2.0; });
        with ("law 3 (Capon), cone's nearest point, window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 1; });
        with ("law 3 (Capon), loading 0.1, window to 6", [] (BeamGain& g) { g.law = 3, g.zeroAt = 6.0; });
        with ("law 3 (Capon), loading 0.1, no window", [] (BeamGain& g) { g.law = 3, g.zeroAt = 100.0; });
        with ("law 3 (Capon), loading 0.2, window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.loading = 0.2; });
        with ("law 3 (Capon), loading 0.05, window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.loading = 0.05; });
        with ("law 3 (Capon), window to 4, Wiener", [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.exponent = 1.0; });
        with ("law 3 (Capon), window to 4, over 1.5", [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.over = 1.5; });
        with ("law 3 (Capon), window to 4, release 20",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.release = 0.02; });
        with ("law 3 (Capon) at the focus, out at the cone's nearest point, window to 4", [] (BeamGain& g)
              { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 1, g.estimateAtFocus = true; });
        with ("law 3 (Capon) at the focus, out at the cone's nearest point, window to 5", [] (BeamGain& g)
              { g.law = 3, g.zeroAt = 5.0, g.atFocus = false, g.steer = 1, g.estimateAtFocus = true; });
        with ("law 3 (Capon), window to 5", [] (BeamGain& g) { g.law = 3, g.zeroAt = 5.0; });
        with ("law 3 (Capon), window to 5, over 1.2", [] (BeamGain& g) { g.law = 3, g.zeroAt = 5.0, g.over = 1.2; });
        with ("law 3 (Capon), blended steering, window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2; });
        with ("law 3 (Capon), blended steering, trusted window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2, g.trustWindow = true; });
        with ("law 3 (Capon), blended steering, trusted window to 6",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 6.0, g.atFocus = false, g.steer = 2, g.trustWindow = true; });
        with ("law 3 (Capon), at the focus, trusted window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.trustWindow = true; });
        with ("law 3 (Capon), blended steering, beam at the focus, window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true; });
        with ("law 3 (Capon), blended steering, beam at the focus, window to 5",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 5.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true; });
        with ("law 3 (Capon), blended steering, beam at the focus, window to 4, loading 0.2", [] (BeamGain& g)
              { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true, g.loading = 0.2; });
        with ("law 3 (Capon), blended steering, beam at the focus, window to 4, exponent 0.4", [] (BeamGain& g)
              { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true, g.exponent = 0.4; });
        with ("law 3 (Capon), blended steering, beam at the focus, window to 4, covariance shared", [] (BeamGain& g)
              { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true, g.covSpread = true; });
        with ("law 3 (Capon), blended steering, beam at the focus, window to 4, covariance shared, loading 0.03",
              [] (BeamGain& g)
              {
                  g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true, g.covSpread = true;
                  g.loading = 0.03;
              });
        with ("law 3 (Capon), blended steering, beam at the focus, window to 5, over 1.2", [] (BeamGain& g)
              { g.law = 3, g.zeroAt = 5.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true, g.over = 1.2; });
        with ("covariance domain, the filter's law",
              [] (BeamGain& g) { g.law = 0, g.atFocus = false, g.mixing = true; });
        with ("covariance domain, Capon at the focus, window to 4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.mixing = true; });
        with ("covariance domain, Capon, blended steering, beam at the focus, window to 4", [] (BeamGain& g)
              { g.law = 3, g.zeroAt = 4.0, g.atFocus = false, g.steer = 2, g.beamAtFocus = true, g.mixing = true; });
        with ("law 3 (Capon), blended steering, window to 5",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 5.0, g.atFocus = false, g.steer = 2; });
        with ("law 3 (Capon), window to 4, exponent 0.4",
              [] (BeamGain& g) { g.law = 3, g.zeroAt = 4.0, g.exponent = 0.4; });
        with ("law 2 (both), at the focus", [] (BeamGain& g) { g.law = 2; });
        with ("law 2 (both), at the focus, window to 3", [] (BeamGain& g) { g.law = 2, g.zeroAt = 3.0; });
        with ("law 2 (both), at the focus, over 2", [] (BeamGain& g) { g.law = 2, g.over = 2.0; });
        with ("at the focus, over 3, window to 3", [] (BeamGain& g) { g.over = 3.0, g.zeroAt = 3.0; });
        with ("at the focus, over 2.5, Wiener", [] (BeamGain& g) { g.over = 2.5, g.exponent = 1.0; });
        with ("beam at the focus, this frame's power", [] (BeamGain&) {});
        with ("beam at u, this frame's power", [] (BeamGain& g) { g.atFocus = false; });
        with ("at the focus, over 2", [] (BeamGain& g) { g.over = 2.0; });
        with ("at the focus, over 3", [] (BeamGain& g) { g.over = 3.0; });
        with ("at the focus, Wiener (exponent 1)", [] (BeamGain& g) { g.exponent = 1.0; });
        with ("at the focus, power over 10 ms", [] (BeamGain& g) { g.powerTime = 0.01; });
        with ("at the focus, window to 3 half widths", [] (BeamGain& g) { g.zeroAt = 3.0; });
        with ("at the focus, diffuse from the fast energy", [] (BeamGain& g) { g.fastDiffuse = 1.0; });
        std::printf ("| gain | rise | SAR | diffuse level | 100 ms deviation |\n|---|---|---|---|---|\n");
        for (const auto& [name, g] : list)
        {
            if (!only.empty () && name.find (only) == std::string::npos)
                continue;
            const auto f = separate (decodeStereo (beamGain (scene.mix, 30.0, 18.0, g)), refs);
            const Stereo d = decodeStereo (beamGain (diffuse, 30.0, 18.0, g));
            std::printf ("| %s | %.1f | %.1f | %.2f | %.2f |\n", name.c_str (), f.sir - plain.sir, f.sar,
                         levelDb (d) - diffuseLevel, deviation (blockLevels (d, 0.1)));
            std::fflush (stdout);
        }
    }
    if (which == "beamcheck")
    {
        // The other goals for the best gain from the beam's output: continuous noise, a steady source, diffuse fields.
        BeamGain g;
        g.law = 3;
        // Law 3 with the window's end read from the third argument: 4 half widths by default.
        g.zeroAt = argc > 3 ? std::atof (argv[3]) : 4.0;
        {
            const Scene scene = makeScene (n, {0.0, 60.0, 120.0, 180.0, -90.0}, true, 1.0, 28);
            const auto refs = referencesOf (scene, n);
            const auto plain = separate (decodeStereo (scene.mix), refs);
            const auto f = separate (decodeStereo (beamGain (scene.mix, 30.0, 18.0, g)), refs);
            std::printf ("continuous noise: SIR over unfocused %+.1f, SAR %.1f\n", f.sir - plain.sir, f.sar);
        }
        std::mt19937 rng (30);
        for (double background : {0.0, 0.1})
        {
            BFormat b (n);
            Signal s = shapedNoise (n, rng, pink);
            scaleTo (s, 1.0);
            encode (s, 0.0, 0.0, b);
            if (background > 0.0)
            {
                const BFormat d = diffuseField (n, rng, std::sqrt (background), false);
                for (size_t i = 0; i < n; ++i)
                    b.w[i] += d.w[i], b.x[i] += d.x[i], b.y[i] += d.y[i], b.z[i] += d.z[i];
            }
            const double u = deviation (blockLevels (decodeStereo (b), 0.02));
            const double f = deviation (blockLevels (decodeStereo (beamGain (b, 30.0, 18.0, g)), 0.02));
            std::printf ("steady source%s: 20 ms deviation over unfocused %+.2f\n",
                         background > 0.0 ? " + diffuse at -10 dB" : "", f - u);
        }
        const BFormat d = diffuseField (n, rng, 1.0, false);
        const Stereo plainD = decodeStereo (d);
        for (double depth : {6.0, 12.0, 18.0, 24.0})
        {
            const Stereo f = decodeStereo (beamGain (d, 30.0, depth, g));
            std::printf ("diffuse alone, depth %.0f: level %.2f, 100 ms deviation %.2f (unfocused %.2f)\n", depth,
                         levelDb (f) - levelDb (plainD), deviation (blockLevels (f, 0.1)),
                         deviation (blockLevels (plainD, 0.1)));
        }
        std::printf ("angles (SIR rise, widths 20 / 30 / 60):\n");
        for (double angle : {30.0, 60.0, 90.0})
        {
            const Scene scene = makeScene (n, {0.0, angle}, false, 0.5, 29);
            const auto refs = referencesOf (scene, n);
            const auto plain = separate (decodeStereo (scene.mix), refs);
            std::printf ("| %.0f |", angle);
            for (double w : {20.0, 30.0, 60.0})
                std::printf (" %.1f |",
                             separate (decodeStereo (beamGain (scene.mix, w, 18.0, g)), refs).sir - plain.sir);
            std::printf ("\n");
        }
    }
    if (which == "measures")
        measures (n);
    if (which == "clicks")
    {
        std::printf ("| tuning | largest step over the steady tone's, peak pi / hop |\n|---|---|\n");
        // Each row starts from the chosen tuning and changes only the padding and the two gain
        // times.
        auto run = [] (bool padded, double attack, double release, const char* name)
        {
            FocusFilter::Tuning t = chosen;
            t.padded = padded;
            t.gainTimeConstant = attack;
            t.gainRelease = release;
            clicks (t, name);
        };
        run (true, 0.01, 0.0, "2N, 10 ms both ways");
        run (false, 0.01, 0.0, "N, 10 ms both ways");
        run (true, 0.003, 0.03, "2N, attack 3, release 30");
        run (false, 0.003, 0.03, "N, attack 3, release 30");
        run (false, 0.003, 0.0, "N, 3 ms both ways");
        run (false, 0.01, 0.03, "N, attack 10, release 30");
        run (false, 0.003, 0.01, "N, attack 3, release 10");
        run (false, 0.005, 0.02, "N, attack 5, release 20");
    }
    if (which == "variants")
        variants (n, argc > 3 ? argv[3] : "");
    if (which == "diagnose")
    {
        std::printf ("| tuning | target alone | + diffuse | + others | whole scene |\n|---|---|---|---|---|\n");
        diagnose (n, chosen, "chosen");
    }
    if (which == "all" || which == "sparse")
        sparseTable (n);
    if (which == "all" || which == "continuous")
        continuousTable (n);
    if (which == "all" || which == "angles")
        angleTable (n);
    if (which == "all" || which == "steady")
        steadyAndDiffuse (n);
    if (which == "all" || which == "cost")
        cost (n);
    return 0;
}
