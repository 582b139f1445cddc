// The binaural rendering switched between standard and parametric while a recording plays through the JACK
// device: two control threads toggle it two hundred times, some switches landing during a warm-up or a fade.
// The audio thread must not allocate and the output must not click or drop out; under ThreadSanitizer (ctest
// label "tsan") the hand-over must be free of data races.
#include "tests/support/AudioThreadAllocations.h"
#include "AudioThreadCount.h"
#include "CrossfadeExpectations.h"
#include "tests/support/PlayerTestSupport.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/BinauralRenderer.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlayerTestSupport;

namespace
{
    BinauralRendering renderingFor (int k)
    {
        return k % 2 == 0 ? BinauralRendering::parametric : BinauralRendering::standard;
    }
} // namespace

TEST (RenderingSwitch, TwoHundredSwitchesWhilePlayingNeitherAllocateNorClickNorDropOut)
{
#if !defined(__SANITIZE_THREAD__)
    // The replaced operator new is the one in use, and it sees allocations of a marked thread.
    ASSERT_EQ (AudioThreadAllocations::probe (), 1);
#endif

    // Room for everything the device plays from here on, in a slow (sanitized) run too.
    JackPlayback playback (90);
    auto& player = playback.player;
    auto& output = playback.output;
    if (!output.isOpen ())
        GTEST_SKIP () << "no JACK server reachable: " << output.error ();
    playback.chain.setOutputMode (OutputMode::Binaural);
    const double rate = output.sampleRate (); // the recording is made at it: no resampling on the way out

    // A 300 Hz plane wave from 60 degrees to the left: smooth, so a click or a gap stands out.
    const auto file = writeFumaTone (freshFolder ("renderingswitch").getChildFile ("sine.wav"), rate, int (8 * rate),
                                     300.0, 60.0, 0.25);

    // Each rendering's steady output of the same recording, decoded offline: its largest step and magnitude.
    // The tone's output repeats: two seconds show all its steps; from frame 8192 on, past the onsets.
    const auto steady =
        steadyStepAndPeak (readWav (file), rate, int (2 * rate), 8192,
                           {[] (AmbiProcessor& dsp) { dsp.setBinauralRendering (BinauralRendering::standard); },
                            [] (AmbiProcessor& dsp) { dsp.setBinauralRendering (BinauralRendering::parametric); }});

    {
#if !defined(__SANITIZE_THREAD__)
        AudioThreadCount count (output.tap ());
#endif

        AmbiDsp::shared ().setBinauralRendering (BinauralRendering::standard);
        ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
        player.start ();
        ASSERT_TRUE (output.captureMore (int (rate / 2)));

        // Two control threads switch at once, each after a random number of played frames: some within a
        // warm-up or a fade, some after the switch is complete (warm-up and fade take about 3000 frames).
        const int from = output.tap ().captured ();
        changeFromTwoThreads (output, 4000, [] (int k) { AmbiDsp::shared ().setBinauralRendering (renderingFor (k)); });
        AmbiDsp::shared ().setBinauralRendering (BinauralRendering::parametric);
        ASSERT_TRUE (output.captureMore (int (rate / 2)));
        const int to = output.tap ().captured ();
        player.stop ();
        EXPECT_EQ (AmbiDsp::shared ().binauralRendering (), BinauralRendering::parametric);
        EXPECT_EQ (AmbiDsp::shared ().binauralLatencyFrames (), ParametricKernel::frameLengthForRate (rate))
            << "settled on parametric, whose output lags by one analysis frame";

        expectSmoothCrossfades (output.tap (), from, to, steady, BinauralRenderer::fadeFrames);

#if !defined(__SANITIZE_THREAD__)
        count.stop ();
        count.expectNoAllocations ();
#endif
    }
    AmbiDsp::shared ().setBinauralRendering (BinauralRendering::standard);
}
