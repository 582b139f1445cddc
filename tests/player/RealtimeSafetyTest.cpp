// Counts heap allocations made on the audio thread while a recording plays through the JACK device,
// with the range looping and the controls moving. Everything after the first blocks must be allocation-free.
#include "AudioThreadAllocations.h"
#include "PlayerTestSupport.h"

#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <thread>

using namespace AudioThreadAllocations;
using namespace PlayerTestSupport;

TEST (RealtimeSafety, PlaybackAllocatesNothingOnTheAudioThreadAfterTheFirstBlocks)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP () << "the sanitizer owns operator new";
#endif
    // The replaced operator new is the one in use, and it sees allocations of a marked thread.
    std::thread (
        []
        {
            onAudioThread = true;
            counting = true;
            auto probe = std::make_unique<int> (1);
            counting = false;
        })
        .join ();
    ASSERT_EQ (audioThreadAllocations.exchange (0), 1);

    DecodeChain chain;
    AudioPlayer player;
    activeFileDelegate = &chain;
    {
        JackOutput output (player, 4);
        if (!output.isOpen ())
        {
            activeFileDelegate = nullptr;
            GTEST_SKIP () << "no JACK server reachable: " << output.error ();
        }

        constexpr int warmUpBlocks = 20;
        std::atomic<juce::int64> countedBlocks{0};
        output.tap ().onCallbackStart = [&]
        {
            onAudioThread = true;
            if (output.tap ().blocks () >= warmUpBlocks)
            {
                counting = true;
                ++countedBlocks;
            }
        };

        const auto folder = freshFolder ("realtime");
        const int n = 2 * 48000;
        const auto s = noise (n, 0.3f, 3);
        std::vector<std::vector<float>> fuma{s, s, s, std::vector<float> ((size_t)n, 0.1f)};
        const auto file = writeWav (folder.getChildFile ("fuma.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
        ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
        player.setEnd (0.6);
        player.setStart (0.2); // loops every 0.4 s: the jumps are part of what is measured
        player.setCorrectionFilter (true);
        player.start ();

        // The controls move while it plays, as the toolbar and the nav bar would move them.
        const OutputMode modes[] = {OutputMode::Binaural, OutputMode::Surround51, OutputMode::CustomStereo,
                                    OutputMode::Stereo};
        for (int step = 0; step < 24; ++step)
        {
            chain.setOutputMode (modes[step % 4]);
            player.setRotation (step * 5.0, step * 2.0, step * 15.0);
            player.setCustomStereo (30.0 + step, 0.0, -30.0 - step, 5.0);
            pumpFor (60);
        }
        player.stop ();
        counting = false;

        std::cout << "audio-thread allocations after " << warmUpBlocks << " warm-up blocks, over "
                  << countedBlocks.load () << " blocks: " << audioThreadAllocations.load () << "\n";
        EXPECT_GT (countedBlocks.load (), 100);
        EXPECT_EQ (audioThreadAllocations.load (), 0);
        output.tap ().onCallbackStart = nullptr;
    }
    player.close ();
    activeFileDelegate = nullptr;
}
