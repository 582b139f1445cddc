// loadFile hammered while the audio callback runs without pause on its own thread: the hand-over must keep
// the callback away from a file or signal-processing state that is being replaced, and seeks, playing or
// stopped, must reach the file's read position only through the audio thread. Run under ThreadSanitizer as
// well (ctest label "tsan").
#include "tests/support/PlayerTestSupport.h"

#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <thread>

using namespace PlayerTestSupport;

namespace
{
    /** The decode chain, slowed down to widen the windows, checking on the audio thread that the file it decodes
        is the player's current one. With a sound hand-over the player's file pointer never changes while a
        callback runs, so this unsynchronised read is race-free; a broken hand-over shows up as a mismatch
        or as a data race under ThreadSanitizer. */
    class CheckingDelegate final : public VLFileDelegate
    {
    public:
        explicit CheckingDelegate (AudioPlayer& p) : player (p) { chain.setOutputMode (OutputMode::Surround51); }

        int decodeBlock (VLFile& file, const float* input, float* output, bool correctionFilterOn,
                         int numFrames) override
        {
            if (player.getFile () != &file)
                ++mismatches;
            const auto until =
                juce::Time::getHighResolutionTicks () + juce::Time::secondsToHighResolutionTicks (20.0e-6);
            while (juce::Time::getHighResolutionTicks () < until)
            {
            }
            ++decodedChunks;
            return chain.decodeBlock (file, input, output, correctionFilterOn, numFrames);
        }

        AudioPlayer& player;
        DecodeChain chain;
        std::atomic<long> mismatches{0}, decodedChunks{0};
    };
} // namespace

TEST (LoadStress, ThousandLoadsAndUnloadsWhileCallbacksRun)
{
    const auto folder = freshFolder ("stress");
    const int n = 4800;
    const auto s = noise (n, 0.3f, 11);
    const juce::File files[] = {
        writeWav (folder.getChildFile ("fuma48.wav"), 48000.0, {s, s, s, s}, "Rec Mode=FuMa;"),
        writeWav (folder.getChildFile ("stereo44.wav"), 44100.0, {s, s}),
    };

    AudioPlayer player;
    CheckingDelegate delegate (player);
    activeFileDelegate = &delegate;
    player.prepareToPlay (256, 48000.0);

    std::atomic<bool> running{true};
    std::atomic<long> callbacks{0}, badSamples{0};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (6, 256);
            while (running)
            {
                player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
                for (int c = 0; c < 6; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (!std::isfinite (buffer.getSample (c, i)) || std::abs (buffer.getSample (c, i)) > 4.0f)
                            ++badSamples;
                ++callbacks;
            }
        });

    // Files replace each other directly (the hand-over alone guards the swap) and are unloaded in turn.
    int loaded = 0, unloaded = 0;
    for (int i = 0; i < 1000; ++i)
    {
        if (i % 3 != 2)
        {
            const auto& file = files[(i / 3 + i % 3) % 2];
            ASSERT_TRUE (player.loadFile (file.getFullPathName ())) << i;
            ASSERT_EQ (player.getFileInfo ().path, file);
            ASSERT_DOUBLE_EQ (player.getStart (), 0.0);
            ASSERT_NEAR (player.getEnd (), 0.1 * (file == files[0] ? 1.0 : 48000.0 / 44100.0), 1e-3);
            player.start ();
            // Seeks while the callback reads the same file (the arrow keys, the trim handles), playing and
            // stopped, and the position read back meanwhile.
            player.setPosition (0.01 * (i % 7));
            const auto played = callbacks.load ();
            while (callbacks.load () < played + 2) // the callback plays this file before it is replaced
                std::this_thread::yield ();
            ASSERT_LE (player.getPosition (), player.getLengthInSeconds ());
            player.stop ();
            ASSERT_FALSE (player.isPlaying ());
            player.setPosition (0.02 * (i % 5));
            player.setEnd (0.05 + 0.01 * (i % 4));
            ASSERT_GE (player.getPosition (), 0.0);
            player.setPosition (0.0);
            ++loaded;
        }
        else
        {
            ASSERT_FALSE (player.loadFile ({}));
            ASSERT_EQ (player.getFile (), nullptr);
            ASSERT_DOUBLE_EQ (player.getLengthInSeconds (), 0.0);
            ++unloaded;
        }
    }

    running = false;
    audio.join ();
    player.close ();
    activeFileDelegate = nullptr;

    std::cout << "callbacks " << callbacks.load () << ", decoded chunks " << delegate.decodedChunks.load ()
              << " during 1000 loadFile calls\n";
    EXPECT_EQ (loaded, 667);
    EXPECT_EQ (unloaded, 333);
    EXPECT_GT (callbacks.load (), 1000);
    EXPECT_EQ (badSamples.load (), 0);
    EXPECT_GT (delegate.decodedChunks.load (), 100); // decoding really ran between the loads
    EXPECT_EQ (delegate.mismatches.load (), 0);
}
