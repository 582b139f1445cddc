#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "player/IMediaPlayer.h"
#include "player/SurroundChannelOrder.h"

#include <atomic>

/** Feeds a media player straight from an audio device, for hosts without the main window (the command line,
    the end-to-end tests): what the main component's audio source does, plus the device's 5.1 channel order.

    Every device callback: silence while audioOutputEnabled is false (an offline render owns the signal
    processing), otherwise the player's next block; then the device's channel order. The device's outputs are
    wrapped without copying; nothing is locked (beyond the transport's lock) or allocated.

    The player must outlive the callback's registration with the device manager. */
class PlayerDeviceCallback final : public juce::AudioIODeviceCallback
{
public:
    explicit PlayerDeviceCallback (IMediaPlayer& playerToFeed) : player (playerToFeed) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped () override;
    void audioDeviceError (const juce::String& errorMessage) override;

    const SurroundChannelOrder& getChannelOrder () const noexcept { return channelOrder; }

    /** One device block for any host that feeds a player: silence while an offline render holds the shared
        signal-processing state (LiveOutputSuspension), otherwise the player's next block; then the device's
        channel order. Audio thread: never locks (beyond the transport's lock) or allocates. */
    static void renderBlock (IMediaPlayer& player, const SurroundChannelOrder& order,
                             const juce::AudioSourceChannelInfo& info);

    /** Whether the device is calling: from its start until it stops, whether asked to or because it went away
        (a JACK server that quits). Any thread. */
    bool isDeviceRunning () const noexcept { return running.load (); }
    /** Whether the device has reported an error since it last started. Any thread. */
    bool hasDeviceFailed () const noexcept { return failed.load (); }

    /** Opens an output device with no inputs and numOutputs outputs. An empty type keeps the manager's
        default type; an empty name picks the type's default device. Returns an error text, empty on success;
        a type without any output device says so ("no ALSA output device exists"). The JACK library's own
        messages are kept quiet while the types are probed. */
    static juce::String openOutputDevice (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                          const juce::String& deviceName, int numOutputs);

private:
    IMediaPlayer& player;
    SurroundChannelOrder channelOrder;
    std::atomic<bool> running{false}, failed{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerDeviceCallback)
};
