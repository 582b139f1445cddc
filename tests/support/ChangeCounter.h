#pragma once

#include <juce_events/juce_events.h>

/** Counts the change messages one broadcaster sends while it lives; listens from construction to destruction.
    Message thread. */
struct ChangeCounter final : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
    ~ChangeCounter () override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }

    juce::ChangeBroadcaster& broadcaster;
    int messages = 0;
};
