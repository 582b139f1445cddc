/*
 * Convolves a 4-component FuMa stream with the binaural kernel into two ears of 6-float output
 * frames. process cuts each call at 64-frame block boundaries. processSegment adds the first 64
 * taps in direct form to a later-tap tail that completeBlock precomputes from a ring of 128-point
 * input spectra. A kernel from handover is adopted only at a block boundary, blended in over
 * fadeFrames frames and then retired. processLong convolves whole hops with one 4096-point FFT per
 * component, then copies its history back into lines and marks the spectra stale, so the next
 * process call rebuilds them first.
 */
#include "dsp/BinauralConvolver.h"

#include "dsp/FirKernel.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // +1 dB as a linear factor, applied to both ears by both paths.
    constexpr float outputGain = 1.1220185f;
} // namespace

BinauralConvolver::BinauralConvolver ()
    : plans (BinauralKernel::plans ()), current (std::make_unique<BinauralKernel> (std::array<const float*, 4>{}, 0))
{
    // The process-wide plans run on this instance's own arrays through FFTW's new-array execute
    // calls, which need the arrays to have the alignment the plans expect.
    jassert (fftwf_alignment_of (fftTime) == 0 && fftwf_alignment_of (fftFreq) == 0);
    jassert (fftwf_alignment_of (longTime) == 0 && fftwf_alignment_of (longFreq) == 0);
    // Raised cosine: fadeGain[i] + fadeGain[fadeFrames-1-i] = 1, and it is never exactly 0 or 1.
    // With 256 frames, i = 0 gives about 0.00001 and i = 127 just under 0.5.
    for (int i = 0; i < fadeFrames; ++i)
        fadeGain[i] = float (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (i + 0.5) / fadeFrames));
}

BinauralConvolver::~BinauralConvolver () = default;

void BinauralConvolver::prepare (const std::array<const float*, 4>& filters, int taps)
{
    prepare (std::make_unique<BinauralKernel> (filters, taps));
}

void BinauralConvolver::prepare (std::unique_ptr<BinauralKernel> kernel)
{
    // A waiting kernel and any fade are dropped so the new kernel takes over at once. A null
    // kernel becomes a silent zero-tap one, so current stays non-null.
    handover.drop ();
    incoming.reset ();
    current =
        kernel != nullptr ? std::move (kernel) : std::make_unique<BinauralKernel> (std::array<const float*, 4>{}, 0);
    currentTail = 0;
    fadePosition = 0;
    clearStream ();
}

void BinauralConvolver::crossfadeTo (std::unique_ptr<BinauralKernel> kernel)
{
    // Null hands over a silent kernel, so the stream fades out instead of keeping the old filters.
    if (kernel == nullptr)
        kernel = std::make_unique<BinauralKernel> (std::array<const float*, 4>{}, 0);
    handover.hand (std::move (kernel));
}

void BinauralConvolver::clearStream () noexcept
{
    std::memset (inputRe, 0, sizeof (inputRe));
    std::memset (inputIm, 0, sizeof (inputIm));
    std::memset (lines, 0, sizeof (lines));
    std::memset (tails, 0, sizeof (tails));
    newest = 0;
    spectraAges = 0;
    position = 0;
    spectraStale = false;
}

void BinauralConvolver::forwardTransform (const float* samples, float* re, float* im) noexcept
{
    std::copy_n (samples, fftSize, fftTime);
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plans.forward), fftTime,
                           reinterpret_cast<fftwf_complex*> (fftFreq));
    for (int b = 0; b < bins; ++b)
    {
        re[b] = fftFreq[2 * b];
        im[b] = fftFreq[2 * b + 1];
    }
}

void BinauralConvolver::inverseTransform (const float* re, const float* im, float* samples) noexcept
{
    // FFTW's complex-to-real transform overwrites its input, so fftFreq is refilled on every call.
    for (int b = 0; b < bins; ++b)
    {
        fftFreq[2 * b] = re[b];
        fftFreq[2 * b + 1] = im[b];
    }
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (plans.inverse), reinterpret_cast<fftwf_complex*> (fftFreq),
                           fftTime);
    std::copy_n (fftTime + block, block, samples); // overlap-save: the second half is the valid part
}

void BinauralConvolver::process (const float* in, float* out, int n) noexcept
{
    // After processLong the ring and the tails do not follow lines. They are rebuilt before the
    // first frame, at whatever position the block is in.
    if (spectraStale && n > 0)
        rebuildBlockSpectra ();
    while (n > 0)
    {
        // A kernel is adopted only at a block boundary, so its tail covers the whole block. It is
        // also adopted only when no fade runs, so a later handover waits.
        if (position == 0 && incoming == nullptr)
            adoptWaitingKernel ();
        // Chunks never cross a block boundary. Position 50 with n 30 gives m 14, the block
        // completes, then m 16.
        const int m = std::min (n, block - position);
        processSegment (in, out, m);
        in += 4 * m;
        out += 6 * m;
        n -= m;
        position += m;
        if (incoming != nullptr)
            fadePosition += m;
        if (position == block)
        {
            completeBlock ();
            position = 0;
            // Fades start at position 0 and last four blocks, so fadePosition reaches exactly 256
            // at a boundary. By then completeBlock has already made the incoming kernel's tail for
            // the next block.
            if (incoming != nullptr && fadePosition >= fadeFrames)
                finishFade ();
        }
    }
}

void BinauralConvolver::adoptWaitingKernel () noexcept
{
    if (!handover.pending ())
        return;
    incoming = handover.take ();
    if (incoming == nullptr)
        return;
    fadePosition = 0;
    // The incoming kernel may need older spectra than current keeps. These are made now from
    // lines, and ages already in the ring are kept.
    addInputSpectra (incoming->partitions);
    // Its tail for the block starting now goes into the slot that current does not use.
    computeTail (*incoming, tails[1 - currentTail]);
}

void BinauralConvolver::finishFade () noexcept
{
    // The old kernel is released rather than deleted and parked in handover, so the processing
    // side never frees memory. Its tail slot now belongs to the new kernel.
    handover.retire (current.release ());
    current = std::move (incoming); // current is empty here: nothing is freed
    currentTail = 1 - currentTail;
    fadePosition = 0;
}

void BinauralConvolver::processSegment (const float* in, float* out, int n) noexcept
{
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < n; ++j)
            lines[c][historyFrames + position + j] = in[4 * j + c];

    alignas (64) float ears[2][block];
    runKernel (*current, tails[currentTail], n, ears);
    if (incoming != nullptr)
    {
        alignas (64) float next[2][block];
        runKernel (*incoming, tails[1 - currentTail], n, next);
        const float* g = fadeGain + fadePosition;
        for (int e = 0; e < 2; ++e)
            for (int j = 0; j < n; ++j)
                ears[e][j] += g[j] * (next[e][j] - ears[e][j]);
    }

    // Only floats 0 and 1 of each 6-float frame are written; the other four are left untouched.
    for (int j = 0; j < n; ++j, out += 6)
    {
        out[0] = ears[0][j] * outputGain;
        out[1] = ears[1][j] * outputGain;
    }
}

void BinauralConvolver::runKernel (const BinauralKernel& k, const float (&kernelTail)[2][block], int n,
                                   float (&ears)[2][block]) const noexcept
{
    const float* const now[4] = {lines[0] + historyFrames + position, lines[1] + historyFrames + position,
                                 lines[2] + historyFrames + position, lines[3] + historyFrames + position};
    // Each ear starts from its precomputed later-tap output for these frames, then adds its four
    // filters' first block taps.
    if (k.twoEared)
    {
        for (int e = 0; e < 2; ++e)
        {
            std::copy_n (kernelTail[e] + position, n, ears[e]);
            for (int c = 0; c < 4; ++c)
                firAccumulate (k.head[4 * e + c], block, now[c], ears[e], n);
        }
        return;
    }

    alignas (64) float sum[block], side[block];
    std::copy_n (kernelTail[0] + position, n, sum);
    std::copy_n (kernelTail[1] + position, n, side);
    // W, X and Z share one sum and Y feeds side; left = sum + side and right = sum - side.
    for (int c : {0, 1, 3})
        firAccumulate (k.head[c], block, now[c], sum, n);
    firAccumulate (k.head[2], block, now[2], side, n);
    for (int j = 0; j < n; ++j)
    {
        ears[0][j] = sum[j] + side[j];
        ears[1][j] = sum[j] - side[j];
    }
}

void BinauralConvolver::completeBlock () noexcept
{
    // During a fade, spectra are kept for the longer kernel. With no partitions at all the ring is
    // emptied, and addInputSpectra refills it from lines when needed.
    const int partitions = std::max (current->partitions, incoming != nullptr ? incoming->partitions : 0);
    if (partitions > 0)
    {
        // The ring runs backwards, so the spectrum a blocks old sits at slot newest + a. For
        // example, newest 0 steps to maxPartitions - 1.
        newest = (newest + maxPartitions - 1) % maxPartitions;
        for (int c = 0; c < 4; ++c)
            forwardTransform (lines[c] + historyFrames - block, inputRe[c][newest], inputIm[c][newest]);
        spectraAges = std::min (spectraAges + 1, maxPartitions);
        computeTail (*current, tails[currentTail]);
        if (incoming != nullptr)
            computeTail (*incoming, tails[1 - currentTail]);
    }
    else
    {
        spectraAges = 0;
    }
    // Shifts history by one block: the completed block becomes the newest history, and the current
    // slot is refilled by the next frames.
    for (int c = 0; c < 4; ++c)
        std::memmove (lines[c], lines[c] + block, sizeof (float) * size_t (historyFrames));
}

void BinauralConvolver::addInputSpectra (int ages) noexcept
{
    // The spectrum of the block completed a blocks ago sits in ring slot newest + a; its window is that block
    // and the one before it.
    for (int a = spectraAges; a < ages; ++a)
    {
        const int slot = (newest + a) % maxPartitions;
        for (int c = 0; c < 4; ++c)
            forwardTransform (lines[c] + historyFrames - 2 * block - block * a, inputRe[c][slot], inputIm[c][slot]);
    }
    spectraAges = std::max (spectraAges, ages);
}

void BinauralConvolver::rebuildBlockSpectra () noexcept
{
    // The ring restarts at slot 0 with only current's partitions. Position may be mid-block;
    // runKernel then reads the tail from position on.
    newest = 0;
    spectraAges = 0;
    spectraStale = false;
    addInputSpectra (current->partitions);
    computeTail (*current, tails[currentTail]);
}

void BinauralConvolver::computeTail (const BinauralKernel& k, float (&kernelTail)[2][block]) noexcept
{
    if (k.partitions == 0)
    {
        std::memset (kernelTail, 0, sizeof (kernelTail));
        return;
    }
    // The next block's later taps: partition p + 1 meets the input spectrum p blocks older than the newest.
    alignas (64) float accRe[2][paddedBins] = {}, accIm[2][paddedBins] = {};
    for (int f = 0; f < k.filters; ++f)
    {
        const int c = f % 4;
        // Filter f belongs to component f % 4. Two-eared filters 4 to 7 feed the right ear, and a
        // mirrored set sends Y to the side slot.
        const int ear = k.twoEared ? f / 4 : (c == 2 ? 1 : 0);
        for (int p = 0; p < k.partitions; ++p)
        {
            const int slot = (newest + p) % maxPartitions;
            spectrumAccumulate (k.tailRe[f][p], k.tailIm[f][p], inputRe[c][slot], inputIm[c][slot], accRe[ear],
                                accIm[ear], paddedBins);
        }
    }
    inverseTransform (accRe[0], accIm[0], kernelTail[0]);
    inverseTransform (accRe[1], accIm[1], kernelTail[1]);
}

void BinauralConvolver::processLong (const float* in, float* out, int n) noexcept
{
    // A fade runs in 64-frame blocks: play it out first.
    while (n > 0 && (incoming != nullptr || handover.pending ()))
    {
        const int m = std::min (n, block - position);
        process (in, out, m);
        in += 4 * m;
        out += 6 * m;
        n -= m;
    }
    if (n <= 0)
        return;

    // Each component's recent frames run on in longLine: between hops at least the last historyFrames, at most
    // 63 more (enough to hand back the history and the current block's part to the 64-frame path at the end).
    const BinauralKernel& k = *current;
    // 2048 + 63 frames, enough to hand back historyFrames + position frames for any position from
    // 0 to 63.
    const int keep = historyFrames + block - 1;
    int have = historyFrames + position;
    float* ends[4];
    for (int c = 0; c < 4; ++c)
        std::copy_n (lines[c], have, longLine[c]);

    const int total = n;
    while (n > 0)
    {
        const int m = std::min (n, k.longHop);
        for (int c = 0; c < 4; ++c)
        {
            for (int j = 0; j < m; ++j)
                longLine[c][have + j] = in[4 * j + c];
            ends[c] = longLine[c] + have;
        }
        longHopThrough (k, out, m, ends);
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

    // Example: position 10 and 5000 frames leave position 18. Then 2048 + 18 frames go back to
    // lines: the completed history, then the partial block.
    position = (position + total) % block;
    const int handBack = historyFrames + position;
    for (int c = 0; c < 4; ++c)
        std::copy_n (longLine[c] + have - handBack, handBack, lines[c]);
    spectraStale = true;
}

void BinauralConvolver::longHopThrough (const BinauralKernel& k, float* out, int m, float* const* lineEnds) noexcept
{
    // Overlap-save: the window is the kernel's historyFrames frames before the hop (at least the set's length),
    // then its m frames (zeros after them); output frames historyFrames.. of the circular convolution are the
    // linear convolution's (m <= longFftSize - historyFrames).
    const int reach = k.historyFrames;
    std::fill_n (longAccRe[0], 2 * longPaddedBins, 0.0f);
    std::fill_n (longAccIm[0], 2 * longPaddedBins, 0.0f);
    for (int c = 0; c < 4; ++c)
    {
        std::copy_n (lineEnds[c] - reach, reach + m, longTime);
        std::fill_n (longTime + reach + m, longFftSize - reach - m, 0.0f);
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plans.longForward), longTime,
                               reinterpret_cast<fftwf_complex*> (longFreq));
        for (int b = 0; b < longBins; ++b)
        {
            longXRe[b] = longFreq[2 * b];
            longXIm[b] = longFreq[2 * b + 1];
        }
        if (k.twoEared)
        {
            for (int ear = 0; ear < 2; ++ear)
                spectrumAccumulate (k.longRe[4 * ear + c], k.longIm[4 * ear + c], longXRe, longXIm, longAccRe[ear],
                                    longAccIm[ear], longPaddedBins);
        }
        else
        {
            const int ear = c == 2 ? 1 : 0;
            spectrumAccumulate (k.longRe[c], k.longIm[c], longXRe, longXIm, longAccRe[ear], longAccIm[ear],
                                longPaddedBins);
        }
    }

    alignas (64) float first[maxLongHop];
    for (int ear = 0; ear < 2; ++ear)
    {
        for (int b = 0; b < longBins; ++b)
        {
            longFreq[2 * b] = longAccRe[ear][b];
            longFreq[2 * b + 1] = longAccIm[ear][b];
        }
        fftwf_execute_dft_c2r (static_cast<fftwf_plan> (plans.longInverse), reinterpret_cast<fftwf_complex*> (longFreq),
                               longTime);
        // The second inverse transform overwrites longTime, so ear 0's valid frames are saved
        // first, while ear 1's are read in place.
        if (ear == 0)
            std::copy_n (longTime + reach, m, first);
    }
    const float* second = longTime + reach;
    if (k.twoEared)
    {
        for (int j = 0; j < m; ++j, out += 6)
        {
            out[0] = first[j] * outputGain;
            out[1] = second[j] * outputGain;
        }
        return;
    }
    for (int j = 0; j < m; ++j, out += 6)
    {
        // Accumulator 0 holds the sum and accumulator 1 the side, giving left and right as in
        // runKernel.
        out[0] = (first[j] + second[j]) * outputGain;
        out[1] = (first[j] - second[j]) * outputGain;
    }
}
