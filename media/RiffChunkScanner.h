#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Lists the chunks of a RIFF or RF64 WAVE file, the whole file through, so that chunks after the audio
    data (iXML is often written last) are found too.

    Sizes are 32-bit little-endian and odd-sized chunks are followed by one pad byte. In RF64 files the
    "data" chunk's size comes from the leading "ds64" chunk (as the framework's WAV reader takes it, so that
    both walk the same chunk boundaries). A size that runs past the end of the file is never trusted: the
    chunk's available bytes stop at the end of the file, and the scan stops there.

    A recorder that loses power mid-take leaves the sizes it meant to write at the end: a RIFF size of 0 or
    0xFFFFFFFF (streaming writers leave the latter too). In such a file a "data" chunk whose size is 0 or
    0xFFFFFFFF runs to the end of the file (runsToEnd).

    A real recording has a dozen chunks; a file of more than maxChunks is not scanned (scan() fails), so
    that neither the list nor the walk grows with the file.

    Reads from the stream given to scan() (moving its position); not thread-safe on a shared stream. */
class RiffChunkScanner final
{
public:
    static constexpr size_t maxChunks = 1024;

    struct Chunk
    {
        juce::uint32 id = 0;           // four characters, first character in the lowest byte
        juce::int64 dataStart = 0;     // byte offset of the chunk's payload in the file
        juce::uint64 declaredSize = 0; // bytes the header claims (to the end of the file when runsToEnd)
        juce::int64 availableSize = 0; // bytes of payload actually in the file (<= declaredSize)
        bool runsToEnd = false;        // an unfinished file's data chunk, whose size field holds 0 or 0xFFFFFFFF

        bool is (const char* fourCC) const noexcept { return id == fourCCToId (fourCC); }
        bool isTruncated () const noexcept { return (juce::uint64)availableSize < declaredSize; }
    };

    RiffChunkScanner () = default;

    /** Scans stream from its start. Returns false (and lists no chunks) when it is not a RIFF/RF64 WAVE file
        or holds more than maxChunks chunks (then hasTooManyChunks() is true). */
    bool scan (juce::InputStream& stream);

    bool isRF64 () const noexcept { return rf64; }
    /** Whether the RIFF size is 0 or 0xFFFFFFFF: a file whose writer never finished it. */
    bool isUnfinished () const noexcept { return unfinished; }
    bool hasTooManyChunks () const noexcept { return tooManyChunks; }
    const std::vector<Chunk>& getChunks () const noexcept { return chunks; }

    /** The first chunk with this id, or nullptr. */
    const Chunk* findChunk (const char* fourCC) const noexcept;

    /** Reads the available bytes of chunk from stream (the stream that was scanned), at most maxBytes. */
    static juce::MemoryBlock readChunk (juce::InputStream& stream, const Chunk& chunk, size_t maxBytes = 0x7fffffff);

    static juce::uint32 fourCCToId (const char* fourCC) noexcept;

private:
    bool rf64 = false;
    bool unfinished = false;
    bool tooManyChunks = false;
    std::vector<Chunk> chunks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiffChunkScanner)
};
