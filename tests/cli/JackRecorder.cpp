/*
 * Records JACK audio into a buffer made in advance. The constructor opens a client, registers six
 * input ports named in_1 to in_6, sets process as the callback and then activates the client. From
 * then on, JACK's process thread calls process for each block. It appends that block's frames at
 * the current count and publishes the new count through an atomic, so readers only see frames that
 * have been fully written.
 */
#include "JackRecorder.h"

#include <jack/jack.h>

JackRecorder::JackRecorder (const juce::String& clientName, int seconds) : data (6, seconds * 48000)
{
    data.clear ();
    jack_status_t status{};
    // JackNoStartServer makes the call fail instead of launching a server. A null client leaves
    // isOpen() false and registers no ports.
    client = jack_client_open (clientName.toRawUTF8 (), JackNoStartServer, &status);
    if (client == nullptr)
        return;

    for (size_t c = 0; c < ports.size (); ++c)
    {
        const auto name = "in_" + juce::String ((int)c + 1);
        ports[c] = jack_port_register (client, name.toRawUTF8 (), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    // The callback must be set before jack_activate, because activation starts calling it.
    jack_set_process_callback (client, process, this);
    if (jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

JackRecorder::~JackRecorder ()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

int JackRecorder::process (unsigned int numFrames, void* recorder)
{
    auto& self = *static_cast<JackRecorder*> (recorder);
    // Relaxed ordering is enough for this load, because only this callback ever writes the count.
    const int start = self.written.load (std::memory_order_relaxed);
    // The block is clamped to the space left. For example, 20 s gives 960000 frames, and once they
    // are filled every later block is dropped.
    const int n = juce::jmin ((int)numFrames, self.data.getNumSamples () - start);
    if (n <= 0)
        return 0;

    for (size_t c = 0; c < self.ports.size (); ++c)
        if (self.ports[c] != nullptr)
            self.data.copyFrom ((int)c, start,
                                static_cast<const float*> (jack_port_get_buffer (self.ports[c], numFrames)), n);
    // This release store pairs with the acquire in recorded(), so the copied frames become visible
    // before the larger count does.
    self.written.store (start + n, std::memory_order_release);
    return 0;
}
