#include "dsp/DirectionalAnalysis.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A sixth of an octave: a band ends where its upper edge exceeds its lower edge by this ratio.
    const double bandRatio = std::pow (2.0, 1.0 / 6.0);
} // namespace

double DirectionalAnalysis::timeConstantSeconds (double frequency) noexcept
{
    // Chosen by measurement (docs/parametric-binaural.md): long enough that a diffuse field reads as diffuse in
    // the narrow low bands, short enough to follow a source that moves or stops.
    const double low = 0.15, high = 0.05, corner = 500.0;
    return frequency <= corner ? low : std::max (high, low * corner / frequency);
}

void DirectionalAnalysis::prepare (double sampleRate, int fftSize, int hop, double timeScale)
{
    jassert (fftSize >= 4 && hop > 0 && sampleRate > 0.0 && timeScale > 0.0);
    rate = sampleRate;
    size = fftSize;
    const int bins = fftSize / 2 + 1;
    const double binWidth = sampleRate / double (fftSize);

    // Capacity for as many bands as bins: a later layout no larger than this one never allocates.
    for (auto* v : {&bandOf, &firstBin})
        v->reserve (size_t (bins + 1));
    keep.reserve (size_t (bins));
    keepSlow.reserve (size_t (bins));
    smoothed.reserve (size_t (bins));
    slow.reserve (size_t (bins));
    tiles.reserve (size_t (bins));
    bandOf.resize (size_t (bins));
    firstBin.resize (size_t (bins + 1));
    int band = 0;
    for (int start = 0; start < bins; ++band)
    {
        firstBin[size_t (band)] = start;
        // Bins whose centre lies below the band's upper edge, at least one.
        const double upper = std::max (double (start) * binWidth, binWidth * 0.5) * bandRatio;
        int end = start + 1;
        while (end < bins && double (end) * binWidth < upper)
            ++end;
        // A last sliver of a band joins its neighbour below.
        if (bins - end < (end - start) / 2)
            end = bins;
        for (int k = start; k < end; ++k)
            bandOf[size_t (k)] = band;
        start = end;
    }
    bandCount = band;
    firstBin[size_t (bandCount)] = bins;

    keep.resize (size_t (bandCount));
    keepSlow.resize (size_t (bandCount));
    for (int b = 0; b < bandCount; ++b)
    {
        const double frames = timeScale * timeConstantSeconds (bandFrequency (b)) * sampleRate;
        keep[size_t (b)] = float (std::exp (-double (hop) / frames));
        keepSlow[size_t (b)] = float (std::exp (-double (hop) / (diffusenessSmoothing * frames)));
    }
    smoothed.resize (size_t (bandCount));
    slow.resize (size_t (bandCount));
    tiles.resize (size_t (bandCount));
    reset ();
}

double DirectionalAnalysis::bandFrequency (int band) const noexcept
{
    const int a = firstBin[size_t (band)], b = firstBin[size_t (band + 1)];
    return 0.5 * double (a + b - 1) * rate / double (size);
}

void DirectionalAnalysis::reset () noexcept
{
    std::fill (smoothed.begin (), smoothed.end (), Sums{});
    std::fill (slow.begin (), slow.end (), Sums{});
    std::fill (tiles.begin (), tiles.end (), Tile{});
}

void DirectionalAnalysis::analyse (const float* const* re, const float* const* im) noexcept
{
    const float root2 = 1.41421356f;
    for (int b = 0; b < bandCount; ++b)
    {
        float ix = 0.0f, iy = 0.0f, iz = 0.0f, e = 0.0f;
        for (int k = firstBin[size_t (b)]; k < firstBin[size_t (b + 1)]; ++k)
        {
            const float pr = root2 * re[0][k], pi = root2 * im[0][k];
            const float xr = re[1][k], xi = im[1][k], yr = re[2][k], yi = im[2][k], zr = re[3][k], zi = im[3][k];
            ix += pr * xr + pi * xi;
            iy += pr * yr + pi * yi;
            iz += pr * zr + pi * zi;
            e += 0.5f * (pr * pr + pi * pi + xr * xr + xi * xi + yr * yr + yi * yi + zr * zr + zi * zi);
        }

        auto smooth = [&] (Sums& s, float a)
        {
            s.ix = a * s.ix + (1.0f - a) * ix;
            s.iy = a * s.iy + (1.0f - a) * iy;
            s.iz = a * s.iz + (1.0f - a) * iz;
            s.e = a * s.e + (1.0f - a) * e;
        };
        Sums& s = smoothed[size_t (b)];
        Sums& d = slow[size_t (b)];
        smooth (s, keep[size_t (b)]);
        smooth (d, keepSlow[size_t (b)]);

        Tile& t = tiles[size_t (b)];
        // Not (x >= silentEnergy) also catches a NaN that a non-finite input would leave.
        if (!(d.e >= silentEnergy) || !std::isfinite (d.e))
            d = Sums{};
        if (!(s.e >= silentEnergy) || !std::isfinite (s.e))
        {
            s = Sums{};
            t.energy = 0.0f;
            continue;
        }
        t.energy = s.e;
        const float length = std::sqrt (s.ix * s.ix + s.iy * s.iy + s.iz * s.iz);
        if (length > 1.0e-6f * s.e)
        {
            t.x = s.ix / length;
            t.y = s.iy / length;
            t.z = s.iz / length;
        }
        if (d.e >= silentEnergy)
            t.diffuseness = std::clamp (1.0f - std::sqrt (d.ix * d.ix + d.iy * d.iy + d.iz * d.iz) / d.e, 0.0f, 1.0f);
    }
}
