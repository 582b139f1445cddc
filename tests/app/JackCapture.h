#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

/** A JACK client of its own with six input ports ("in_1" .. "in_6") that records everything it receives into
    preallocated channels. To the program it is one more output device named after the client; choosing it in
    the device menu routes the program's output here. The process callback copies without allocating and
    publishes the captured length with release order. */
class JackCapture final
{
public:
    JackCapture (const char* clientName, int maxSeconds);
    ~JackCapture ();

    bool isOpen () const noexcept { return client != nullptr && active; }
    const std::string& getName () const noexcept { return name; }
    double sampleRate () const noexcept { return rate; }

    /** Connects the output ports of another client ("<client>:out_1" .. "out_6", as the framework's JACK device
        names them) to this capture's inputs, as a patchbay would; true when all six are connected. */
    bool connectFrom (const std::string& otherClient);

    int captured () const noexcept { return writePosition.load (std::memory_order_acquire); }
    const float* channel (int c) const noexcept { return channels[(size_t)c].data (); }
    int capacity () const noexcept { return (int)channels.front ().size (); }

    static constexpr int numChannels = 6;

private:
    static int process (jack_nframes_t numFrames, void* self);

    jack_client_t* client = nullptr;
    bool active = false;
    std::string name;
    double rate = 0.0;
    std::vector<jack_port_t*> ports;
    std::vector<std::vector<float>> channels;
    std::atomic<int> writePosition{0};
};
