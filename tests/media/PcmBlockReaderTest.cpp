/*
 * Checks that PcmBlockReader, built from a WAV file and a framework reader of that same file,
 * returns the framework's samples for 16-, 24- and 32-bit integer and 32-bit float files. Each
 * file is read through windows inside it, starting before it and running past its end, both as
 * planar buffers and as interleaved frames. It also checks that isUsable is false for an 8-bit
 * file, for a reader of another file and for a missing file. Damaged fixture recordings are
 * compared exactly against an outside decoder's output.
 */
#include "media/PcmBlockReader.h"

#include "media/VLFile.h"
#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/OutsideDecoder.h"
#include "tests/support/RenderTestSupport.h"

#include <vector>

using namespace rendertest;

namespace
{
    // Gives the stream to the reader, which also deletes it if opening fails; returns null when
    // the file cannot be opened as a WAV.
    std::unique_ptr<juce::AudioFormatReader> juceReader (const juce::File& f)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream ().release (), true));
    }

    juce::File floatWav (const juce::File& f, int channels, int frames)
    {
        juce::WavAudioFormat wav;
        // The writer takes ownership of the stream, so the unique_ptr releases it only after the
        // writer exists; the writer flushes and closes the file when it goes out of scope, before
        // the File is returned.
        auto stream = f.createOutputStream ();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get (), 48000, (unsigned int)channels, 32, {}, 0));
        stream.release ();
        juce::AudioBuffer<float> b (channels, frames);
        // A fixed seed keeps the samples repeatable, and every sample falls in [-0.8, 0.8).
        juce::Random r (7);
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < frames; ++j)
                b.setSample (c, j, r.nextFloat () * 1.6f - 0.8f);
        writer->writeFromAudioSampleBuffer (b, 0, frames);
        return f;
    }
} // namespace

TEST (PcmBlockReader, ReadsWhatTheFrameworkReads)
{
    ScratchFolder scratch;
    const struct
    {
        const char* name;
        juce::File file;
    } cases[] = {
        {"16-bit", makeWav (scratch.file ("16.wav"),
                            object ({{"bits", 16}, {"channels", 3}, {"frames", 300}, {"amplitude", 1.0}}))},
        {"24-bit", makeWav (scratch.file ("24.wav"),
                            object ({{"bits", 24}, {"channels", 6}, {"frames", 300}, {"amplitude", 1.0}}))},
        {"32-bit integer",
         makeWav (scratch.file ("32.wav"), object ({{"bits", 32}, {"channels", 2}, {"frames", 300}}))},
        {"32-bit float", floatWav (scratch.file ("f.wav"), 4, 300)},
    };

    // Windows inside, across the start (silence before the file) and across the end.
    const std::pair<juce::int64, int> windows[] = {{0, 300}, {37, 100}, {-50, 120}, {250, 128}, {400, 10}};

    for (const auto& c : cases)
    {
        auto expected = juceReader (c.file);
        ASSERT_NE (expected, nullptr) << c.name;
        PcmBlockReader reader (c.file, *expected);
        ASSERT_TRUE (reader.isUsable ()) << c.name;

        const int channels = (int)expected->numChannels + 2; // extra channels must come back silent
        for (const auto& [position, count] : windows)
        {
            juce::AudioBuffer<float> mine (channels, count), theirs (channels, count);
            mine.clear ();
            theirs.clear ();
            ASSERT_TRUE (reader.read (mine, position, count)) << c.name;
            // Reads the same window through the framework; it returns zeros for frames before 0 or
            // past the file's end.
            expected->read (&theirs, 0, count, position, true, true);
            for (int ch = (int)expected->numChannels; ch < channels; ++ch)
                theirs.clear (ch, 0, count); // the framework copies into extra channels

            // The tolerance only allows for float rounding between the two conversions.
            for (int ch = 0; ch < channels; ++ch)
                for (int j = 0; j < count; ++j)
                    ASSERT_NEAR (mine.getSample (ch, j), theirs.getSample (ch, j), 1.0e-7f)
                        << c.name << " window " << position << " channel " << ch << " frame " << j;

            // Interleaved frames of four channels from several first channels, some beyond the file's.
            for (int first : {0, 1, 2})
            {
                // Pre-filled with 99 so any slot the reader leaves unwritten fails the exact
                // comparison below.
                std::vector<float> frames (size_t (4 * count), 99.0f);
                ASSERT_TRUE (reader.readFrames (frames.data (), first, 4, position, count)) << c.name;
                // With first 2 and a 3-channel file, channels is 5, so k of 3 asks for channel 5,
                // which must come back exactly 0.
                for (int j = 0; j < count; ++j)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ (frames[size_t (4 * j + k)],
                                   first + k < channels ? theirs.getSample (first + k, j) : 0.0f)
                            << c.name << " window " << position << " first " << first << " frame " << j;
            }
        }
    }
}

TEST (PcmBlockReader, DeclinesWhatItDoesNotHandle)
{
    ScratchFolder scratch;
    const auto eightBit = scratch.file ("8.wav");
    {
        juce::WavAudioFormat wav;
        auto stream = eightBit.createOutputStream ();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get (), 48000, 2, 8, {}, 0));
        stream.release ();
        juce::AudioBuffer<float> b (2, 100);
        b.clear ();
        writer->writeFromAudioSampleBuffer (b, 0, 100);
    }
    auto reader = juceReader (eightBit);
    ASSERT_NE (reader, nullptr);
    EXPECT_FALSE (PcmBlockReader (eightBit, *reader).isUsable ());

    // A reader of another file: the layouts disagree.
    const auto other = makeWav (scratch.file ("other.wav"), object ({{"channels", 2}, {"frames", 99}}));
    // The reader still belongs to the 8-bit file, so its layout cannot match this one.
    EXPECT_FALSE (PcmBlockReader (other, *reader).isUsable ());
    EXPECT_FALSE (PcmBlockReader (scratch.file ("missing.wav"), *reader).isUsable ());
}

// The render path reads what an outside decoder reads from files the framework's reader alone gets wrong:
// 20 valid bits in 3-byte containers, audio before the format chunk, the sizes of an unfinished recording.
TEST (PcmBlockReader, ReadsDamagedRecordingsAsAnOutsideDecoderDoes)
{
    for (auto* name : {"damaged_20bit.wav", "damaged_data_first.wav", "damaged_riff0_data0.wav", "damaged_riff0.wav",
                       "damaged_riffff_dataff.wav"})
    {
        SCOPED_TRACE (name);
        const auto path = fixtures::file (name);
        // The fixtures are four-channel, so the decoder's interleaved integers hold four values
        // per frame.
        const auto expected = outside::decode (path, outside::Decoder::ffmpeg);
        const auto frames = (int)expected.size () / 4;
        ASSERT_GT (frames, 0);

        VLFile file (path, false);
        ASSERT_TRUE (file.hasReader ()) << file.getReadProblem ();
        PcmBlockReader reader (path, *file.getReader ());
        ASSERT_TRUE (reader.isUsable ());

        // Ten frames beyond the audio must come back silent, checked at the end.
        juce::AudioBuffer<float> buffer (4, frames + 10);
        ASSERT_TRUE (reader.read (buffer, 0, frames + 10));
        std::vector<float> interleaved (size_t (4 * frames), 99.0f);
        ASSERT_TRUE (reader.readFrames (interleaved.data (), 0, 4, 0, frames));

        int mismatches = 0;
        for (int j = 0; j < frames; ++j)
        {
            for (int c = 0; c < 4; ++c)
            {
                const auto want = (double)expected[size_t (4 * j + c)];
                // Multiplying by 2^31 puts the reader's floats on the decoder's 32-bit integer
                // scale, and equality must be exact. Every mismatch is counted, but only the first
                // three are reported.
                if (((double)buffer.getSample (c, j) * 2147483648.0 != want ||
                     (double)interleaved[size_t (4 * j + c)] * 2147483648.0 != want) &&
                    mismatches++ < 3)
                    ADD_FAILURE () << "frame " << j << " channel " << c << ": "
                                   << buffer.getSample (c, j) * 2147483648.0 << " instead of " << want;
            }
        }
        EXPECT_EQ (mismatches, 0);
        // Checks the ten padding frames across all four channels.
        EXPECT_EQ (buffer.getMagnitude (frames, 10), 0.0f) << "silence after the end of the audio";
    }
}
