#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "look/BRImageButton.h"
#include "player/OutputMode.h"

#include <array>
#include <atomic>

/** The bar across the top of the main window: the output device button (a menu of the outputs of one device
    type), four radio buttons choosing the output mode (STEREO, BINAURAL, 5.1 SURROUND, CUSTOM LR) and the
    maker's logo. Every click on a mode button sends a change message.

    Threads: everything on the message thread except getSelectedMode, which the audio thread calls for every
    chunk. It reads an atomic copy of the mode that the message thread refreshes whenever a mode button
    changes, never the buttons themselves. */
class NavBarComponent final : public juce::Component, public juce::ChangeBroadcaster
{
public:
    /** The device manager is not owned and must outlive the bar; null leaves the device button inert. */
    explicit NavBarComponent (juce::AudioDeviceManager* deviceManagerToUse);
    ~NavBarComponent () override;

    /** The mode of the button that is on (Stereo when none is). Any thread, lock-free. */
    OutputMode getSelectedMode () const noexcept
    {
        return toOutputMode (selectedMode.load (std::memory_order_relaxed));
    }

    /** Enables or disables all four mode buttons; which one is on does not change. */
    void setModeButtonsEnabled (bool shouldBeEnabled);

    /** Mode button 0..3, left to right (STEREO, BINAURAL, 5.1 SURROUND, CUSTOM LR). */
    BRImageButton& getModeButton (int index) { return modeButtons[(size_t)index]; }
    BRImageButton& getDeviceButton () noexcept { return deviceButton; }

    /** Drops down the menu of output devices below the device button (asynchronously). */
    void showDeviceMenu ();

    /** One item per output of the device type found now (or remembered from before), ids 1, 2, 3 ... in the
        type's order, none ticked. Empty when there is no such type. */
    juce::PopupMenu getDeviceMenu ();

    /** Switches the output to the menu's 1-based item r of the remembered device type. */
    void selectDevice (int menuResult);

    /** The device type whose outputs the menu lists: JACK when a JACK server answers (that is where the user
        routed audio), else ALSA when it lists outputs, else null. Scans the types as they are now. */
    static juce::AudioIODeviceType* findOutputDeviceType (juce::AudioDeviceManager& manager);

    /** The device button's text without a device. */
    static constexpr const char* noDeviceText = "No Device";

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    void refreshSelectedMode ();

    juce::AudioIODeviceType* deviceType = nullptr;
    juce::AudioDeviceManager* deviceManager;
    std::array<BRImageButton, 4> modeButtons;
    BRImageButton deviceButton;
    std::atomic<int> selectedMode{static_cast<int> (OutputMode::Stereo)};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarComponent)
};
