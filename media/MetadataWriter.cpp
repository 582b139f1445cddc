#include "media/MetadataWriter.h"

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
                                                   bool correctionOn)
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
    if ((int)description.getNumBytesAsUTF8 () <= maxBytes)
        return description;

    TrackKeys keys{};
    const auto q = findTrackList (description, keys);
    const auto note = q >= 0 ? findNoteKey (description, q, keys) : -1;
    if (note < 0)
        return description;

    auto entries = juce::StringArray::fromTokens (description.substring (q, note), "\r\n", "");
    entries.removeEmptyStrings ();

    const auto head = description.substring (0, q);
    const auto tail = description.substring (note);
    auto rebuild = [&]
    { return head + (entries.isEmpty () ? juce::String () : entries.joinIntoString ("\r\n") + "\r\n") + tail; };

    auto fitted = rebuild ();
    while ((int)fitted.getNumBytesAsUTF8 () > maxBytes && !entries.isEmpty ())
    {
        entries.remove (entries.size () - 1);
        fitted = rebuild ();
    }
    // When even the note does not fit, the writer's cut is as good as any.
    return (int)fitted.getNumBytesAsUTF8 () <= maxBytes ? fitted : description;
}

void MetadataWriter::rewriteCuePoints (juce::StringPairArray& metadata, const std::vector<CuePoint>& cuePoints,
                                       juce::int64 start, juce::int64 end)
{
    // Unsigned comparison: a start moved before the file's beginning keeps no cue at all.
    const auto ustart = (juce::uint64)start;
    const auto uend = (juce::uint64)end;

    const auto source = metadata;
    int kept = 0;
    for (size_t s = 0; s < cuePoints.size (); ++s)
    {
        const auto& cue = cuePoints[s];
        const auto offset = (juce::uint64)cue.offset;
        if (offset < ustart || offset > uend)
            continue;

        const juce::String i (kept);
        const juce::String identifier (kept + 1);
        const juce::String newOffset ((juce::uint64) (offset - ustart));
        metadata.set ("Cue" + i + "Identifier", identifier);
        metadata.set ("Cue" + i + "Offset", newOffset);
        // The cue chunk's position field (the writer's "Order") holds the sample position in most files;
        // left as it was, readers that use it would show the cue at its old place.
        const auto sourceOrder = source.getValue ("Cue" + juce::String ((int)s) + "Order", {});
        if (sourceOrder.isNotEmpty () && sourceOrder.getLargeIntValue () == (juce::int64)offset)
            metadata.set ("Cue" + i + "Order", newOffset);
        metadata.set ("CueLabel" + i + "Text", juce::String::fromUTF8 (cue.label.c_str ()));
        // The label must name its cue's new identifier, or it would hang on another cue (or none).
        metadata.set ("CueLabel" + i + "Identifier", identifier);
        ++kept;
    }

    metadata.set ("NumCuePoints", juce::String (kept));
    metadata.set ("NumCueLabels", juce::String (kept));

    for (int i = kept; i < (int)cuePoints.size (); ++i)
    {
        const juce::String n (i);
        for (auto* name : {"Identifier", "Order", "ChunkID", "ChunkStart", "BlockStart", "Offset"})
            metadata.remove (juce::StringRef ("Cue" + n + name));
        metadata.remove (juce::StringRef ("CueLabel" + n + "Identifier"));
        metadata.remove (juce::StringRef ("CueLabel" + n + "Text"));
    }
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

    for (int i = 0; i < 6 - names.size (); ++i)
        if (!removeIXMLElement (ixml, "TRACK", names.size ()))
            break;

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
                                            FileFormat target, juce::int64 start, juce::int64 end, bool correctionOn)
{
    auto metadata = sourceMetadata;

    metadata.set ("bwav coding history", rewriteCodingHistory (sourceMetadata.getValue ("bwav coding history", {}),
                                                               target, fromRecorder, correctionOn));

    const auto description =
        rewriteDescription (sourceMetadata.getValue ("bwav description", {}), target, fromRecorder);
    metadata.set ("bwav description", fitDescription (description));

    rewriteCuePoints (metadata, cuePoints, start, end);

    metadata.set ("iXml", encodeIXML (rewriteIXML (ixml, target)));
    return metadata;
}
