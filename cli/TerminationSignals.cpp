/*
 * Records the first termination signal in a process-wide atomic and puts back the previous signal
 * handling when the object goes away. The handler does only one lock-free compare-and-swap.
 * Threads poll caught() to see the recorded signal. BlockedInThisThread masks the same three
 * signals in its thread, so they are delivered to a thread that has not blocked them.
 */
#include "cli/TerminationSignals.h"

#include <atomic>
#include <pthread.h>

namespace
{
    // 0 means no signal yet. Each constructor resets it, so it holds only signals caught since the
    // current object was made.
    std::atomic<int> firstSignal{0};
    static_assert (std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

    extern "C" void recordSignal (int signal)
    {
        int none = 0;
        // The swap succeeds only while the value is still 0. A second Ctrl-C after a SIGTERM
        // therefore leaves SIGTERM as the reported signal.
        firstSignal.compare_exchange_strong (none, signal);
    }

    // The set the constructor installs the handler for. BlockedInThisThread blocks the same set,
    // so the two always cover the same signals.
    sigset_t caughtSignals ()
    {
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, SIGINT);
        sigaddset (&set, SIGTERM);
        sigaddset (&set, SIGHUP);
        return set;
    }
} // namespace

TerminationSignals::TerminationSignals ()
{
    // Clears a signal left over from an earlier object before the new handler can record one.
    firstSignal = 0;

    struct sigaction action
    {
    };
    action.sa_handler = recordSignal;
    action.sa_flags = SA_RESTART; // reads and writes carry on; the main thread polls
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, &previousInt);
    sigaction (SIGTERM, &action, &previousTerm);
    sigaction (SIGHUP, &action, &previousHup);

    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    // Saved like the others so that the destructor can restore it.
    sigaction (SIGPIPE, &ignore, &previousPipe);
}

TerminationSignals::~TerminationSignals ()
{
    // Restores the signals in the reverse order of installation.
    sigaction (SIGPIPE, &previousPipe, nullptr);
    sigaction (SIGHUP, &previousHup, nullptr);
    sigaction (SIGTERM, &previousTerm, nullptr);
    sigaction (SIGINT, &previousInt, nullptr);
}

int TerminationSignals::caught () noexcept
{
    return firstSignal.load ();
}

juce::String TerminationSignals::name (int signal)
{
    switch (signal)
    {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            // Any other number, e.g. 10, gives "signal 10".
            return "signal " + juce::String (signal);
    }
}

TerminationSignals::BlockedInThisThread::BlockedInThisThread ()
{
    const auto set = caughtSignals ();
    pthread_sigmask (SIG_BLOCK, &set, &previous);
}

TerminationSignals::BlockedInThisThread::~BlockedInThisThread ()
{
    // Restores the whole previous mask rather than unblocking the set, so signals that were
    // already blocked stay blocked.
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}
