#pragma once

#include "media/CuePoint.h"
#include "media/FileFormat.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Rewrites a recording's metadata map (the WAV reader's string map) so that it describes a produced file:
    the coding history names the new format, channel mode and correction filter, the description and the
    iXML list the new tracks, and the cue points are cut to the produced range.

    Two dialects: a source from the recorder keeps its fixed-width "Rec Mode=" field, other sources of the
    family use "Ambisonics=". Pure functions of their arguments; safe on any thread. */
class MetadataWriter final
{
public:
    /** The iXML chunk of a produced file holds at least this many bytes; shorter texts are zero-padded. */
    static constexpr int ixmlChunkBytes = 5226;
    /** Bytes the BWF "bext" description can hold. */
    static constexpr int descriptionBytes = 256;

    /** The whole rewrite. range is [start, end] in sample frames of the source (cue offsets at either end
        are kept); the produced file holds end - start frames. micPosition is the microphone position the
        render used (the source's own, or one given in its place); Unknown leaves the history's as it is.
        The iXML is stored as hexadecimal text under "iXml" (see encodeIXML); its ASWG ambisonic fields are
        made to describe target, and describeBFormat adds them to a B-format target that has none (a source
        identified by something other than the recorder's metadata: see AswgAmbisonicFields::rewriteIXML). */
    static juce::StringPairArray make (const juce::StringPairArray& sourceMetadata, bool fromRecorder,
                                       const std::vector<CuePoint>& cuePoints, const juce::String& ixml,
                                       FileFormat target, juce::int64 start, juce::int64 end, bool correctionOn,
                                       MicPosition micPosition = MicPosition::Unknown, const juce::String& assumed = {},
                                       bool describeBFormat = false);

    /** Format field, channel mode and correction field for target; with a known micPosition, also the
        microphone-position fields, so that the history names the position the render used; with assumed (a
        FormatAssumption word), the field "Assumed Format=<word>;", so that the history says what the source
        was taken to hold. */
    static juce::String rewriteCodingHistory (juce::String history, FileFormat target, bool fromRecorder,
                                              bool correctionOn, MicPosition micPosition = MicPosition::Unknown,
                                              const juce::String& assumed = {});
    static juce::String rewriteDescription (const juce::String& description, FileFormat target, bool fromRecorder);
    /** The description as the BWF field holds it: at most maxBytes of UTF-8, cut at a character boundary.
        The track list comes before the note, so a long note loses its end and the list stays whole. */
    static juce::String fitDescription (const juce::String& description, int maxBytes = descriptionBytes);
    /** Keeps the cue points whose offset lies in [start, end] (signed frames), renumbered 1, 2, ... with
        offsets from start, each with the cue-chunk fields and label of its own source cue. Notes and regions
        of kept cues follow them (regions cut to end); those of other cues are dropped. */
    static void rewriteCuePoints (juce::StringPairArray& metadata, const std::vector<CuePoint>& cuePoints,
                                  juce::int64 start, juce::int64 end);
    /** "bwav time reference" (the first sample's time, in samples since midnight) moved on by start frames,
        so a produced range sits where it was on the source's timeline. Negative starts never go below 0. */
    static void shiftTimeReference (juce::StringPairArray& metadata, juce::int64 start);
    static juce::String rewriteIXML (juce::String ixml, FileFormat target);
    /** Two lower-case hex digits per UTF-8 byte, separated by single spaces, zero bytes appended up to
        ixmlChunkBytes. */
    static juce::String encodeIXML (const juce::String& ixml);
    /** Inverse of encodeIXML: non-hex characters are skipped. */
    static juce::MemoryBlock decodeIXML (const juce::String& hex);

    /** iXML track names of a produced file of format target (2, 4 or 6 names). */
    static juce::StringArray trackNames (FileFormat target);

    MetadataWriter () = delete;
};
