#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** One virtual microphone of custom stereo: a first-order pattern as FuMa weights (w, x, y, z) that ramps
    from its current to its target weights over a number of frames.

    Audio-thread object: retarget() and output() run on the thread that decodes. All zero at construction
    (silent). No allocation, no lock. */
class VirtualMic final
{
public:
    using Weights = std::array<float, 4>;

    VirtualMic () = default;

    /** Weights of a cardioid pointing at (azimuth, elevation) in degrees: azimuth +90 points right (-Y),
        elevation is positive upwards. Computed in double, stored as float. */
    static Weights weightsFor (double azimuth, double elevation) noexcept;

    /** Starts a ramp from the current weights to newTarget over frames frames (0: at once). */
    void retarget (const Weights& newTarget, uint32_t frames) noexcept;

    /** The current weights applied to one FuMa frame, then one ramp step. */
    float output (const float* frame) noexcept;

    const Weights& currentWeights () const noexcept { return current; }

private:
    Weights target{}, current{}, step{};
    uint32_t counter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMic)
};
