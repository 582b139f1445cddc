#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

struct _jack_client;
struct _jack_port;

/** A JACK client of the test's own with six input ports that records what reaches them, from the moment it
    opens. It shows up as an output device named after the client, so `velorane play --type JACK --device NAME`
    plays straight into it: the test hears another process from its first block on. */
class JackRecorder final
{
public:
    /** Opens on the default JACK server (JACK_DEFAULT_SERVER); room for the given seconds at 48 kHz. */
    JackRecorder (const juce::String& clientName, int seconds);
    ~JackRecorder ();

    bool isOpen () const noexcept { return client != nullptr; }
    /** Frames recorded so far; channel(c)[0 .. recorded()) are complete. */
    int recorded () const noexcept { return written.load (std::memory_order_acquire); }
    const float* channel (int c) const noexcept { return data.getReadPointer (c); }

private:
    static int process (unsigned int numFrames, void* recorder);

    _jack_client* client = nullptr;
    std::array<_jack_port*, 6> ports{};
    juce::AudioBuffer<float> data;
    std::atomic<int> written{0};
};
