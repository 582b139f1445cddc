#pragma once

#include "dsp/BinauralFilters.h"

#include <cmath>
#include <cstddef>

namespace dsptest
{
    /** A head made of pure delays and gains: each ear hears a source on its own side after `near` frames and
        one on the other side after `far` frames (a first-order split of W and Y). Frames at `rate` (Hz). */
    struct DelayHead
    {
        int nearLeft, farLeft, nearRight, farRight;
        float gainLeft = 1.0f, gainRight = 0.8f;
        double rate = 48000.0;

        /** The filters, `taps` long (more than every delay). */
        BinauralFilters filters (int taps) const
        {
            BinauralFilters f;
            f.rate = rate;
            const float w = float (std::sqrt (0.5));
            for (size_t c = 0; c < 4; ++c)
            {
                f.left[c].assign (size_t (taps), 0.0f);
                f.right[c].assign (size_t (taps), 0.0f);
            }
            // left = gL (delta_near (sqrt2 W + Y) + delta_far (sqrt2 W - Y)) / 2; the right ear mirrored
            f.left[0][size_t (nearLeft)] += gainLeft * w;
            f.left[0][size_t (farLeft)] += gainLeft * w;
            f.left[2][size_t (nearLeft)] += gainLeft * 0.5f;
            f.left[2][size_t (farLeft)] -= gainLeft * 0.5f;
            f.right[0][size_t (nearRight)] += gainRight * w;
            f.right[0][size_t (farRight)] += gainRight * w;
            f.right[2][size_t (nearRight)] -= gainRight * 0.5f;
            f.right[2][size_t (farRight)] += gainRight * 0.5f;
            return f;
        }
    };
} // namespace dsptest
