#pragma once

#include <array>

/** The decoded output chosen by the nav bar's four radio buttons, left to right.
    Stored as an int in atomics (std::atomic<int>) so the audio thread reads it without a lock. */
enum class OutputMode : int
{
    Stereo = 0,
    Binaural = 1,
    Surround51 = 2,
    CustomStereo = 3
};

/** Any value outside 0..3 counts as Stereo, as the nav bar answers 0 when no other button is on. */
constexpr OutputMode toOutputMode (int value) noexcept
{
    return (value >= 0 && value <= 3) ? static_cast<OutputMode> (value) : OutputMode::Stereo;
}

/** Interleaved channels a mode's decoder writes: 6 for 5.1, else 2. */
constexpr int numOutputChannels (OutputMode mode) noexcept
{
    return mode == OutputMode::Surround51 ? 6 : 2;
}

/** The custom-stereo microphones before the user turns them, in degrees: left azimuth, left elevation, right
    azimuth, right elevation. Azimuth +90 points right, so the pair faces front-left (315) and front-right (45).
    Playback, export and the program start from these. */
inline constexpr std::array<double, 4> defaultCustomStereoAngles{315.0, 0.0, 45.0, 0.0};
