#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "look/BRImageButton.h"
#include "player/OutputMode.h"

#include <array>
#include <atomic>

/** The bar across the top of the main window: the output device button (the name of the device that is open,
    and a menu of the outputs of one device type with that device ticked), four radio buttons choosing the output mode
   (STEREO, BINAURAL, 5.1 SURROUND, CUSTOM LR) and the maker's logo. Every click on a mode button sends a change
   message.

    Threads: everything on the message thread except getModeForAudioThread, which the audio thread calls for
    every chunk: a button's toggle state is not safe to read there, so every click also stores the selected mode
    in an atomic that the audio thread reads instead. */
class NavBarComponent final : public juce::Component, public juce::ChangeBroadcaster, private juce::ChangeListener
{
public:
    /** The device manager is not owned and must outlive the bar; null leaves the device button inert. */
    explicit NavBarComponent (juce::AudioDeviceManager* deviceManagerToUse);
    ~NavBarComponent () override;

    /** 1 when mode button 1 is on, else 2 when button 2 is, else 3 when button 3 is, else Stereo (button 0 on, or
        none). Message thread: it reads the buttons. */
    OutputMode getSelectedMode () const;

    /** The mode as of the last click on a mode button (by the user or triggerClick): what the audio thread
        decodes. Any thread, lock-free; it never touches the buttons, whose state is the message thread's. */
    OutputMode getModeForAudioThread () const noexcept
    {
        return toOutputMode (clickedMode.load (std::memory_order_relaxed));
    }

    /** Enables or disables all four mode buttons; which one is on does not change. */
    void setModeButtonsEnabled (bool shouldBeEnabled);

    /** Mode button 0..3, left to right (STEREO, BINAURAL, 5.1 SURROUND, CUSTOM LR). */
    BRImageButton& getModeButton (int index) { return modeButtons[(size_t)index]; }
    BRImageButton& getDeviceButton () noexcept { return deviceButton; }

    /** Drops down the menu of output devices below the device button (asynchronously). */
    void showDeviceMenu ();

    /** One item per output of the device type found now (or remembered from before), ids 1, 2, 3 ... in the
        type's order, the device that is open ticked. Empty when there is no such type. */
    juce::PopupMenu getDeviceMenu ();

    /** Switches the output to the menu's 1-based item r of the remembered device type; the device button then
        names the device that opened, or says noDeviceText when none did. A device that stopped working (its
        server went away) is opened afresh, also when it is chosen again. */
    void selectDevice (int menuResult);

    /** The output device that is open and working, or null. */
    juce::AudioIODevice* getOpenDevice () const;

    /** The device type whose outputs the menu lists: JACK when a JACK server answers (that is where the user
        routed audio), else ALSA when it lists outputs, else null. Scans the types as they are now. */
    static juce::AudioIODeviceType* findOutputDeviceType (juce::AudioDeviceManager& manager);

    /** The device button's text without a device. */
    static constexpr const char* noDeviceText = "No Device";

    /** Where the device button and mode button 0..3 sit in a bar of the given width (pixels, relative to it). */
    static juce::Rectangle<int> deviceButtonBounds ();
    static juce::Rectangle<int> modeButtonBounds (int barWidth, int index);

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    /** The device manager changed its device: the button follows. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void showOpenDevice ();

    juce::AudioIODeviceType* deviceType = nullptr;
    juce::AudioDeviceManager* deviceManager;
    std::array<BRImageButton, 4> modeButtons;
    BRImageButton deviceButton;
    std::atomic<int> clickedMode{static_cast<int> (OutputMode::Stereo)};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavBarComponent)
};
