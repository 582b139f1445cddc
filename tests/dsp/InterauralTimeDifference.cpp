/*
 * Estimates the interaural time difference: it builds the cross-spectrum of the two ears on DFT
 * bins below the cutoff, then scans lags for the largest band-limited cross-correlation and
 * returns that lag in milliseconds.
 */
#include "InterauralTimeDifference.h"

#include <cmath>

namespace dsptest
{
    double interauralTimeDifferenceMs (const std::vector<double>& left, const std::vector<double>& right, double rate,
                                       double cutoffHz)
    {
        std::vector<double> f, cr, ci;
        // Bins start at one step, so DC is left out; at 48 kHz a step is about 5.86 Hz.
        const double step = rate / 8192.0;
        for (double fr = step; fr <= cutoffHz; fr += step)
        {
            double lr = 0, li = 0, rr = 0, ri = 0;
            for (size_t k = 0; k < left.size (); ++k)
            {
                const double ph = -2.0 * M_PI * fr * double (k) / rate;
                lr += left[k] * std::cos (ph), li += left[k] * std::sin (ph);
                rr += right[k] * std::cos (ph), ri += right[k] * std::sin (ph);
            }
            f.push_back (fr);
            // The cross-spectrum is R times conj (L).
            cr.push_back (rr * lr + ri * li);
            ci.push_back (ri * lr - rr * li);
        }
        double best = 0, bestValue = -1e300;
        for (double tau = -1.5e-3; tau <= 1.5e-3; tau += 5e-6)
        {
            double s = 0;
            for (size_t i = 0; i < f.size (); ++i)
                s += cr[i] * std::cos (2 * M_PI * f[i] * tau) - ci[i] * std::sin (2 * M_PI * f[i] * tau);
            // A strict comparison keeps the earliest lag on ties. If no bin lies below the cutoff,
            // every sum is zero and the result is -1.5 ms.
            if (s > bestValue)
                bestValue = s, best = tau;
        }
        return 1000.0 * best;
    }
} // namespace dsptest
