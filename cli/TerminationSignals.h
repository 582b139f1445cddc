#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

/** While it lives, SIGINT, SIGTERM and SIGHUP no longer end the process: the handler only records the first
    of them (async-signal-safe), and the main thread, which polls caught(), stops the renders, lets them
    remove their temporary files and exits with 128 + the signal. SIGPIPE is ignored, so a closed standard
    output shows as failed writes instead of killing the process with files half-written. The previous
    dispositions come back with the destructor.

    One object at a time, made and destroyed on the main thread. caught() may be called from any thread. */
class TerminationSignals final
{
public:
    TerminationSignals ();
    ~TerminationSignals ();

    /** The first of the signals caught since construction; 0 when none. */
    static int caught () noexcept;

    /** The signal's name, e.g. "SIGINT". */
    static juce::String name (int signal);

    /** Blocks the signals in the calling thread while it lives. Threads started meanwhile inherit the block,
        so the signals reach the thread that made this object's owner (and never interrupt the workers'
        reads and writes). */
    class BlockedInThisThread final
    {
    public:
        BlockedInThisThread ();
        ~BlockedInThisThread ();

    private:
        sigset_t previous{};

        JUCE_DECLARE_NON_COPYABLE (BlockedInThisThread)
    };

private:
    struct sigaction previousInt
    {
    }, previousTerm{}, previousHup{}, previousPipe{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TerminationSignals)
};
