#pragma once

#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

/** Counts the allocations of the audio thread in the blocks a capture tap passes after its first warmUpBlocks,
    from construction until stop (): the tap marks its callback's thread as the audio thread. Construct it before
    the blocks to count and stop it before the capture tap goes.

    The tap reads its hook on the audio thread, which already runs: an unsynchronised hand-over that
    ThreadSanitizer would rightly flag (and under it operator new is not replaced), so allocations are counted in
    the plain build only. */
class AudioThreadCount final
{
public:
    static constexpr int warmUpBlocks = 20;

    explicit AudioThreadCount (PlayerTestSupport::CaptureTap& captureTap) : tap (captureTap)
    {
        tap.onCallbackStart = [this]
        {
            AudioThreadAllocations::onAudioThread = true;
            if (tap.blocks () >= warmUpBlocks)
            {
                AudioThreadAllocations::counting = true;
                ++countedBlocks;
            }
        };
    }

    ~AudioThreadCount () { stop (); }

    /** Ends the count and takes the hook off the tap. */
    void stop ()
    {
        AudioThreadAllocations::counting = false;
        tap.onCallbackStart = nullptr;
    }

    /** Expects more than a hundred blocks counted, and no allocation in them. Call after stop (). */
    void expectNoAllocations () const
    {
        std::cout << "audio-thread allocations after " << warmUpBlocks << " warm-up blocks, over "
                  << countedBlocks.load () << " blocks: " << AudioThreadAllocations::audioThreadAllocations.load ()
                  << "\n";
        EXPECT_GT (countedBlocks.load (), 100);
        EXPECT_EQ (AudioThreadAllocations::audioThreadAllocations.load (), 0);
    }

private:
    PlayerTestSupport::CaptureTap& tap;
    std::atomic<juce::int64> countedBlocks{0};

    JUCE_DECLARE_NON_COPYABLE (AudioThreadCount)
};
