#pragma once

#include <atomic>

/** Counts heap allocations made on threads marked as the audio thread. A test program that links
    AudioThreadAllocations.cpp replaces every global operator new and delete with counting ones: plain, array,
    nothrow and aligned (over-aligned types such as the decoders' `alignas (64)` state take the aligned ones), so
    that no allocation of a marked thread goes uncounted. Not under ThreadSanitizer, which owns them: the counter
    then stays at zero. */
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

    /** While it lives, counts the allocations of the thread that made it (from zero): that thread is marked as
        the audio thread and counting is on. For code run straight on a test's thread; one at a time. */
    class Scope final
    {
    public:
        Scope ();
        ~Scope ();

        /** Allocations of the thread since construction. */
        long count () const;

    private:
        bool wasOnAudioThread;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };
} // namespace AudioThreadAllocations
