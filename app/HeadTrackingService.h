#pragma once

#include "player/HeadTrackingReceiver.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

/** The program's head tracking: the choice kept in the user settings (SettingsKeys::headTrackingOn, Port,
    Preset) and the receiver that follows the tracker on the program's processor.

    apply() starts or stops listening on a worker thread of its own, so that binding the port never holds up the
    message thread; a port that cannot be opened is told through the notice (on the message thread) and the
    program goes on without tracking. A change message goes out when the listening state is known.
    Message thread, except the receiver's own thread-safe readers. */
class HeadTrackingService final : public juce::ChangeBroadcaster
{
public:
    struct Choice
    {
        bool on = false;
        int port = HeadTrackingReceiver::defaultPort;
        juce::String preset = HeadTrackingPreset::all ().front ().name;
    };

    /** Tells the user why tracking is off (a translated sentence). */
    using Notice = std::function<void (const juce::String&)>;
    /** A warning in the system's message box. */
    static Notice systemNotice ();

    HeadTrackingService (juce::PropertySet& settings, AmbiProcessor& processor, Notice notice = systemNotice ());
    ~HeadTrackingService () override;

    /** The choice in settings, unknown or missing values replaced by the defaults. */
    static Choice storedChoice (juce::PropertySet& settings);
    Choice choice () const { return storedChoice (settings); }
    /** Stores the choice and applies it. */
    void store (const Choice& newChoice);
    /** Listens as the settings say (off the message thread; returns at once). */
    void apply ();
    /** The head's present orientation becomes the front. */
    void recenter () { receiver.recenter (); }

    const HeadTrackingReceiver& getReceiver () const noexcept { return receiver; }
    /** For the toolbar: "" while off, "tracking 0.3 s" (the last message's age) while messages come, else
        "no tracker" (translated). */
    juce::String statusText () const;

private:
    juce::PropertySet& settings;
    Notice notice;
    HeadTrackingReceiver receiver;
    juce::ThreadPool worker{1}; // after the receiver: goes first, waiting for a start in progress

    JUCE_DECLARE_WEAK_REFERENCEABLE (HeadTrackingService)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingService)
};
