/*
 * Builds first-order cardioid weights from degree angles, moves them linearly toward a target a
 * frame at a time, and applies them to FuMa frames.
 */
#include "dsp/VirtualMic.h"

#include "dsp/Ramp.h"

#include <cmath>

VirtualMic::Weights VirtualMic::weightsFor (double azimuth, double elevation) noexcept
{
    const double e = degreesToRadians (elevation);
    // Azimuth enters as 360 minus the angle, so +90 gives negative Y weight.
    const double a = degreesToRadians (360.0 - azimuth);
    return {float (std::sqrt (2.0) * 0.5), float (std::cos (a) * 0.5 * std::cos (e)),
            float (std::sin (a) * 0.5 * std::cos (e)), float (std::sin (e) * 0.5)};
}

void VirtualMic::retarget (const Weights& newTarget, uint32_t frames) noexcept
{
    target = newTarget;
    counter = frames;
    if (frames == 0)
    {
        current = target;
        step.fill (0.0f);
        return;
    }
    for (size_t i = 0; i < 4; ++i)
        step[i] = (target[i] - current[i]) / float (frames);
}

float VirtualMic::output (const float* frame) noexcept
{
    // The sum uses the weights before this frame's step, so the first frame after retarget still
    // uses the old weights.
    const float y = current[0] * frame[0] + current[1] * frame[1] + current[2] * frame[2] + current[3] * frame[3];
    if (counter != 0)
    {
        // On the last step the target is copied exactly rather than reached by adding steps.
        if (--counter == 0)
            current = target;
        else
            for (size_t i = 0; i < 4; ++i)
                current[i] += step[i];
    }
    return y;
}
