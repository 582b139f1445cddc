/*
 * Drives a media player from an audio device's callback, and opens output devices, for hosts
 * without a window. Each device block is wrapped as a buffer over the device's own channel
 * pointers and passed to renderBlock. renderBlock either renders the player or clears the block,
 * depending on LiveOutputSuspension, then applies the channel reorder. The start and stop
 * callbacks keep the channel order, the player's preparation and the running and failed flags in
 * step with the device's lifetime. openOutputDevice is static and uses no instance state.
 */
#include "player/PlayerDeviceCallback.h"

#include "media/LiveOutputSuspension.h"
#include "player/JackLibraryMessages.h"

void PlayerDeviceCallback::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputChannelData,
                                                             int numOutputChannels, int numSamples,
                                                             const juce::AudioIODeviceCallbackContext&)
{
    // Filter tails decaying towards silence would otherwise run through slow denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;
    // The buffer refers to the device's channel pointers, so whatever renderBlock writes lands
    // directly in the device's output.
    juce::AudioBuffer<float> buffer (outputChannelData, numOutputChannels, numSamples);
    renderBlock (player, channelOrder, juce::AudioSourceChannelInfo (buffer));
}

void PlayerDeviceCallback::renderBlock (IMediaPlayer& player, const SurroundChannelOrder& order,
                                        const juce::AudioSourceChannelInfo& info)
{
    // A render that lowers the output flag waits until this block has left the shared state.
    if (LiveOutputSuspension::enterAudioCallback ())
    {
        player.getNextAudioBlock (info);
        // Leave is called only after a successful enter; a suspended block never calls it.
        LiveOutputSuspension::leaveAudioCallback ();
    }
    else
    {
        // Every output sample has to be written on each callback, so the suspended block is
        // cleared to silence.
        info.clearActiveBufferRegion ();
    }

    // Runs after both branches, on the finished samples; when reordering is off it returns at
    // once.
    order.apply (info);
}

void PlayerDeviceCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The order follows the starting device: for example, an ALSA device with six active outputs
    // turns reordering on.
    channelOrder.configure (device);
    player.prepareToPlay (device->getCurrentBufferSizeSamples (), device->getCurrentSampleRate ());
    // failed is cleared on each start, so hasDeviceFailed covers only errors since the latest
    // start; running is raised last, once the player is prepared.
    failed = false;
    running = true;
}

void PlayerDeviceCallback::audioDeviceStopped ()
{
    // Lowered first, so a poller stops treating the device as live before the player releases its
    // resources.
    running = false;
    channelOrder.configure (nullptr);
    player.releaseResources ();
}

void PlayerDeviceCallback::audioDeviceError (const juce::String&)
{
    // Only raises the flag; the device may go on calling, and the flag stays up until the next
    // start.
    failed = true;
}

juce::String PlayerDeviceCallback::openOutputDevice (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                     const juce::String& deviceName, int numOutputs)
{
    // Quieted before any manager call, because initialise probes the device types.
    JackLibraryMessages::quiet ();

    // A saved-state record names the type and device in one go, so the manager never tries its
    // first type's default device (ALSA "default") on the way.
    if (typeName.isEmpty () && deviceName.isEmpty ())
    {
        // With true, the manager picks its default device. It can still succeed with no device at
        // all, so a null current device is turned into an error text.
        auto error = manager.initialise (0, numOutputs, nullptr, true);
        if (error.isEmpty () && manager.getCurrentAudioDevice () == nullptr)
            error = "no audio output device exists (no sound card, no JACK server running)";
        return error;
    }

    auto outputName = deviceName;
    if (outputName.isEmpty ())
    {
        juce::AudioIODeviceType* found = nullptr;
        // The type is found by its name among the manager's types; with duplicate names the last
        // match wins.
        for (auto* type : manager.getAvailableDeviceTypes ())
            if (type->getTypeName () == typeName)
                found = type;

        if (found == nullptr)
            return "no audio device type \"" + typeName + "\"";
        const auto names = found->getDeviceNames (false);
        if (names.isEmpty ())
            return "no " + typeName + " output device exists" +
                   (typeName == "JACK" ? juce::String (" (no JACK server running)") : juce::String ());
        // A negative default index is clamped to the first name: an index of -1 picks names[0].
        outputName = names[juce::jmax (0, found->getDefaultDeviceIndex (false))];
    }

    juce::XmlElement state ("DEVICESETUP");
    // An empty type leaves deviceType out, so the manager keeps its default type.
    if (typeName.isNotEmpty ())
        state.setAttribute ("deviceType", typeName);
    state.setAttribute ("audioOutputDeviceName", outputName);

    // false means a device that cannot be opened is reported as an error rather than replaced by
    // the default one.
    auto error = manager.initialise (0, numOutputs, &state, false);
    if (error.isEmpty () && manager.getCurrentAudioDevice () == nullptr)
        error = "no such audio device";
    return error;
}
