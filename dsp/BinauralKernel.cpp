/*
 * Builds a BinauralKernel's spectra with FFTW. Both public constructors forward to the private
 * one, which sizes the partitions and calls design () once per filter. design () copies the first
 * 64 taps to head, transforms each later 64-tap partition at size 128 into tailRe/tailIm, and
 * transforms all taps at size 4096 into longRe/longIm. The plans are made once by plans () under a
 * mutex, then run on the kernel's own stack arrays.
 */
#include "dsp/BinauralKernel.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace
{
    void planPair (int size, void*& forward, void*& inverse)
    {
        // The plans are made on scratch buffers that are freed at once; they are later run on
        // other arrays through fftwf_execute_dft_*. FFTW_DESTROY_INPUT lets the c2r transform
        // overwrite its input.
        float* time = fftwf_alloc_real ((size_t)size);
        fftwf_complex* freq = fftwf_alloc_complex ((size_t)size / 2 + 1);
        // Estimated plans are deterministic: the same input gives the same output in every run.
        forward = fftwf_plan_dft_r2c_1d (size, time, freq, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (size, freq, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        fftwf_free (freq);
        fftwf_free (time);
    }

    int clampTaps (int taps) noexcept
    {
        jassert (taps >= 0 && taps <= BinauralKernel::maxTaps);
        // Debug builds stop at the assertion; release builds clamp instead.
        return std::clamp (taps, 0, BinauralKernel::maxTaps);
    }

    int partitionsFor (int taps) noexcept
    {
        // Counts the taps after the first block, rounded up to whole blocks: 64 taps give 0, 100
        // give 1, 512 give 7, 2048 give 31 (maxPartitions).
        return (std::max (0, taps - BinauralKernel::block) + BinauralKernel::block - 1) / BinauralKernel::block;
    }

    std::array<const float*, 8> responsesOf (const BinauralFilters& filters) noexcept
    {
        std::array<const float*, 8> r{};
        for (size_t c = 0; c < 4; ++c)
        {
            r[c] = filters.left[c].data ();
            // A mirrored set leaves the right-ear pointers null; with filters = 4 they are never
            // read.
            r[4 + c] = filters.mirrored () ? nullptr : filters.right[c].data ();
        }
        return r;
    }
} // namespace

const BinauralKernel::Plans& BinauralKernel::plans ()
{
    // FFTW's planner is not thread-safe.
    static std::mutex plannerMutex;
    static Plans p;
    const std::lock_guard<std::mutex> lock (plannerMutex);
    // A null forward plan marks the first call; the lock also makes later callers wait until
    // planning ends.
    if (p.forward == nullptr)
    {
        planPair (fftSize, p.forward, p.inverse);
        planPair (longFftSize, p.longForward, p.longInverse);
    }
    return p;
}

BinauralKernel::BinauralKernel (const std::array<const float*, 4>& left, int taps)
    : BinauralKernel ({left[0], left[1], left[2], left[3], nullptr, nullptr, nullptr, nullptr}, taps, false)
{
}

BinauralKernel::BinauralKernel (const BinauralFilters& filters)
    : BinauralKernel (responsesOf (filters), std::min (filters.taps (), maxTaps), !filters.mirrored ())
{
    jassert (filters.taps () <= maxTaps);
}

// The member initialisers depend on one another in declaration order. 512 taps give 7 partitions,
// 512 history frames and a longHop of 3584.
BinauralKernel::BinauralKernel (const std::array<const float*, 8>& responses, int tapCount, bool hasTwoEars)
    : twoEared (hasTwoEars), taps (clampTaps (tapCount)), filters (hasTwoEars ? 8 : 4),
      partitions (partitionsFor (taps)), historyFrames ((partitions + 1) * block), longHop (longFftSize - historyFrames)
{
    for (int f = 0; f < filters; ++f)
        if (taps > 0)
            design (f, responses[size_t (f)]);
}

void BinauralKernel::design (int f, const float* h)
{
    const auto& p = plans ();
    alignas (64) float time[longFftSize];
    // freq holds interleaved complex bins and is handed to FFTW as fftwf_complex.
    alignas (64) float freq[2 * longBins];

    // Fewer than 64 taps leave the rest of head at its zero initialisation.
    std::copy_n (h, std::min (taps, block), head[f]);
    for (int part = 0; part < partitions; ++part)
    {
        std::fill_n (time, fftSize, 0.0f);
        // Partition part holds taps 64 (part + 1) .. 64 (part + 2) - 1, zero-padded to 128.
        // Dividing by fftSize pre-scales for FFTW's unnormalised inverse.
        for (int k = 0; k < block && block * (part + 1) + k < taps; ++k)
            time[k] = h[block * (part + 1) + k] / float (fftSize);
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (p.forward), time, reinterpret_cast<fftwf_complex*> (freq));
        for (int b = 0; b < bins; ++b)
        {
            // Only 65 bins are written; the padding up to paddedBins stays zero.
            tailRe[f][part][b] = freq[2 * b];
            tailIm[f][part][b] = freq[2 * b + 1];
        }
    }

    std::fill_n (time, longFftSize, 0.0f);
    // At most 2048 taps in 4096 points, so a hop of longHop frames convolves without wrap-around.
    for (int k = 0; k < taps; ++k)
        time[k] = h[k] / float (longFftSize);
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (p.longForward), time, reinterpret_cast<fftwf_complex*> (freq));
    for (int b = 0; b < longBins; ++b)
    {
        longRe[f][b] = freq[2 * b];
        longIm[f][b] = freq[2 * b + 1];
    }
}
