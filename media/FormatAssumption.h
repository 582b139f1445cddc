#pragma once

#include "media/FileFormat.h"

#include <optional>

/** What the user says a four-channel recording holds when nothing in the file tells: FuMa, AmbiX (SN3D),
    AmbiX with N3D normalisation, or A-format held in a known position.

    One word names each choice, the same on the command line (--assume), in the library file ("assumed"
    property of an entry) and in produced files' coding history: "fuma", "ambix", "ambix-n3d",
    "a-format:upright", "a-format:upside-down", "a-format:endfire", "a-format:endfire-invert".
    A plain value; safe on any thread. */
struct FormatAssumption final
{
    enum class Kind
    {
        none,
        fuma,
        ambix,
        ambixN3d,
        aFormat
    };

    Kind kind = Kind::none;
    MicPosition micPosition = MicPosition::Unknown; // aFormat only: a known position (0..3)

    bool isSet () const noexcept { return kind != Kind::none; }

    /** The choice named by word (as listed above); nullopt for anything else, "" included. */
    static std::optional<FormatAssumption> fromWord (const juce::String& word);
    /** The word of this choice; "" for none. */
    juce::String toWord () const;
    /** The name shown to the user (not translated, like the format names): "FuMa", "AmbiX (SN3D)",
        "AmbiX (N3D)", "Ambisonics A, Upright". "" for none. */
    juce::String displayName () const;

    /** The format a recording takes on with this choice (Unknown for none). */
    FileFormat format () const noexcept;
    /** Whether the recording's first-order channels are N3D (read scaled by 1/sqrt3 to SN3D). */
    bool isN3d () const noexcept { return kind == Kind::ambixN3d; }

    /** The choices in menu order, A-format once per position. */
    static const FormatAssumption* all (int& count) noexcept;

    bool operator== (const FormatAssumption& other) const noexcept
    {
        return kind == other.kind && (kind != Kind::aFormat || micPosition == other.micPosition);
    }
    bool operator!= (const FormatAssumption& other) const noexcept { return !(*this == other); }
};
