#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

#include <sys/socket.h>

/** Reads the datagrams waiting on a UDP socket, up to capacity of them in one system call, into buffers of its
    own: a flood of small packets costs one call per batch rather than a wait and a read per packet.

    One thread at a time (the reading one). Allocates only when made. */
class DatagramBatch final
{
public:
    /** Datagrams read at most per call; bytes kept at most per datagram: a larger one is read as empty (a
        tracker's messages take tens of bytes). */
    static constexpr int capacity = 64;
    static constexpr std::size_t maxBytes = 4096;

    DatagramBatch ();

    /** Reads what waits on the socket whose handle is given, without waiting. The number of datagrams read
        (0 when none waited or the socket failed). */
    int read (int socketHandle) noexcept;

    /** The ith datagram read by the last read (0 <= i < its result). A datagram that did not fit has size 0. */
    const char* data (int i) const noexcept { return buffers.getData () + (std::size_t)i * maxBytes; }
    std::size_t size (int i) const noexcept;

private:
    juce::HeapBlock<char> buffers;
    std::vector<iovec> vectors;
    std::vector<mmsghdr> headers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DatagramBatch)
};
