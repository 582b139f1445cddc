#include "media/MetadataWriter.h"

#include "media/AswgAmbisonicFields.h"
#include "media/IXMLText.h"

namespace
{
    enum class TrackKeys
    {
        zTRK,
        TRK,
        TR
    };

    juce::String joinLines (std::initializer_list<const char*> lines)
    {
        juce::StringArray a;
        for (auto* l : lines)
            a.add (l);
        return a.joinIntoString ("\r\n");
    }

    /** The description's track list for a produced file (without the trailing line break). */
    juce::String trackList (FileFormat target, bool fromRecorder, TrackKeys keys)
    {
        const bool twoChannel = target == Binaural || target == Stereo || target == CustomStereo;

        if (keys == TrackKeys::TR)
        {
            if (twoChannel)
                return joinLines ({"TRL=TrL", "TRR=TrR"});
            if (target == Surround)
                return joinLines ({"TR1=Tr1", "TR2=Tr2", "TR3=Tr3", "TR4=Tr4", "TR5=Tr5", "TR6=Tr6"});
            return joinLines ({"TR3=Tr1", "TR4=Tr2", "TR5=Tr3", "TR6=Tr4"});
        }

        if (twoChannel)
            return (fromRecorder || keys == TrackKeys::zTRK) ? joinLines ({"zTRK1=TrL", "zTRK2=TrR"})
                                                             : joinLines ({"TRKL=TrL", "TRKR=TrR"});

        if (target == Surround)
        {
            if (!fromRecorder)
                return joinLines (
                    {"zTRK3=Front", "zTRK4=Front", "zTRK5=Front", "zTRK6=Low Fr", "zTRK7=Back L", "zTRK8=Back R"});
            if (keys == TrackKeys::zTRK)
                return joinLines ({"zTRK1=Tr1", "zTRK2=Tr2", "zTRK3=Tr3", "zTRK4=Tr4", "zTRK5=Tr5", "zTRK6=Tr6"});
            return joinLines ({"TRK1=Tr1", "TRK2=Tr2", "TRK3=Tr3", "TRK4=Tr4", "TRK5=Tr5", "TRK6=Tr6"});
        }

        if (!fromRecorder && keys == TrackKeys::TRK)
            return joinLines ({"TRK1=Tr1", "TRK2=Tr2", "TRK3=Tr3", "TRK4=Tr4"});

        if (target == AmbiX)
            return fromRecorder ? joinLines ({"zTRK1=W", "zTRK2=Y", "zTRK3=Z", "zTRK4=X"})
                                : joinLines ({"zTRK3=W", "zTRK4=Y", "zTRK5=Z", "zTRK6=X"});

        return fromRecorder ? joinLines ({"zTRK1=W", "zTRK2=X", "zTRK3=Y", "zTRK4=Z"})
                            : joinLines ({"zTRK3=W", "zTRK4=X", "zTRK5=Y", "zTRK6=Z"});
    }

    /** Where the description's track list starts and which keys it uses; -1 when there is none. */
    int findTrackList (const juce::String& description, TrackKeys& keys)
    {
        const std::pair<const char*, TrackKeys> candidates[] = {
            {"zTRK", TrackKeys::zTRK}, {"TRK", TrackKeys::TRK}, {"TR", TrackKeys::TR}};
        for (const auto& [text, kind] : candidates)
        {
            const auto q = description.indexOf (text);
            if (q >= 0)
            {
                keys = kind;
                return q;
            }
        }
        return -1;
    }

    /** Position of the note key after the track list at q, or -1. */
    int findNoteKey (const juce::String& description, int q, TrackKeys keys)
    {
        return description.indexOf (q, keys == TrackKeys::zTRK ? "zNOTE" : "NOTE");
    }

    /** Makes both spellings of the microphone-position field name position, so that the position reads back
        whichever spelling a reader goes by; a history with neither gets the display form appended. A field
        that already names the position (the compact one in any case) stays as it is. */
    juce::String writeMicPosition (juce::String history, MicPosition position)
    {
        const auto display = micPositionNames[(int)position];
        const auto compact = display.removeCharacters (" ").toUpperCase ();
        bool found = false;

        for (const bool compactKey : {false, true})
        {
            const juce::String key = compactKey ? "MICPOSITION=" : "Mic Position=";
            const auto& name = compactKey ? compact : display;
            const auto p = history.indexOf (key);
            if (p < 0)
                continue;

            found = true;
            const auto valueStart = p + key.length ();
            const auto valueEnd = history.indexOf (valueStart, ";");
            if (valueEnd < 0) // a value without its ';' never reads
            {
                history = history.replaceSection (valueStart, 0, name + ";");
                continue;
            }
            const auto old = history.substring (valueStart, valueEnd);
            if (compactKey ? !old.equalsIgnoreCase (name) : old != name)
                history = history.replaceSection (valueStart, valueEnd - valueStart, name);
        }

        if (!found)
            history << "Mic Position=" << display << ";";
        return history;
    }

    /** Names the user's choice of what the source held in the "Assumed Format=" field, replacing an earlier
        one (a source that was itself produced from an assumption). */
    juce::String writeAssumedFormat (juce::String history, const juce::String& assumed)
    {
        const juce::String key = "Assumed Format=";
        const auto p = history.indexOf (key);
        if (p < 0)
            return history << key << assumed << ";";

        const auto valueStart = p + key.length ();
        const auto valueEnd = history.indexOf (valueStart, ";");
        return history.replaceSection (valueStart, valueEnd < 0 ? 0 : valueEnd - valueStart,
                                       valueEnd < 0 ? assumed + ";" : assumed);
    }

    /** The position after the last byte of the longest prefix of text that fits maxBytes of UTF-8. */
    int prefixFittingBytes (const juce::String& text, int maxBytes)
    {
        int bytes = 0, characters = 0;
        for (auto p = text.getCharPointer (); !p.isEmpty (); ++characters)
        {
            bytes += (int)juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance ());
            if (bytes > maxBytes)
                break;
        }
        return characters;
    }

    const char* const newTrackElement =
        "\r\n\t\t<TRACK>\r\n\t\t\t<CHANNEL_INDEX>3</CHANNEL_INDEX>\r\n\t\t\t"
        "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>\r\n\t\t\t<NAME>L</NAME>\r\n\t\t</TRACK>";
} // namespace

juce::StringArray MetadataWriter::trackNames (FileFormat target)
{
    switch (target)
    {
        case Binaural:
        case Stereo:
        case CustomStereo:
            return {"L", "R"};
        case Surround:
            return {"Front Left", "Front Right", "Front Center", "Low Frequency", "Back Left", "Back Right"};
        case AmbiX:
            return {"W", "Y", "Z", "X"};
        case FuMa:
        case AmbisonicsA:
        case Unknown:
        default:
            return {"W", "X", "Y", "Z"};
    }
}

juce::String MetadataWriter::rewriteCodingHistory (juce::String history, FileFormat target, bool fromRecorder,
                                                   bool correctionOn, MicPosition micPosition,
                                                   const juce::String& assumed)
{
    // Format field: the recorder's field is fixed-width (13 characters) so the rest keeps its columns.
    const juce::String key = fromRecorder ? "Rec Mode=" : "Ambisonics=";
    const auto p = history.indexOf (key);
    if (p >= 0)
    {
        const auto v = p + key.length ();
        const auto s = history.indexOf (v, ";");
        auto e = s + 1;
        while (e < history.length () && history[e] == ' ')
            ++e;

        auto field = formatNames[target == CustomStereo ? Stereo : (int)target] + ";";
        if (fromRecorder)
            field = field.paddedRight (' ', 13);

        history = history.replaceSection (v, juce::jmax (0, e - v), field);
    }

    const auto m = history.indexOf ("M=");
    if (m >= 0)
    {
        const bool multi = target == FuMa || target == AmbiX || target == Surround;
        const juce::String word = multi ? "multi," : "stereo,";
        const auto from = m + 2;
        history = history.replaceSection (from, juce::jmin (word.length (), history.length () - from), word);
    }

    const juce::String correctionKey = "Correction Filter=";
    const juce::String value = correctionOn ? "On  " : "Off ";
    const auto c = history.indexOf (correctionKey);
    if (c >= 0)
    {
        const auto from = c + correctionKey.length ();
        history = history.replaceSection (from, juce::jmin (4, history.length () - from), value);
    }
    else
    {
        history << correctionKey << value;
    }

    // Last, so that no fixed-width overwrite above can cut into it.
    if (micPosition != MicPosition::Unknown)
        history = writeMicPosition (history, micPosition);
    if (assumed.isNotEmpty ())
        history = writeAssumedFormat (history, assumed);
    return history;
}

juce::String MetadataWriter::rewriteDescription (const juce::String& description, FileFormat target, bool fromRecorder)
{
    TrackKeys keys{};
    const auto q = findTrackList (description, keys);
    if (q < 0)
        return description;

    const auto note = findNoteKey (description, q, keys);
    if (note < 0)
        return description;

    return description.replaceSection (q, note - q, trackList (target, fromRecorder, keys) + "\r\n");
}

juce::String MetadataWriter::fitDescription (const juce::String& description, int maxBytes)
{
    // The track list must stay whole, and it comes before the note: cutting the end loses only the end of
    // the note. Cut here rather than in the writer, so that the map says what the file holds.
    if ((int)description.getNumBytesAsUTF8 () <= maxBytes)
        return description;
    return description.substring (0, prefixFittingBytes (description, maxBytes));
}

namespace
{
    juce::int64 numberAt (const juce::StringPairArray& m, const juce::String& key)
    {
        return m.getValue (key, {}).getLargeIntValue ();
    }

    /** Removes prefix + i + field for every i in [from, to) and every field. */
    void removeIndexed (juce::StringPairArray& m, const char* prefix, std::initializer_list<const char*> fields,
                        juce::int64 from, juce::int64 to)
    {
        for (auto i = from; i < to; ++i)
            for (auto* field : fields)
                m.remove (juce::StringRef (prefix + juce::String (i) + field));
    }

    /** Copies source's prefix + from + field to prefix + to + field for every field (removing it where the
        source has none). */
    void copyIndexed (juce::StringPairArray& m, const juce::StringPairArray& source, const char* prefix,
                      std::initializer_list<const char*> fields, juce::int64 from, juce::int64 to)
    {
        for (auto* field : fields)
        {
            const auto fromKey = prefix + juce::String (from) + field;
            const auto toKey = prefix + juce::String (to) + field;
            if (source.containsKey (fromKey))
                m.set (toKey, source[fromKey]);
            else
                m.remove (juce::StringRef (toKey));
        }
    }

    /** A kept cue: its identifier in the source and in the produced file. */
    struct Renumbered
    {
        int sourceIdentifier;
        int identifier;
    };

    /** The new identifier of the cue a note or region names, or 0 when that cue was not kept. The reader
        parses identifiers the way the cue list's are parsed, so the two compare. */
    int renumbered (const std::vector<Renumbered>& kept, const juce::String& identifier)
    {
        const auto id = (int)identifier.getLargeIntValue ();
        for (const auto& k : kept)
            if (k.sourceIdentifier == id)
                return k.identifier;
        return 0;
    }

    const std::initializer_list<const char*> cueFields = {"Identifier", "Order",      "ChunkID",
                                                          "ChunkStart", "BlockStart", "Offset"};
    const std::initializer_list<const char*> labelFields = {"Identifier", "Text"};
    const std::initializer_list<const char*> regionFields = {"Identifier", "SampleLength", "Purpose",  "Country",
                                                             "Language",   "Dialect",      "CodePage", "Text"};

    /** Keeps the notes or regions (prefix "CueNote" or "CueRegion", counted by countKey) that name a kept
        cue, renumbered with it, in their order; drops the rest. A region ends at the produced file's end. */
    void rewriteCueTexts (juce::StringPairArray& m, const juce::StringPairArray& source, const char* prefix,
                          const char* countKey, std::initializer_list<const char*> fields,
                          const std::vector<Renumbered>& kept, const std::vector<juce::int64>& keptOffsets,
                          juce::int64 frames)
    {
        if (!source.containsKey (countKey))
            return;

        const auto count = numberAt (source, countKey);
        const bool region = juce::String (prefix) == "CueRegion";
        removeIndexed (m, prefix, fields, 0, count);

        juce::int64 written = 0;
        for (juce::int64 i = 0; i < count; ++i)
        {
            const auto identifier = renumbered (kept, source[prefix + juce::String (i) + "Identifier"]);
            if (identifier == 0)
                continue;

            copyIndexed (m, source, prefix, fields, i, written);
            const auto to = prefix + juce::String (written);
            m.set (to + "Identifier", juce::String (identifier));
            if (region)
            {
                const auto length = numberAt (source, prefix + juce::String (i) + "SampleLength");
                const auto room = frames - keptOffsets[(size_t)identifier - 1];
                m.set (to + "SampleLength",
                       juce::String (juce::jlimit<juce::int64> (0, juce::jmax<juce::int64> (0, room), length)));
            }
            ++written;
        }
        m.set (countKey, juce::String (written));
    }
} // namespace

void MetadataWriter::rewriteCuePoints (juce::StringPairArray& metadata, const std::vector<CuePoint>& cuePoints,
                                       juce::int64 start, juce::int64 end)
{
    const auto source = metadata;
    std::vector<Renumbered> kept;
    std::vector<juce::int64> keptOffsets; // in the produced file, by new identifier - 1

    for (size_t s = 0; s < cuePoints.size (); ++s)
    {
        const auto& cue = cuePoints[s];
        const auto offset = (juce::int64)cue.offset;
        if (offset < start || offset > end)
            continue;

        const auto i = (juce::int64)kept.size ();
        const auto identifier = (int)i + 1;
        const auto newOffset = offset - start;

        // The cue chunk's other fields come from the cue's own entry, not from the entry that had its index.
        copyIndexed (metadata, source, "Cue", cueFields, (juce::int64)s, i);
        const auto prefix = "Cue" + juce::String (i);
        metadata.set (prefix + "Identifier", juce::String (identifier));
        metadata.set (prefix + "Offset", juce::String (newOffset));
        // The position field (the writer's "Order") holds the sample position in most files; left as it
        // was, readers that use it would show the cue at its old place.
        const auto sourceOrder = "Cue" + juce::String ((juce::int64)s) + "Order";
        if (source.containsKey (sourceOrder) && numberAt (source, sourceOrder) == offset)
            metadata.set (prefix + "Order", juce::String (newOffset));
        metadata.set ("CueLabel" + juce::String (i) + "Text", juce::String::fromUTF8 (cue.label.c_str ()));
        // The label must name its cue's new identifier, or it would hang on another cue (or none).
        metadata.set ("CueLabel" + juce::String (i) + "Identifier", juce::String (identifier));

        kept.push_back ({cue.identifier, identifier});
        keptOffsets.push_back (newOffset);
    }

    const auto numKept = (juce::int64)kept.size ();
    metadata.set ("NumCuePoints", juce::String (numKept));
    metadata.set ("NumCueLabels", juce::String (numKept));

    removeIndexed (metadata, "Cue", cueFields, numKept, (juce::int64)cuePoints.size ());
    removeIndexed (metadata, "CueLabel", labelFields, numKept,
                   juce::jmax ((juce::int64)cuePoints.size (), numberAt (source, "NumCueLabels")));

    rewriteCueTexts (metadata, source, "CueNote", "NumCueNotes", labelFields, kept, keptOffsets, end - start);
    rewriteCueTexts (metadata, source, "CueRegion", "NumCueRegions", regionFields, kept, keptOffsets, end - start);
}

void MetadataWriter::shiftTimeReference (juce::StringPairArray& metadata, juce::int64 start)
{
    const juce::String key ("bwav time reference");
    if (start == 0)
        return;

    // The field is an unsigned 64-bit count; the reader hands it over as a signed number and the writer takes
    // it back the same way, so the arithmetic runs on the bits.
    const auto reference = (juce::uint64)metadata.getValue (key, {}).getLargeIntValue ();
    const auto back = (juce::uint64)0 - (juce::uint64)start;
    const auto shifted = start > 0 ? reference + (juce::uint64)start : (reference > back ? reference - back : 0);
    metadata.set (key, juce::String ((juce::int64)shifted));
}

juce::String MetadataWriter::rewriteIXML (juce::String ixml, FileFormat target)
{
    setIXMLTagValue (ixml, "TOTAL_FILES", "1", 0);
    setIXMLTagValue (ixml, "FILE_SET_INDEX", "A", 0);

    const auto names = trackNames (target);
    setIXMLTagValue (ixml, "TRACK_COUNT", juce::String (names.size ()), 0);

    for (int k = 0; k < names.size (); ++k)
    {
        const juce::String channelIndex (k + 3);
        if (!setIXMLTagValue (ixml, "CHANNEL_INDEX", channelIndex, k))
        {
            insertAfterLastIXMLElement (ixml, "TRACK", newTrackElement);
            setIXMLTagValue (ixml, "CHANNEL_INDEX", channelIndex, k);
        }
        setIXMLTagValue (ixml, "INTERLEAVE_INDEX", juce::String (k + 1), k);
        setIXMLTagValue (ixml, "NAME", names[k], k);
    }

    // Every TRACK after the last name goes, however many the source had, so the list matches TRACK_COUNT.
    // An element without its closing tag is not removed: stop there rather than try again forever.
    for (auto before = ixml.length (); removeIXMLElement (ixml, "TRACK", names.size ()) && ixml.length () != before;
         before = ixml.length ())
    {
    }

    return ixml;
}

juce::String MetadataWriter::encodeIXML (const juce::String& ixml)
{
    const auto* bytes = ixml.toRawUTF8 ();
    const auto numBytes = (int)ixml.getNumBytesAsUTF8 ();
    const auto total = juce::jmax (numBytes, ixmlChunkBytes);

    static const char digits[] = "0123456789abcdef";
    juce::MemoryOutputStream out ((size_t)total * 3);
    for (int i = 0; i < total; ++i)
    {
        const auto b = i < numBytes ? (juce::uint8)bytes[i] : (juce::uint8)0;
        if (i > 0)
            out.writeByte (' ');
        out.writeByte (digits[b >> 4]);
        out.writeByte (digits[b & 15]);
    }
    return out.toString ();
}

juce::MemoryBlock MetadataWriter::decodeIXML (const juce::String& hex)
{
    juce::MemoryOutputStream out;
    int high = -1;
    for (auto p = hex.getCharPointer (); !p.isEmpty (); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit < 0)
            continue;
        if (high < 0)
        {
            high = digit;
        }
        else
        {
            out.writeByte ((char)((high << 4) | digit));
            high = -1;
        }
    }
    return out.getMemoryBlock ();
}

juce::StringPairArray MetadataWriter::make (const juce::StringPairArray& sourceMetadata, bool fromRecorder,
                                            const std::vector<CuePoint>& cuePoints, const juce::String& ixml,
                                            FileFormat target, juce::int64 start, juce::int64 end, bool correctionOn,
                                            MicPosition micPosition, const juce::String& assumed, bool describeBFormat)
{
    auto metadata = sourceMetadata;

    metadata.set ("bwav coding history",
                  rewriteCodingHistory (sourceMetadata.getValue ("bwav coding history", {}), target, fromRecorder,
                                        correctionOn, micPosition, assumed));

    const auto description =
        rewriteDescription (sourceMetadata.getValue ("bwav description", {}), target, fromRecorder);
    metadata.set ("bwav description", fitDescription (description));

    shiftTimeReference (metadata, start);
    rewriteCuePoints (metadata, cuePoints, start, end);

    metadata.set ("iXml",
                  encodeIXML (AswgAmbisonicFields::rewriteIXML (rewriteIXML (ixml, target), target, describeBFormat)));
    return metadata;
}
