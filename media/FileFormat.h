#pragma once

#include <juce_core/juce_core.h>

/** Content format of a recording. The value is stored as a 32-bit int and indexes formatNames. */
enum FileFormat : int
{
    FuMa = 0,
    AmbiX = 1,
    AmbisonicsA = 2,
    Binaural = 3,
    Stereo = 4,
    Surround = 5,
    CustomStereo = 6,
    Unknown = 7
};

/** How the recorder's microphone was held. Indexes micPositionNames. */
enum class MicPosition : int
{
    Upright = 0,
    UpsideDown = 1,
    Endfire = 2,
    EndfireInvert = 3,
    Unknown = 4
};

/** Display names, written verbatim into the library file and the metadata. 8 entries. */
extern const juce::StringArray formatNames;
/** Display names of the microphone positions. 5 entries. */
extern const juce::StringArray micPositionNames;

/** True for FuMa, AmbiX and Ambisonics A: the formats that are decoded, rotated and converted. */
inline bool isAmbisonic (FileFormat f) noexcept
{
    return f == FuMa || f == AmbiX || f == AmbisonicsA;
}
