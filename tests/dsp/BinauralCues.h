#pragma once

#include "dsp/BinauralDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

// Interaural cues of two-ear signals, measured on their own (double precision, the engine's plain radix-2 FFT,
// Welch averaging): what tests of binaural decoders compare with a head's own responses.
namespace binaural_cues
{
    using Complex = std::complex<double>;

    /** Averaged auto and cross spectra of two ears (Hann-windowed segments of `size`, half overlapping). */
    struct Spectra
    {
        double rate = 0.0;
        int size = 0;
        std::vector<double> left, right; // power per bin
        std::vector<Complex> cross;      // conj (left) right per bin

        Spectra (const std::vector<double>& l, const std::vector<double>& r, double sampleRate, int segment = 4096)
            : rate (sampleRate), size (segment), left (size_t (segment / 2 + 1)), right (left.size ()),
              cross (left.size ())
        {
            std::vector<Complex> a (static_cast<size_t> (segment)), b (static_cast<size_t> (segment));
            for (size_t start = 0; start + size_t (segment) <= std::min (l.size (), r.size ());
                 start += size_t (segment / 2))
            {
                for (size_t k = 0; k < size_t (segment); ++k)
                {
                    const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * double (k) / double (segment));
                    a[k] = w * l[start + k];
                    b[k] = w * r[start + k];
                }
                BinauralDesign::fft (a, false);
                BinauralDesign::fft (b, false);
                for (size_t k = 0; k < left.size (); ++k)
                {
                    left[k] += std::norm (a[k]);
                    right[k] += std::norm (b[k]);
                    cross[k] += std::conj (a[k]) * b[k];
                }
            }
        }

        double frequency (size_t bin) const { return double (bin) * rate / double (size); }

        /** The bins of the octave around centre Hz. */
        template <typename Fn> void octave (double centre, Fn&& fn) const
        {
            for (size_t k = 1; k < left.size (); ++k)
                if (frequency (k) >= centre / std::sqrt (2.0) && frequency (k) < centre * std::sqrt (2.0))
                    fn (k);
        }

        /** dB of an ear's power in the octave around centre (0 left, 1 right). */
        double octaveLevelDb (int ear, double centre) const
        {
            double p = 0.0;
            octave (centre, [&] (size_t k) { p += ear == 0 ? left[k] : right[k]; });
            return 10.0 * std::log10 (std::max (p, 1e-300));
        }

        /** Left minus right, dB, in the octave around centre. */
        double levelDifferenceDb (double centre) const { return octaveLevelDb (0, centre) - octaveLevelDb (1, centre); }

        /** The cross-correlation of the bins from low to high Hz at a lag in seconds (positive: right later). */
        double correlation (double low, double high, double lag) const
        {
            double c = 0.0;
            for (size_t k = 1; k < cross.size (); ++k)
                if (frequency (k) >= low && frequency (k) < high)
                    c += (cross[k] * std::polar (1.0, 2.0 * M_PI * frequency (k) * lag)).real ();
            return c;
        }

        /** ms, positive when the left ear leads: the peak of the cross-correlation below 1.5 kHz within +-1.5 ms
            (steps of 2 us). */
        double timeDifferenceMs () const
        {
            double best = -1e300, lag = 0.0;
            for (int i = -750; i <= 750; ++i)
                if (const double c = correlation (0.0, 1500.0, i * 2e-6); c > best)
                {
                    best = c;
                    lag = i * 2e-6;
                }
            return lag * 1e3;
        }

        /** Interaural coherence in the octave around centre: the normalised cross-correlation's peak within
            +-1 ms. */
        double coherence (double centre) const
        {
            double pl = 0.0, pr = 0.0;
            octave (centre,
                    [&] (size_t k)
                    {
                        pl += left[k];
                        pr += right[k];
                    });
            double best = 0.0;
            for (int i = -100; i <= 100; ++i)
                best = std::max (best, correlation (centre / std::sqrt (2.0), centre * std::sqrt (2.0), i * 1e-5));
            return best / std::sqrt (std::max (pl * pr, 1e-300));
        }
    };

    /** y = x * h (full length of x), double precision. */
    inline std::vector<double> convolve (const std::vector<double>& x, const std::vector<float>& h)
    {
        std::vector<double> y (x.size (), 0.0);
        for (size_t n = 0; n < x.size (); ++n)
        {
            double s = 0.0;
            for (size_t k = 0; k < h.size () && k <= n; ++k)
                s += double (h[k]) * x[n - k];
            y[n] = s;
        }
        return y;
    }
} // namespace binaural_cues
