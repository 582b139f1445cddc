#pragma once

#include <atomic>

/** Counts heap allocations made on threads marked as the audio thread. A test program that links
    AudioThreadAllocations.cpp replaces the global operator new and delete with counting ones (not under
    ThreadSanitizer, which owns them; the counter then stays at zero). */
namespace AudioThreadAllocations
{
    /** Set on the thread whose allocations count (the device's callback thread). */
    extern thread_local bool onAudioThread;
    /** Counting is on while this is true. Any thread. */
    extern std::atomic<bool> counting;
    /** Allocations counted so far. Any thread. */
    extern std::atomic<long> audioThreadAllocations;

    /** Makes one allocation on a marked thread of its own while counting and returns what the counter saw, then
        clears it: 1 when the replaced operator new is the one in use and sees allocations of a marked thread. */
    long probe ();
} // namespace AudioThreadAllocations
