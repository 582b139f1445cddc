#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

/** The toolbar's small head-tracking read-out: "tracking 0.3 s" (the age of the tracker's last message) or
    "no tracker"; hidden while head tracking is off. Polls its source 30 times a second, and hands the head's
    rotation on (onHead) for the sphere, which turns with it.
    Message thread only. */
class HeadTrackingStatus final : public juce::Label, private juce::Timer
{
public:
    /** source: the text to show (empty: hidden); by default the running application's head tracking. */
    explicit HeadTrackingStatus (std::function<juce::String ()> source = applicationStatus ());
    ~HeadTrackingStatus () override;

    /** The running application's HeadTrackingService::statusText, empty without one. */
    static std::function<juce::String ()> applicationStatus ();

    /** Reads the source now. */
    void refresh ();

    /** The head's field matrix while the running application listens to a tracker; nothing otherwise. */
    static std::optional<std::array<float, 9>> applicationHead ();

    /** Called after each refresh with applicationHead() (for the sphere, which turns with the head). */
    std::function<void (const std::optional<std::array<float, 9>>&)> onHead;

private:
    void timerCallback () override { refresh (); }

    std::function<juce::String ()> source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingStatus)
};
