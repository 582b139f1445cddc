#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** 5.1 decode: five virtual cardioids aimed at the loudspeakers (front left 30, front right -30, centre 0,
    surround left 110, surround right -110 degrees, elevation 0) and an LFE channel, a 120 Hz low-pass (Q 0.7)
    of W.

    Output frame: 6 floats in the order front left, front right, centre, LFE, surround left, surround right.
    Thread-safety: prepare while no decode runs; process from one thread. No allocation. */
class Surround51Decoder final
{
public:
    Surround51Decoder ();

    /** Loads the LFE low-pass (b0, b1, b2, a1, a2, feedback signs applied; FilterSet::lfe) and clears its state.
        Until the first prepare the LFE output is silent. */
    void prepare (const std::array<float, 5>& lowPass) noexcept;

    /** n FuMa frames (4 floats) in, n frames of 6 floats out. */
    void process (const float* in, float* out, int n) noexcept;

    /** Row r (output 0, 1, 2, 4, 5 for r = 0..4) of the 5 x 4 decode matrix. */
    const std::array<float, 4>& matrixRow (int r) const noexcept { return rows[size_t (r)]; }

private:
    std::array<std::array<float, 4>, 5> rows{};
    std::array<float, 5> lfe{}; // b0, b1, b2, a1, a2 (feedback signs applied)
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Surround51Decoder)
};
