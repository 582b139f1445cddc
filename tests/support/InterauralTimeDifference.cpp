/*
 * Estimates the interaural time difference from zero-padded FFTs of both ears. The cross-spectrum
 * is kept only on a grid of spectrumSize spacing below the cutoff. A grid search over lags keeps
 * the lag whose phase-steered sum of that spectrum has the largest real part. The helper makes and
 * destroys its own FFTW plan on each call.
 */
#include "InterauralTimeDifference.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

namespace measures
{
    namespace
    {
        // The real FFT of x zero-padded to size (size / 2 + 1 bins, e^(-j...) forward).
        std::vector<std::complex<double>> spectrumOf (const std::vector<double>& x, size_t size)
        {
            std::vector<double> time (size, 0.0);
            std::copy (x.begin (), x.end (), time.begin ());
            std::vector<std::complex<double>> spectrum (size / 2 + 1);
            fftw_plan plan = fftw_plan_dft_r2c_1d (int (size), time.data (),
                                                   reinterpret_cast<fftw_complex*> (spectrum.data ()), FFTW_ESTIMATE);
            fftw_execute (plan);
            fftw_destroy_plan (plan);
            return spectrum;
        }
    } // namespace

    double interauralTimeDifferenceMs (const std::vector<double>& left, const std::vector<double>& right, double rate,
                                       double cutoffHz, const TimeDifferenceSearch& search)
    {
        // A transform long enough for the whole signals whose bins include every rate / spectrumSize.
        const size_t spacing = size_t (search.spectrumSize);
        // size doubles from spectrumSize until it covers the longer signal, so it is always
        // spectrumSize times a power of two. For example, 8192 and a 20000-sample signal give
        // 32768 and a stride of 4.
        size_t size = spacing;
        while (size < std::max (left.size (), right.size ()))
            size *= 2;
        const size_t stride = size / spacing;
        const auto l = spectrumOf (left, size), r = spectrumOf (right, size);

        // R conj (L) per bin: its phase is the right ear's extra delay.
        std::vector<double> frequencies;
        std::vector<std::complex<double>> cross;
        const double step = rate / double (spacing);
        // The loop starts at bin 1, leaving out DC, which carries no delay. At 48 kHz with 8192,
        // the step is 5.86 Hz, so a 700 Hz cutoff keeps bins 1 to 119.
        for (size_t b = 1; double (b) * step <= cutoffHz && b * stride < l.size (); ++b)
        {
            frequencies.push_back (double (b) * step);
            cross.push_back (r[b * stride] * std::conj (l[b * stride]));
        }

        const double largest = 1e-3 * search.largestLagMs, lagStep = 1e-3 * search.lagStepMs;
        // The 1e-9 stops floor from dropping 2 × 1.5 / 0.005 = 600 to 599 through rounding. The
        // defaults give 601 lags, from -1.5 to +1.5 ms.
        const long lags = long (std::floor (2.0 * largest / lagStep + 1e-9));
        double best = 0.0, bestValue = -1e300;
        for (long i = 0; i <= lags; ++i)
        {
            const double tau = -largest + double (i) * lagStep;
            double s = 0.0;
            for (size_t k = 0; k < cross.size (); ++k)
            {
                const double phase = 2.0 * M_PI * frequencies[k] * tau;
                // This is Re (cross e^(j 2 pi f tau)). If the right ear is the left delayed by d,
                // then cross = |L|² e^(-j 2 pi f d), and the sum peaks at tau = d, which is
                // positive when the left ear leads.
                s += cross[k].real () * std::cos (phase) - cross[k].imag () * std::sin (phase);
            }
            // The strict comparison keeps the earliest lag among ties. With no bins below the
            // cutoff, every sum is 0 and the result is -largestLagMs.
            if (s > bestValue)
                bestValue = s, best = tau;
        }
        return 1000.0 * best;
    }
} // namespace measures
