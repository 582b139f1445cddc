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

/** What decided a recording's format, in the order it is asked: the recorder's own metadata (its coding
    history, or its channel count), the B-format sub-format of the format chunk (a FuMa ".amb" file), the ASWG
    ambisonic fields of its iXML, or the user's choice (FormatAssumption). None: nothing did. */
enum class FormatOrigin : int
{
    none = 0,
    recorderMetadata = 1,
    bFormatSubFormat = 2,
    aswgFields = 3,
    userChoice = 4
};

/** Words for FormatOrigin values, as `velorane info` prints them. 5 entries. */
extern const juce::StringArray formatOriginNames;
