#pragma once

#include <cstdint>

/** Length of the 16 ms control ramps in frames: floor(16 * rate / 1000) in unsigned 32-bit arithmetic
    (705 at 44100 Hz, 768 at 48000 Hz, 1536 at 96000 Hz). A rate of 0 or less gives 0, which the ramps treat
    as "take effect at once" rather than dividing by zero. */
inline uint32_t rampFrames (int sampleRate) noexcept
{
    if (sampleRate <= 0)
        return 0;
    return (16u * static_cast<uint32_t> (sampleRate)) / 1000u;
}

/** Converts degrees to radians with the module's factor (deliberately not the full-precision pi / 180). */
constexpr double degreesToRadians (double degrees) noexcept
{
    return degrees * 0.01745329252;
}
