#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Runs a command as a child process and waits for it, up to a time limit, telling apart every way it can end:
    it exited (with which status), a signal killed it, it gave no answer in time (it is then killed), or it could
    not be started. The child's standard output is read (up to maxOutputBytes); its standard error is discarded.

    The framework's ChildProcess is not used: it reports a child killed by a signal as exit status 0, and a
    check must never take a crash for a success.

    Blocks the calling thread: any thread but the audio thread. */
class ChildProcessRunner final
{
public:
    /** Bytes of the child's output kept; the rest is read and dropped. */
    static constexpr size_t maxOutputBytes = 16 * 1024;

    struct End
    {
        enum class How
        {
            exited,     // exitStatus holds its status
            signalled,  // signal holds the signal that killed it
            timedOut,   // no end within the time limit: killed with SIGKILL
            notStarted, // no command, or the program could not be started
            unknown     // reaped by someone else (SIGCHLD ignored): how it ended is lost
        };
        How how = How::notStarted;
        int exitStatus = 0;
        int signal = 0;
        std::string output;
    };

    /** command: the program (looked up through PATH) and its arguments, each word one argument. timeoutMs:
        milliseconds from the start until the child counts as hung. */
    static End run (const juce::StringArray& command, int timeoutMs);

    ChildProcessRunner () = delete;
};
