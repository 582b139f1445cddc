#pragma once

#include "tests/support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

// Apart from the rest of the player test support, which benchmarks link without the test framework.
namespace PlayerTestSupport
{
    /** Expects the captured ears over frames [from, to), where the output was crossfaded again and again
        between outputs whose steady step and peak are `steady`, to keep within a crossfade's bound (no click,
        no gap) and to play at the steady level. fadeFrames: the raised-cosine fade's length. */
    inline void expectSmoothCrossfades (const CaptureTap& tap, int from, int to, StepAndPeak steady, int fadeFrames)
    {
        // During a crossfade of outputs a and b with the new share g: step <= max (|da|, |db|) + |dg| (|a| + |b|),
        // and the raised-cosine fade moves g by at most pi / (2 fadeFrames) per frame. 5 % for the 24-bit file.
        const float* captured[] = {tap.channel (0), tap.channel (1)};
        const auto [step, peak] = stepAndPeak (captured, from, to);
        const double bound = 1.05 * (steady.step + 2.0 * steady.peak * M_PI / (2.0 * fadeFrames));
        std::cout << "frames " << from << ".." << to << ": largest step " << step << " (steady " << steady.step
                  << ", bound " << bound << "), peak " << peak << " (steady " << steady.peak << ")\n";
        EXPECT_LE (step, bound) << "a click or a gap in the output";
        EXPECT_GT (peak, 0.5 * steady.peak) << "the output is playing";
        EXPECT_LE (peak, 1.01 * steady.peak);
    }
} // namespace PlayerTestSupport
