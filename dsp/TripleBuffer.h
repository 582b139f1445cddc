#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** Hands the latest value of T from one producer thread to one consumer thread without a lock.

    Three slots: the producer fills its private back slot and swaps it with the shared middle slot (one atomic
    exchange, marking it fresh); the consumer, when the middle is fresh, swaps it with its private front slot.
    Each side only ever touches a slot it owns, so a value is never read half-written, and both sides are
    wait-free (one load and at most one exchange). Values published faster than they are picked up are
    replaced: the consumer sees the newest one.

    Thread-safety: writeSlot/publish from one producer thread at a time (callers serialise producers);
    pickUp/read from one consumer thread at a time. T must be copyable; no allocation after construction. */
template <typename T> class TripleBuffer final
{
public:
    /** Producer: the slot to fill before publish(). */
    T& writeSlot () noexcept { return slots[back]; }

    /** Producer: makes the filled slot the newest value. */
    void publish () noexcept
    {
        back =
            static_cast<uint8_t> (middle.exchange (uint8_t (back | freshBit), std::memory_order_acq_rel) & indexMask);
    }

    /** Consumer: true if a value newer than the last one picked up was taken; read() then returns it. */
    bool pickUp () noexcept
    {
        if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
            return false;
        front = static_cast<uint8_t> (middle.exchange (front, std::memory_order_acq_rel) & indexMask);
        return true;
    }

    /** Consumer: the value picked up last. */
    const T& read () const noexcept { return slots[front]; }

private:
    static constexpr uint8_t indexMask = 3;
    static constexpr uint8_t freshBit = 4;

    std::array<T, 3> slots{};
    uint8_t back = 0;               // producer-owned
    std::atomic<uint8_t> middle{1}; // shared: slot index | freshBit
    uint8_t front = 2;              // consumer-owned
};
