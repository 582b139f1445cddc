/*
 * Replaces the global operator new and delete, except under ThreadSanitizer, with versions built
 * on malloc and free that count an allocation only while the calling thread is marked and counting
 * is on. probe () checks that this counting works.
 */
#include "AudioThreadAllocations.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace AudioThreadAllocations
{
    // Thread-local, so marking one thread never makes another thread's allocations count.
    thread_local bool onAudioThread = false;
    std::atomic<bool> counting{false};
    std::atomic<long> audioThreadAllocations{0};

    long probe ()
    {
        std::thread (
            []
            {
                onAudioThread = true;
                // Counting covers only the single make_unique, after the thread already exists, so
                // a working counter sees exactly 1.
                counting = true;
                auto allocated = std::make_unique<int> (1);
                counting = false;
            })
            .join ();
        // Hands back the count and resets it, so later measurements start from zero.
        return audioThreadAllocations.exchange (0);
    }
} // namespace AudioThreadAllocations

#if !defined(__SANITIZE_THREAD__)
namespace
{
    void* countedAllocation (std::size_t size)
    {
        using namespace AudioThreadAllocations;
        if (onAudioThread && counting.load (std::memory_order_relaxed))
            audioThreadAllocations.fetch_add (1, std::memory_order_relaxed);
        // Asking malloc for at least 1 byte gives a zero-size new a real block.
        if (void* p = std::malloc (size == 0 ? 1 : size))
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
    // The nothrow forms count through the same path and turn bad_alloc into nullptr.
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
// Every replaced new takes its memory from malloc, so each delete form releases it with free.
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
#endif
