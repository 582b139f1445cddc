#include "media/RiffChunkScanner.h"

#include <gtest/gtest.h>

namespace
{
    /** Builds RIFF bytes by hand so that sizes can lie. */
    struct RiffBytes
    {
        juce::MemoryOutputStream out;

        RiffBytes& header (const char* id = "RIFF", juce::uint32 size = 0, const char* form = "WAVE")
        {
            out.write (id, 4);
            out.writeInt ((int) size);
            out.write (form, 4);
            return *this;
        }

        RiffBytes& chunk (const char* id, const juce::String& payload, juce::int64 declared = -1)
        {
            out.write (id, 4);
            out.writeInt ((int) (declared < 0 ? payload.getNumBytesAsUTF8() : (size_t) declared));
            out.write (payload.toRawUTF8(), payload.getNumBytesAsUTF8());
            if (declared < 0 && payload.getNumBytesAsUTF8() % 2 == 1)
                out.writeByte (0);
            return *this;
        }

        juce::MemoryInputStream stream() const { return juce::MemoryInputStream (out.getData(), out.getDataSize(), true); }
    };
}

TEST (RiffChunkScanner, ListsChunksAcrossOddSizesToTheEndOfTheFile)
{
    RiffBytes bytes;
    bytes.header().chunk ("fmt ", "0123456789abcdef").chunk ("bext", "odd").chunk ("data", "abcd").chunk ("iXML", "<X/>");
    auto stream = bytes.stream();

    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    ASSERT_EQ (scanner.getChunks().size(), 4u);
    EXPECT_TRUE (scanner.getChunks()[1].is ("bext"));
    EXPECT_EQ (scanner.getChunks()[1].declaredSize, 3u);

    const auto* ixml = scanner.findChunk ("iXML");
    ASSERT_NE (ixml, nullptr);
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *ixml).toString(), "<X/>");
    EXPECT_EQ (scanner.findChunk ("cue "), nullptr);
}

TEST (RiffChunkScanner, NeverTrustsASizePastTheEndOfTheFile)
{
    RiffBytes bytes;
    bytes.header().chunk ("fmt ", "0123456789abcdef").chunk ("iXML", "<short>", 0xfffffff0);
    auto stream = bytes.stream();

    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    const auto* ixml = scanner.findChunk ("iXML");
    ASSERT_NE (ixml, nullptr);
    EXPECT_TRUE (ixml->isTruncated());
    EXPECT_EQ (ixml->availableSize, 7);
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *ixml).toString(), "<short>");
}

TEST (RiffChunkScanner, RF64DataSizeComesFromDs64)
{
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (100);
    ds64.writeInt64 (8);
    ds64.writeInt64 (2);
    ds64.writeInt (0);

    RiffBytes bytes;
    bytes.header ("RF64", 0xffffffff);
    bytes.out.write ("ds64", 4);
    bytes.out.writeInt ((int) ds64.getDataSize());
    bytes.out.write (ds64.getData(), ds64.getDataSize());
    bytes.chunk ("data", "12345678", 0xffffffff).chunk ("iXML", "<after/>");
    auto stream = bytes.stream();

    RiffChunkScanner scanner;
    ASSERT_TRUE (scanner.scan (stream));
    EXPECT_TRUE (scanner.isRF64());
    ASSERT_NE (scanner.findChunk ("data"), nullptr);
    EXPECT_EQ (scanner.findChunk ("data")->declaredSize, 8u);
    ASSERT_NE (scanner.findChunk ("iXML"), nullptr);
    EXPECT_EQ (RiffChunkScanner::readChunk (stream, *scanner.findChunk ("iXML")).toString(), "<after/>");
}

TEST (RiffChunkScanner, RejectsWhatIsNotAWaveFile)
{
    for (auto* start : { "RIFX\0\0\0\0WAVE", "RIFF\0\0\0\0AVI ", "RIFF\0\0\0" })
    {
        juce::MemoryInputStream stream (start, 12, false);
        RiffChunkScanner scanner;
        EXPECT_FALSE (scanner.scan (stream));
        EXPECT_TRUE (scanner.getChunks().empty());
    }

    RiffBytes headerOnly;
    headerOnly.header();
    headerOnly.out.write ("fmt", 3); // a partial chunk header
    auto stream = headerOnly.stream();
    RiffChunkScanner scanner;
    EXPECT_TRUE (scanner.scan (stream));
    EXPECT_TRUE (scanner.getChunks().empty());
}
