#include "media/VLFile.h"
#include "media/VLFileDelegate.h"
#include "media/IXMLText.h"
#include "tests/fixtures/FixtureFiles.h"
#include "tests/fixtures/OutsideDecoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace
{
    /** The fixture's integer sample for file channel c at frame j (24-bit files). */
    int fixtureSample (int channel, int frame)
    {
        return (channel + 1) * 1000 + frame % 1000;
    }

    /** Back from the reader's float to the file's 24-bit integer. */
    int toInt24 (float v)
    {
        return juce::roundToInt (v * 8388608.0f);
    }

    /** Records each chunk it is given and writes a recognisable output: 10000 * (c + 1) + input W of frame j. */
    class RecordingDelegate final : public VLFileDelegate
    {
    public:
        explicit RecordingDelegate (int channelsWritten) : channels (channelsWritten) {}

        int decodeBlock (VLFile&, const float* input, float* output, bool filterOn, int numFrames) override
        {
            chunkLengths.push_back (numFrames);
            filterFlags.push_back (filterOn);

            for (int j = 0; j < numFrames; ++j)
            {
                std::array<int, 4> frame{};
                for (int i = 0; i < 4; ++i)
                    frame[(size_t)i] = toInt24 (input[4 * j + i]);
                frames.push_back (frame);

                for (int c = 0; c < 6; ++c)
                    output[6 * j + c] = (float)(10000 * (c + 1) + frame[0]);
            }

            return channels;
        }

        int channels;
        std::vector<int> chunkLengths;
        std::vector<bool> filterFlags;
        std::vector<std::array<int, 4>> frames;
    };

    /** Installs a delegate as the process-wide one for the test's duration. */
    struct ScopedDelegate
    {
        explicit ScopedDelegate (VLFileDelegate& d) { activeFileDelegate.store (&d); }
        ~ScopedDelegate () { activeFileDelegate.store (nullptr); }
    };

    /** A fresh folder, deleted with its contents at the end of the test. */
    struct ScratchFolder
    {
        ScratchFolder () { folder.createDirectory (); }
        ~ScratchFolder () { folder.deleteRecursively (); }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("velorane-open-test", "", false);
    };

    juce::AudioBuffer<float> filledBuffer (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
        return b;
    }
} // namespace

TEST (VLFilePlayback, ChoosesTheAmbisonicChannelsAfterASkippedStereoPair)
{
    struct Case
    {
        const char* file;
        bool skipped;
        int firstFileChannel;
        bool fourthSilent;
    };
    const Case cases[] = {
        {"fam_fuma_pair_123456.wav", true, 2, false}, // CHANNEL_INDEX 1..6
        {"fam_fuma_345678.wav", false, 0, false},     // CHANNEL_INDEX 3..8
        {"fam_fuma_pair_5ch.wav", true, 2, true},     // five channels: the fourth ambisonic channel is silent
        {"fam_fuma_3456.wav", false, 0, false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        VLFile file (fixtures::file (c.file), false);
        ASSERT_TRUE (isAmbisonic (file.info.format));
        EXPECT_EQ (file.usesSkippedStereoPair (), c.skipped);

        RecordingDelegate delegate (6);
        ScopedDelegate scoped (delegate);
        auto buffer = filledBuffer (6, 64, 0.0f);
        file.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));

        ASSERT_EQ (delegate.frames.size (), 64u);
        for (int j : {0, 1, 63})
        {
            const auto& frame = delegate.frames[(size_t)j];
            EXPECT_EQ (frame[0], fixtureSample (c.firstFileChannel, j));
            EXPECT_EQ (frame[1], fixtureSample (c.firstFileChannel + 1, j));
            EXPECT_EQ (frame[2], fixtureSample (c.firstFileChannel + 2, j));
            EXPECT_EQ (frame[3], c.fourthSilent ? 0 : fixtureSample (c.firstFileChannel + 3, j));
        }
    }
}

// A file of 100 frames in one block of 512: the first chunk carries file frames 0 to 63, the second the
// last 36 and then silence, and the rest of the block is silence in whole chunks.
TEST (VLFilePlayback, FileOf100FramesInABlockOf512)
{
    VLFile file (fixtures::file ("fam_fuma_345678.wav"), true);
    ASSERT_EQ (file.getTotalLength (), 100);

    RecordingDelegate delegate (6);
    ScopedDelegate scoped (delegate);
    auto buffer = filledBuffer (6, 600, -1.0f);
    file.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 50, 512));

    EXPECT_EQ (delegate.chunkLengths, (std::vector<int>{64, 64, 64, 64, 64, 64, 64, 64}))
        << "the reader delivers 512 frames, silence past the end of the file";
    // This family's history marks the correction as already applied, so the chunks carry it switched off
    // although the file was opened with it on: a corrected recording is never corrected again.
    EXPECT_EQ (delegate.filterFlags.front (), false);

    // The chunk at frame 64 starts with file frame 64; frames past the file end reach the delegate as silence.
    EXPECT_EQ (delegate.frames[64][0], fixtureSample (0, 64));
    EXPECT_EQ (delegate.frames[99][0], fixtureSample (0, 99));
    EXPECT_EQ (delegate.frames[100][0], 0);

    // Output lands from the request's start sample; the samples around it are untouched.
    EXPECT_EQ (buffer.getSample (0, 49), -1.0f);
    EXPECT_EQ (buffer.getSample (0, 50), 10000.0f + (float)fixtureSample (0, 0));
    EXPECT_EQ (buffer.getSample (5, 50 + 99), 60000.0f + (float)fixtureSample (0, 99));
    EXPECT_EQ (buffer.getSample (2, 50 + 100), 30000.0f);
    EXPECT_EQ (buffer.getSample (0, 562), -1.0f);
    EXPECT_EQ (file.getNextReadPosition (), 512);
}

TEST (VLFilePlayback, RenderBlockSplitsARequestOf100Frames)
{
    VLFile file (fixtures::file ("fam_fuma_3456.wav"), false);
    RecordingDelegate delegate (2);
    ScopedDelegate scoped (delegate);

    auto source = filledBuffer (6, 100, 0.0f);
    auto dest = filledBuffer (6, 100, -1.0f);
    file.renderBlock (source, juce::AudioSourceChannelInfo (dest));

    EXPECT_EQ (delegate.chunkLengths, (std::vector<int>{64, 36}));
    // Two channels written; the others are cleared, so a buffer that held six-channel output (the
    // resampler's) does not replay it after a switch to a two-channel mode.
    EXPECT_EQ (dest.getSample (1, 99), 20000.0f);
    EXPECT_EQ (dest.getMagnitude (2, 0, 100), 0.0f);
    EXPECT_EQ (dest.getMagnitude (5, 0, 100), 0.0f);
}

TEST (VLFilePlayback, DelegateWritingNothingLeavesTheDestination)
{
    VLFile file (fixtures::file ("fam_fuma_3456.wav"), false);
    RecordingDelegate delegate (0);
    ScopedDelegate scoped (delegate);

    auto dest = filledBuffer (2, 128, -1.0f);
    file.getNextAudioBlock (juce::AudioSourceChannelInfo (dest));
    EXPECT_EQ (delegate.chunkLengths.size (), 2u);
    EXPECT_EQ (dest.findMinMax (0, 0, 128), juce::Range<float> (-1.0f, -1.0f));
}

TEST (VLFilePlayback, WithoutDelegateTheFileChannelsAreCopied)
{
    ASSERT_EQ (activeFileDelegate.load (), nullptr);
    VLFile file (fixtures::file ("fam_fuma_3456.wav"), false);

    auto dest = filledBuffer (6, 32, -1.0f);
    file.getNextAudioBlock (juce::AudioSourceChannelInfo (dest));
    EXPECT_EQ (toInt24 (dest.getSample (0, 5)), fixtureSample (0, 5));
    EXPECT_EQ (toInt24 (dest.getSample (3, 31)), fixtureSample (3, 31));
    EXPECT_EQ (dest.getMagnitude (4, 0, 32), 0.0f) << "channels the file lacks are silent, not copies";
    EXPECT_EQ (dest.getMagnitude (5, 0, 32), 0.0f);
}

TEST (VLFilePlayback, DecodedFormatsPlayUnchangedWithTheOtherChannelsCleared)
{
    VLFile file (fixtures::file ("plain_stereo.wav"), false);
    ASSERT_EQ (file.info.format, Stereo);

    RecordingDelegate delegate (6);
    ScopedDelegate scoped (delegate);
    auto dest = filledBuffer (6, 64, -1.0f);
    file.getNextAudioBlock (juce::AudioSourceChannelInfo (&dest, 16, 32));

    EXPECT_TRUE (delegate.chunkLengths.empty ()) << "decoded formats never reach the decoder";
    EXPECT_EQ (juce::roundToInt (dest.getSample (1, 16) * 32768.0f), fixtureSample (1, 0));
    EXPECT_EQ (dest.getSample (0, 15), -1.0f);
    for (int c = 2; c < 6; ++c)
        EXPECT_EQ (dest.getMagnitude (c, 0, 64), 0.0f) << "channel " << c;
}

TEST (VLFilePlayback, ScratchGrowsOnceToAMultipleOf64)
{
    VLFile file (fixtures::file ("fam_fuma_3456.wav"), false);
    EXPECT_EQ (file.getScratchCapacity (), 2048);

    juce::AudioBuffer<float> small (6, 2048);
    file.getNextAudioBlock (juce::AudioSourceChannelInfo (small));
    EXPECT_EQ (file.getScratchCapacity (), 2048);

    juce::AudioBuffer<float> big (6, 3000);
    file.getNextAudioBlock (juce::AudioSourceChannelInfo (big));
    EXPECT_EQ (file.getScratchCapacity (), 3008);

    file.getNextAudioBlock (juce::AudioSourceChannelInfo (small));
    EXPECT_EQ (file.getScratchCapacity (), 3008) << "it never shrinks";
}

TEST (VLFilePlayback, PositionsFollowTheReader)
{
    VLFile file (fixtures::file ("fam_fuma_3456.wav"), false);
    EXPECT_EQ (file.getTotalLength (), 480);
    EXPECT_FALSE (file.isLooping ());
    file.setLooping (true);
    EXPECT_FALSE (file.isLooping ());

    file.setNextReadPosition (100);
    juce::AudioBuffer<float> buffer (6, 50);
    file.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_EQ (file.getNextReadPosition (), 150);
    EXPECT_EQ (toInt24 (buffer.getSample (1, 0)), fixtureSample (1, 100));
}

// Opening a named pipe would wait for a writer for ever, a device would never end: anything but a regular file
// is refused by name before it is opened.
TEST (VLFileOpen, RefusesWhatIsNotARegularFileBeforeOpeningIt)
{
    ScratchFolder scratch;
    const auto fifo = scratch.folder.getChildFile ("take.wav");
    ASSERT_EQ (mkfifo (fifo.getFullPathName ().toRawUTF8 (), 0600), 0);

    const auto socketFile = scratch.folder.getChildFile ("socket.wav");
    const auto socketHandle = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketFile.getFullPathName ().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (bind (socketHandle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);

    const auto dangling = scratch.folder.getChildFile ("dangling.wav");
    ASSERT_TRUE (scratch.folder.getChildFile ("gone.wav").createSymbolicLink (dangling, true));

    const struct
    {
        juce::File path;
        const char* message;
    } cases[] = {
        {fixtures::file ("a_folder.wav"), "File is a folder"},
        {fifo, "File is a named pipe, not a regular file"},
        {juce::File ("/dev/null"), "File is a device, not a regular file"},
        {socketFile, "File is a socket, not a regular file"},
        {dangling, "File does not exist"},
        {fixtures::file ("no_such_file.wav"), "File does not exist"},
        {juce::File (), "File does not exist"},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path.getFullPathName ());
        auto opening =
            std::async (std::launch::async,
                        [path = c.path] () -> std::string
                        {
                            try
                            {
                                VLFile file (path, false);
                                return "opened, " + std::string (file.hasReader () ? "with" : "without") + " a reader";
                            }
                            catch (const std::runtime_error& e)
                            {
                                return e.what ();
                            }
                        });

        if (opening.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            ADD_FAILURE () << "still opening after 20 s";
            // Releases an open() waiting for a writer, so that the test ends.
            const auto writer = open (fifo.getFullPathName ().toRawUTF8 (), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close (writer);
        }

        EXPECT_EQ (opening.get (), c.message);
    }

    close (socketHandle);

    // A link to a recording opens the recording.
    const auto link = scratch.folder.getChildFile ("link.wav");
    ASSERT_TRUE (fixtures::file ("rec_ambix.wav").createSymbolicLink (link, true));
    VLFile linked (link, false);
    EXPECT_TRUE (linked.hasReader ());
    EXPECT_EQ (linked.info.format, AmbiX);
}

// What other programs read from damaged or unusual files, this program reads too, sample for sample: 20 valid
// bits in 3-byte containers, the audio before the format chunk, and the sizes left by a recorder that lost
// power mid-take (RIFF and data sizes of 0 or 0xFFFFFFFF: the audio runs to the end of the file).
TEST (VLFileOpen, ReadsDamagedRecordingsAsOutsideDecodersDo)
{
    ASSERT_EQ (activeFileDelegate.load (), nullptr);

    const struct
    {
        const char* file;
        int bitDepth;
        bool soxReadsIt;
    } cases[] = {
        {"damaged_20bit.wav", 20, false},        {"damaged_data_first.wav", 24, false},
        {"damaged_riff0_data0.wav", 24, false},  {"damaged_riff0.wav", 24, true},
        {"damaged_riffff_dataff.wav", 24, true},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto path = fixtures::file (c.file);
        const auto expected = outside::decode (path, outside::Decoder::ffmpeg);
        ASSERT_EQ (expected.size () % 4, 0u);
        const auto frames = (int)expected.size () / 4;
        ASSERT_GT (frames, 0);

        if (c.soxReadsIt)
        {
            EXPECT_EQ (outside::decode (path, outside::Decoder::sox), expected);
        }

        VLFile file (path, false);
        ASSERT_TRUE (file.hasReader ()) << file.getReadProblem ();
        EXPECT_EQ (file.getReadProblem (), "");
        EXPECT_EQ (file.getTotalLength (), frames);
        EXPECT_DOUBLE_EQ (file.info.lengthSeconds, frames / 48000.0);
        EXPECT_EQ ((int)file.info.bitDepth, c.bitDepth);
        EXPECT_EQ (file.info.format, FuMa);

        // Played without a decoder, the four channels come through as they are in the file.
        auto buffer = filledBuffer (6, frames + 64, -1.0f);
        file.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        int mismatches = 0;
        for (int j = 0; j < frames; ++j)
        {
            for (int ch = 0; ch < 4; ++ch)
            {
                const auto got = (double)buffer.getSample (ch, j) * 2147483648.0;
                const auto want = (double)expected[(size_t)(4 * j + ch)];
                if (got != want && mismatches++ < 3)
                    ADD_FAILURE () << "frame " << j << " channel " << ch << ": " << got << " instead of " << want;
            }
        }
        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (buffer.getMagnitude (0, frames, 64), 0.0f) << "silence after the end of the audio";
    }
}

// The iXML text is read when the file opens: a file moved or deleted while open still gives it to the
// metadata of what is rendered from it.
TEST (VLFileOpen, IXMLIsReadOnceWhenTheFileOpens)
{
    ScratchFolder scratch;
    const auto copy = scratch.folder.getChildFile ("take.wav");
    ASSERT_TRUE (fixtures::file ("fam_fuma_ixml_after_data.wav").copyFileTo (copy));

    VLFile file (copy, false);
    ASSERT_TRUE (copy.deleteFile ());
    EXPECT_EQ (getIXMLTagValue (file.readIXMLText (), "CHANNEL_INDEX", 3), "6");
}

// Real iXML is a few kilobytes: a chunk of more than 1 MiB is not read, as if the file had none.
TEST (VLFileOpen, IXMLLargerThanOneMebibyteCountsAsAbsent)
{
    VLFile fits (fixtures::file ("fam_fuma_ixml_1mib.wav"), false);
    EXPECT_EQ (fits.readIXMLText ().getNumBytesAsUTF8 (), (size_t)1 << 20);
    EXPECT_EQ (fits.info.format, FuMa);
    EXPECT_EQ (fits.info.firstChannelIndex, 3);

    // Without the track list, an "Ambisonics=FuMa" file is a secondary track set of unknown format.
    VLFile tooLarge (fixtures::file ("fam_fuma_ixml_over_1mib.wav"), false);
    ASSERT_TRUE (tooLarge.hasReader ());
    EXPECT_EQ (tooLarge.readIXMLText (), "");
    EXPECT_EQ (tooLarge.info.format, Unknown);
    EXPECT_EQ (tooLarge.info.firstChannelIndex, 0);
    EXPECT_EQ (tooLarge.getTotalLength (), 480);
}
