/*
 * Counts heap allocations made on threads marked as audio threads while counting is switched on,
 * by replacing the global operator new and delete, except in ThreadSanitizer builds. A Scope marks
 * the current thread, zeroes the counter and turns counting on; its destructor turns counting off
 * and restores the mark. probe allocates once on a new marked thread and returns the count, which
 * is 1 only when the replacements are in effect. The mark is per thread, while the on switch and
 * the counter are shared by all threads.
 */
#include "AudioThreadAllocations.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace AudioThreadAllocations
{
    // Thread-local, so only threads that set it are counted, however many threads allocate.
    thread_local bool onAudioThread = false;
    std::atomic<bool> counting{false};
    std::atomic<long> audioThreadAllocations{0};

    long probe ()
    {
        std::thread (
            []
            {
                onAudioThread = true;
                counting = true;
                auto allocated = std::make_unique<int> (1);
                counting = false;
            })
            .join ();
        // exchange returns the probe's count and leaves the counter at zero.
        return audioThreadAllocations.exchange (0);
    }

    // The previous mark is kept so nested scopes restore it; the counter is zeroed before counting
    // starts.
    Scope::Scope () : wasOnAudioThread (onAudioThread)
    {
        onAudioThread = true;
        audioThreadAllocations = 0;
        counting = true;
    }

    Scope::~Scope ()
    {
        counting = false;
        onAudioThread = wasOnAudioThread;
    }

    long Scope::count () const
    {
        return audioThreadAllocations.load ();
    }
} // namespace AudioThreadAllocations

#if !defined(__SANITIZE_THREAD__)
namespace
{
    void count ()
    {
        using namespace AudioThreadAllocations;
        // Relaxed ordering is enough: the value is only a tally read after the allocations.
        if (onAudioThread && counting.load (std::memory_order_relaxed))
            audioThreadAllocations.fetch_add (1, std::memory_order_relaxed);
    }

    void* countedAllocation (std::size_t size)
    {
        count ();
        // A size of 0 is raised to 1 so malloc's result is null only on failure, and new never
        // returns null.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc ();
    }

    // aligned_alloc wants a size that is a multiple of the alignment; std::free releases it.
    void* countedAllocation (std::size_t size, std::align_val_t alignment)
    {
        count ();
        const std::size_t a = static_cast<std::size_t> (alignment);
        // The size is rounded up to a multiple of the alignment: size 20 with alignment 16 gives
        // (20 + 15) / 16 * 16 = 32; size 0 gives 16.
        if (void* p = std::aligned_alloc (a, (std::max<std::size_t> (size, 1) + a - 1) / a * a))
            return p;
        throw std::bad_alloc ();
    }
} // namespace

void* operator new (std::size_t size)
{
    return countedAllocation (size);
}
void* operator new[] (std::size_t size)
{
    return countedAllocation (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc thrown on failure into a null result.
    try
    {
        return countedAllocation (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return countedAllocation (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return countedAllocation (size, alignment);
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAllocation (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}
// Every form frees with std::free, which releases blocks from both malloc and aligned_alloc; frees
// are never counted.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
#endif
