/*
 * Filters 4-float frames in chunks of at most 64: prepare loads two tap sets, trims their zero
 * ends and clears the histories, then each chunk appends a channel's samples after its saved
 * history and accumulates the trimmed taps over them, W with the first set and X, Y, Z with the
 * second.
 */
#include "dsp/CorrectionFilter.h"

#include "dsp/FirKernel.h"

#include <algorithm>
#include <cstring>

void CorrectionFilter::prepare (const std::array<const float*, 2>& filters, int count) noexcept
{
    jassert (count >= 0 && count <= maxTaps);
    count = std::clamp (count, 0, maxTaps);
    for (int f = 0; f < 2; ++f)
    {
        // Zeroing the whole row first keeps taps beyond count at 0, so the trim below skips them.
        std::fill_n (taps[f], maxTaps, 0.0f);
        std::copy_n (filters[size_t (f)], count, taps[f]);
        // Zero end taps cost nothing to skip and do not change any sum.
        int first = 0, last = maxTaps - 1;
        // With every tap zero both scans stop at maxTaps - 1, leaving one zero tap: silence.
        while (first < last && taps[f][first] == 0.0f)
            ++first;
        while (last > first && taps[f][last] == 0.0f)
            --last;
        firstTap[f] = first;
        tapCount[f] = last - first + 1;
    }
    std::memset (lines, 0, sizeof (lines));
}

void CorrectionFilter::process (const float* in, float* out, bool on, int n) noexcept
{
    if (!on)
    {
        if (in != out)
            std::memmove (out, in, sizeof (float) * 4 * size_t (std::max (n, 0)));
        return;
    }
    while (n > 0)
    {
        // At most block frames, so a chunk fits acc and the line's room after its history.
        const int m = std::min (n, block);
        filterBlock (in, out, m);
        in += 4 * m;
        out += 4 * m;
        n -= m;
    }
}

void CorrectionFilter::filterBlock (const float* in, float* out, int n) noexcept
{
    for (int c = 0; c < 4; ++c)
    {
        float* line = lines[c];
        for (int j = 0; j < n; ++j)
            line[history + j] = in[4 * j + c];

        const int f = c == 0 ? 0 : 1;
        alignas (64) float acc[block] = {};
        firAccumulate (taps[f] + firstTap[f], tapCount[f], line + history - firstTap[f], acc, n);
        for (int j = 0; j < n; ++j)
            out[4 * j + c] = acc[j];
        // Keeps the newest history samples at the front for the next chunk.
        std::memmove (line, line + n, sizeof (float) * history);
    }
}
