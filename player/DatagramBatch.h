#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Which way datagrams are read and the receiving thread waits. On Linux: recvmmsg for a batch in one call, and
// poll with an eventfd for stop's wake-up. Elsewhere: the framework's DatagramSocket (one non-blocking read per
// datagram, waitUntilReady with short timeouts). VL_PORTABLE_DATAGRAMS=1 (CMake option of the same name) forces
// the portable path on Linux too. Neither `make test` nor CI builds it: it is checked by hand, in a build
// directory of its own with only the receiver's tests, e.g.
//   cmake -S . -B build-portable -G Ninja -DVL_PORTABLE_DATAGRAMS=ON -DVL_BUILD_APP=OFF -DVL_BUILD_BENCH=OFF
//   cmake --build build-portable -j2 --target test_tracking velorane test_cli_HeadTrackingPlayTest
//   scripts/run-tests build-portable -R 'HeadTracking|OscDatagram|DatagramBatch'
#ifndef VL_PORTABLE_DATAGRAMS
#define VL_PORTABLE_DATAGRAMS 0
#endif
#if JUCE_LINUX && !VL_PORTABLE_DATAGRAMS
#define VL_LINUX_DATAGRAMS 1
#else
#define VL_LINUX_DATAGRAMS 0
#endif

#if VL_LINUX_DATAGRAMS
#include <sys/socket.h>
#include <vector>
#else
#include <array>
#endif

/** Reads the datagrams waiting on a UDP socket, up to capacity of them, into buffers of its own. On Linux one
    system call reads the whole batch: a flood of small packets costs one call per batch rather than a wait and
    a read per packet. Elsewhere it is one non-blocking read per datagram into the same buffers.

    One thread at a time (the reading one). Allocates only when made. */
class DatagramBatch final
{
public:
    /** Datagrams read at most per call; bytes kept at most per datagram: a larger one is read as empty (a
        tracker's messages take tens of bytes). */
    static constexpr int capacity = 64;
    static constexpr std::size_t maxBytes = 4096;

    DatagramBatch ();

    /** Reads what waits on the bound socket, without waiting. The number of datagrams read (0 when none waited or
        the socket failed). On the portable path an empty datagram that is the last one waiting may be read
        without being counted (it carries nothing). */
    int read (juce::DatagramSocket& socket) noexcept;

    /** The ith datagram read by the last read (0 <= i < its result). A datagram that did not fit has size 0. */
    const char* data (int i) const noexcept { return buffers.getData () + (std::size_t)i * maxBytes; }
    std::size_t size (int i) const noexcept;

private:
    juce::HeapBlock<char> buffers;
#if VL_LINUX_DATAGRAMS
    std::vector<iovec> vectors;
    std::vector<mmsghdr> headers;
#else
    std::array<std::size_t, capacity> sizes{};
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DatagramBatch)
};
