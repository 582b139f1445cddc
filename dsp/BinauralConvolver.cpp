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
        fftwf_plan longForward = nullptr;
        fftwf_plan longInverse = nullptr;
    };

    void planPair (int size, fftwf_plan& forward, fftwf_plan& inverse)
    {
        float* time = fftwf_alloc_real ((size_t)size);
        fftwf_complex* freq = fftwf_alloc_complex ((size_t)size / 2 + 1);
        // Estimated plans are deterministic: the same input gives the same output in every run.
        forward = fftwf_plan_dft_r2c_1d (size, time, freq, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (size, freq, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        fftwf_free (freq);
        fftwf_free (time);
    }

    const Plans& plans ()
    {
        static std::mutex plannerMutex;
        static Plans p;
        const std::lock_guard<std::mutex> lock (plannerMutex);
        if (p.forward == nullptr)
        {
            planPair (BinauralConvolver::fftSize, p.forward, p.inverse);
            planPair (BinauralConvolver::longFftSize, p.longForward, p.longInverse);
        }
        return p;
    }
} // namespace

BinauralConvolver::BinauralConvolver ()
    : forwardPlan (plans ().forward), inversePlan (plans ().inverse), longForwardPlan (plans ().longForward),
      longInversePlan (plans ().longInverse)
{
    jassert (fftwf_alignment_of (fftTime) == 0 && fftwf_alignment_of (fftFreq) == 0);
    jassert (fftwf_alignment_of (longTime) == 0 && fftwf_alignment_of (longFreq) == 0);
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

void BinauralConvolver::prepare (const std::array<const float*, 4>& filters, int taps) noexcept
{
    jassert (taps >= 0 && taps <= maxTaps);
    taps = std::clamp (taps, 0, maxTaps);
    partitions = (std::max (0, taps - block) + block - 1) / block;
    historyFrames = (partitions + 1) * block;
    longHop = longFftSize - historyFrames;

    alignas (64) float padded[fftSize];
    for (int c = 0; c < 4; ++c)
    {
        const float* h = filters[size_t (c)];
        std::fill_n (head[c], block, 0.0f);
        std::copy_n (h, std::min (taps, block), head[c]);
        for (int p = 0; p < partitions; ++p)
        {
            std::fill_n (padded, fftSize, 0.0f);
            for (int k = 0; k < block && block * (p + 1) + k < taps; ++k)
                padded[k] = h[block * (p + 1) + k] / float (fftSize);
            forwardTransform (padded, tailRe[c][p], tailIm[c][p]);
        }

        std::fill_n (longTime, longFftSize, 0.0f);
        for (int k = 0; k < taps; ++k)
            longTime[k] = h[k] / float (longFftSize);
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (longForwardPlan), longTime,
                               reinterpret_cast<fftwf_complex*> (longFreq));
        for (int b = 0; b < longBins; ++b)
        {
            longRe[c][b] = longFreq[2 * b];
            longIm[c][b] = longFreq[2 * b + 1];
        }
    }
    std::memset (inputRe, 0, sizeof (inputRe));
    std::memset (inputIm, 0, sizeof (inputIm));
    std::memset (lines, 0, sizeof (lines));
    std::memset (tail, 0, sizeof (tail));
    newest = 0;
    position = 0;
    spectraStale = false;
}

void BinauralConvolver::process (const float* in, float* out, int n) noexcept
{
    if (spectraStale && n > 0)
        rebuildBlockSpectra ();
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
            lines[c][historyFrames + position + j] = in[4 * j + c];

    alignas (64) float sum[block], side[block];
    std::copy_n (tail[0] + position, n, sum);
    std::copy_n (tail[1] + position, n, side);
    for (int c : {0, 1, 3})
        firAccumulate (head[c], block, lines[c] + historyFrames + position, sum, n);
    firAccumulate (head[2], block, lines[2] + historyFrames + position, side, n);

    for (int j = 0; j < n; ++j, out += 6)
    {
        out[0] = (sum[j] + side[j]) * outputGain;
        out[1] = (sum[j] - side[j]) * outputGain;
    }
}

void BinauralConvolver::completeBlock () noexcept
{
    if (partitions > 0)
    {
        newest = (newest + partitions - 1) % partitions;
        for (int c = 0; c < 4; ++c)
            forwardTransform (lines[c] + historyFrames - block, inputRe[c][newest], inputIm[c][newest]);
        computeTail ();
    }
    for (int c = 0; c < 4; ++c)
        std::memmove (lines[c], lines[c] + block, sizeof (float) * size_t (historyFrames));
}

void BinauralConvolver::rebuildBlockSpectra () noexcept
{
    // The spectrum of the block completed a blocks ago sits in ring slot a; its window is that block and the
    // one before it.
    newest = 0;
    spectraStale = false;
    if (partitions == 0)
        return;
    for (int c = 0; c < 4; ++c)
        for (int a = 0; a < partitions; ++a)
            forwardTransform (lines[c] + historyFrames - 2 * block - block * a, inputRe[c][a], inputIm[c][a]);
    computeTail ();
}

void BinauralConvolver::computeTail () noexcept
{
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

void BinauralConvolver::processLong (const float* in, float* out, int n) noexcept
{
    if (n <= 0)
        return;

    // Each component's recent frames run on in longLine: between hops at least the last historyFrames, at most
    // 63 more (enough to hand back the history and the current block's part to the 64-frame path at the end).
    const int keep = historyFrames + block - 1;
    int have = historyFrames + position;
    float* ends[4];
    for (int c = 0; c < 4; ++c)
        std::copy_n (lines[c], have, longLine[c]);

    const int total = n;
    while (n > 0)
    {
        const int m = std::min (n, longHop);
        for (int c = 0; c < 4; ++c)
        {
            for (int j = 0; j < m; ++j)
                longLine[c][have + j] = in[4 * j + c];
            ends[c] = longLine[c] + have;
        }
        longHopThrough (out, m, ends);
        have += m;
        if (have > keep)
        {
            for (int c = 0; c < 4; ++c)
                std::memmove (longLine[c], longLine[c] + have - keep, sizeof (float) * size_t (keep));
            have = keep;
        }
        in += 4 * m;
        out += 6 * m;
        n -= m;
    }

    position = (position + total) % block;
    const int handBack = historyFrames + position;
    for (int c = 0; c < 4; ++c)
        std::copy_n (longLine[c] + have - handBack, handBack, lines[c]);
    spectraStale = true;
}

void BinauralConvolver::longHopThrough (float* out, int m, float* const* lineEnds) noexcept
{
    // Overlap-save: the window is the historyFrames frames before the hop (at least the set's length), then its
    // m frames (zeros after them); output frames historyFrames.. of the circular convolution are the linear
    // convolution's (m <= longFftSize - historyFrames).
    std::fill_n (longAccRe[0], 2 * longPaddedBins, 0.0f);
    std::fill_n (longAccIm[0], 2 * longPaddedBins, 0.0f);
    for (int c = 0; c < 4; ++c)
    {
        std::copy_n (lineEnds[c] - historyFrames, historyFrames + m, longTime);
        std::fill_n (longTime + historyFrames + m, longFftSize - historyFrames - m, 0.0f);
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (longForwardPlan), longTime,
                               reinterpret_cast<fftwf_complex*> (longFreq));
        for (int b = 0; b < longBins; ++b)
        {
            longXRe[b] = longFreq[2 * b];
            longXIm[b] = longFreq[2 * b + 1];
        }
        const int ear = c == 2 ? 1 : 0;
        spectrumAccumulate (longRe[c], longIm[c], longXRe, longXIm, longAccRe[ear], longAccIm[ear], longPaddedBins);
    }

    alignas (64) float sum[maxLongHop];
    for (int ear = 0; ear < 2; ++ear)
    {
        for (int b = 0; b < longBins; ++b)
        {
            longFreq[2 * b] = longAccRe[ear][b];
            longFreq[2 * b + 1] = longAccIm[ear][b];
        }
        fftwf_execute_dft_c2r (static_cast<fftwf_plan> (longInversePlan), reinterpret_cast<fftwf_complex*> (longFreq),
                               longTime);
        if (ear == 0)
            std::copy_n (longTime + historyFrames, m, sum);
    }
    const float* side = longTime + historyFrames;
    for (int j = 0; j < m; ++j, out += 6)
    {
        out[0] = (sum[j] + side[j]) * outputGain;
        out[1] = (sum[j] - side[j]) * outputGain;
    }
}
