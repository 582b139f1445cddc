#pragma once

#include "dsp/TripleBuffer.h"
#include "dsp/VirtualMic.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>

/** Custom stereo: two virtual microphones whose directions the user sets, decoded from FuMa.

    setAngles() computes both targets on the control thread and hands them, with the ramp length, to the
    audio thread as one TripleBuffer value, so the two microphones never see a torn or half-paired update.
    The audio thread takes it at the start of its next process() call and ramps from the weights reached then.
    The microphones are kept for the whole life of the object (prepare does not touch them); both are silent
    until the first setAngles().

    Thread-safety: setAngles from any control thread (serialised by a control-side mutex the audio thread never
    takes); process from one audio thread, wait-free, no allocation. */
class CustomStereoDecoder final
{
public:
    CustomStereoDecoder () = default;

    /** Control thread: degrees; ramp of 16 ms at sampleRate. */
    void setAngles (double leftAzimuth, double leftElevation, double rightAzimuth, double rightElevation,
                    int sampleRate) noexcept;

    /** Audio thread: n FuMa frames (4 floats) in, n frames of 6 floats out (floats 0 and 1 written). */
    void process (const float* in, float* out, int n) noexcept;

    const VirtualMic& leftMic () const noexcept { return left; }
    const VirtualMic& rightMic () const noexcept { return right; }

private:
    struct Targets
    {
        VirtualMic::Weights left{}, right{};
        uint32_t frames = 0;
    };

    std::mutex controlMutex;
    TripleBuffer<Targets> mailbox;
    VirtualMic left, right;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomStereoDecoder)
};
