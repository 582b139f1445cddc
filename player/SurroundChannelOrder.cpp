/*
 * Decides from a device's type and its count of open outputs whether 5.1 channels need reordering.
 * It keeps that decision in an atomic flag and, while the flag is set, swaps channel pairs in each
 * audio block. configure runs on device start and stop; apply runs on every block.
 */
#include "player/SurroundChannelOrder.h"

bool SurroundChannelOrder::needsReordering (const juce::String& deviceTypeName, int numActiveOutputs) noexcept
{
    return deviceTypeName == "ALSA" && numActiveOutputs == 6;
}

void SurroundChannelOrder::configure (juce::AudioIODevice* device) noexcept
{
    reordering = device != nullptr &&
                 needsReordering (device->getTypeName (), device->getActiveOutputChannels ().countNumberOfSetBits ());
}

void SurroundChannelOrder::apply (const juce::AudioSourceChannelInfo& info) const noexcept
{
    auto* buffer = info.buffer;
    // Fewer than six channels leaves nothing to swap, so a stereo block passes through untouched.
    if (!reordering || buffer == nullptr || buffer->getNumChannels () < 6)
        return;

    // (C, LFE, Ls, Rs) on 2..5 become (Ls, Rs, C, LFE): two channel swaps.
    for (const auto& [a, b] : {std::pair{2, 4}, std::pair{3, 5}})
    {
        auto* x = buffer->getWritePointer (a, info.startSample);
        auto* y = buffer->getWritePointer (b, info.startSample);
        for (int i = 0; i < info.numSamples; ++i)
            std::swap (x[i], y[i]);
    }
}
