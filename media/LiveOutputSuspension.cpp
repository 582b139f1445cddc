#include "media/LiveOutputSuspension.h"

#include "media/VLFileDelegate.h"

#include <juce_core/juce_core.h>

namespace
{
    std::atomic<bool> audioCallbackInside{false};
    // Renders that overlap (an export while a conversion runs) keep live output off until the last one ends.
    std::atomic<int> activeSuspensions{0};
}

LiveOutputSuspension::LiveOutputSuspension ()
{
    activeSuspensions.fetch_add (1);
    audioOutputEnabled = false;
    while (audioCallbackInside.load ())
        juce::Thread::sleep (1);
}

LiveOutputSuspension::~LiveOutputSuspension ()
{
    if (activeSuspensions.fetch_sub (1) == 1)
        audioOutputEnabled = true;
}

bool LiveOutputSuspension::enterAudioCallback () noexcept
{
    audioCallbackInside = true;
    if (audioOutputEnabled.load ())
        return true;
    audioCallbackInside = false;
    return false;
}

void LiveOutputSuspension::leaveAudioCallback () noexcept
{
    audioCallbackInside = false;
}
