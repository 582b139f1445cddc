/*
 * Turns the scanned "fmt " and "data" chunks into a WavSampleLayout. read fetches at most 40 bytes
 * of the format payload, decodes the channel count, rate, block align and bit depth, and resolves
 * an extensible chunk to the plain tag it stands for through extensibleTag. The checks then run in
 * order and only the first failure is written into problem, so a layout whose fields are all
 * filled can still be unusable.
 */
#include "media/WavSampleLayout.h"

#include "media/RiffChunkScanner.h"

namespace
{
    constexpr int formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;

    /** The WAV reader decodes through a 5760-byte block and cannot make progress on larger frames. */
    constexpr int maxReadableChannels = 1024;

    /** The extensible format chunk's size, up to the end of its sub-format. */
    constexpr size_t extensibleBytes = 40;

    /** The sub-formats the WAV reader reads, each but its first two bytes (the plain format's tag). */
    constexpr auto& standardSubFormatTail = WavSampleLayout::standardSubFormatTail;
    constexpr juce::uint8 ambisonicSubFormatTail[14] = {0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86,
                                                        0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};

    /** The plain format tag an extensible format chunk stands for; 0 when it names no sub-format this program
        reads. bFormat tells whether it is the ambisonic B-format sub-format (integer or float). */
    int extensibleTag (const juce::MemoryBlock& header, bool& bFormat)
    {
        // Cleared first so that every return below leaves it defined.
        bFormat = false;
        // A shorter chunk holds no sub-format: 0 makes read report the format as unreadable.
        if (header.getSize () < extensibleBytes)
            return 0;

        // The sub-format GUID starts at byte 24 of the payload; its first two bytes,
        // little-endian, are the plain tag.
        const auto* subFormat = static_cast<const char*> (header.getData ()) + 24;
        const auto tag = (int)juce::ByteOrder::littleEndianShort (subFormat);

        // A standard tail returns whatever the tag is: tag 2 with it gives 2, which read then
        // rejects as compressed.
        if (memcmp (subFormat + 2, standardSubFormatTail, sizeof (standardSubFormatTail)) == 0)
            return tag;

        // The B-format tail counts only with a PCM or float tag; any other pairing gives 0.
        bFormat = (tag == formatPcm || tag == formatFloat) &&
                  memcmp (subFormat + 2, ambisonicSubFormatTail, sizeof (ambisonicSubFormatTail)) == 0;
        return bFormat ? tag : 0;
    }
} // namespace

WavSampleLayout WavSampleLayout::read (juce::InputStream& stream, const RiffChunkScanner& scan)
{
    WavSampleLayout layout;
    const auto* fmt = scan.findChunk ("fmt ");

    if (fmt == nullptr)
    {
        layout.problem = "it has no format chunk";
        return layout;
    }

    // Reads at most extensibleBytes, which is enough for a plain chunk and the sub-format of an
    // extensible one.
    const auto header = RiffChunkScanner::readChunk (stream, *fmt, extensibleBytes);

    // 16 bytes reach the bits-per-sample field at offset 14, the last one read below.
    if (header.getSize () < 16)
    {
        layout.problem = "its format chunk is cut short";
        return layout;
    }

    const auto* h = static_cast<const char*> (header.getData ());
    auto tag = (int)juce::ByteOrder::littleEndianShort (h);
    layout.fmtStart = fmt->dataStart;
    layout.numChannels = juce::ByteOrder::littleEndianShort (h + 2);
    layout.sampleRate = (double)juce::ByteOrder::littleEndianInt (h + 4);
    layout.blockAlign = juce::ByteOrder::littleEndianShort (h + 12);
    layout.bitsPerSample = juce::ByteOrder::littleEndianShort (h + 14);

    // An unrecognised sub-format becomes 0 and fails the PCM/float check, whose message still
    // quotes the tag read from h.
    if (tag == formatExtensible)
        tag = extensibleTag (header, layout.bFormatSubFormat);

    // Without a data chunk, dataStart and dataBytes stay 0, so lengthInFrames is 0, but no problem
    // is set.
    if (const auto* data = scan.findChunk ("data"))
    {
        layout.dataStart = data->dataStart;
        layout.dataBytes = data->availableSize;
    }

    layout.isFloat = tag == formatFloat;
    const auto bits = layout.bitsPerSample;
    // Rounds up to whole bytes: 20 valid bits give 3 bytes (containerBits 24), 12 give 2 (16).
    const auto containerBytes = (bits + 7) / 8;
    layout.containerBits = containerBytes * 8;

    // The first failing test wins. The last one needs whole containers per frame: 2 channels of 20
    // bits need a block align of 6, and 8 is refused.
    if (tag != formatPcm && tag != formatFloat)
        layout.problem = "its samples are compressed or of a kind this program does not read (format " +
                         juce::String::toHexString ((int)juce::ByteOrder::littleEndianShort (h)).paddedLeft ('0', 4) +
                         ")";
    else if (layout.numChannels == 0)
        layout.problem = "it declares no channels";
    else if (layout.numChannels > maxReadableChannels)
        layout.problem = "it declares " + juce::String (layout.numChannels) + " channels (at most " +
                         juce::String (maxReadableChannels) + " can be read)";
    else if (layout.sampleRate <= 0.0)
        layout.problem = "its sample rate is 0";
    else if (layout.isFloat && bits != 32)
        layout.problem = juce::String (bits) + "-bit floating-point samples are not supported";
    else if (bits == 0 || bits > 32)
        layout.problem = juce::String (bits) + "-bit samples are not supported (at most 32)";
    else if (layout.blockAlign != layout.numChannels * containerBytes)
        layout.problem = "its frames of " + juce::String (layout.blockAlign) + " bytes do not hold " +
                         juce::String (layout.numChannels) + " channels of " + juce::String (bits) + "-bit samples";

    return layout;
}
