// Generates the built-in coefficient tables of the signal-processing module:
//   dsp/BinauralFilterTable.cpp   3 rates x 4 components (W, X, Y, Z) x up to 1024 taps, left ear
//   dsp/CorrectionFilterTable.cpp 3 rates x 2 filters (W; X/Y/Z) x 64 taps
// and prints the measured properties of what it wrote.
//
// Run by hand from the repository root (the program's build needs neither this tool nor the SOFA file):
//   cmake --build build --target make-filters && build/bin/make-filters
// Rerunning it on an unchanged tree must leave both tables unchanged (git diff shows nothing); the test
// SampleRates.BuiltInTablesAreWhatTheDesignMakes checks the tables against the program's own design.
//
// Binaural method, at the measurements' own rate of 44.1 kHz: first-order FuMa is decoded to a left-right symmetric
// virtual loudspeaker layout (two rings of eight at +-35.26 degrees elevation, whose second moment is isotropic, so the
// plain "mode matching" decode p_i = (sqrt2 W + 3 u_i . (X, Y, Z)) / N reproduces pressure and velocity). Each feed is
// convolved with the left-ear impulse response of the measured KEMAR head for its direction and summed into one filter
// per component. The measurements are raw (they include the measurement loudspeaker and the ear canal), so every filter
// is then diffuse-field equalised: a minimum-phase filter with the inverse of the average power response of the
// layout's directions (third-octave smoothed, boost limited to +12 dB). The common leading delay is removed, the tail
// is faded out with a half-Hann window, the polarity is chosen so that a frontal click comes out positive, and the set
// is scaled so that a frontal plane wave is about as loud (mean power over 200 Hz .. 8 kHz) as the stereo decoder makes
// it. The 48 and 96 kHz sets are the 44.1 kHz set (rounded to float) resampled by the program's own
// FilterDesign::resampleResponse, which is also how the program makes a set for any other rate: every rate
// then has one response, the same 9.2 ms of it, instead of a window of its own.
//
// Correction filters: FilterDesign::correctionFilter, as the program designs them for other rates.

#include "dsp/FilterDesign.h"
#include "dsp/FilterTables.h"

#include <mysofa.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr const char* sofaPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
    constexpr int rates[3] = {44100, 48000, 96000};
    constexpr int measuredRate = 44100;      // the SOFA file's own rate: read without resampling
    constexpr int binauralTaps = 512;        // taps of the design at the measured rate (non-zero in 0..405)
    constexpr double outputGain = 1.1220185; // the binaural decoder's +1 dB
    constexpr double stereoFrontGain = (std::sqrt (2.0) + 1.0) * 0.3548134; // stereo decoder, frontal wave

    using Filter = std::vector<double>;

    struct Layout
    {
        std::vector<std::array<double, 3>> directions;
    };

    Layout makeLayout ()
    {
        Layout layout;
        const double elevation = std::atan (std::sqrt (0.5));
        for (double e : {elevation, -elevation})
            for (int k = 0; k < 8; ++k)
            {
                const double az = (22.5 + 45.0 * k) * M_PI / 180.0;
                layout.directions.push_back (
                    {std::cos (az) * std::cos (e), std::sin (az) * std::cos (e), std::sin (e)});
            }
        return layout;
    }

    double magnitudeAt (const Filter& h, double frequency, double rate)
    {
        double re = 0, im = 0;
        for (size_t k = 0; k < h.size (); ++k)
        {
            const double phase = -2.0 * M_PI * frequency * double (k) / rate;
            re += h[k] * std::cos (phase);
            im += h[k] * std::sin (phase);
        }
        return std::hypot (re, im);
    }

    double dB (double v)
    {
        return 20.0 * std::log10 (std::max (v, 1e-12));
    }

    // Mean magnitude over 200 Hz .. 8 kHz on a log grid: a rough loudness of a broadband response.
    double loudness (const Filter& h, double rate)
    {
        double sum = 0;
        int count = 0;
        for (double f = 200.0; f <= 8000.0; f *= std::pow (2.0, 1.0 / 12.0), ++count)
            sum += magnitudeAt (h, f, rate) * magnitudeAt (h, f, rate);
        return std::sqrt (sum / count);
    }

    struct Window
    {
        int firstTap;   // taps before this are zero
        int lastTap;    // taps after this are zero
        int fadeLength; // half-Hann fade-out ending at lastTap
    };

    // 9.2 ms: the measured responses hold little below a few hundred hertz, so the bass of the set is shaped by
    // this window; every rate shares it through the resampling.
    constexpr Window window = {0, 405, 64};

    // Leading samples kept before the earliest onset.
    constexpr int lead = 12;

    using Complex = std::complex<double>;

    void fft (std::vector<Complex>& a, bool inverse)
    {
        const size_t n = a.size ();
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const Complex w = std::polar (1.0, (inverse ? 2.0 : -2.0) * M_PI / double (len));
            for (size_t i = 0; i < n; i += len)
            {
                Complex wk = 1.0;
                for (size_t k = 0; k < len / 2; ++k, wk *= w)
                {
                    const Complex u = a[i + k], v = a[i + k + len / 2] * wk;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
            }
        }
        if (inverse)
            for (auto& v : a)
                v /= double (n);
    }

    constexpr size_t eqSize = 8192;

    // Minimum-phase filter (length taps, faded out) whose magnitude is the inverse of the diffuse-field average of
    // the given responses, smoothed over a third of an octave and limited to +12 dB of boost over its median in
    // 200 Hz .. 8 kHz. Removes what all directions share (the measurement loudspeaker, the ear canal) and keeps
    // what tells directions apart.
    Filter diffuseFieldEqualiser (const std::vector<std::vector<float>>& responses, double rate, int taps)
    {
        std::vector<double> power (eqSize / 2 + 1, 0.0);
        for (const auto& r : responses)
        {
            std::vector<Complex> a (eqSize, 0.0);
            for (size_t k = 0; k < r.size (); ++k)
                a[k] = r[k];
            fft (a, false);
            for (size_t b = 0; b <= eqSize / 2; ++b)
                power[b] += std::norm (a[b]) / double (responses.size ());
        }
        const double binHz = rate / double (eqSize);
        std::vector<double> gainDb (eqSize / 2 + 1);
        for (size_t b = 0; b <= eqSize / 2; ++b)
        {
            const double f = std::clamp (double (b) * binHz, 60.0, 16000.0);
            const double lo = f * std::pow (2.0, -1.0 / 6.0), hi = f * std::pow (2.0, 1.0 / 6.0);
            double sum = 0;
            int count = 0;
            for (size_t i = size_t (lo / binHz); i <= size_t (hi / binHz) && i <= eqSize / 2; ++i, ++count)
                sum += power[i];
            gainDb[b] = -10.0 * std::log10 (sum / std::max (count, 1));
        }
        std::vector<double> mid;
        for (size_t b = 0; b <= eqSize / 2; ++b)
            if (double (b) * binHz >= 200.0 && double (b) * binHz <= 8000.0)
                mid.push_back (gainDb[b]);
        std::nth_element (mid.begin (), mid.begin () + long (mid.size () / 2), mid.end ());
        const double ceiling = mid[mid.size () / 2] + 12.0;
        for (auto& g : gainDb)
            g = std::min (g, ceiling);

        // Minimum phase from the real cepstrum of the log magnitude.
        std::vector<Complex> c (eqSize);
        for (size_t b = 0; b < eqSize; ++b)
            c[b] = gainDb[b <= eqSize / 2 ? b : eqSize - b] * std::log (10.0) / 20.0;
        fft (c, true);
        for (size_t i = 1; i < eqSize / 2; ++i)
        {
            c[i] *= 2.0;
            c[eqSize - i] = 0.0;
        }
        fft (c, false);
        for (auto& v : c)
            v = std::exp (v);
        fft (c, true);
        Filter e (static_cast<size_t> (taps));
        const int fade = taps / 4;
        for (int k = 0; k < taps; ++k)
        {
            double v = c[size_t (k)].real ();
            if (k >= taps - fade)
                v *= 0.5 * (1.0 + std::cos (M_PI * double (k - (taps - fade) + 1) / double (fade + 1)));
            e[size_t (k)] = v;
        }
        return e;
    }

    Filter convolve (const Filter& a, const Filter& b)
    {
        Filter out (a.size () + b.size () - 1, 0.0);
        for (size_t i = 0; i < a.size (); ++i)
            for (size_t j = 0; j < b.size (); ++j)
                out[i + j] += a[i] * b[j];
        return out;
    }

    std::array<Filter, 4> makeBinaural ()
    {
        int length = 0, err = 0;
        MYSOFA_EASY* easy = mysofa_open_no_norm (sofaPath, float (measuredRate), &length, &err);
        if (easy == nullptr || err != MYSOFA_OK)
        {
            std::fprintf (stderr, "cannot open %s (error %d)\n", sofaPath, err);
            std::exit (1);
        }

        const Layout layout = makeLayout ();
        const double n = double (layout.directions.size ());
        std::array<Filter, 4> full;
        for (auto& f : full)
            f.assign (size_t (length), 0.0);

        std::vector<float> left (static_cast<size_t> (length)), right (static_cast<size_t> (length));
        std::vector<std::vector<float>> measured;
        int onset = length;
        for (const auto& u : layout.directions)
        {
            float delayL = 0, delayR = 0;
            mysofa_getfilter_float (easy, float (u[0]), float (u[1]), float (u[2]), left.data (), right.data (),
                                    &delayL, &delayR);
            measured.push_back (left);
            measured.push_back (right);
            float peak = 0;
            for (float v : left)
                peak = std::max (peak, std::abs (v));
            for (int k = 0; k < length; ++k)
                if (std::abs (left[size_t (k)]) > 0.1f * peak)
                {
                    onset = std::min (onset, k);
                    break;
                }
            const double gains[4] = {std::sqrt (2.0) / n, 3.0 * u[0] / n, 3.0 * u[1] / n, 3.0 * u[2] / n};
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < length; ++k)
                    full[size_t (c)][size_t (k)] += gains[c] * left[size_t (k)];
        }
        mysofa_close (easy);

        const Filter equaliser = diffuseFieldEqualiser (measured, measuredRate, int (measuredRate / 200.0));
        for (auto& f : full)
            f = convolve (f, equaliser);
        length = int (full[0].size ());

        const Window w = window;
        const int shift = std::max (0, onset - lead - w.firstTap);
        std::array<Filter, 4> out;
        for (int c = 0; c < 4; ++c)
        {
            out[size_t (c)].assign (binauralTaps, 0.0);
            for (int k = w.firstTap; k <= w.lastTap; ++k)
            {
                const int src = k - w.firstTap + shift;
                double v = src < length ? full[size_t (c)][size_t (src)] : 0.0;
                const int fadeStart = w.lastTap - w.fadeLength + 1;
                if (k >= fadeStart)
                    v *= 0.5 * (1.0 + std::cos (M_PI * double (k - fadeStart + 1) / double (w.fadeLength + 1)));
                out[size_t (c)][size_t (k)] = v;
            }
        }

        Filter front (binauralTaps);
        for (int k = 0; k < binauralTaps; ++k)
            front[size_t (k)] = out[0][size_t (k)] / std::sqrt (2.0) + out[1][size_t (k)];
        // Polarity: a frontal click comes out with its largest peak positive.
        size_t peak = 0;
        for (size_t k = 0; k < front.size (); ++k)
            if (std::abs (front[k]) > std::abs (front[peak]))
                peak = k;
        const double polarity = front[peak] < 0 ? -1.0 : 1.0;
        const double scale = polarity * stereoFrontGain / (outputGain * loudness (front, measuredRate));
        for (auto& f : out)
            for (auto& v : f)
                v *= scale;
        return out;
    }

    const std::vector<std::pair<double, double>> wPoints = {
        {1000, 0.0}, {2000, 0.3}, {4000, 1.2}, {8000, 4.7}, {12000, 6.7}};
    const std::vector<std::pair<double, double>> xyzPoints = {
        {500, 0.0}, {2000, -0.8}, {4000, -3.2}, {8000, -3.7}, {12000, 1.1}};
    const double checkFrequencies[] = {0, 100, 500, 1000, 2000, 4000, 8000, 12000, 16000, 20000};

    // Desired magnitude in dB, for the printout: linear in dB over log frequency between the points.
    double desiredDb (const std::vector<std::pair<double, double>>& points, double f)
    {
        if (f <= points.front ().first)
            return points.front ().second;
        for (size_t i = 1; i < points.size (); ++i)
            if (f <= points[i].first)
            {
                const double f0 = points[i - 1].first, f1 = points[i].first;
                const double t = std::log (f / f0) / std::log (f1 / f0);
                return points[i - 1].second + t * (points[i].second - points[i - 1].second);
            }
        return points.back ().second;
    }

    // Shortest text that reads back as the same float, always with a point or an exponent.
    std::string floatLiteral (float v)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", double (v));
        std::string s (text);
        if (s.find_first_of (".e") == std::string::npos)
            s += ".0";
        return s;
    }

    // Each filter is written padded with zeros to `taps`.
    void writeTable (const std::string& path, const std::string& header, const std::string& name,
                     const std::string& shape, const std::vector<std::vector<Filter>>& sets, size_t taps)
    {
        FILE* f = std::fopen (path.c_str (), "w");
        if (f == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str ());
            std::exit (1);
        }
        std::fprintf (f, "// Generated by tools/make_filters.cpp; do not edit by hand.\n");
        std::fprintf (f, "#include \"%s\"\n\nconst float %s%s = {\n", header.c_str (), name.c_str (), shape.c_str ());
        for (const auto& set : sets)
        {
            std::fprintf (f, "    {\n");
            for (auto h : set)
            {
                if (h.size () > taps)
                {
                    std::fprintf (stderr, "a filter of %zu taps does not fit the table's %zu\n", h.size (), taps);
                    std::exit (1);
                }
                h.resize (taps, 0.0);
                std::fprintf (f, "        {");
                for (size_t k = 0; k < h.size (); ++k)
                    std::fprintf (f, "%s%s%sf", k == 0 ? "" : ",", k % 6 == 0 ? "\n            " : " ",
                                  floatLiteral (float (h[k])).c_str ());
                std::fprintf (f, " },\n");
            }
            std::fprintf (f, "    },\n");
        }
        std::fprintf (f, "};\n");
        std::fclose (f);
    }

    Filter asFilter (const std::vector<float>& h)
    {
        return Filter (h.begin (), h.end ());
    }

    // Interaural time difference of a plane wave from the left, by cross-correlation of the two ear
    // responses (upsampled 8x by linear interpolation around the peak): positive when the left ear leads.
    double itdMs (const std::array<Filter, 4>& h, double rate)
    {
        const int taps = int (h[0].size ());
        Filter l (size_t (taps), 0.0), r (size_t (taps), 0.0);
        for (int k = 0; k < taps; ++k)
        {
            const double w = h[0][size_t (k)] / std::sqrt (2.0), y = h[2][size_t (k)];
            l[size_t (k)] = w + y;
            r[size_t (k)] = w - y;
        }
        int best = 0;
        double bestValue = -1e30;
        for (int lag = -100; lag <= 100; ++lag)
        {
            double s = 0;
            for (int k = 0; k < taps; ++k)
                if (k + lag >= 0 && k + lag < taps)
                    s += l[size_t (k)] * r[size_t (k + lag)];
            if (s > bestValue)
                bestValue = s, best = lag;
        }
        return 1000.0 * best / rate;
    }

    // Interaural time difference of a plane wave from the left: the lag of the cross-correlation of the two ear
    // responses, both band-limited to 1.5 kHz (where the decode's time cues are meaningful); positive when the
    // left ear leads.
    double lowBandItdMs (const std::array<Filter, 4>& h, double rate, double maxFrequency)
    {
        const int taps = int (h[0].size ());
        const int bins = 1024;
        std::vector<double> cr, ci, fr;
        for (int b = 1; b * rate / (2.0 * bins) <= maxFrequency; ++b)
        {
            const double f = b * rate / (2.0 * bins);
            double lr = 0, li = 0, rr = 0, ri = 0;
            for (int k = 0; k < taps; ++k)
            {
                const double w = h[0][size_t (k)] / std::sqrt (2.0), y = h[2][size_t (k)];
                const double ph = -2.0 * M_PI * f * k / rate;
                lr += (w + y) * std::cos (ph), li += (w + y) * std::sin (ph);
                rr += (w - y) * std::cos (ph), ri += (w - y) * std::sin (ph);
            }
            // R(f) conj(L(f)): its phase is the right ear's extra delay.
            cr.push_back (rr * lr + ri * li);
            ci.push_back (ri * lr - rr * li);
            fr.push_back (f);
        }
        double best = 0, bestValue = -1e30;
        for (double tau = -2.0e-3; tau <= 2.0e-3; tau += 1.0e-6)
        {
            double s = 0;
            for (size_t i = 0; i < fr.size (); ++i)
            {
                const double ph = 2.0 * M_PI * fr[i] * tau;
                s += cr[i] * std::cos (ph) - ci[i] * std::sin (ph);
            }
            if (s > bestValue)
                bestValue = s, best = tau;
        }
        return 1000.0 * best;
    }

    // Interaural phase delay at one frequency for a plane wave from the left: positive when the left ear leads.
    double phaseItdMs (const std::array<Filter, 4>& h, double rate, double frequency)
    {
        const int taps = int (h[0].size ());
        double lr = 0, li = 0, rr = 0, ri = 0;
        for (int k = 0; k < taps; ++k)
        {
            const double w = h[0][size_t (k)] / std::sqrt (2.0), y = h[2][size_t (k)];
            const double ph = -2.0 * M_PI * frequency * k / rate;
            lr += (w + y) * std::cos (ph), li += (w + y) * std::sin (ph);
            rr += (w - y) * std::cos (ph), ri += (w - y) * std::sin (ph);
        }
        double d = std::atan2 (li, lr) - std::atan2 (ri, rr);
        while (d > M_PI)
            d -= 2 * M_PI;
        while (d < -M_PI)
            d += 2 * M_PI;
        return 1000.0 * d / (2.0 * M_PI * frequency);
    }
} // namespace

int main ()
{
    const auto measured = makeBinaural ();
    std::array<std::vector<float>, 4> master;
    for (size_t c = 0; c < 4; ++c)
        for (double v : measured[c])
            master[c].push_back (float (v));

    std::vector<std::vector<Filter>> binaural, correction;
    for (int i = 0; i < 3; ++i)
    {
        const double rate = rates[i];
        std::array<Filter, 4> set;
        for (size_t c = 0; c < 4; ++c)
            set[c] = asFilter (
                FilterDesign::resampleResponse (master[c].data (), int (master[c].size ()), measuredRate, rate));
        std::vector<Filter> rounded (set.begin (), set.end ());
        binaural.push_back (rounded);

        std::printf ("binaural %g Hz: ITD(+90) %.3f ms, phase ITD 200/400/600/800 Hz %.3f %.3f %.3f %.3f ms\n", rate,
                     itdMs (set, rate), phaseItdMs (set, rate, 200), phaseItdMs (set, rate, 400),
                     phaseItdMs (set, rate, 600), phaseItdMs (set, rate, 800));
        std::printf ("  low-band ITD 1k %.3f 1.5k %.3f 2k %.3f\n", lowBandItdMs (set, rate, 1000),
                     lowBandItdMs (set, rate, 1500), lowBandItdMs (set, rate, 2000));
        const char* names = "WXYZ";
        for (int c = 0; c < 4; ++c)
        {
            const auto& h = rounded[size_t (c)];
            int peak = 0, first = -1, last = -1;
            double sum = 0;
            for (int k = 0; k < int (h.size ()); ++k)
            {
                sum += h[size_t (k)];
                if (std::abs (h[size_t (k)]) > std::abs (h[size_t (peak)]))
                    peak = k;
                if (h[size_t (k)] != 0.0)
                    last = k, first = first < 0 ? k : first;
            }
            std::printf ("  %c: taps %d..%d peak %d %.6f sum %.4f |", names[c], first, last, peak, h[size_t (peak)],
                         sum);
            for (double f : {30.0, 100.0, 1000.0, 2000.0, 4000.0, 8000.0})
                std::printf (" %gHz %.1fdB", f, dB (magnitudeAt (h, f, rate) * outputGain));
            std::printf ("\n");
        }

        std::vector<Filter> pair = {asFilter (FilterDesign::correctionFilter (FilterDesign::Correction::w, rate)),
                                    asFilter (FilterDesign::correctionFilter (FilterDesign::Correction::xyz, rate))};
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0;
            for (double v : pair[size_t (c)])
                sum += v;
            std::printf ("correction %g Hz %s: tap31 %.6f sum %.6f |", rate, c == 0 ? "W  " : "XYZ",
                         pair[size_t (c)][31], sum);
            const auto& points = c == 0 ? wPoints : xyzPoints;
            for (double f : checkFrequencies)
                if (f < 0.5 * rate)
                    std::printf (" %g:%+.2f(%+.2f)", f, dB (magnitudeAt (pair[size_t (c)], f, rate)),
                                 desiredDb (points, f));
            std::printf ("\n");
        }
        correction.push_back (pair);
    }
    writeTable ("dsp/BinauralFilterTable.cpp", "dsp/FilterTables.h", "binauralFilterTable",
                "[filterRateSets][4][binauralTableTaps]", binaural, binauralTableTaps);
    writeTable ("dsp/CorrectionFilterTable.cpp", "dsp/FilterTables.h", "correctionFilterTable",
                "[filterRateSets][2][correctionFilterTaps]", correction, correctionFilterTaps);
    return 0;
}
