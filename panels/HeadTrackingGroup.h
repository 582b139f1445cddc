#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HeadTrackingService;

/** The Preferences' "HEAD TRACKING" group: on/off, the UDP port, the tracker's preset and "Recenter". Each
    change is stored and applied at once through the service (which binds the port off the message thread).
    Without a service (no running application) the controls show the defaults and do nothing.
    Message thread only. */
class HeadTrackingGroup final : public juce::Component
{
public:
    /** service: the program's head tracking, or nullptr; it must outlive the group. */
    explicit HeadTrackingGroup (HeadTrackingService* service);

    /** The group's height in pixels: the caption and two rows. */
    static constexpr int height = 110;

    juce::ToggleButton& getOnButton () noexcept { return onButton; }
    juce::TextEditor& getPortField () noexcept { return portField; }
    juce::ComboBox& getPresetBox () noexcept { return presetBox; }
    juce::TextButton& getRecenterButton () noexcept { return recenterButton; }

    void resized () override;

private:
    void showChoice ();
    void storeChoice ();

    HeadTrackingService* service;
    juce::Label caption, portLabel, presetLabel;
    juce::ToggleButton onButton;
    juce::TextEditor portField;
    juce::ComboBox presetBox;
    juce::TextButton recenterButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingGroup)
};
