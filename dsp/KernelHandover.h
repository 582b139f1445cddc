#pragma once

#include <atomic>
#include <memory>

/** Hands immutable kernels (filter spectra, tables) from a control thread to a processing thread without a lock,
    and takes back the ones the processing side lets go of, so that only the control side ever frees: a handed
    kernel waits in one atomic pointer until the processing side takes it; a retired kernel goes onto a lock-free
    list that the control side frees on its next hand, drop or freeRetired (or the destructor).

    Kernel: a class with a `Kernel* retiredNext` member for the list (it may keep it private and befriend
    KernelHandover<Kernel>).

    Thread-safety: hand, drop and freeRetired from one control thread at a time (callers serialise); pending, take
    and retire from the processing thread, wait-free, never allocating or freeing. The destructor frees what is
    left: no processing may run then. */
template <typename Kernel> class KernelHandover final
{
public:
    KernelHandover () = default;
    ~KernelHandover () { drop (); }

    /** Hands a kernel over. One still waiting was never seen by the processing side: it is freed here. */
    void hand (std::unique_ptr<Kernel> kernel)
    {
        freeRetired ();
        delete waiting.exchange (kernel.release (), std::memory_order_acq_rel);
    }

    /** Frees a kernel still waiting and the retired ones. */
    void drop ()
    {
        freeRetired ();
        delete waiting.exchange (nullptr, std::memory_order_acq_rel);
    }

    void freeRetired () noexcept
    {
        for (Kernel* k = retired.exchange (nullptr, std::memory_order_acquire); k != nullptr;)
        {
            Kernel* next = k->retiredNext;
            delete k;
            k = next;
        }
    }

    /** Whether a kernel waits to be taken. Processing side. */
    bool pending () const noexcept { return waiting.load (std::memory_order_relaxed) != nullptr; }

    /** The waiting kernel, now the caller's (null when none). Processing side: it must retire it, not free it. */
    std::unique_ptr<Kernel> take () noexcept
    {
        return std::unique_ptr<Kernel> (waiting.exchange (nullptr, std::memory_order_acquire));
    }

    /** Lets go of a kernel (null allowed) for the control side to free. Processing side. */
    void retire (Kernel* kernel) noexcept
    {
        if (kernel == nullptr)
            return;
        // Lock-free push: the only other party is freeRetired, which takes the whole list at once.
        Kernel* head = retired.load (std::memory_order_relaxed);
        do
            kernel->retiredNext = head;
        while (!retired.compare_exchange_weak (head, kernel, std::memory_order_release, std::memory_order_relaxed));
    }

private:
    std::atomic<Kernel*> waiting{nullptr};
    std::atomic<Kernel*> retired{nullptr};

    KernelHandover (const KernelHandover&) = delete;
    KernelHandover& operator= (const KernelHandover&) = delete;
};
