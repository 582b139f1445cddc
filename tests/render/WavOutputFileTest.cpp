/*
 * Tests WavOutputFile on WAVE files. It checks appending a chunk after the data, counting it in
 * the declared size (in the header for RIFF, in ds64 for RF64) and spotting files shorter than
 * their header claims. It also checks moving iXML out of a metadata map and writing a complete
 * file checked with sndfile-info. miniWave builds tiny files by hand, and declaredRiffSize reads
 * back the size field the tests compare.
 */
#include "media/MetadataWriter.h"
#include "media/WavOutputFile.h"

#include "tests/render/RenderTestSupport.h"

using namespace rendertest;

namespace
{
    /** A minimal WAVE file: RIFF or RF64 (with ds64) header, fmt, data of dataBytes zero bytes. */
    juce::MemoryBlock miniWave (bool rf64, int dataBytes)
    {
        // The body is everything after the RIFF size field, starting with the WAVE tag, so its
        // length is what a RIFF header declares.
        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);
        if (rf64)
        {
            // A 28-byte ds64 payload: RIFF size and data size as 64-bit values, then 12 zero bytes
            // for the sample count and the table length.
            body.write ("ds64", 4);
            body.writeInt (28);
            body.writeInt64 (0); // RIFF size, patched below
            body.writeInt64 (dataBytes);
            body.writeRepeatedByte (0, 12);
        }
        // A 16-byte PCM fmt chunk: format 1, 2 channels, 48000 Hz, 192000 bytes per second, 4-byte
        // frames of 16-bit samples.
        body.write ("fmt ", 4);
        body.writeInt (16);
        body.writeShort (1);
        body.writeShort (2);
        body.writeInt (48000);
        body.writeInt (48000 * 4);
        body.writeShort (4);
        body.writeShort (16);
        body.write ("data", 4);
        // RF64 sets the 32-bit data size to -1 and keeps the real value in ds64.
        body.writeInt (rf64 ? -1 : dataBytes);
        body.writeRepeatedByte (0, (size_t)dataBytes);

        juce::MemoryOutputStream file;
        file.write (rf64 ? "RF64" : "RIFF", 4);
        // With 400 data bytes, RIFF declares 4 + 24 + 8 + 400 = 436. The RF64 body, with its
        // 36-byte ds64 chunk, is 472 bytes.
        file.writeInt (rf64 ? -1 : (int)body.getDataSize ());
        file << body.getMemoryBlock ();
        auto block = file.getMemoryBlock ();
        if (rf64)
        {
            const auto size = (juce::int64)body.getDataSize ();
            // The ds64 RIFF size starts at byte 20, after the RF64 tag, the size field, WAVE, the
            // ds64 tag and its chunk size, 4 bytes each.
            memcpy (static_cast<char*> (block.getData ()) + 20, &size, 8);
        }
        return block;
    }

    // Returns the declared size: the 64-bit ds64 field at byte 20 for RF64, otherwise the 32-bit
    // field at byte 4.
    juce::uint64 declaredRiffSize (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        const auto* d = static_cast<const char*> (b.getData ());
        if (memcmp (d, "RF64", 4) == 0)
            return (juce::uint64)juce::ByteOrder::littleEndianInt64 (d + 20);
        return juce::ByteOrder::littleEndianInt (d + 4);
    }
} // namespace

TEST (WavOutputFile, AppendedChunkIsCountedInTheRiffSize)
{
    ScratchFolder scratch;
    const struct
    {
        const char* name;
        bool rf64;
        int chunkBytes;
    } cases[] = {{"RIFF, even chunk", false, 5226},
                 {"RIFF, odd chunk gets a pad byte", false, 5227},
                 {"RF64 size lives in ds64", true, 5226},
                 {"RF64, odd chunk", true, 33}};

    for (const auto& c : cases)
    {
        // retainCharacters drops spaces and punctuation, so each case gets a plain file name of
        // its own.
        const auto file =
            scratch.file (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzRF0123456789") + ".wav");
        file.replaceWithData (miniWave (c.rf64, 400).getData (), miniWave (c.rf64, 400).getSize ());
        const auto before = declaredRiffSize (file);
        // The hand-built file must be consistent before the append, so any later failure comes
        // from the append.
        ASSERT_TRUE (WavOutputFile::hasConsistentSize (file)) << c.name;

        juce::MemoryBlock payload ((size_t)c.chunkBytes, true);
        payload[0] = 'x';
        ASSERT_TRUE (WavOutputFile::appendChunk (file, "iXML", payload)) << c.name;

        // Chunks are padded to an even length: 5227 bytes take 5228, so the size grows by 8 + 5228
        // = 5236. The 33-byte case grows by 42.
        const auto padded = (juce::uint64)c.chunkBytes + (juce::uint64) (c.chunkBytes & 1);
        EXPECT_EQ (declaredRiffSize (file), before + 8 + padded) << c.name;
        EXPECT_TRUE (WavOutputFile::hasConsistentSize (file)) << c.name;
        if (c.rf64)
        {
            juce::MemoryBlock b;
            file.loadFileAsData (b);
            // For RF64 the 32-bit header field must stay 0xFFFFFFFF; the size lives only in ds64.
            EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData ()) + 4), 0xffffffffu)
                << c.name;
        }
        else
        {
            // libsndfile must read the chunk's unpadded size from its header.
            EXPECT_EQ (ixmlSizeBySndfile (file), c.chunkBytes) << c.name;
        }
    }
}

TEST (WavOutputFile, TruncatedFileIsDetected)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("short.wav");
    auto data = miniWave (false, 400);
    // All but the last 10 bytes are written, so the file is shorter than its header claims.
    file.replaceWithData (data.getData (), data.getSize () - 10);
    EXPECT_FALSE (WavOutputFile::hasConsistentSize (file));
    EXPECT_FALSE (WavOutputFile::hasConsistentSize (scratch.file ("missing.wav")));
}

TEST (WavOutputFile, WriterMapLosesItsOwnIXMLKeys)
{
    juce::StringPairArray m;
    m.set ("bwav description", "d");
    m.set ("IXML_VERSION", "3.01");
    m.set (juce::WavAudioFormat::aswgAmbisonicFormat, "ambiX");
    m.set (juce::WavAudioFormat::aswgNotes, "n");
    m.set ("iXml", MetadataWriter::encodeIXML ("<BWFXML/>"));

    juce::MemoryBlock ixml;
    // Only keys the writer should see stay in the returned map, and the iXML payload moves into
    // ixml. The IXML_VERSION, ASWG and iXml entries all leave the map.
    const auto forWriter = WavOutputFile::metadataForWriter (m, ixml);
    EXPECT_EQ (forWriter.size (), 1);
    EXPECT_EQ (forWriter["bwav description"], "d");
    EXPECT_EQ ((int)ixml.getSize (), 5226);

    juce::StringPairArray zeros;
    zeros.set ("iXml", MetadataWriter::encodeIXML ({}));
    // ixml still holds the 5226 bytes from the first call, so an empty result shows that each call
    // replaces it rather than adding to it.
    WavOutputFile::metadataForWriter (zeros, ixml);
    EXPECT_TRUE (ixml.isEmpty ()) << "only padding: no chunk";
}

TEST (WavOutputFile, OneIXMLChunkAndNoStraySamplerChunk)
{
    ScratchFolder scratch;
    const auto dest = scratch.file ("out.wav");

    juce::StringPairArray m;
    m.set ("bwav description", "zNOTE=x");
    // Without the split, this ASWG key would make the writer emit an iXML chunk of its own next to
    // the appended one.
    m.set (juce::WavAudioFormat::aswgProject, "would make a second iXML chunk");
    m.set ("iXml", MetadataWriter::encodeIXML ("<BWFXML><TRACK_LIST></TRACK_LIST></BWFXML>"));
    {
        // Scoped so the file is committed and closed before sndfile-info reads it.
        WavOutputFile out (dest);
        ASSERT_TRUE (out.open (48000, juce::AudioChannelSet::discreteChannels (4), 24, m).wasOk ());
        juce::AudioBuffer<float> buffer (4, 100);
        buffer.clear ();
        ASSERT_TRUE (out.write (buffer.getArrayOfReadPointers (), 100));
        ASSERT_TRUE (out.commit ().wasOk ());
    }

    const auto info = shell ("sndfile-info " + quoted (dest));
    // The first iXML mention is also the last, so the file holds exactly one iXML chunk, of 5226
    // bytes.
    EXPECT_EQ (info.indexOf ("iXML : 5226"), info.lastIndexOf ("iXML")) << info;
    EXPECT_TRUE (info.contains ("iXML : 5226")) << info;
    EXPECT_FALSE (info.contains ("smpl")) << info;
    EXPECT_FALSE (info.contains ("Channel Mask")) << "four discrete channels, not quadraphonic\n" << info;
    // Only the output may remain in the folder. The second count includes hidden files, so a
    // hidden temporary file would show there too.
    EXPECT_EQ (
        scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary left";
}
