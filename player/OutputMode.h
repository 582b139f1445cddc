#pragma once

#include "media/FileFormat.h"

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

/** A mode's names outside the program: its word on the command line (--mode) and the end of an exported file's
    name, after its source's name without extension. format is the content format of the mode's export. */
struct OutputModeNames
{
    OutputMode mode;
    FileFormat format;
    const char* option;
    const char* fileSuffix;
};

inline constexpr std::array<OutputModeNames, 4> outputModeNames{{
    {OutputMode::Stereo, Stereo, "stereo", "_Stereo.wav"},
    {OutputMode::Binaural, Binaural, "binaural", "_Binaural.wav"},
    {OutputMode::Surround51, Surround, "surround", "_51ch.wav"},
    {OutputMode::CustomStereo, CustomStereo, "customlr", "_CustomLR.wav"},
}};

/** The names whose command-line word is option; nullptr for any other word. */
inline const OutputModeNames* findOutputModeOption (const juce::String& option) noexcept
{
    for (const auto& names : outputModeNames)
        if (option == names.option)
            return &names;
    return nullptr;
}

/** The names of the mode that exports format; the stereo ones for a format no mode exports. */
inline const OutputModeNames& outputModeNamesFor (FileFormat format) noexcept
{
    for (const auto& names : outputModeNames)
        if (names.format == format)
            return names;
    return outputModeNames[0];
}
