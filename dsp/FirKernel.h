#pragma once

/** acc[j] += sum over k < tapCount of taps[k] * line[j - k], for j in 0..frames-1.

    line points at the newest-but-(frames-1) sample, i.e. line[j] is input frame j of the block; line[-k] must be
    valid for k < tapCount. Each acc[j] sums its taps in order k = 0, 1, ..., so the result for a frame does not
    depend on how a stream is cut into blocks. Vectorised over frames; no allocation. */
void firAccumulate (const float* taps, int tapCount, const float* line, float* acc, int frames) noexcept;
