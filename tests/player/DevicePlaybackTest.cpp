// End to end through a real audio device: the JACK dummy server's "system" device (started by
// scripts/run-tests). Each test plays a generated recording and checks what reached the device.
#include "tests/support/PlayerTestSupport.h"

#include "media/LiveOutputSuspension.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace PlayerTestSupport;

namespace
{
    // The rate SetUp requires of the device; seconds turn into frames through it, so 1.3 s is
    // 62400 frames and frame 48000 is the one-second mark.
    constexpr double deviceRate = 48000.0;

    // Each test gets its own DecodeChain, AudioPlayer and JACK output, plus a fresh folder named
    // after the test for the recordings it writes.
    class DevicePlayback : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            // Set before the output opens and cleared in TearDown only after output and player are
            // gone.
            activeFileDelegate = &chain;
            output = std::make_unique<JackOutput> (player, 15);
            // Without a reachable server the test is skipped, not failed, and the error is shown.
            if (!output->isOpen ())
                GTEST_SKIP () << "no JACK server reachable: " << output->error ();
            ASSERT_EQ (output->sampleRate (), deviceRate);
            // Waits up to 5 s for the device's first block, so later captures start from a running
            // stream and lastBlockSize has a block to report.
            ASSERT_TRUE (pumpUntil ([this] { return output->tap ().blocks () > 0; }, 5000))
                << "the device never called";
            folder = freshFolder (::testing::UnitTest::GetInstance ()->current_test_info ()->name ());
        }

        void TearDown () override
        {
            // Undoes SetUp in reverse order: the output built around the player goes first, then
            // the player is closed, then the delegate is cleared.
            output.reset ();
            player.close ();
            activeFileDelegate = nullptr;
        }

        /** First captured sample where any of the first numChannels channels is not silent. */
        int firstSound (int numChannels) const
        {
            auto& tap = output->tap ();
            // Scans frame by frame, and within each frame all requested channels, so the earliest
            // sound on any channel counts.
            for (int i = 0; i < tap.captured (); ++i)
                for (int c = 0; c < numChannels; ++c)
                    if (tap.channel (c)[i] != 0.0f)
                        return i;
            // -1 means the whole capture was silent; callers assert against it.
            return -1;
        }

        /** Plays from the start and captures seconds of output. */
        void playAndCapture (double seconds)
        {
            // 1.3 s asks the device for 62400 more captured frames between start and stop.
            player.start ();
            ASSERT_TRUE (output->captureMore ((int)(seconds * deviceRate)));
            player.stop ();
        }

        /** Compares captured channels with the offline decode, starting where the sound starts. */
        void expectSameSamples (const std::vector<std::vector<float>>& expected, int numChannels)
        {
            // Compares from the first sound onward, so the device's delay before playback does not
            // shift the comparison.
            const int start = firstSound (numChannels);
            ASSERT_GE (start, 0) << "nothing reached the device";
            const int n = (int)expected.front ().size ();
            // The capture must hold the whole expected decode after the start, or the comparison
            // would run past the captured data.
            ASSERT_GE (output->tap ().captured (), start + n);
            const float worst =
                largestDifference ([this] (int c) { return output->tap ().channel (c); }, start, expected, numChannels);
            std::cout << "largest difference to the offline decode: " << worst << "\n";
            // The live path must match the offline decode to within float rounding, not merely
            // sound alike.
            EXPECT_LT (worst, 1e-6f);
        }

        DecodeChain chain;
        AudioPlayer player;
        std::unique_ptr<JackOutput> output;
        juce::File folder;
    };

    // Counts every change message from the player; stopMessages counts only those that arrive
    // while the player reports it is not playing.
    struct ChangeCounter final : juce::ChangeListener
    {
        explicit ChangeCounter (AudioPlayer& p) : player (p) { player.addChangeListener (this); }
        // Unregisters on destruction, so the player is never left holding a pointer to a counter
        // that is gone.
        ~ChangeCounter () override { player.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            ++messages;
            if (!player.isPlaying ())
                ++stopMessages;
        }
        AudioPlayer& player;
        int messages = 0, stopMessages = 0;
    };

    /** A decoded stereo file whose left channel tells the frame it came from: (frame + 1) / length. */
    juce::File writePositionRamp (const juce::File& file, int numSamples)
    {
        // The right channel stays at 0.5 and the left ramp is never 0, so a 0.0 sample on the left
        // always means nothing was played. Example: n = 4 gives 0.25, 0.5, 0.75, 1.0.
        std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t)numSamples, 0.5f));
        for (int i = 0; i < numSamples; ++i)
            channels[0][(size_t)i] = (float)(i + 1) / (float)numSamples;
        return writeWav (file, deviceRate, channels);
    }

    int frameOf (float rampValue, int numSamples)
    {
        // Inverts the ramp: with n = 144000, frame 48000 holds 48001/144000; times n gives 48001,
        // minus 1 gives 48000, and lround absorbs the float error.
        return (int)std::lround (rampValue * (float)numSamples) - 1;
    }
} // namespace

TEST_F (DevicePlayback, StereoPlaysTheOfflineDecodeWithTheLeftLouder)
{
    // One second of a FuMa plane wave from 90 degrees, the direction the checks below expect on
    // the left.
    const auto file = writeFumaPlaneWave (folder.getChildFile ("left.wav"), deviceRate, 90.0, (int)deviceRate, 7);
    const auto expected = decodeFumaOffline (readWav (file), deviceRate, OutputMode::Stereo);
    chain.setOutputMode (OutputMode::Stereo);
    ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
    // Checks that the file was recognised as FuMa, so the offline decode above matches what the
    // player runs.
    ASSERT_EQ (player.getFileInfo ().format, FuMa);

    playAndCapture (1.3);
    expectSameSamples (expected, 2);

    const int start = firstSound (2);
    // RMS over one second from the first sound, the length of the source.
    const auto left = rms (output->tap ().channel (0) + start, (int)deviceRate);
    const auto right = rms (output->tap ().channel (1) + start, (int)deviceRate);
    std::cout << "left/right RMS: " << left << " / " << right << "\n";
    // Left must carry at least twice the right's RMS.
    EXPECT_GT (left, 2.0 * right);
    // In stereo, channels 2 to 5 must stay exactly silent over the whole capture.
    for (int c = 2; c < 6; ++c)
        EXPECT_EQ (rms (output->tap ().channel (c), output->tap ().captured ()), 0.0) << c;
}

TEST_F (DevicePlayback, SurroundPutsAFrontalSourceOnTheCentreChannel)
{
    // A source straight ahead, at 0 degrees.
    const auto file = writeFumaPlaneWave (folder.getChildFile ("front.wav"), deviceRate, 0.0, (int)deviceRate, 7);
    const auto expected = decodeFumaOffline (readWav (file), deviceRate, OutputMode::Surround51);
    chain.setOutputMode (OutputMode::Surround51);
    ASSERT_TRUE (player.loadFile (file.getFullPathName ()));

    playAndCapture (1.3);
    expectSameSamples (expected, 6);

    const int start = firstSound (6);
    double levels[6];
    for (int c = 0; c < 6; ++c)
        levels[c] = rms (output->tap ().channel (c) + start, (int)deviceRate);
    std::cout << "L R C LFE Ls Rs RMS:";
    for (auto l : levels)
        std::cout << " " << l;
    std::cout << "\n";
    // In the order L R C LFE Ls Rs, index 2 is the centre, which must be louder than every other
    // channel, LFE included.
    for (int c : {0, 1, 3, 4, 5})
        EXPECT_GT (levels[2], levels[c]) << c;
}

TEST_F (DevicePlayback, A44kFileKeepsItsPitchOnA48kDevice)
{
    constexpr double fileRate = 44100.0;
    // One second of a 1 kHz sine at 44.1 kHz, the same on both channels.
    const int n = (int)fileRate;
    std::vector<std::vector<float>> tone (2, std::vector<float> ((size_t)n));
    for (int i = 0; i < n; ++i)
        tone[0][(size_t)i] = tone[1][(size_t)i] =
            0.5f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / fileRate);
    const auto file = writeWav (folder.getChildFile ("tone441.wav"), fileRate, tone);
    ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
    // The length must come from the file's own rate, 44100 frames being 1 s.
    EXPECT_NEAR (player.getLengthInSeconds (), 1.0, 1e-3);

    playAndCapture (1.4);

    const int start = firstSound (1);
    ASSERT_GE (start, 0);
    const auto* left = output->tap ().channel (0);
    const int window = (int)(0.8 * deviceRate);
    int crossings = 0;
    // Counts rising zero crossings over 0.8 s; 800 crossings give 1000 Hz, while 44.1 kHz samples
    // played unresampled at 48 kHz would give about 1088 Hz.
    for (int i = start + 1; i < start + window; ++i)
        if (left[i - 1] < 0.0f && left[i] >= 0.0f)
            ++crossings;
    const double frequency = crossings / 0.8;

    int last = output->tap ().captured () - 1;
    // Trims trailing silence to find the last frame that sounded.
    while (last > start && left[last] == 0.0f)
        --last;
    // 48000 frames from first to last sound make 1 s, within 20 ms.
    const double playedSeconds = (last - start + 1) / deviceRate;
    std::cout << "1 kHz tone at 44.1 kHz heard at " << frequency << " Hz, played " << playedSeconds << " s\n";
    EXPECT_NEAR (frequency, 1000.0, 3.0);
    EXPECT_NEAR (playedSeconds, 1.0, 0.02);
}

TEST_F (DevicePlayback, TheRangeRepeatsWithOneSilentBlockAtEachJump)
{
    const int n = (int)(3 * deviceRate);
    const auto file = writePositionRamp (folder.getChildFile ("ramp.wav"), n);
    ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
    // END is set before START.
    player.setEnd (2.0);
    player.setStart (1.0);
    // Created after the range is set, so only messages from start() onward are counted.
    ChangeCounter counter (player);

    player.start ();
    // 3.3 s of output against a 1 s range: the first pass and at least two jumps.
    const int target = output->tap ().captured () + (int)(3.3 * deviceRate);
    bool alwaysPlaying = true;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            // Stays false once any poll sees the player not playing; the jumps must never stop it.
            alwaysPlaying = alwaysPlaying && player.isPlaying ();
            return output->tap ().captured () >= target;
        },
        20000));
    EXPECT_TRUE (alwaysPlaying);
    // The start sends the only change message; the jumps send none.
    EXPECT_EQ (counter.messages, 1); // the start, nothing at the jumps
    player.stop ();

    const auto* ramp = output->tap ().channel (0);
    const int block = output->tap ().lastBlockSize ();
    const int start = firstSound (1);
    ASSERT_GE (start, 0);
    // Playback must begin at START, frame 48000 at 1.0 s.
    EXPECT_EQ (frameOf (ramp[start], n), 48000);

    int wraps = 0, silentRun = 0, previous = -1;
    // Stops one block short of the target, so frames captured around the stop do not count.
    for (int i = start; i < target - block; ++i)
    {
        // A 0.0 left sample is silence, since the ramp is never 0.
        if (ramp[i] == 0.0f)
        {
            ++silentRun;
            continue;
        }
        const int frame = frameOf (ramp[i], n);
        ASSERT_GE (frame, 48000) << i;
        // Frames stay within START and END plus less than one block.
        ASSERT_LT (frame, 96000 + block) << i;
        // Sound after silence, once sound has been seen, is a jump: exactly one block of silence,
        // restarting at 48000 after having reached at least 95999.
        if (silentRun > 0 && previous >= 0)
        {
            EXPECT_EQ (silentRun, block) << "one silent block at the jump";
            EXPECT_EQ (frame, 48000);
            EXPECT_GE (previous, 96000 - 1);
            ++wraps;
        }
        else if (previous >= 0)
        {
            // Within a pass each frame must follow the last: none dropped or repeated.
            ASSERT_EQ (frame, previous + 1) << i;
        }
        silentRun = 0;
        previous = frame;
    }
    std::cout << "range 1 s..2 s repeated " << wraps << " times in 3.3 s\n";
    EXPECT_GE (wraps, 2);
}

TEST_F (DevicePlayback, EndAtTheFileEndStopsNotifiesAndReturnsToStart)
{
    const int n = (int)(1.3 * deviceRate); // 62400 frames: not a whole number of 512-frame blocks
    // 62400 % 512 = 448.
    ASSERT_NE (n % output->tap ().lastBlockSize (), 0);
    const auto file = writePositionRamp (folder.getChildFile ("tail.wav"), n);
    ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
    player.setStart (1.0);
    // No END was set, so END defaults to the file's 1.3 s length.
    EXPECT_DOUBLE_EQ (player.getEnd (), 1.3);
    ChangeCounter counter (player);

    player.start ();
    // Only 0.3 s of playing separate START from END; the 5 s wait covers the stop message.
    ASSERT_TRUE (pumpUntil ([&] { return counter.stopMessages > 0; }, 5000)) << "listeners never heard the stop";
    EXPECT_FALSE (player.isPlaying ());
    // Two more blocks pass before the position is read, which must then be back at START.
    ASSERT_TRUE (output->captureMore (2 * output->tap ().lastBlockSize ()));
    EXPECT_DOUBLE_EQ (player.getPosition (), 1.0);

    float last = 0.0f;
    // The ramp only rises, so its largest captured value belongs to the latest frame played; that
    // must be n - 1, frame 62399.
    for (int i = 0; i < output->tap ().captured (); ++i)
        last = juce::jmax (last, output->tap ().channel (0)[i]);
    EXPECT_EQ (frameOf (last, n), n - 1) << "the file's last frame was played";
}

TEST_F (DevicePlayback, StopWaitsAtMostForTheBlockUnderWay)
{
    const int n = (int)(3 * deviceRate);
    const auto file = writePositionRamp (folder.getChildFile ("ramp.wav"), n);
    ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
    // Stop messages are counted across all cases; each case compares against a baseline taken
    // before its start.
    ChangeCounter counter (player);

    const struct
    {
        const char* name;
        double start, end;
        bool renderRunning; // live output suspended: no block reaches the player
    } cases[] = {
        {"playing the range", 0.0, 3.0, false},
        {"START equal to END", 1.0, 1.0, false},
        {"a render holds live output off", 0.0, 3.0, true},
    };
    auto& tap = output->tap ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // END goes to the file's end before START moves, so each case's START is set against the
        // full range, whatever END the previous case left.
        player.setEnd (3.0);
        player.setStart (c.start);
        player.setEnd (c.end);
        // The baseline the wait at the end of the case must exceed.
        const int stopMessages = counter.stopMessages;

        player.start ();
        const int from = tap.captured ();
        // Eight blocks of playing before stop().
        ASSERT_TRUE (output->captureMore (8 * tap.lastBlockSize ()));
        if (c.start == c.end)
        {
            // With START equal to END, nothing may sound even while the player is playing.
            EXPECT_EQ (rms (tap.channel (0) + from, tap.captured () - from), 0.0) << "an empty range plays nothing";
        }

        std::unique_ptr<LiveOutputSuspension> render;
        // While this object lives, no block reaches the player (see renderRunning); stop() must
        // return even so.
        if (c.renderRunning)
            render = std::make_unique<LiveOutputSuspension> ();
        const auto blocksBefore = tap.blocks ();
        player.stop ();
        // Device blocks that passed while stop() ran; at most 3 may pass.
        const auto blocksDuringStop = tap.blocks () - blocksBefore;
        // Ends the suspension after stop() returns, so the next case plays normally.
        render.reset ();

        std::cout << c.name << ": " << blocksDuringStop << " device blocks passed during stop()\n";
        EXPECT_FALSE (player.isPlaying ());
        EXPECT_LE (blocksDuringStop, 3) << "stop() waited for the audio thread for longer than a block";
        // Listeners must hear each stop within 2 s, the suspended case included.
        EXPECT_TRUE (pumpUntil ([&] { return counter.stopMessages > stopMessages; }, 2000)) << "listeners not told";
    }

    // Stopped means silent, once the block that fades out has passed.
    ASSERT_TRUE (output->captureMore (2 * tap.lastBlockSize ()));
    // Starts after two blocks have passed for the fade, so only output that must be silent is
    // measured.
    const int from = tap.captured ();
    ASSERT_TRUE (output->captureMore (4 * tap.lastBlockSize ()));
    EXPECT_EQ (rms (tap.channel (0) + from, tap.captured () - from), 0.0);
}

// Whether playback stops or repeats depends on END only: END at the file's end stops there and returns to START,
// whatever the file's length against the device's blocks; an END before it repeats the range, also within the
// last block of the data.
TEST_F (DevicePlayback, EndAtTheFileEndAlwaysStopsAndAnyOtherEndRepeats)
{
    auto& tap = output->tap ();
    const int block = tap.lastBlockSize ();
    ASSERT_GT (block, 16);
    // Rounds 0.25 s down to whole blocks: with 512-frame blocks, 12000 / 512 = 23, so 11776
    // frames.
    const int base = (int)(0.25 * deviceRate) / block * block; // a whole number of blocks

    const struct
    {
        int length;    // frames
        int endBefore; // END this many frames before the file's end
        bool repeats;
    } cases[] = {
        // The transport's resampler reads a few frames ahead: lengths around a block boundary each end it differently.
        {base, 0, false},     {base + 1, 0, false},         {base + 2, 0, false},        {base + 3, 0, false},
        {base + 4, 0, false}, {base + block / 2, 0, false}, {base + 2, block / 4, true}, {base + 100, 40, true},
        {base + 3, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message () << c.length << " frames, END " << c.endBefore << " before the end");
        // A separate file per length, named after it.
        const auto file = writePositionRamp (folder.getChildFile ("len" + juce::String (c.length) + ".wav"), c.length);
        ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
        // From 0 the resampler's reads keep to the device's blocks, as when the whole file plays.
        const double start = 0.0;
        // END in seconds; endBefore 0 puts END exactly at the file's end.
        player.setEnd ((c.length - c.endBefore) / deviceRate);
        player.setStart (start);
        ChangeCounter counter (player);
        // Only frames captured from here on belong to this case.
        const int from = tap.captured ();

        player.start ();
        // Nearly three passes of the 0.25 s range, or the end and many blocks after it.
        ASSERT_TRUE (output->captureMore ((int)(0.7 * deviceRate)));
        // Sampled after 0.7 s: a range that repeats is still playing, while one ending at the
        // file's end stopped long before.
        const bool stillPlaying = player.isPlaying ();
        player.stop ();
        // Waits for the stop notification, so the counts below include it.
        pumpUntil ([&] { return counter.stopMessages > 0; }, 2000);

        EXPECT_EQ (stillPlaying, c.repeats);
        int wraps = 0;
        float previous = 0.0f, last = 0.0f;
        for (int i = from; i < tap.captured (); ++i)
        {
            const auto v = tap.channel (0)[i];
            if (v == 0.0f)
                continue;
            // A lower value than the one before means playback jumped back to START.
            if (previous != 0.0f && v < previous)
                ++wraps;
            previous = v;
            last = juce::jmax (last, v);
        }
        if (c.repeats)
        {
            EXPECT_GE (wraps, 2) << "the range repeats";
            EXPECT_EQ (counter.stopMessages, 1) << "only the stop at the end of the test";
        }
        else
        {
            EXPECT_EQ (wraps, 0);
            // Counted once, whether the player stopped at the file's end or at the explicit
            // stop().
            EXPECT_EQ (counter.stopMessages, 1) << "listeners heard the stop at the end";
            // The transport stops where its resampler, reading three frames ahead, passed the end of the data:
            // at most that many of the last frames may go unheard.
            EXPECT_GE (frameOf (last, c.length), c.length - 4) << "the file was played to its end";
            // After stopping at the file's end, the position must be back at START, 0.
            EXPECT_DOUBLE_EQ (player.getPosition (), start) << "back at START";
        }
    }
}
