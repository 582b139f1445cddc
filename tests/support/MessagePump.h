#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** Driving the message loop from a test's own thread (the message thread). */
namespace MessagePump
{
    /** Runs the message loop until condition() holds or the time runs out; returns whether it held. */
    template <typename Condition> bool pumpUntil (Condition condition, int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (!condition ())
        {
            if (juce::Time::getMillisecondCounter () > deadline)
                return false;
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
        }
        return true;
    }

    /** Runs the message loop until every message posted before this call has been delivered. */
    inline bool flushMessages ()
    {
        auto delivered = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return pumpUntil ([delivered] { return *delivered; });
    }
} // namespace MessagePump
