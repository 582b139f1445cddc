/*
 * setAngles pairs both microphones' new weights with their ramp length in one mailbox slot, under
 * the control mutex; process picks the update up before its first frame and retargets both
 * microphones together, then writes left and right to floats 0 and 1 of each frame.
 */
#include "dsp/CustomStereoDecoder.h"

#include "dsp/Ramp.h"

void CustomStereoDecoder::setAngles (double leftAzimuth, double leftElevation, double rightAzimuth,
                                     double rightElevation, int sampleRate) noexcept
{
    const std::lock_guard<std::mutex> lock (controlMutex);
    Targets& t = mailbox.writeSlot ();
    t.right = VirtualMic::weightsFor (rightAzimuth, rightElevation);
    t.left = VirtualMic::weightsFor (leftAzimuth, leftElevation);
    t.frames = rampFrames (sampleRate);
    mailbox.publish ();
}

void CustomStereoDecoder::process (const float* in, float* out, int n) noexcept
{
    if (mailbox.pickUp ())
    {
        const Targets& t = mailbox.read ();
        right.retarget (t.right, t.frames);
        left.retarget (t.left, t.frames);
    }
    for (int i = 0; i < n; ++i, in += 4, out += 6)
    {
        out[0] = left.output (in);
        out[1] = right.output (in);
    }
}
