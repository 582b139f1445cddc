#include "dsp/BinauralConvolver.h"

#include "dsp/FirKernel.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace
{
    constexpr float outputGain = 1.1220185f;

    /** The two transforms, planned once per process. FFTW's planner is not thread-safe, so planning happens
        under a lock in the first convolver's constructor; executing a plan on other arrays of the same
        alignment (fftwf_execute_dft_*) is thread-safe and allocation-free. */
    struct Plans
    {
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
    };

    const Plans& plans ()
    {
        static std::mutex plannerMutex;
        static Plans p;
        const std::lock_guard<std::mutex> lock (plannerMutex);
        if (p.forward == nullptr)
        {
            float* time = fftwf_alloc_real (BinauralConvolver::fftSize);
            fftwf_complex* freq = fftwf_alloc_complex (BinauralConvolver::bins);
            // Estimated plans are deterministic: the same input gives the same output in every run.
            p.forward = fftwf_plan_dft_r2c_1d (BinauralConvolver::fftSize, time, freq, FFTW_ESTIMATE);
            p.inverse =
                fftwf_plan_dft_c2r_1d (BinauralConvolver::fftSize, freq, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
            fftwf_free (freq);
            fftwf_free (time);
        }
        return p;
    }
} // namespace

BinauralConvolver::BinauralConvolver () : forwardPlan (plans ().forward), inversePlan (plans ().inverse)
{
    jassert (fftwf_alignment_of (fftTime) == 0 && fftwf_alignment_of (fftFreq) == 0);
    prepare (1);
}

void BinauralConvolver::forwardTransform (const float* samples, float* re, float* im) noexcept
{
    std::copy_n (samples, fftSize, fftTime);
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), fftTime, reinterpret_cast<fftwf_complex*> (fftFreq));
    for (int b = 0; b < bins; ++b)
    {
        re[b] = fftFreq[2 * b];
        im[b] = fftFreq[2 * b + 1];
    }
}

void BinauralConvolver::inverseTransform (const float* re, const float* im, float* samples) noexcept
{
    for (int b = 0; b < bins; ++b)
    {
        fftFreq[2 * b] = re[b];
        fftFreq[2 * b + 1] = im[b];
    }
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (fftFreq), fftTime);
    std::copy_n (fftTime + block, block, samples); // overlap-save: the second half is the valid part
}

void BinauralConvolver::prepare (int rateSet) noexcept
{
    alignas (64) float padded[fftSize];
    for (int c = 0; c < 4; ++c)
    {
        const float* h = binauralFilterTable[rateSet][c];
        std::copy_n (h, block, head[c]);
        for (int p = 0; p < partitions; ++p)
        {
            std::fill_n (padded, fftSize, 0.0f);
            for (int k = 0; k < block; ++k)
                padded[k] = h[block * (p + 1) + k] / float (fftSize);
            forwardTransform (padded, tailRe[c][p], tailIm[c][p]);
        }
    }
    std::memset (inputRe, 0, sizeof (inputRe));
    std::memset (inputIm, 0, sizeof (inputIm));
    std::memset (lines, 0, sizeof (lines));
    std::memset (tail, 0, sizeof (tail));
    newest = 0;
    position = 0;
}

void BinauralConvolver::process (const float* in, float* out, int n) noexcept
{
    while (n > 0)
    {
        const int m = std::min (n, block - position);
        processSegment (in, out, m);
        in += 4 * m;
        out += 6 * m;
        n -= m;
        position += m;
        if (position == block)
        {
            completeBlock ();
            position = 0;
        }
    }
}

void BinauralConvolver::processSegment (const float* in, float* out, int n) noexcept
{
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < n; ++j)
            lines[c][block + position + j] = in[4 * j + c];

    alignas (64) float sum[block], side[block];
    std::copy_n (tail[0] + position, n, sum);
    std::copy_n (tail[1] + position, n, side);
    for (int c : {0, 1, 3})
        firAccumulate (head[c], block, lines[c] + block + position, sum, n);
    firAccumulate (head[2], block, lines[2] + block + position, side, n);

    for (int j = 0; j < n; ++j, out += 6)
    {
        out[0] = (sum[j] + side[j]) * outputGain;
        out[1] = (sum[j] - side[j]) * outputGain;
    }
}

void BinauralConvolver::completeBlock () noexcept
{
    newest = (newest + partitions - 1) % partitions;
    for (int c = 0; c < 4; ++c)
    {
        forwardTransform (lines[c], inputRe[c][newest], inputIm[c][newest]);
        std::copy_n (lines[c] + block, block, lines[c]);
    }

    // The next block's later taps: partition p + 1 meets the input spectrum p blocks older than the newest.
    alignas (64) float accRe[2][paddedBins] = {}, accIm[2][paddedBins] = {};
    for (int c = 0; c < 4; ++c)
    {
        const int ear = c == 2 ? 1 : 0;
        for (int p = 0; p < partitions; ++p)
        {
            const int slot = (newest + p) % partitions;
            spectrumAccumulate (tailRe[c][p], tailIm[c][p], inputRe[c][slot], inputIm[c][slot], accRe[ear], accIm[ear],
                                paddedBins);
        }
    }
    inverseTransform (accRe[0], accIm[0], tail[0]);
    inverseTransform (accRe[1], accIm[1], tail[1]);
}
