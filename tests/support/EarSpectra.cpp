/*
 * Accumulates the spectra of two ears once, at construction, and answers octave-band queries from
 * them afterwards. The constructor runs half-overlapping Hann-windowed FFTs of both ears through
 * one FFTW plan. For each bin it adds |L|², |R|² and L conj (R). Every query goes through
 * octaveSum, which keeps the bins inside one octave. The sums are not divided by the number of
 * segments: the ratios cancel that factor, but meanLevelDb carries it.
 */
#include "EarSpectra.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace measures
{
    namespace
    {
        // A real transform of 4096 samples gives 2049 complex bins, from 0 up to Nyquist.
        constexpr std::size_t bins = EarSpectra::segment / 2 + 1;
    } // namespace

    EarSpectra::EarSpectra (const std::vector<double>& left, const std::vector<double>& right, double sampleRate,
                            std::size_t from)
        : rate (sampleRate), ll (bins, 0.0), rr (bins, 0.0), lr (bins, 0.0)
    {
        // This is a periodic Hann window: 0 at k = 0 and 1 at k = segment / 2.
        std::vector<double> window (segment), time (segment);
        for (int k = 0; k < segment; ++k)
            window[std::size_t (k)] = 0.5 - 0.5 * std::cos (2.0 * M_PI * k / segment);
        std::vector<std::complex<double>> l (bins), r (bins);
        // One plan, made on time and l, serves both ears through fftw_execute_dft_r2c with other
        // output arrays. FFTW_ESTIMATE leaves the arrays untouched while planning.
        fftw_plan plan =
            fftw_plan_dft_r2c_1d (segment, time.data (), reinterpret_cast<fftw_complex*> (l.data ()), FFTW_ESTIMATE);
        const std::size_t length = std::min (left.size (), right.size ());
        // Segments start every 2048 samples while a whole segment fits. For example, 10000 samples
        // from 0 give starts 0, 2048 and 4096; 6144 would end at 10240, so it is left out. Fewer
        // than 4096 samples leave every bin at zero.
        for (std::size_t start = from; start + segment <= length; start += segment / 2)
        {
            for (std::size_t k = 0; k < std::size_t (segment); ++k)
                time[k] = left[start + k] * window[k];
            fftw_execute_dft_r2c (plan, time.data (), reinterpret_cast<fftw_complex*> (l.data ()));
            for (std::size_t k = 0; k < std::size_t (segment); ++k)
                time[k] = right[start + k] * window[k];
            fftw_execute_dft_r2c (plan, time.data (), reinterpret_cast<fftw_complex*> (r.data ()));
            for (std::size_t k = 0; k < bins; ++k)
            {
                ll[k] += std::norm (l[k]);
                rr[k] += std::norm (r[k]);
                lr[k] += l[k] * std::conj (r[k]);
            }
        }
        fftw_destroy_plan (plan);
    }

    template <typename T> T EarSpectra::octaveSum (const std::vector<T>& v, double centre) const
    {
        T s{};
        for (std::size_t k = 0; k < v.size (); ++k)
        {
            // Bin k lies at k × rate / 4096 Hz. At 48 kHz that is 11.72 Hz per bin, so the 1 kHz
            // octave (707 to 1414 Hz) takes bins 61 to 120.
            const double f = double (k) * rate / segment;
            if (f >= centre / std::sqrt (2.0) && f < centre * std::sqrt (2.0))
                s += v[k];
        }
        return s;
    }

    double EarSpectra::power (int ear, double centre) const
    {
        // Any ear other than 0 reads the right ear.
        return octaveSum (ear == 0 ? ll : rr, centre);
    }

    std::complex<double> EarSpectra::cross (double centre) const
    {
        return octaveSum (lr, centre);
    }

    double EarSpectra::levelDifferenceDb (double centre) const
    {
        return 10.0 * std::log10 (power (0, centre) / power (1, centre));
    }

    double EarSpectra::meanLevelDb (double centre) const
    {
        // The two powers are averaged linearly before taking dB.
        return 10.0 * std::log10 (0.5 * (power (0, centre) + power (1, centre)));
    }

    double EarSpectra::coherence (double centre) const
    {
        // Identical ears give exactly 1, whatever their level.
        return std::abs (cross (centre)) / std::sqrt (power (0, centre) * power (1, centre));
    }
} // namespace measures
