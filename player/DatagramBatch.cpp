#include "player/DatagramBatch.h"

#if VL_LINUX_DATAGRAMS

DatagramBatch::DatagramBatch () : buffers ((std::size_t)capacity * maxBytes), vectors (capacity), headers (capacity)
{
    for (int i = 0; i < capacity; ++i)
    {
        vectors[(std::size_t)i] = {buffers.getData () + (std::size_t)i * maxBytes, maxBytes};
        headers[(std::size_t)i] = {};
        headers[(std::size_t)i].msg_hdr.msg_iov = &vectors[(std::size_t)i];
        headers[(std::size_t)i].msg_hdr.msg_iovlen = 1;
    }
}

int DatagramBatch::read (juce::DatagramSocket& socket) noexcept
{
    const int handle = socket.getRawSocketHandle ();
    if (handle < 0)
        return 0;
    for (auto& header : headers)
        header.msg_hdr.msg_flags = 0, header.msg_len = 0;
    const int count = ::recvmmsg (handle, headers.data (), (unsigned)capacity, MSG_DONTWAIT, nullptr);
    return count > 0 ? count : 0;
}

std::size_t DatagramBatch::size (int i) const noexcept
{
    const auto& header = headers[(std::size_t)i];
    return (header.msg_hdr.msg_flags & MSG_TRUNC) != 0 ? 0 : (std::size_t)header.msg_len;
}

#else

// One byte more than the slots hold: each read may take maxBytes + 1 bytes, spilling into the next slot (which
// its own read overwrites later), so that a datagram too large is told from one that just fits.
DatagramBatch::DatagramBatch () : buffers ((std::size_t)capacity * maxBytes + 1) {}

int DatagramBatch::read (juce::DatagramSocket& socket) noexcept
{
    int count = 0;
    while (count < capacity)
    {
        const int got = socket.read (buffers.getData () + (std::size_t)count * maxBytes, (int)maxBytes + 1, false);
        // 0 is either nothing waiting or an empty datagram (or, on Windows, one larger than the buffer): whether
        // the socket is still readable tells them apart, at one check per batch rather than per datagram. A
        // datagram that comes in between costs one empty slot before it is read.
        if (got <= 0 && (got < 0 || socket.waitUntilReady (true, 0) != 1))
            break;
        sizes[(std::size_t)count++] = got > (int)maxBytes ? 0 : (std::size_t)got;
    }
    return count;
}

std::size_t DatagramBatch::size (int i) const noexcept
{
    return sizes[(std::size_t)i];
}

#endif
