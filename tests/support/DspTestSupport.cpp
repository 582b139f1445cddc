/*
 * Builds the signals and plain measures the DSP tests share: plane-wave frames in FuMa order (W,
 * X, Y, Z), seeded noise, channel extraction, a direct DFT magnitude at one frequency, energy and
 * a causal convolution. No function keeps state between calls. A seeded generator repeats its
 * values for the same seed with the same standard library.
 */
#include "DspTestSupport.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace dsptest
{
    std::vector<float> planeWaveFrame (double azimuthDegrees, double elevationDegrees, float s)
    {
        // Degrees become radians. W carries s / sqrt 2, X cos a cos e, Y sin a cos e and Z sin e.
        // For example, azimuth 90, elevation 0 and s 1 give about {0.707, 0, 1, 0}, so the whole
        // directional part lies in Y.
        const double a = azimuthDegrees * M_PI / 180.0, e = elevationDegrees * M_PI / 180.0;
        return {float (s / std::sqrt (2.0)), float (s * std::cos (a) * std::cos (e)),
                float (s * std::sin (a) * std::cos (e)), float (s * std::sin (e))};
    }

    std::vector<float> planeWaveClick (double azimuthDegrees, double elevationDegrees, int frames)
    {
        // The buffer is zero-filled, so after the copy only frame 0 carries the click.
        std::vector<float> out (size_t (frames) * 4, 0.0f);
        const auto f = planeWaveFrame (azimuthDegrees, elevationDegrees, 1.0f);
        std::copy (f.begin (), f.end (), out.begin ());
        return out;
    }

    std::vector<float> noise (int frames, unsigned seed)
    {
        // Each call makes a fresh engine from the seed, so equal seeds give equal values; the four
        // channels are interleaved frame by frame.
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        std::vector<float> v (size_t (frames) * 4);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    std::vector<double> gaussianNoise (std::size_t frames, double deviation, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> d (0.0, deviation);
        std::vector<double> v (frames);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    // Takes every stride-th value starting at index c and widens it to double. For example, stride
    // 4 and c 1 over 8 floats give indices 1 and 5.
    std::vector<double> channel (const std::vector<float>& frames, int stride, int c)
    {
        std::vector<double> out;
        for (size_t i = size_t (c); i < frames.size (); i += size_t (stride))
            out.push_back (frames[i]);
        return out;
    }

    double magnitude (const std::vector<double>& h, double frequency, double rate)
    {
        double re = 0, im = 0;
        for (size_t k = 0; k < h.size (); ++k)
        {
            // Evaluates the sum of h[k] e^(-j 2 pi f k / rate), and the magnitude is the hypot of
            // its parts. For h = {1, 1} at f = rate / 2, the phases are 0 and -pi, so the result
            // is about 0.
            const double ph = -2.0 * M_PI * frequency * double (k) / rate;
            re += h[k] * std::cos (ph);
            im += h[k] * std::sin (ph);
        }
        return std::hypot (re, im);
    }

    double magnitudeDb (const std::vector<double>& h, double frequency, double rate)
    {
        // A zero magnitude gives log10 (0), which is minus infinity.
        return 20.0 * std::log10 (magnitude (h, frequency, rate));
    }

    double energy (const std::vector<double>& x)
    {
        double e = 0;
        for (double v : x)
            e += v * v;
        return e;
    }

    std::vector<double> convolve (const std::vector<double>& x, const std::vector<float>& h)
    {
        // The output is only as long as x, so the tail of the full convolution is dropped. The
        // check k <= n treats x as zero before its start.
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
} // namespace dsptest
