#include "media/LiveOutputSuspension.h"

#include "media/VLFileDelegate.h"

#include <juce_core/juce_core.h>

#include <mutex>

namespace
{
    std::atomic<bool> audioCallbackInside{false};
    // Renders under way; live output is on only while this is 0. The audio thread tests the count itself, so
    // overlapping renders (an export while a conversion runs) cannot let it in through a flag stored late.
    std::atomic<int> activeSuspensions{0};
    // Orders the render side's changes of the count and of the published flag, so that audioOutputEnabled
    // falls and rises exactly as the count leaves and reaches 0. Never taken by the audio thread.
    std::mutex publishedFlagLock;
} // namespace

LiveOutputSuspension::LiveOutputSuspension ()
{
    {
        const std::lock_guard<std::mutex> lock (publishedFlagLock);
        activeSuspensions.fetch_add (1);
        audioOutputEnabled = false;
    }
    while (audioCallbackInside.load ())
        juce::Thread::sleep (1);
}

LiveOutputSuspension::~LiveOutputSuspension ()
{
    const std::lock_guard<std::mutex> lock (publishedFlagLock);
    if (activeSuspensions.fetch_sub (1) == 1)
        audioOutputEnabled = true;
}

bool LiveOutputSuspension::enterAudioCallback () noexcept
{
    audioCallbackInside = true;
    // The published flag is a process-wide atomic that any code may lower, so it gates the callback as well.
    if (activeSuspensions.load () == 0 && audioOutputEnabled.load ())
        return true;
    audioCallbackInside = false;
    return false;
}

void LiveOutputSuspension::leaveAudioCallback () noexcept
{
    audioCallbackInside = false;
}
