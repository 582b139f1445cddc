// The focus switched on and off and steered while a recording plays through the JACK device: two control threads
// change it two hundred times, some changes landing while it fills its first frame or fades. The audio thread
// must not allocate and the output must not click or drop out; under ThreadSanitizer (ctest label "tsan") the
// hand-over of the focus' settings must be free of data races.
#include "tests/support/AudioThreadAllocations.h"
#include "AudioThreadCount.h"
#include "CrossfadeExpectations.h"
#include "tests/support/PlayerTestSupport.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/FocusFilter.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

using namespace PlayerTestSupport;

namespace
{
    /** On, steered at the tone (60 left), steered away (the tone at the floor), back at it, off. */
    void change (FocusFilter& focus, int k)
    {
        switch (k % 4)
        {
            case 0:
                focus.setFocus (60.0f, 0.0f), focus.setEnabled (true);
                break;
            case 1:
                focus.setFocus (0.0f, 0.0f);
                break;
            case 2:
                focus.setFocus (60.0f, 0.0f);
                break;
            default:
                focus.setEnabled (false);
                break;
        }
    }
} // namespace

TEST (FocusSwitch, TwoHundredChangesWhilePlayingNeitherAllocateNorClickNorDropOut)
{
#if !defined(__SANITIZE_THREAD__)
    ASSERT_EQ (AudioThreadAllocations::probe (), 1);
#endif
    JackPlayback playback (90);
    auto& player = playback.player;
    auto& output = playback.output;
    if (!output.isOpen ())
        GTEST_SKIP () << "no JACK server reachable: " << output.error ();
    playback.chain.setOutputMode (OutputMode::Binaural);
    const double rate = output.sampleRate ();

    // A 300 Hz plane wave from 60 degrees to the left.
    const auto file =
        writeFumaTone (freshFolder ("focusswitch").getChildFile ("sine.wav"), rate, int (8 * rate), 300.0, 60.0, 0.25);
    // The steady binaural output of the tone, unfocused: the focus on the tone passes it whole, so this is the
    // steady output with the focus on it too.
    const auto steady = steadyStepAndPeak (readWav (file), rate, int (2 * rate), 8192, {[] (AmbiProcessor&) {}});
    FocusFilter& focus = AmbiDsp::shared ().focusControls ();
    focus.setWidth (30.0f);
    focus.setDepth (18.0f);
    focus.setEnabled (false);
    {
#if !defined(__SANITIZE_THREAD__)
        AudioThreadCount count (output.tap ());
#endif
        ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
        player.start ();
        ASSERT_TRUE (output.captureMore (int (rate / 2)));

        const int from = output.tap ().captured ();
        changeFromTwoThreads (output, 4000, [&focus] (int k) { change (focus, k); });
        focus.setEnabled (false);
        ASSERT_TRUE (output.captureMore (int (rate / 2)));
        const int to = output.tap ().captured ();
        player.stop ();
        EXPECT_EQ (AmbiDsp::shared ().focusLatencyFrames (), 0) << "off and faded out";

        // The gains move once per analysis frame and the overlapping Hann windows spread each move over a hop
        // (half a frame): a raised-cosine fade of a hop is the steepest change (the on / off crossfades take a
        // whole frame).
        expectSmoothCrossfades (output.tap (), from, to, steady, ParametricKernel::frameLengthForRate (rate) / 2);
#if !defined(__SANITIZE_THREAD__)
        count.stop ();
        count.expectNoAllocations ();
#endif
    }
}
