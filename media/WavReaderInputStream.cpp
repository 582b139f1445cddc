/*
 * Presents a WAV file to a reader through a patched view. The underlying stream is read unchanged,
 * then byte overlays are copied over whatever part of each read they cover. The overlays are
 * planned once, at construction, from a chunk scan and the sample layout. They fix an unfinished
 * RIFF size, show the container bit depth, swap a B-format sub-format for the plain one, and turn
 * unwanted, truncated or duplicate chunks into "JUNK". They also replace ill-formed UTF-8 in the
 * text fields the reader keeps. Planning seeks around the source, so the constructor rewinds it
 * afterwards.
 */
#include "media/WavReaderInputStream.h"

#include "media/RiffChunkScanner.h"
#include "media/WavSampleLayout.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    // Byte offsets of the text fields of a "bext" chunk's payload (EBU Tech 3285).
    struct TextField
    {
        // Offsets within the bext payload; end is exclusive.
        int start, end;
    };
    // Fields of 256, 32, 32, 10 and 8 bytes; the bytes from 338 up to the coding history are not
    // treated as text.
    constexpr TextField bextTextFields[] = {{0, 256}, {256, 288}, {288, 320}, {320, 330}, {330, 338}};
    // The coding history runs from here to the chunk's end.
    constexpr int bextCodingHistoryStart = 602;

    // The byte length of a UTF-8 sequence with this lead byte, or 0 for a byte that cannot lead
    // one. Those are continuation bytes, the overlong leads 0xc0 and 0xc1, and anything from 0xf5
    // up.
    int sequenceLength (juce::uint8 lead) noexcept
    {
        if (lead < 0x80)
            return 1;
        if (lead >= 0xc2 && lead <= 0xdf)
            return 2;
        if (lead >= 0xe0 && lead <= 0xef)
            return 3;
        if (lead >= 0xf0 && lead <= 0xf4)
            return 4;
        return 0;
    }
} // namespace

// Each byte that does not start a complete sequence becomes '?' and the scan goes on at the next
// byte. For example, C3 41 becomes "?A". Returns whether anything changed, so callers add no
// overlay for text that is already fine.
bool WavReaderInputStream::makeWellFormedUtf8 (char* text, size_t size) noexcept
{
    bool changed = false;
    size_t i = 0;

    while (i < size)
    {
        const auto length = (size_t)sequenceLength ((juce::uint8)text[i]);
        // A sequence cut off by the end of the range is rejected too.
        bool ok = length > 0 && i + length <= size;

        for (size_t k = 1; ok && k < length; ++k)
            ok = ((juce::uint8)text[i + k] & 0xc0) == 0x80;

        // Rejects code points above U+10FFFF; for example, F4 90 gives (4 << 18) | (0x10 << 12) =
        // 0x110000.
        if (ok && length == 4)
            ok = ((((juce::uint8)text[i] & 0x07) << 18) | (((juce::uint8)text[i + 1] & 0x3f) << 12)) <= 0x10ffff;

        if (ok)
        {
            i += length;
            continue;
        }

        // Only the lead byte is replaced; the bytes after it are judged afresh as possible leads.
        text[i++] = '?';
        changed = true;
    }

    return changed;
}

WavReaderInputStream::WavReaderInputStream (std::unique_ptr<juce::InputStream> sourceToUse,
                                            const RiffChunkScanner& scan, const WavSampleLayout& layout)
    : source (std::move (sourceToUse))
{
    planOverlays (scan, layout);
    source->setPosition (0);
}

void WavReaderInputStream::planOverlays (const RiffChunkScanner& scan, const WavSampleLayout& layout)
{
    // The RIFF size at offset 4 becomes the file length less the 8-byte RIFF header, capped at 32
    // bits; a 1000-byte file shows 992.
    if (scan.isUnfinished ())
        showNumber (4, (juce::uint32)juce::jmin<juce::int64> (source->getTotalLength () - 8, 0xffffffff));

    // Offset 14 of the fmt payload is the bits-per-sample field; the reader is shown the container
    // width there.
    if (layout.fmtStart >= 0 && layout.containerBits != layout.bitsPerSample)
        showNumber (layout.fmtStart + 14, (juce::uint32)layout.containerBits, 2);

    // The reader takes the B-format sub-format in its integer form only: it is shown the plain one, whose
    // samples are laid out alike (the format itself is read from the layout).
    if (layout.fmtStart >= 0 && layout.bFormatSubFormat)
    {
        Overlay overlay;
        // Overwrites the sub-format GUID from its third byte on, leaving the first two bytes in
        // place.
        overlay.offset = layout.fmtStart + 26;
        overlay.bytes.append (WavSampleLayout::standardSubFormatTail, sizeof (WavSampleLayout::standardSubFormatTail));
        overlays.push_back (std::move (overlay));
    }

    // Only the first "fmt " and the first "data" chunk stay visible; later ones are hidden as
    // duplicates.
    const auto* firstFormat = scan.findChunk ("fmt ");
    const auto* firstData = scan.findChunk ("data");

    for (auto& chunk : scan.getChunks ())
    {
        const auto start = chunk.dataStart;
        const auto end = chunk.dataStart + chunk.availableSize;

        // A hidden chunk's id, 8 bytes before its payload, reads as "JUNK", and no other overlay
        // is planned for it. A truncated "data" chunk stays visible.
        if (chunk.is ("iXML") || chunk.is ("axml") || (chunk.isTruncated () && !chunk.is ("data")) ||
            (chunk.is ("fmt ") && &chunk != firstFormat) || (chunk.is ("data") && &chunk != firstData))
        {
            hideChunkId (start - 8);
        }
        else if (chunk.runsToEnd)
        {
            // A chunk that runs to the end of the file gets a size field matching the bytes
            // actually there.
            showNumber (start - 4, (juce::uint32)juce::jmin<juce::int64> (chunk.availableSize, 0xffffffff));
        }
        else if (chunk.is ("Trkn"))
        {
            sanitiseText (start, end); // the reader keeps the whole chunk as text
        }
        else if (chunk.is ("bext"))
        {
            for (auto field : bextTextFields)
                sanitiseText (start + field.start, juce::jmin (end, start + field.end));

            sanitiseText (start + bextCodingHistoryStart, end);
        }
        else if (chunk.is ("LIST") && chunk.availableSize >= 4)
        {
            source->setPosition (start);
            const auto type = (juce::uint32)source->readInt ();

            // The LIST end comes from the declared size plus its pad byte, so it may lie past the
            // file; sanitiseText clamps to the file length.
            const auto listEnd = start + (juce::int64)chunk.declaredSize + (juce::int64) (chunk.declaredSize & 1);

            if (type == RiffChunkScanner::fourCCToId ("INFO") || type == RiffChunkScanner::fourCCToId ("info"))
                sanitiseInfoTexts (start, listEnd);
            else if (type == RiffChunkScanner::fourCCToId ("adtl"))
                sanitiseAdtlTexts (start, listEnd);
        }
    }
}

void WavReaderInputStream::hideChunkId (juce::int64 idOffset)
{
    Overlay overlay;
    overlay.offset = idOffset;
    // Readers skip "JUNK" chunks by their size field, which is left unchanged.
    overlay.bytes.append ("JUNK", 4);
    overlays.push_back (std::move (overlay));
}

// Writes value little-endian in numBytes bytes; for example, 992 in 4 bytes gives E0 03 00 00.
void WavReaderInputStream::showNumber (juce::int64 offset, juce::uint32 value, int numBytes)
{
    Overlay overlay;
    overlay.offset = offset;

    for (int i = 0; i < numBytes; ++i)
    {
        const auto byte = (juce::uint8) (value >> (8 * i));
        overlay.bytes.append (&byte, 1);
    }

    overlays.push_back (std::move (overlay));
}

void WavReaderInputStream::sanitiseText (juce::int64 start, juce::int64 end)
{
    // A range past the file is clamped; an empty range or a failed seek adds nothing.
    end = juce::jmin (end, source->getTotalLength ());

    if (end <= start || !source->setPosition (start))
        return;

    Overlay overlay;
    overlay.offset = start;
    overlay.bytes.setSize ((size_t)(end - start));
    const auto got = source->read (overlay.bytes.getData (), (int)overlay.bytes.getSize ());
    // A short read shrinks the overlay to the bytes actually read; a negative result empties it.
    overlay.bytes.setSize ((size_t)juce::jmax (0, got));

    if (makeWellFormedUtf8 (static_cast<char*> (overlay.bytes.getData ()), overlay.bytes.getSize ()))
        overlays.push_back (std::move (overlay));
}

void WavReaderInputStream::sanitiseInfoTexts (juce::int64 listStart, juce::int64 listEnd)
{
    // The reader's walk, step by step: an entry of a type it knows is read as text and stepped over (without
    // its pad byte); of any other type, only its header is stepped over, and the walk goes on inside its text.
    auto position = listStart + 4;

    while (position < listEnd)
    {
        if (!source->setPosition (position))
            return;

        const auto type = (juce::uint32)source->readInt ();
        position += 4;

        // A type with no room left for its length field ends the walk.
        if (position >= listEnd)
            return;

        // The length is capped at the LIST end. A value read as negative or zero stops the walk
        // below.
        const auto length = juce::jmin (listEnd - position, (juce::int64)source->readInt ());
        position += 4;

        if (length <= 0)
            return;

        // An unknown type does not move position past its text, so the next pass reads a header
        // from inside that text, as the reader does.
        if (isListInfoType (type))
        {
            sanitiseInfoValue (position, position + length);
            position += length;
        }
    }
}

bool WavReaderInputStream::isListInfoType (juce::uint32 type) noexcept
{
    using W = juce::WavAudioFormat;
    // The entries the reader keeps, matched as it does: the file's letters upper-cased.
    // clang-format off
    static const char* const types[] = {
        W::riffInfoArchivalLocation, W::riffInfoArtist, W::riffInfoBaseURL, W::riffInfoCinematographer,
        W::riffInfoComment, W::riffInfoComments, W::riffInfoComment2, W::riffInfoCommissioned, W::riffInfoCopyright,
        W::riffInfoCostumeDesigner, W::riffInfoCountry, W::riffInfoCropped, W::riffInfoDateCreated,
        W::riffInfoDateTimeOriginal, W::riffInfoDefaultAudioStream, W::riffInfoDimension, W::riffInfoDirectory,
        W::riffInfoDistributedBy, W::riffInfoDotsPerInch, W::riffInfoEditedBy, W::riffInfoEighthLanguage,
        W::riffInfoEncodedBy, W::riffInfoEndTimecode, W::riffInfoEngineer, W::riffInfoFifthLanguage,
        W::riffInfoFirstLanguage, W::riffInfoFourthLanguage, W::riffInfoGenre, W::riffInfoKeywords,
        W::riffInfoLanguage, W::riffInfoLength, W::riffInfoLightness, W::riffInfoLocation, W::riffInfoLogoIconURL,
        W::riffInfoLogoURL, W::riffInfoMedium, W::riffInfoMoreInfoBannerImage, W::riffInfoMoreInfoBannerURL,
        W::riffInfoMoreInfoText, W::riffInfoMoreInfoURL, W::riffInfoMusicBy, W::riffInfoNinthLanguage,
        W::riffInfoNumberOfParts, W::riffInfoOrganisation, W::riffInfoPart, W::riffInfoProducedBy,
        W::riffInfoProductName, W::riffInfoProductionDesigner, W::riffInfoProductionStudio, W::riffInfoRate,
        W::riffInfoRated, W::riffInfoRating, W::riffInfoRippedBy, W::riffInfoSecondaryGenre,
        W::riffInfoSecondLanguage, W::riffInfoSeventhLanguage, W::riffInfoSharpness, W::riffInfoSixthLanguage,
        W::riffInfoSoftware, W::riffInfoSoundSchemeTitle, W::riffInfoSource, W::riffInfoSourceFrom,
        W::riffInfoStarring_ISTR, W::riffInfoStarring_STAR, W::riffInfoStartTimecode, W::riffInfoStatistics,
        W::riffInfoSubject, W::riffInfoTapeName, W::riffInfoTechnician, W::riffInfoThirdLanguage, W::riffInfoTimeCode,
        W::riffInfoTitle, W::riffInfoTrackNo, W::riffInfoTrackNumber, W::riffInfoURL, W::riffInfoVegasVersionMajor,
        W::riffInfoVegasVersionMinor, W::riffInfoVersion, W::riffInfoWatermarkURL, W::riffInfoWrittenBy,
        W::riffInfoYear
    };
    // clang-format on

    for (auto* name : types)
    {
        // readInt is little-endian, so the low byte is the file's first letter. For example,
        // "iart" in the file matches "IART".
        bool same = true;

        for (int i = 0; i < 4 && same; ++i)
            same = (juce::juce_wchar)name[i] ==
                   juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) ((type >> (i * 8)) & 0xff));

        if (same)
            return true;
    }

    return false;
}

void WavReaderInputStream::sanitiseInfoValue (juce::int64 start, juce::int64 end)
{
    // Text that starts with a UTF-16 byte-order mark is decoded as UTF-16 by the reader, which is safe as it is.
    if (source->setPosition (start) && end - start >= 2)
    {
        // FF FE or FE FF marks UTF-16; any other start, or a failed seek, falls through to the
        // UTF-8 pass.
        const auto first = (juce::uint8)source->readByte (), second = (juce::uint8)source->readByte ();

        if ((first == 0xff && second == 0xfe) || (first == 0xfe && second == 0xff))
            return;
    }

    sanitiseText (start, end);
}

void WavReaderInputStream::sanitiseAdtlTexts (juce::int64 listStart, juce::int64 listEnd)
{
    // The same walk as the reader's: sub-chunk headers from just after "adtl" up to the LIST chunk's end.
    const auto fileEnd = source->getTotalLength ();
    // labl and note carry a 4-byte fixed field, and ltxt carries 20 bytes. Other sub-chunks have
    // no text that gets sanitised and are only stepped over.
    auto position = listStart + 4;

    while (position < listEnd && position < fileEnd)
    {
        source->setPosition (position);
        const auto id = (juce::uint32)source->readInt ();
        auto length = (juce::uint32)source->readInt ();
        const bool isLabel = id == RiffChunkScanner::fourCCToId ("labl") || id == RiffChunkScanner::fourCCToId ("note");
        const bool isLabelledText = id == RiffChunkScanner::fourCCToId ("ltxt");
        const juce::uint32 fixedBytes = isLabel ? 4 : (isLabelledText ? 20 : 0);

        // Shorter than its fixed fields, the reader would take the rest of the file as its text: show it
        // an empty text instead.
        const auto showLength = [this, position] (juce::uint32 newLength) { showNumber (position + 4, newLength); };

        if (length < fixedBytes)
        {
            // For example, a labl sub-chunk declaring 2 bytes is shown as 4, so its text is empty.
            length = fixedBytes;
            showLength (length);
        }

        // A text longer than its LIST chunk would otherwise reach into (and be rewritten over) the audio data.
        const auto room = listEnd - position - 8;
        // room counts the bytes from after the 8-byte header to the LIST end. For example, 50
        // bytes left gives room 42, so an ltxt declaring 100 is shown as 42. Nothing is capped
        // when even the fixed fields do not fit.
        if (fixedBytes > 0 && room >= (juce::int64)fixedBytes && (juce::int64)length > room)
        {
            length = (juce::uint32)room;
            showLength (length);
        }

        if (fixedBytes > 0)
            sanitiseText (position + 8 + fixedBytes, position + 8 + (juce::int64)length);

        // Steps on by the shown length plus its pad byte, as the reader now sees it; every pass
        // advances at least 8 bytes.
        const auto subEnd = position + 8 + (juce::int64)length + (juce::int64) (length & 1);
        position = subEnd;
    }
}

// Positions and lengths are the source's own; overlays only change the bytes returned.
juce::int64 WavReaderInputStream::getTotalLength ()
{
    return source->getTotalLength ();
}

bool WavReaderInputStream::isExhausted ()
{
    return source->isExhausted ();
}

juce::int64 WavReaderInputStream::getPosition ()
{
    return source->getPosition ();
}

bool WavReaderInputStream::setPosition (juce::int64 newPosition)
{
    return source->setPosition (newPosition);
}

int WavReaderInputStream::read (void* destBuffer, int maxBytesToRead)
{
    const auto start = source->getPosition ();
    const auto got = source->read (destBuffer, maxBytesToRead);

    // A failed or empty read has nothing to patch.
    if (got <= 0)
        return got;

    auto* bytes = static_cast<char*> (destBuffer);
    const auto end = start + got;

    for (auto& overlay : overlays)
    {
        // Each overlay is clipped to the bytes just read. Overlays are applied in planning order,
        // so a later one wins where two overlap.
        const auto from = juce::jmax (start, overlay.offset);
        const auto to = juce::jmin (end, overlay.offset + (juce::int64)overlay.bytes.getSize ());

        if (from < to)
            memcpy (bytes + (from - start),
                    static_cast<const char*> (overlay.bytes.getData ()) + (from - overlay.offset), (size_t)(to - from));
    }

    return got;
}
