/*
 * Walks a WAVE file's chunk headers from byte 12 to the end of the stream, recording each chunk's
 * offset, declared size and the bytes actually present. Callers then find a chunk by its four
 * characters and read its payload. scan resets every field first, so a scanner can be reused;
 * findChunk's pointers point into the list, which the next scan clears.
 */
#include "media/RiffChunkScanner.h"

namespace
{
    bool isUnwrittenSize (juce::uint32 size) noexcept
    {
        // These are the two values an unfinished writer leaves in a size field.
        return size == 0 || size == 0xffffffff;
    }
} // namespace

juce::uint32 RiffChunkScanner::fourCCToId (const char* fourCC) noexcept
{
    // Read little-endian like readInt, so the id of "data" equals the value read from the file's
    // header.
    return juce::ByteOrder::littleEndianInt (fourCC);
}

bool RiffChunkScanner::scan (juce::InputStream& stream)
{
    chunks.clear ();
    rf64 = false;
    unfinished = false;
    tooManyChunks = false;

    const auto fileLength = stream.getTotalLength ();

    // The first 12 bytes hold the RIFF id, its size and the form id.
    if (fileLength < 12 || !stream.setPosition (0))
        return false;

    const auto riffId = (juce::uint32)stream.readInt ();
    const auto formSize = (juce::uint32)stream.readInt (); // otherwise ignored: the file is scanned to its end
    const auto formId = (juce::uint32)stream.readInt ();

    if ((riffId != fourCCToId ("RIFF") && riffId != fourCCToId ("RF64")) || formId != fourCCToId ("WAVE"))
        return false;

    rf64 = riffId == fourCCToId ("RF64");
    unfinished = !rf64 && isUnwrittenSize (formSize);
    juce::uint64 rf64DataSize = 0;
    juce::int64 position = 12;

    while (position + 8 <= fileLength)
    {
        // Checked before adding, so a file of exactly maxChunks chunks that then ends is accepted.
        // Room for one more header fails the scan and empties the list.
        if (chunks.size () == maxChunks)
        {
            chunks.clear ();
            tooManyChunks = true;
            return false;
        }

        if (!stream.setPosition (position))
            break;

        Chunk chunk;
        chunk.id = (juce::uint32)stream.readInt ();
        const auto sizeField = (juce::uint32)stream.readInt ();
        chunk.declaredSize = sizeField;
        chunk.dataStart = position + 8;

        // RF64 keeps the 64-bit data size in the "ds64" chunk, which must come first.
        if (rf64 && position == 12 && chunk.is ("ds64") && chunk.declaredSize >= 28 &&
            chunk.dataStart + 16 <= fileLength)
        {
            // The ds64 payload begins with the RIFF size and then the data size, which is why 16
            // readable bytes are required.
            stream.readInt64 (); // RIFF size
            rf64DataSize = (juce::uint64)stream.readInt64 ();
        }

        if (rf64 && chunk.is ("data") && rf64DataSize > 0)
            chunk.declaredSize = rf64DataSize;

        const auto remaining = (juce::uint64) (fileLength - chunk.dataStart);

        // Such a chunk takes everything after its header, and the scan stops after it, since no
        // later header can be located.
        if (unfinished && chunk.is ("data") && isUnwrittenSize (sizeField))
        {
            chunk.runsToEnd = true;
            chunk.declaredSize = remaining;
        }

        chunk.availableSize = (juce::int64)juce::jmin (chunk.declaredSize, remaining);
        chunks.push_back (chunk);

        if (chunk.isTruncated () || chunk.runsToEnd)
            break;

        // An odd size skips one pad byte: a payload at 44 of size 11 puts the next header at 56. A
        // next equal to the file length ends the loop through its condition.
        const auto next = (juce::uint64)chunk.dataStart + chunk.declaredSize + (chunk.declaredSize & 1);

        if (next > (juce::uint64)fileLength)
            break;

        position = (juce::int64)next;
    }

    return true;
}

const RiffChunkScanner::Chunk* RiffChunkScanner::findChunk (const char* fourCC) const noexcept
{
    for (auto& c : chunks)
        if (c.is (fourCC))
            return &c;

    return nullptr;
}

juce::MemoryBlock RiffChunkScanner::readChunk (juce::InputStream& stream, const Chunk& chunk, size_t maxBytes)
{
    juce::MemoryBlock block;
    // Capped at the largest int, because InputStream::read takes an int count.
    const auto limit = (juce::int64)juce::jmin<size_t> (maxBytes, 0x7fffffff);
    const auto wanted = juce::jmin (chunk.availableSize, limit);

    if (wanted > 0 && stream.setPosition (chunk.dataStart))
    {
        block.setSize ((size_t)wanted);
        const auto got = stream.read (block.getData (), (int)wanted);
        // Shrunk to the bytes actually read; a negative result gives an empty block.
        block.setSize ((size_t)juce::jmax (0, got));
    }

    return block;
}
