#include "player/DatagramBatch.h"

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

int DatagramBatch::read (int socketHandle) noexcept
{
    if (socketHandle < 0)
        return 0;
    for (auto& header : headers)
        header.msg_hdr.msg_flags = 0, header.msg_len = 0;
    const int count = ::recvmmsg (socketHandle, headers.data (), (unsigned)capacity, MSG_DONTWAIT, nullptr);
    return count > 0 ? count : 0;
}

std::size_t DatagramBatch::size (int i) const noexcept
{
    const auto& header = headers[(std::size_t)i];
    return (header.msg_hdr.msg_flags & MSG_TRUNC) != 0 ? 0 : (std::size_t)header.msg_len;
}
