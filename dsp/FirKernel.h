#pragma once

/** acc[j] += sum over k < tapCount of taps[k] * line[j - k], for j in 0..frames-1.

    line[j] is input frame j of the block; line[-k] must be valid for k < tapCount. Each frame's sum is formed the
    same way whatever the block length or the frame's place in it (even taps and odd taps summed separately in
    tap order, then added, then added to acc), so the result for a frame does not depend on how a stream is cut
    into blocks. Vectorised over frames with register accumulators; no allocation. */
void firAccumulate (const float* taps, int tapCount, const float* line, float* acc, int frames) noexcept;

/** accRe/accIm[b] += (hRe + i hIm)[b] * (xRe + i xIm)[b] for b < count: the multiply-accumulate of spectra in a
    partitioned convolution, on split real/imaginary arrays. count a multiple of 8; no array overlaps another. */
void spectrumAccumulate (const float* hRe, const float* hIm, const float* xRe, const float* xIm, float* accRe,
                         float* accIm, int count) noexcept;
