#include "player/DatagramBatch.h"
#include "tests/support/OscSend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// Runs on whichever path the build reads with (Linux's recvmmsg, or the portable one with
// VL_PORTABLE_DATAGRAMS=1): both must hand over the same datagrams, sizes and order.
namespace
{
    struct Loopback
    {
        juce::DatagramSocket receiving{false}, sending{false};
        int port = 0;

        Loopback ()
        {
            EXPECT_TRUE (receiving.bindToPort (0));
            port = receiving.getBoundPort ();
        }

        void send (const std::string& bytes)
        {
            ASSERT_EQ (sending.write ("127.0.0.1", port, bytes.data (), (int)bytes.size ()), (int)bytes.size ());
        }

        /** Reads batches until count datagrams came or 5 s passed; each batch's count is kept in batchCounts. */
        std::vector<std::string> readAll (DatagramBatch& batch, std::size_t count, std::vector<int>& batchCounts)
        {
            std::vector<std::string> read;
            const auto end = juce::Time::getMillisecondCounter () + 5000;
            while (read.size () < count && juce::Time::getMillisecondCounter () < end)
            {
                receiving.waitUntilReady (true, 100);
                const int n = batch.read (receiving);
                if (n > 0)
                    batchCounts.push_back (n);
                for (int i = 0; i < n; ++i)
                    read.emplace_back (batch.data (i), batch.size (i));
            }
            return read;
        }
    };

    /** size bytes that differ from datagram to datagram and from byte to byte. */
    std::string pattern (std::size_t size, int seed)
    {
        std::string bytes (size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = (char)((i * 31 + (std::size_t)seed * 7 + 1) & 0xff);
        return bytes;
    }
} // namespace

TEST (DatagramBatch, ReadsWhatWaitsInOrderAndALargerDatagramAsEmpty)
{
    Loopback loop;
    DatagramBatch batch;
    const auto startMs = juce::Time::getMillisecondCounterHiRes ();
    EXPECT_EQ (batch.read (loop.receiving), 0) << "nothing waits";
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes () - startMs, 40.0) << "the read must not wait";

    struct Case
    {
        std::size_t sent, kept; // bytes sent; bytes the batch must hand over (0: too large, or empty)
    };
    const Case cases[] = {
        {20, 20},
        {1, 1},
        {DatagramBatch::maxBytes - 1, DatagramBatch::maxBytes - 1},
        {DatagramBatch::maxBytes, DatagramBatch::maxBytes},
        {DatagramBatch::maxBytes + 1, 0},
        {0, 0}, // empty, among others
        {9000, 0},
        {44, 44},
    };
    for (std::size_t i = 0; i < std::size (cases); ++i)
        loop.send (pattern (cases[i].sent, (int)i));

    std::vector<int> batchCounts;
    const auto read = loop.readAll (batch, std::size (cases), batchCounts);
    ASSERT_EQ (read.size (), std::size (cases));
    for (std::size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (read[i].size (), cases[i].kept) << "datagram " << i;
        if (cases[i].kept > 0)
        {
            EXPECT_TRUE (read[i] == pattern (cases[i].sent, (int)i)) << "datagram " << i;
        }
    }
    EXPECT_EQ (batch.read (loop.receiving), 0) << "all was read";
}

TEST (DatagramBatch, AFloodIsReadInBatchesOfCapacityWithNothingLostOrReordered)
{
    Loopback loop;
    DatagramBatch batch;
    const int total = DatagramBatch::capacity + 10; // well within the socket's receive buffer
    for (int i = 0; i < total; ++i)
        loop.send ("#" + std::to_string (i));

    std::vector<int> batchCounts;
    const auto read = loop.readAll (batch, (std::size_t)total, batchCounts);
    ASSERT_EQ ((int)read.size (), total);
    for (int i = 0; i < total; ++i)
        EXPECT_EQ (read[(std::size_t)i], "#" + std::to_string (i));
    // All were waiting before the first read (loopback delivers within the send), so full batches come first.
    EXPECT_EQ (batchCounts, (std::vector<int>{DatagramBatch::capacity, 10}));
}
