#include "media/LiveOutputSuspension.h"

#include "media/VLFileDelegate.h"

#include <juce_core/juce_core.h>

namespace
{
    std::atomic<bool> audioCallbackInside{false};
}

LiveOutputSuspension::LiveOutputSuspension () : previouslyEnabled (audioOutputEnabled.exchange (false))
{
    while (audioCallbackInside.load ())
        juce::Thread::sleep (1);
}

LiveOutputSuspension::~LiveOutputSuspension ()
{
    audioOutputEnabled = previouslyEnabled;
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
