// Binaural sets swapped while a recording plays through the JACK device: two control threads swap between two
// measured-like sets and the built-in head two hundred times. The audio thread must not allocate, the output
// must not click or drop out, and (run under ThreadSanitizer too, ctest label "tsan") the hand-over must be
// free of data races.
#include "tests/support/AudioThreadAllocations.h"
#include "AudioThreadCount.h"
#include "CrossfadeExpectations.h"
#include "tests/support/PlayerTestSupport.h"

#include "tests/dsp/DelayHead.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/BinauralConvolver.h"
#include "dsp/HrtfSet.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

#include <cmath>

#if defined(__SANITIZE_THREAD__)
// The framework's JACK device reads its bitset of active ports in the process callback while opening rewrites it;
// nothing of ours goes through BigInteger.
extern "C" const char* __tsan_default_suppressions ()
{
    return "race:juce::BigInteger::\n";
}
#endif

using namespace PlayerTestSupport;

namespace
{
    /** A head of pure delays and gains per ear, 2048 taps: a source on an ear's own side arrives after `near`
        frames, one on the other side after `far` frames (first-order split of W and Y). */
    std::shared_ptr<const HrtfSet> delayHead (double rate, int nearLeft, int farLeft, int nearRight, int farRight,
                                              float gainLeft, float gainRight)
    {
        auto f = dsptest::DelayHead{nearLeft, farLeft, nearRight, farRight, gainLeft, gainRight, rate}.filters (2048);
        HrtfSet::Facts facts;
        facts.name = "delays";
        facts.receivers = 2;
        facts.sampleRate = rate;
        facts.filterLength = 2048;
        return std::make_shared<const HrtfSet> (facts, std::move (f));
    }
} // namespace

TEST (HrtfSwap, TwoHundredSwapsWhilePlayingNeitherAllocateNorClickNorDropOut)
{
#if !defined(__SANITIZE_THREAD__)
    // The replaced operator new is the one in use, and it sees allocations of a marked thread.
    ASSERT_EQ (AudioThreadAllocations::probe (), 1);
#endif

    // Room for everything the device plays from here on, in a slow (sanitized) run too.
    JackPlayback playback (60);
    auto& player = playback.player;
    auto& output = playback.output;
    if (!output.isOpen ())
        GTEST_SKIP () << "no JACK server reachable: " << output.error ();
    playback.chain.setOutputMode (OutputMode::Binaural);
    const double rate = output.sampleRate (); // the recording is made at it: no resampling on the way out
    const std::shared_ptr<const HrtfSet> sets[] = {
        delayHead (rate, 40, 76, 43, 70, 1.0f, 0.8f),
        nullptr, // the built-in head
        delayHead (rate, 300, 330, 90, 1900, 0.7f, 1.0f),
    };

    // A 300 Hz plane wave from 60 degrees to the left: smooth, so a click or a gap stands out.
    const auto file =
        writeFumaTone (freshFolder ("hrtfswap").getChildFile ("sine.wav"), rate, int (8 * rate), 300.0, 60.0, 0.25);

    // Each set's steady output of the same recording, decoded offline: its largest step and magnitude.
    // The tone's output repeats: two seconds show all its steps; from frame 4096 on, past the onset.
    std::vector<std::function<void (AmbiProcessor&)>> setUps;
    for (const auto& set : sets)
        setUps.push_back ([set] (AmbiProcessor& dsp) { dsp.setHrtfSet (set); });
    const auto steady = steadyStepAndPeak (readWav (file), rate, int (2 * rate), 4096, setUps);

    {
#if !defined(__SANITIZE_THREAD__)
        AudioThreadCount count (output.tap ());
#endif

        AmbiDsp::shared ().setHrtfSet (nullptr);
        ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
        const int started = output.tap ().captured ();
        player.start ();
        ASSERT_TRUE (output.captureMore (int (rate / 2)));

        // Two control threads swap at once, each after a random number of played frames (some during a
        // fade, some after it), so hand-overs overlap fades and each other.
        const int from = output.tap ().captured ();
        changeFromTwoThreads (output, 1200, [&] (int k) { AmbiDsp::shared ().setHrtfSet (sets[size_t (k % 3)]); });
        AmbiDsp::shared ().setHrtfSet (sets[0]);
        ASSERT_TRUE (output.captureMore (2 * BinauralConvolver::fadeFrames + 2048));
        const int to = output.tap ().captured ();
        player.stop ();
        EXPECT_EQ (AmbiDsp::shared ().hrtfSet (), sets[0]);
        // The recording plays once: swaps that outlast it end in silence, which would pass for a gap below.
        EXPECT_LT (to - started, int (8 * rate)) << "the swaps outlasted the recording: a change of head is too slow";

        expectSmoothCrossfades (output.tap (), from, to, steady, BinauralConvolver::fadeFrames);

#if !defined(__SANITIZE_THREAD__)
        count.stop ();
        count.expectNoAllocations ();
#endif
    }
    AmbiDsp::shared ().setHrtfSet (nullptr);
}
