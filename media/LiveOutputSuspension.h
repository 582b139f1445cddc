#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Keeps the audio thread out of the shared signal-processing state (and the player's file reader) while an
    offline render uses them.

    Render side: constructing one sets audioOutputEnabled to false and then waits until no audio callback is
    inside the guarded region, so a callback that began just before the flag fell has finished its block.
    Suspensions may overlap, from any threads: live output stays off until the last one ends. The audio side
    is gated by the number of suspensions itself, and audioOutputEnabled is published in step with it (it is
    false exactly while a suspension exists), so no late store can reopen the gate during another render.

    Audio side: a callback calls enterAudioCallback() before it touches the shared state and, only when that
    returned true, leaveAudioCallback() afterwards. The callback announces itself before it tests the count and
    the render raises the count before it waits (both sequentially consistent), so they never overlap.
    The constructor blocks for at most the rest of one audio block; the destructor never waits for the audio
    thread.
    enterAudioCallback/leaveAudioCallback are wait-free. */
class LiveOutputSuspension final
{
public:
    LiveOutputSuspension ();
    ~LiveOutputSuspension ();

    /** Audio thread. False (and nothing to leave) while a render runs: the block must stay silent. */
    static bool enterAudioCallback () noexcept;
    static void leaveAudioCallback () noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveOutputSuspension)
};
