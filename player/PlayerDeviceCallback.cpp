#include "player/PlayerDeviceCallback.h"

#include "media/LiveOutputSuspension.h"

void PlayerDeviceCallback::audioDeviceIOCallbackWithContext (const float* const*, int,
                                                             float* const* outputChannelData, int numOutputChannels,
                                                             int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Filter tails decaying towards silence would otherwise run through slow denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (outputChannelData, numOutputChannels, numSamples);
    const juce::AudioSourceChannelInfo info (buffer);

    // A render that lowers the output flag waits until this block has left the shared state.
    if (LiveOutputSuspension::enterAudioCallback())
    {
        player.getNextAudioBlock (info);
        LiveOutputSuspension::leaveAudioCallback();
    }
    else
    {
        info.clearActiveBufferRegion();
    }

    channelOrder.apply (info);
}

void PlayerDeviceCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    channelOrder.configure (device);
    player.prepareToPlay (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
}

void PlayerDeviceCallback::audioDeviceStopped()
{
    channelOrder.configure (nullptr);
    player.releaseResources();
}

juce::String PlayerDeviceCallback::openOutputDevice (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                     const juce::String& deviceName, int numOutputs)
{
    // A saved-state record names the type and device in one go, so the manager never tries its
    // first type's default device (ALSA "default") on the way.
    if (typeName.isEmpty() && deviceName.isEmpty())
        return manager.initialise (0, numOutputs, nullptr, true);

    auto outputName = deviceName;
    if (outputName.isEmpty())
    {
        for (auto* type : manager.getAvailableDeviceTypes())
        {
            if (type->getTypeName() == typeName)
                outputName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
        }
    }

    juce::XmlElement state ("DEVICESETUP");
    if (typeName.isNotEmpty())
        state.setAttribute ("deviceType", typeName);
    state.setAttribute ("audioOutputDeviceName", outputName);

    auto error = manager.initialise (0, numOutputs, &state, false);
    if (error.isEmpty() && manager.getCurrentAudioDevice() == nullptr)
        error = "no such audio device";
    return error;
}
