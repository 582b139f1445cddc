#pragma once

#include <juce_osc/juce_osc.h>

#include <cstddef>
#include <optional>

/** The framework's own OSC parsing of one datagram, without its receiving thread and socket: the same reading
    juce::OSCReceiver does on each packet it receives, reached directly so that datagrams can be read from the
    socket in batches and checked by OscDatagramGate before anything parses them.

    Built inside the framework's OSC library (velorane_juce_osc) in place of the module's own source file: the
    framework keeps its reader internal to that file. Any thread. Allocates (the message's address and
    arguments). */
class OscDatagramParser final
{
public:
    /** The message or bundle in the datagram of size bytes at data, or nothing when the framework finds a format
        error in it. Only for datagrams OscDatagramGate admits: the framework's reader does not survive every
        other one. */
    static std::optional<juce::OSCBundle::Element> parse (const void* data, std::size_t size);

    OscDatagramParser () = delete;
};
