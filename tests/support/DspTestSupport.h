#pragma once

// Signals and plain measures for tests of the signal processing: plane waves in FuMa, noise, responses.

#include <cstddef>
#include <vector>

namespace dsptest
{
    /** FuMa frame of a plane wave of amplitude s from (azimuth, elevation) in degrees (azimuth + to the left). */
    std::vector<float> planeWaveFrame (double azimuthDegrees, double elevationDegrees, float s);

    /** A click (one frame of the plane wave) followed by silence: frames * 4 floats. */
    std::vector<float> planeWaveClick (double azimuthDegrees, double elevationDegrees, int frames);

    /** White noise, uniform in [-1, 1), the same for the same seed: frames * 4 floats. */
    std::vector<float> noise (int frames, unsigned seed);

    /** Normal noise of mean 0 and the given deviation, the same for the same seed: frames values. */
    std::vector<double> gaussianNoise (std::size_t frames, double deviation, unsigned seed);

    /** Runs a processing function over frames in chunks of `chunk` (4-float in, outStride-float out). */
    template <typename Fn>
    std::vector<float> runChunked (Fn&& fn, const std::vector<float>& in, int outStride, int chunk)
    {
        const int frames = int (in.size () / 4);
        std::vector<float> out (static_cast<std::size_t> (frames * outStride), 0.0f);
        for (int start = 0; start < frames; start += chunk)
        {
            const int n = frames - start < chunk ? frames - start : chunk;
            fn (in.data () + 4 * start, out.data () + outStride * start, n);
        }
        return out;
    }

    /** Channel c of interleaved frames with the given stride. */
    std::vector<double> channel (const std::vector<float>& frames, int stride, int c);

    /** |H(f)| of a response sampled at rate. */
    double magnitude (const std::vector<double>& h, double frequency, double rate);
    double magnitudeDb (const std::vector<double>& h, double frequency, double rate);
    double energy (const std::vector<double>& x);

    /** y = x * h (as long as x), double precision. */
    std::vector<double> convolve (const std::vector<double>& x, const std::vector<float>& h);
} // namespace dsptest
