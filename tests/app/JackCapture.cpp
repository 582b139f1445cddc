/*
 * Records another JACK client's output into memory. The constructor opens a client without
 * starting a server, sizes six channel buffers to rate times maxSeconds, registers the ports and
 * activates. connectFrom then patches the other client's out_N ports to in_N. The realtime process
 * callback appends to the buffers and publishes the length that captured() reads.
 */
#include "JackCapture.h"

#include <algorithm>
#include <cerrno>

JackCapture::JackCapture (const char* clientName, int maxSeconds)
{
    jack_status_t status{};
    // With no JACK server running, client stays null, so isOpen is false and the destructor does
    // nothing.
    client = jack_client_open (clientName, JackNoStartServer, &status);
    if (client == nullptr)
        return;
    name = jack_get_client_name (client);
    rate = (double)jack_get_sample_rate (client);
    // At 48000 Hz and 10 s this is 480000 zeroed samples per channel, allocated here so the
    // callback never allocates.
    channels.assign ((size_t)numChannels, std::vector<float> ((size_t)(rate * maxSeconds), 0.0f));
    for (int c = 0; c < numChannels; ++c)
        ports.push_back (jack_port_register (client, ("in_" + std::to_string (c + 1)).c_str (), JACK_DEFAULT_AUDIO_TYPE,
                                             JackPortIsInput, 0));
    jack_set_process_callback (client, &JackCapture::process, this);
    active = jack_activate (client) == 0;
}

JackCapture::~JackCapture ()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

bool JackCapture::connectFrom (const std::string& otherClient)
{
    if (!isOpen ())
        return false;
    int connected = 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto from = otherClient + ":out_" + std::to_string (c + 1);
        const auto* to = jack_port_name (ports[(size_t)c]);
        const int result = jack_connect (client, from.c_str (), to);
        // EEXIST counts an existing connection as success, so a repeated call still returns true.
        if (result == 0 || result == EEXIST)
            ++connected;
    }
    return connected == numChannels;
}

int JackCapture::process (jack_nframes_t numFrames, void* self)
{
    auto& capture = *static_cast<JackCapture*> (self);
    const int start = capture.writePosition.load (std::memory_order_relaxed);
    // Full buffers give n of 0 and later frames are dropped: capacity 480000, start 479900 and 256
    // frames copies only 100.
    const int n = std::min ((int)numFrames, capture.capacity () - start);
    if (n <= 0)
        return 0;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (capture.ports[(size_t)c], numFrames));
        std::copy (in, in + n, capture.channels[(size_t)c].begin () + start);
    }
    // The release store follows the copies, so a reader whose acquire sees this length also sees
    // those samples.
    capture.writePosition.store (start + n, std::memory_order_release);
    return 0;
}
