#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/** Puts 5.1 output in the device's own channel order.

    Decoders and files use the WAV order L R C LFE Ls Rs. ALSA numbers a six-channel device
    FL FR RL RR FC LFE, so when an ALSA device has exactly six outputs open, decoder channels 2-5
    (C, LFE, Ls, Rs) go to device channels 4, 5, 2, 3. JACK ports are plain numbers whose meaning is
    decided by whoever connects them: JACK output stays in WAV order (port 1 L, 2 R, 3 C, 4 LFE, 5 Ls, 6 Rs).
    Files written by the program always keep the WAV order; this is applied only on the way to a device.

    configure() runs when a device starts (audio or message thread); apply() on the audio thread, lock- and
    allocation-free. */
class SurroundChannelOrder final
{
public:
    SurroundChannelOrder () = default;

    /** Whether a device of this type with this many open outputs needs the reordering. */
    static bool needsReordering (const juce::String& deviceTypeName, int numActiveOutputs) noexcept;

    /** Follows the device that is about to start; null means no device (no reordering). */
    void configure (juce::AudioIODevice* device) noexcept;
    bool isReordering () const noexcept { return reordering; }

    /** Reorders the active region of channels 2-5 in place when the device needs it. */
    void apply (const juce::AudioSourceChannelInfo& info) const noexcept;

private:
    std::atomic<bool> reordering{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurroundChannelOrder)
};
