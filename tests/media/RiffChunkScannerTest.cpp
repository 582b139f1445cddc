/*
 * Tests RiffChunkScanner on RIFF bytes built by hand, so that every size field says exactly what
 * the test wants, true or not. Each test writes a header and chunks through RiffBytes and calls
 * scan on the resulting stream. It then asks getChunks, findChunk, isRF64, isUnfinished or
 * hasTooManyChunks about that scan. Payloads are read back with the static readChunk, which takes
 * the same stream and a chunk entry the scan found. The cases cover odd-size padding, sizes past
 * the end, RF64's ds64 sizes, rejected headers, recordings that were never finished, the chunk
 * limit and a cap on bytes read.
 */
#include "media/RiffChunkScanner.h"

#include <gtest/gtest.h>

namespace
{
    /** Builds RIFF bytes by hand so that sizes can lie. */
    struct RiffBytes
    {
        // Bytes accumulate in call order, so the chain header().chunk().chunk() is also the order
        // of the bytes in the file.
        juce::MemoryOutputStream out;

        // Writes the 12-byte start of the file: a four-character id, a 32-bit size and a
        // four-character form type.
        RiffBytes& header (const char* id = "RIFF", juce::uint32 size = 0, const char* form = "WAVE")
        {
            out.write (id, 4);
            // The cast keeps the bit pattern, so a size of 0xffffffff is written as the four bytes
            // FF FF FF FF.
            out.writeInt ((int)size);
            out.write (form, 4);
            return *this;
        }

        RiffBytes& chunk (const char* id, const juce::String& payload, juce::int64 declared = -1)
        {
            // Takes the UTF-8 bytes of the text without a terminator, so "odd" is a 3-byte
            // payload.
            return chunk (id, juce::MemoryBlock (payload.toRawUTF8 (), payload.getNumBytesAsUTF8 ()), declared);
        }

        RiffBytes& chunk (const char* id, const juce::MemoryBlock& payload, juce::int64 declared = -1)
        {
            out.write (id, 4);
            // A negative declared size means the true payload size is written. Any other value is
            // written as given, so a chunk can claim far more, as with 0xfffffff0 for 7 bytes, or
            // less than it carries.
            out.writeInt ((int)(declared < 0 ? payload.getSize () : (size_t)declared));
            out.write (payload.getData (), payload.getSize ());
            // Only a chunk with a true, odd size gets the pad byte. A chunk with a chosen size is
            // followed directly by whatever the test writes next.
            if (declared < 0 && payload.getSize () % 2 == 1)
                out.writeByte (0);
            return *this;
        }

        juce::MemoryInputStream stream () const
        {
            // The stream holds its own copy of the bytes written so far, so later writes to out do
            // not reach it.
            return juce::MemoryInputStream (out.getData (), out.getDataSize (), true);
        }
    };
} // namespace

TEST (RiffChunkScanner, ListsChunksAcrossOddSizesToTheEndOfTheFile)
{
    RiffBytes bytes;
    // The 3-byte bext is followed by a pad byte. The scan must skip that pad to find data and
    // iXML, and the declared size of 3 must not count it.
    bytes.header ()
        .chunk ("fmt ", "0123456789abcdef")
        .chunk ("bext", "odd")
        .chunk ("data", "abcd")
        .chunk ("iXML", "<X/>");
    auto stream = bytes.stream ();

    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    ASSERT_EQ (scanner.getChunks ().size (), 4u);
    EXPECT_TRUE (scanner.getChunks ()[1].is ("bext"));
    EXPECT_EQ (scanner.getChunks ()[1].declaredSize, 3u);

    const auto* ixml = scanner.findChunk ("iXML");
    ASSERT_NE (ixml, nullptr);
    // The stream was already read through by scan; readChunk is given the chunk entry and reads
    // its payload from that same stream.
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *ixml).toString (), "<X/>");
    EXPECT_EQ (scanner.findChunk ("cue "), nullptr);
}

TEST (RiffChunkScanner, NeverTrustsASizePastTheEndOfTheFile)
{
    RiffBytes bytes;
    // Only the 7 bytes of "<short>" follow a size of 0xfffffff0. The scan clips the available size
    // to the bytes that are actually there, and readChunk returns just those bytes.
    bytes.header ().chunk ("fmt ", "0123456789abcdef").chunk ("iXML", "<short>", 0xfffffff0);
    auto stream = bytes.stream ();

    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    const auto* ixml = scanner.findChunk ("iXML");
    ASSERT_NE (ixml, nullptr);
    EXPECT_TRUE (ixml->isTruncated ());
    EXPECT_EQ (ixml->availableSize, 7);
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *ixml).toString (), "<short>");
}

TEST (RiffChunkScanner, RF64DataSizeComesFromDs64)
{
    // In the ds64 layout these fields are the RIFF size, the data size, the sample count and the
    // number of table entries. The data size of 8 matches the "12345678" payload below.
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (100);
    ds64.writeInt64 (8);
    ds64.writeInt64 (2);
    ds64.writeInt (0);

    RiffBytes bytes;
    bytes.header ("RF64", 0xffffffff);
    bytes.out.write ("ds64", 4);
    bytes.out.writeInt ((int)ds64.getDataSize ());
    bytes.out.write (ds64.getData (), ds64.getDataSize ());
    // data declares 0xffffffff. The scan must take its size of 8 from ds64 to land on the iXML
    // chunk that follows.
    bytes.chunk ("data", "12345678", 0xffffffff).chunk ("iXML", "<after/>");
    auto stream = bytes.stream ();

    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    EXPECT_TRUE (scanner.isRF64 ());
    ASSERT_NE (scanner.findChunk ("data"), nullptr);
    EXPECT_EQ (scanner.findChunk ("data")->declaredSize, 8u);
    ASSERT_NE (scanner.findChunk ("iXML"), nullptr);
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *scanner.findChunk ("iXML")).toString (), "<after/>");
}

TEST (RiffChunkScanner, RejectsWhatIsNotAWaveFile)
{
    // A wrong RIFF id and a wrong form type must both make scan fail and leave the chunk list
    // empty.
    for (auto* start : {"RIFX\0\0\0\0WAVE", "RIFF\0\0\0\0AVI ", "RIFF\0\0\0"})
    {
        juce::MemoryInputStream stream (start, 12, false);
        RiffChunkScanner scanner;
        EXPECT_FALSE (scanner.scan (stream));
        EXPECT_TRUE (scanner.getChunks ().empty ());
    }

    RiffBytes headerOnly;
    headerOnly.header ();
    // A valid header followed by 3 bytes of an unfinished chunk header still scans successfully.
    // The partial header at the end adds no chunk.
    headerOnly.out.write ("fmt", 3); // a partial chunk header
    auto stream = headerOnly.stream ();
    RiffChunkScanner scanner;
    EXPECT_TRUE (scanner.scan (stream));
    EXPECT_TRUE (scanner.getChunks ().empty ());
}

// A recorder that loses power leaves the sizes it meant to write at the end: in a RIFF of size 0 or
// 0xFFFFFFFF, a data chunk of size 0 or 0xFFFFFFFF runs to the end of the file. Its audio is never walked as
// chunk headers (this audio holds bytes that look like an iXML chunk).
TEST (RiffChunkScanner, UnfinishedFileDataRunsToTheEnd)
{
    // The 16 audio bytes are laid out like a complete iXML chunk of 4 bytes followed by 4 more
    // bytes. Subtracting 1 from sizeof drops the literal's terminator.
    const char audioBytes[] = "iXML\x04\x00\x00\x00<X/>\x03\x04\x05\x06";
    const juce::MemoryBlock audio (audioBytes, sizeof (audioBytes) - 1);

    const struct
    {
        juce::uint32 riffSize, dataSize;
        bool runsToEnd;
    } cases[] = {
        {0, 0, true},     {0xffffffff, 0xffffffff, true}, {0, 0xffffffff, true}, {0xffffffff, 0, true},
        {1000, 0, false}, // a finished file: an empty data chunk, and a chunk after it
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64)c.riffSize) + " " +
                      juce::String::toHexString ((juce::int64)c.dataSize));
        RiffBytes bytes;
        // The data chunk declares c.dataSize and gets no padding, so the 16 audio bytes sit right
        // after its 8-byte header.
        bytes.header ("RIFF", c.riffSize).chunk ("fmt ", "0123456789abcdef").chunk ("data", audio, c.dataSize);
        auto stream = bytes.stream ();

        RiffChunkScanner scanner;
        ASSERT_TRUE (scanner.scan (stream));
        EXPECT_EQ (scanner.isUnfinished (), c.runsToEnd);
        const auto* data = scanner.findChunk ("data");
        ASSERT_NE (data, nullptr);
        EXPECT_EQ (data->runsToEnd, c.runsToEnd);
        EXPECT_FALSE (data->isTruncated () && c.runsToEnd);
        // In the finished case {1000, 0}, data holds 0 bytes. The scan therefore reads the audio
        // bytes as the next chunk header and finds the apparent iXML chunk. In the unfinished
        // cases, data holds all 16 bytes and no iXML is listed.
        EXPECT_EQ (data->availableSize, c.runsToEnd ? (juce::int64)audio.getSize () : 0);
        EXPECT_EQ (scanner.findChunk ("iXML") != nullptr, !c.runsToEnd);
    }

    // RF64 always writes 0xFFFFFFFF there: its sizes come from ds64, not from this rule.
    RiffBytes rf64;
    // This RF64 file declares a data size of 0 and has no ds64 chunk. The unfinished-recording
    // rule still does not apply to it.
    rf64.header ("RF64", 0xffffffff).chunk ("fmt ", "0123456789abcdef").chunk ("data", "abcd", 0);
    auto stream = rf64.stream ();
    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    EXPECT_FALSE (scanner.isUnfinished ());
    EXPECT_FALSE (scanner.findChunk ("data")->runsToEnd);
}

// A real recording has a dozen chunks; a file of thousands is refused rather than listed, so that neither
// the list nor the time taken grows with the file.
TEST (RiffChunkScanner, ListsAtMostMaxChunks)
{
    // Exactly maxChunks must scan; one more must be refused. Each empty JUNK chunk is just its
    // 8-byte header.
    for (const auto count : {RiffChunkScanner::maxChunks, RiffChunkScanner::maxChunks + 1})
    {
        SCOPED_TRACE ((int)count);
        RiffBytes bytes;
        bytes.header ();
        for (size_t i = 0; i < count; ++i)
            bytes.chunk ("JUNK", juce::MemoryBlock ());
        auto stream = bytes.stream ();

        RiffChunkScanner scanner;
        const bool fits = count <= RiffChunkScanner::maxChunks;
        EXPECT_EQ (scanner.scan (stream), fits);
        EXPECT_EQ (scanner.hasTooManyChunks (), !fits);
        // Over the limit the list is left empty rather than cut down to maxChunks.
        EXPECT_EQ (scanner.getChunks ().size (), fits ? count : 0u);
    }
}

TEST (RiffChunkScanner, ReadChunkReadsAtMostWhatItIsAskedFor)
{
    RiffBytes bytes;
    bytes.header ().chunk ("iXML", "<BWFXML></BWFXML>");
    auto stream = bytes.stream ();
    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    const auto* ixml = scanner.findChunk ("iXML");
    ASSERT_NE (ixml, nullptr);
    // The third argument caps the bytes read: 8 returns the first 8 of the 17-byte payload. A cap
    // of 100 is larger than the payload, so only the 17 bytes are returned.
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *ixml, 8).toString (), "<BWFXML>");
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *ixml, 100).toString (), "<BWFXML></BWFXML>");
}
