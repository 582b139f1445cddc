/*
 * Maps each assumed-format choice to its word, display name and FileFormat. fromWord finds a
 * choice by comparing the word against toWord of every entry in the choices table. The table and
 * the switch in toWord must therefore stay in step.
 */
#include "media/FormatAssumption.h"

namespace
{
    const char* const aFormatPrefix = "a-format:";

    /** Command-line words of the microphone positions 0..3. */
    const char* const positionWords[] = {"upright", "upside-down", "endfire", "endfire-invert"};

    // This is the menu order that all() hands out. The non-A-format entries carry
    // MicPosition::Unknown, which operator== ignores for them.
    const FormatAssumption choices[] = {
        {FormatAssumption::Kind::fuma, MicPosition::Unknown},
        {FormatAssumption::Kind::ambix, MicPosition::Unknown},
        {FormatAssumption::Kind::ambixN3d, MicPosition::Unknown},
        {FormatAssumption::Kind::aFormat, MicPosition::Upright},
        {FormatAssumption::Kind::aFormat, MicPosition::UpsideDown},
        {FormatAssumption::Kind::aFormat, MicPosition::Endfire},
        {FormatAssumption::Kind::aFormat, MicPosition::EndfireInvert},
    };
} // namespace

// Linear search: "a-format:endfire" matches the sixth entry. Every entry yields a non-empty word,
// so "" matches nothing.
std::optional<FormatAssumption> FormatAssumption::fromWord (const juce::String& word)
{
    for (const auto& choice : choices)
        if (choice.toWord () == word)
            return choice;
    return std::nullopt;
}

juce::String FormatAssumption::toWord () const
{
    switch (kind)
    {
        case Kind::fuma:
            return "fuma";
        case Kind::ambix:
            return "ambix";
        case Kind::ambixN3d:
            return "ambix-n3d";
        case Kind::aFormat:
        {
            // Positions outside 0..3, such as Unknown (4), give "", so such a value never comes
            // back through fromWord.
            const auto p = (int)micPosition;
            return p >= 0 && p < 4 ? juce::String (aFormatPrefix) + positionWords[p] : juce::String ();
        }
        case Kind::none:
        default:
            return {};
    }
}

juce::String FormatAssumption::displayName () const
{
    switch (kind)
    {
        case Kind::fuma:
            return "FuMa";
        case Kind::ambix:
            return "AmbiX (SN3D)";
        case Kind::ambixN3d:
            return "AmbiX (N3D)";
        case Kind::aFormat:
            // Indexes micPositionNames directly, so Endfire gives "Ambisonics A, Endfire".
            return formatNames[(int)AmbisonicsA] + ", " + micPositionNames[(int)micPosition];
        case Kind::none:
        default:
            return {};
    }
}

FileFormat FormatAssumption::format () const noexcept
{
    switch (kind)
    {
        case Kind::fuma:
            return FuMa;
        case Kind::ambix:
        case Kind::ambixN3d:
            // N3D differs only in scaling, which isN3d reports, so the format stays AmbiX.
            return AmbiX;
        case Kind::aFormat:
            return AmbisonicsA;
        case Kind::none:
        default:
            return Unknown;
    }
}

const FormatAssumption* FormatAssumption::all (int& count) noexcept
{
    count = (int)std::size (choices);
    return choices;
}
