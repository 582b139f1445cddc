/*
 * Tests WavOutputFile against hand-built and libsndfile-checked files. Appending a chunk must grow
 * the declared RIFF or RF64 size by the chunk header and the padded body, and a file shorter than
 * its declared size must be caught. metadataForWriter must split the iXML keys out into a separate
 * block. Files made through open, then write or writeFrames, then commit, are checked for a single
 * iXML chunk and no leftover temporary. They are also checked for identical bytes whether the
 * writer or the packed path does the work, for refusal of surplus frames, and for samples that
 * round to the nearest integer step.
 */
#include "media/MetadataWriter.h"
#include "media/WavOutputFile.h"

#include "tests/support/RenderTestSupport.h"

#include <limits>
#include <vector>

using namespace rendertest;

namespace
{
    /** A minimal WAVE file: RIFF or RF64 (with ds64) header, fmt, data of dataBytes zero bytes. */
    juce::MemoryBlock miniWave (bool rf64, int dataBytes)
    {
        // The body is everything after the 8-byte RIFF header, so its size is the RIFF size. For
        // 400 data bytes that is 4 + 24 + 8 + 400 = 436, or 472 once the 36-byte ds64 chunk is
        // added.
        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);
        if (rf64)
        {
            body.write ("ds64", 4);
            // 28 bytes in all: the RIFF size, the data size and the sample count as 64-bit values,
            // then a 32-bit table length. The 12 repeated zero bytes fill the last two.
            body.writeInt (28);
            body.writeInt64 (0); // RIFF size, patched below
            body.writeInt64 (dataBytes);
            body.writeRepeatedByte (0, 12);
        }
        body.write ("fmt ", 4);
        body.writeInt (16);
        body.writeShort (1);
        body.writeShort (2);
        body.writeInt (48000);
        body.writeInt (48000 * 4);
        body.writeShort (4);
        body.writeShort (16);
        body.write ("data", 4);
        // An RF64 file writes -1 (0xffffffff) in the 32-bit size fields and keeps the real sizes
        // in ds64.
        body.writeInt (rf64 ? -1 : dataBytes);
        body.writeRepeatedByte (0, (size_t)dataBytes);

        juce::MemoryOutputStream file;
        file.write (rf64 ? "RF64" : "RIFF", 4);
        file.writeInt (rf64 ? -1 : (int)body.getDataSize ());
        file << body.getMemoryBlock ();
        auto block = file.getMemoryBlock ();
        if (rf64)
        {
            const auto size = (juce::int64)body.getDataSize ();
            // Offset 20 is the ds64 RIFF-size field, after "RF64", the 32-bit size, "WAVE", "ds64"
            // and the ds64 chunk length, 4 bytes each.
            memcpy (static_cast<char*> (block.getData ()) + 20, &size, 8);
        }
        return block;
    }

    // Gives the size the header declares: the 64-bit field at offset 20 for RF64, otherwise the
    // 32-bit field at offset 4.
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
        // Keeps lowercase letters, digits, R and F, so every case gets a distinct file name. For
        // example, "RIFF, odd chunk gets a pad byte" becomes RFFoddchunkgetsapadbyte and "RF64
        // size lives in ds64" becomes RF64sizelivesinds64.
        const auto file =
            scratch.file (juce::String (c.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzRF0123456789") + ".wav");
        file.replaceWithData (miniWave (c.rf64, 400).getData (), miniWave (c.rf64, 400).getSize ());
        const auto before = declaredRiffSize (file);
        ASSERT_TRUE (WavOutputFile::hasConsistentSize (file)) << c.name;

        juce::MemoryBlock payload ((size_t)c.chunkBytes, true);
        payload[0] = 'x';
        ASSERT_TRUE (WavOutputFile::appendChunk (file, "iXML", payload)) << c.name;

        // Chunk bodies are padded to an even length, so 5227 counts as 5228. With the 8-byte chunk
        // header, a RIFF size of 436 becomes 436 + 8 + 5228 = 5672.
        const auto padded = (juce::uint64)c.chunkBytes + (juce::uint64) (c.chunkBytes & 1);
        EXPECT_EQ (declaredRiffSize (file), before + 8 + padded) << c.name;
        EXPECT_TRUE (WavOutputFile::hasConsistentSize (file)) << c.name;
        if (c.rf64)
        {
            juce::MemoryBlock b;
            file.loadFileAsData (b);
            // After the append, the 32-bit RIFF size of an RF64 file must still read 0xffffffff.
            EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData ()) + 4), 0xffffffffu)
                << c.name;
        }
        else
        {
            // The expected value is the unpadded length, 5227 rather than 5228, as
            // ixmlSizeBySndfile reports it.
            EXPECT_EQ (ixmlSizeBySndfile (file), c.chunkBytes) << c.name;
        }
    }
}

TEST (WavOutputFile, TruncatedFileIsDetected)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("short.wav");
    auto data = miniWave (false, 400);
    // The file is ten bytes shorter than its header declares. A file that does not exist must also
    // count as inconsistent.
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
    // Only the bwav key is left in the returned map. The iXml value moves into ixml, and
    // IXML_VERSION and the ASWG keys are dropped.
    const auto forWriter = WavOutputFile::metadataForWriter (m, ixml);
    EXPECT_EQ (forWriter.size (), 1);
    EXPECT_EQ (forWriter["bwav description"], "d");
    // The same 5226-byte length is the chunk size used in the append test and the size
    // sndfile-info must report below.
    EXPECT_EQ ((int)ixml.getSize (), 5226);

    juce::StringPairArray zeros;
    // The same block is passed again, so metadataForWriter must clear it rather than leave the
    // previous 5226 bytes in it.
    zeros.set ("iXml", MetadataWriter::encodeIXML ({}));
    WavOutputFile::metadataForWriter (zeros, ixml);
    EXPECT_TRUE (ixml.isEmpty ()) << "only padding: no chunk";
}

TEST (WavOutputFile, OneIXMLChunkAndNoStraySamplerChunk)
{
    ScratchFolder scratch;
    const auto dest = scratch.file ("out.wav");

    juce::StringPairArray m;
    m.set ("bwav description", "zNOTE=x");
    m.set (juce::WavAudioFormat::aswgProject, "would make a second iXML chunk");
    m.set ("iXml", MetadataWriter::encodeIXML ("<BWFXML><TRACK_LIST></TRACK_LIST></BWFXML>"));
    {
        WavOutputFile out (dest);
        ASSERT_TRUE (out.open (48000, juce::AudioChannelSet::discreteChannels (4), 24, m).wasOk ());
        juce::AudioBuffer<float> buffer (4, 100);
        buffer.clear ();
        ASSERT_TRUE (out.write (buffer.getArrayOfReadPointers (), 100));
        ASSERT_TRUE (out.commit ().wasOk ());
    }

    const auto info = shell ("sndfile-info " + quoted (dest));
    // indexOf equals lastIndexOf only when "iXML" occurs at most once. Both are -1 when it is
    // absent, which is why the next check is needed.
    EXPECT_EQ (info.indexOf ("iXML : 5226"), info.lastIndexOf ("iXML")) << info;
    EXPECT_TRUE (info.contains ("iXML : 5226")) << info;
    EXPECT_FALSE (info.contains ("smpl")) << info;
    EXPECT_FALSE (info.contains ("Channel Mask")) << "four discrete channels, not quadraphonic\n" << info;
    // The first count skips hidden files and the second includes them. Both equal to 1 means
    // commit left no hidden temporary next to out.wav.
    EXPECT_EQ (
        scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary left";
}

TEST (WavOutputFile, PackedSamplesGiveTheWritersFileByteForByte)
{
    // The fast path (frame count known up front) against the writer doing everything, for each integer depth,
    // an odd data size (a pad byte), metadata chunks, clipping and NaN, planar and interleaved input.
    ScratchFolder scratch;
    juce::StringPairArray m;
    m.set ("bwav description", "zNOTE=x");
    m.set ("iXml", MetadataWriter::encodeIXML ("<BWFXML><TRACK_LIST></TRACK_LIST></BWFXML>"));

    const struct
    {
        int bits;
        juce::AudioChannelSet layout;
        int frames;
    } cases[] = {
        {24, juce::AudioChannelSet::create5point1 (), 5000},
        {24, juce::AudioChannelSet::mono (), 333},
        {16, juce::AudioChannelSet::stereo (), 4097},
        {32, juce::AudioChannelSet::discreteChannels (4), 1001},
    };
    for (const auto& c : cases)
    {
        const int channels = c.layout.size ();
        // Each frame is read with this stride, so the two extra floats per frame lie between
        // frames and must never reach the file.
        const int stride = channels + 2; // frames carry floats that are not written
        std::vector<float> frames ((size_t)(stride * c.frames));
        juce::Random r (5);
        // The values run from -1.2 to 1.2, so some of them must clip.
        for (auto& v : frames)
            v = r.nextFloat () * 2.4f - 1.2f;
        // Index 3 lies in the first or second frame. For mono it is frame 1's only channel, while
        // for stereo (stride 4) it is an unwritten float.
        frames[3] = std::numeric_limits<float>::quiet_NaN ();
        juce::AudioBuffer<float> planar (channels, c.frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int j = 0; j < c.frames; ++j)
                planar.setSample (ch, j, frames[(size_t)(stride * j + ch)]);

        // Mono 24-bit with 333 frames gives 999 data bytes, an odd count, so a pad byte must
        // follow the data.
        juce::MemoryBlock files[3];
        for (int way = 0; way < 3; ++way) // 0: the writer's own path; 1: packed interleaved; 2: packed planar
        {
            const auto dest = scratch.file ("out" + juce::String (way) + ".wav");
            WavOutputFile out (dest);
            ASSERT_TRUE (out.open (48000, c.layout, c.bits, m, way == 0 ? -1 : c.frames).wasOk ());
            // For example, 5000 frames are written as 2501 then 2499, and 333 frames as 167 then
            // 166.
            const int half = c.frames / 2 + 1; // two calls of uneven length
            if (way == 2)
            {
                ASSERT_TRUE (out.write (planar.getArrayOfReadPointers (), half));
                // The array has room for 8 channel pointers; the layouts here have at most 6.
                const float* rest[8];
                for (int ch = 0; ch < channels; ++ch)
                    rest[ch] = planar.getReadPointer (ch, half);
                ASSERT_TRUE (out.write (rest, c.frames - half));
            }
            else
            {
                ASSERT_TRUE (out.writeFrames (frames.data (), stride, half));
                ASSERT_TRUE (out.writeFrames (frames.data () + stride * half, stride, c.frames - half));
            }
            ASSERT_TRUE (out.commit ().wasOk ());
            dest.loadFileAsData (files[way]);
        }
        // The file must be larger than its raw sample bytes, which shows that headers and metadata
        // were written.
        EXPECT_GT (files[0].getSize (), (size_t)c.frames * (size_t)channels * (size_t)(c.bits / 8));
        EXPECT_TRUE (files[1] == files[0]) << c.bits << "-bit, " << channels << " channels, interleaved";
        EXPECT_TRUE (files[2] == files[0]) << c.bits << "-bit, " << channels << " channels, planar";
    }
}

TEST (WavOutputFile, PackedFileRefusesFramesBeyondTheExpectedCount)
{
    ScratchFolder scratch;
    const auto dest = scratch.file ("out.wav");
    dest.replaceWithText ("precious");
    WavOutputFile out (dest);
    ASSERT_TRUE (out.open (48000, juce::AudioChannelSet::stereo (), 24, {}, 100).wasOk ());
    std::vector<float> frames (2 * 101, 0.25f);
    EXPECT_TRUE (out.writeFrames (frames.data (), 2, 100));
    // A 101st frame is refused once 100 were declared. Commit then fails, and the destination must
    // still hold its old text.
    EXPECT_FALSE (out.writeFrames (frames.data (), 2, 1));
    EXPECT_TRUE (out.commit ().failed ());
    EXPECT_EQ (dest.loadFileAsString (), "precious");
}

TEST (WavOutputFile, IntegerSamplesAreTheNearestSteps)
{
    // Against a double-precision direct form: scale by 2^(bits - 1), round half to even, clip to the file's
    // range. Read back through JUCE's reader, whose floats are the file's integers over 2^(bits - 1).
    ScratchFolder scratch;
    const struct
    {
        int bits;
        bool packed; // frame count known up front: the samples are packed without the writer
    } cases[] = {{8, false}, {16, false}, {16, true}, {24, false}, {24, true}};

    for (const auto& c : cases)
    {
        constexpr int frames = 6000;
        std::vector<float> samples ((size_t)(2 * frames));
        juce::Random r (11);
        for (auto& v : samples)
            v = r.nextFloat () * 2.2f - 1.1f;
        // Exact half steps (ties), values next to full scale, and NaN.
        const double step = std::ldexp (1.0, 1 - c.bits);
        // These are exact ties. Rounding half to even takes 2.5 and -2.5 steps to 2 and -2, and
        // 3.5 steps to 4.
        samples[0] = (float)(2.5 * step);
        samples[1] = (float)(-2.5 * step);
        samples[2] = (float)(3.5 * step);
        // This scales to 2^(bits-1) - 0.4, which rounds to 2^(bits-1) and must then clip to
        // 2^(bits-1) - 1.
        samples[3] = (float)(1.0 - 0.4 * step);
        samples[4] = -1.0f;
        // A NaN sample is expected to come back as the most negative integer, -2^(bits-1).
        samples[5] = std::numeric_limits<float>::quiet_NaN ();

        const auto dest = scratch.file ("out" + juce::String (c.bits) + (c.packed ? "p" : "") + ".wav");
        {
            WavOutputFile out (dest);
            ASSERT_TRUE (
                out.open (48000, juce::AudioChannelSet::stereo (), c.bits, {}, c.packed ? frames : -1).wasOk ());
            ASSERT_TRUE (out.writeFrames (samples.data (), 2, frames));
            ASSERT_TRUE (out.commit ().wasOk ());
        }

        const auto back = readWav (dest);
        ASSERT_EQ (back.bits, (unsigned)c.bits);
        ASSERT_EQ (back.samples.getNumSamples (), frames);
        const double scale = std::ldexp (1.0, c.bits - 1);
        int wrong = 0;
        double worst = 0.0;
        for (int j = 0; j < frames; ++j)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double v = samples[(size_t)(2 * j + ch)];
                const double expected =
                    std::isnan (v) ? -scale : juce::jlimit (-scale, scale - 1.0, std::nearbyint (v * scale));
                const double actual = (double)back.samples.getSample (ch, j) * scale;
                if (actual != expected)
                {
                    ++wrong;
                    // worst covers only finite samples inside full scale; it is used just for the
                    // failure message.
                    if (!std::isnan (v) && std::abs (v) < 1.0)
                        worst = juce::jmax (worst, std::abs (actual - v * scale));
                }
            }
        EXPECT_EQ (wrong, 0) << c.bits << "-bit" << (c.packed ? ", packed" : "") << "; worst error " << worst
                             << " steps";
    }
}
