/*
 * Builds, per head and sample rate, what the decoder needs from the head. The constructor derives
 * bin frequencies from the rate's frame length, gets the two ears' diffuse-field covariance per
 * bin, and sums both ears' grid powers per band, weighted by area. builtIn caches one such head
 * per rate behind a mutex.
 */
#include "dsp/ParametricHead.h"

#include "dsp/ParametricKernel.h"

#include <cmath>
#include <map>
#include <mutex>

ParametricHead::ParametricHead (std::shared_ptr<const HrtfGrid> headGrid, double sampleRate)
    : grid (std::move (headGrid)), rate (sampleRate), bins (ParametricKernel::frameLengthForRate (sampleRate) + 1)
{
    jassert (grid != nullptr);
    // Bin k sits at k * rate / fftSize; at 48 kHz the frame is 1024, so bins = 1025, fftSize =
    // 2048 and bin 1 is about 23.4 Hz.
    const double fftSize = 2.0 * double (bins - 1);
    std::vector<double> frequencies (static_cast<size_t> (bins));
    for (int k = 0; k < bins; ++k)
        frequencies[size_t (k)] = double (k) * rate / fftSize;
    diffuseCovariance = DiffuseFieldMix::headCovariance (*grid, frequencies);

    diffusePower.assign (size_t (HrtfGrid::bands), 0.0);
    const size_t perEar = size_t (HrtfGrid::directions) * HrtfGrid::bands;
    for (int d = 0; d < HrtfGrid::directions; ++d)
    {
        const auto u = HrtfGrid::direction (d);
        // The unit vector's horizontal length, cos elevation, is the direction's area weight.
        const double w = std::sqrt (u[0] * u[0] + u[1] * u[1]);
        for (size_t e = 0; e < 2; ++e)
        {
            // Levels are laid out [ear][direction][band] in dB, turned into power by 10^(L / 10).
            const float* levels = grid->levels.data () + e * perEar + size_t (d) * HrtfGrid::bands;
            for (size_t g = 0; g < size_t (HrtfGrid::bands); ++g)
                diffusePower[g] += w * std::pow (10.0, double (levels[g]) / 10.0);
        }
    }
}

std::shared_ptr<const ParametricHead> ParametricHead::builtIn (double rate)
{
    // Kept for the life of the process, as the built-in grid is (so it is held without owning it): a handful of
    // rates at most.
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const ParametricHead>> heads;
    const std::lock_guard<std::mutex> lock (mutex);
    // operator[] inserts an empty entry the first time a rate is asked for, which the null check
    // below fills.
    auto& head = heads[rate];
    if (head == nullptr)
        head = std::make_shared<const ParametricHead> (
            std::shared_ptr<const HrtfGrid> (std::shared_ptr<const HrtfGrid> (), &HrtfGrid::builtIn ()), rate);
    return head;
}
