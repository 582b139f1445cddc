#pragma once

#include <juce_core/juce_core.h>

class RiffChunkScanner;

/** How a WAV file's sample frames are laid out, from its "fmt " and "data" chunks wherever they are in the
    file (a data chunk before the format chunk included).

    Integer samples sit in containers of whole bytes: a plain format chunk may give 20 (or 12) valid bits in
    3-byte (2-byte) containers, the block align telling the container. Such samples are read as the container's
    width: the valid bits are the most significant ones, the rest zero. */
struct WavSampleLayout final
{
    /** The sub-format GUID of plain PCM and float after its first two bytes (the plain format's tag), as it
        stands at byte 26 of an extensible format chunk. */
    static constexpr juce::uint8 standardSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                              0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

    /** Reads the layout of a scanned file from the stream that was scanned (moving its position). */
    static WavSampleLayout read (juce::InputStream& stream, const RiffChunkScanner& scan);

    /** Why the samples cannot be read as integer PCM or 32-bit float, in words for the user; empty when they can. */
    juce::String problem;

    juce::int64 fmtStart = -1; // byte offset of the format chunk's payload; -1 when there is none
    int numChannels = 0;
    double sampleRate = 0.0;
    int blockAlign = 0;    // bytes per frame
    int bitsPerSample = 0; // as the format chunk declares them (valid bits)
    int containerBits = 0; // 8, 16, 24 or 32: the width each sample is stored in
    bool isFloat = false;
    bool bFormatSubFormat = false; // an extensible format chunk with the B-format sub-format (PCM or float)
    juce::int64 dataStart = 0;     // byte offset of the audio
    juce::int64 dataBytes = 0;     // bytes of audio in the file (the declared size when the file holds all of it)

    bool isUsable () const noexcept { return problem.isEmpty (); }
    juce::int64 lengthInFrames () const noexcept { return blockAlign > 0 ? dataBytes / blockAlign : 0; }
};
