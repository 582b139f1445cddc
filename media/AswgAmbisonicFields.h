#pragma once

#include "media/FileFormat.h"

/** The ambisonic fields that audio editors and game-audio tools write into a recording's iXML (ASWG:
    "ambisonicFormat", "ambisonicChnOrder", "ambisonicNorm") and what they make of a first-order recording.

    Channel ordering and normalisation decide; "ambisonicFormat" supplies them when both are missing
    (AmbiX: ACN with SN3D, FuMa: FuMa ordering with maxN) and fills in the one that is missing. Values are
    compared without regard to case or surrounding blanks. Pure functions; safe on any thread. */
struct AswgAmbisonicFields final
{
    juce::String format;        // ambisonicFormat as written, trimmed
    juce::String channelOrder;  // ambisonicChnOrder
    juce::String normalisation; // ambisonicNorm

    /** What the fields of a recording of numChannels channels mean. */
    struct Verdict
    {
        bool present = false; // the iXML has at least one of the three fields
        FileFormat format = Unknown;
        bool n3d = false;    // AmbiX whose first-order channels are N3D (1/sqrt3 brings them to SN3D)
        juce::String reason; // why present fields leave the recording Unknown; "" otherwise
    };

    /** The fields of an iXML text (first occurrence of each tag, wherever it is). */
    static AswgAmbisonicFields read (const juce::String& ixml);

    Verdict judge (int numChannels) const;

    /** The iXML of a produced file of format target, so that its ASWG ambisonic fields describe what it holds:
        for FuMa or AmbiX, fields the text has are set to that convention, and when it has none and describe is
        true they are added (an ASWG element before "</BWFXML>", or a whole iXML document when the text is
        empty); for any other target the three fields are removed, so a decoded file never claims to be
        ambisonic. */
    static juce::String rewriteIXML (juce::String ixml, FileFormat target, bool describe);
};
