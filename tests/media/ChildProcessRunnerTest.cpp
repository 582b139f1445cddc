// A command run as a child process: every way it can end is told apart, with its status or signal, and only its
// standard output is kept.
#include "media/ChildProcessRunner.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
    using How = ChildProcessRunner::End::How;

    // Wraps a script as three arguments so /bin/sh runs it whole; the cases use this to make the
    // child exit, signal itself or hang.
    juce::StringArray shell (const char* script)
    {
        return {"/bin/sh", "-c", script};
    }

    // Names each end so an EXPECT_STREQ failure prints a readable word instead of an enum value;
    // "?" covers a value the switch does not list.
    const char* howName (How how)
    {
        switch (how)
        {
            case How::exited:
                return "exited";
            case How::signalled:
                return "signalled";
            case How::timedOut:
                return "timedOut";
            case How::notStarted:
                return "notStarted";
            case How::unknown:
                return "unknown";
        }
        return "?";
    }
} // namespace

TEST (ChildProcessRunner, TellsEveryEndApartAndKeepsOnlyStandardOutput)
{
    // The exitStatus and signal fields are 0 where they do not apply, and the test expects the
    // runner to report 0 there too.
    struct Case
    {
        const char* name;
        juce::StringArray command;
        int timeoutMs;
        How how;
        int exitStatus;
        int signal;
        std::string output;
    };
    // Here $$ is the shell's own process, so kill signals the child itself. The "exec >&-" case
    // closes standard output before hanging, so the runner must still wait for the time limit
    // instead of treating end of output as the end.
    const Case cases[] = {
        {"exit 0", shell ("exit 0"), 20000, How::exited, 0, 0, ""},
        {"exit 7, both streams written", shell ("printf 'out\\n'; printf 'err\\n' >&2; exit 7"), 20000, How::exited, 7,
         0, "out\n"},
        {"exit 255", shell ("exit 255"), 20000, How::exited, 255, 0, ""},
        {"killed by SIGSEGV after output", shell ("printf partial; kill -SEGV $$"), 20000, How::signalled, 0, SIGSEGV,
         "partial"},
        {"killed by SIGKILL", shell ("kill -KILL $$"), 20000, How::signalled, 0, SIGKILL, ""},
        {"no end in time", shell ("exec sleep 60"), 300, How::timedOut, 0, 0, ""},
        {"output closed, no end in time", shell ("exec >&-; sleep 60"), 300, How::timedOut, 0, 0, ""},
        {"no such program", {"/nonexistent/velorane-child"}, 20000, How::notStarted, 0, 0, ""},
        {"no command", {}, 20000, How::notStarted, 0, 0, ""},
        // Found through PATH, each word one argument however it is spelled.
        {"arguments whole", {"printf", "%s|", "a b", "-x", "quote'd"}, 20000, How::exited, 0, 0, "a b|-x|quote'd|"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only the run call is timed, so the timeout check measures just the child's lifetime.
        const auto started = juce::Time::getMillisecondCounterHiRes ();
        const auto end = ChildProcessRunner::run (c.command, c.timeoutMs);
        const auto took = juce::Time::getMillisecondCounterHiRes () - started;
        EXPECT_STREQ (howName (end.how), howName (c.how));
        EXPECT_EQ (end.exitStatus, c.exitStatus);
        EXPECT_EQ (end.signal, c.signal);
        EXPECT_EQ (end.output, c.output);
        if (c.how == How::timedOut)
        {
            // With a 300 ms limit, the run must finish within 5300 ms, far short of the 60 s
            // sleep.
            EXPECT_LT (took, c.timeoutMs + 5000.0) << "the hung child is killed at the time limit";
        }
    }
}

TEST (ChildProcessRunner, OutputBeyondTheLimitIsReadAndDropped)
{
    // The child writes far more than is kept and still ends normally: nothing blocks on a full pipe.
    const auto end = ChildProcessRunner::run (shell ("head -c 1000000 /dev/zero | tr '\\0' x; exit 3"), 20000);
    EXPECT_STREQ (howName (end.how), "exited");
    EXPECT_EQ (end.exitStatus, 3);
    // The 1,000,000 written bytes are cut to the limit; up to 4095 bytes of overshoot are allowed.
    EXPECT_GE (end.output.size (), ChildProcessRunner::maxOutputBytes);
    EXPECT_LT (end.output.size (), ChildProcessRunner::maxOutputBytes + 4096);
    // Every kept byte must be 'x', so nothing but the child's standard output is mixed in.
    EXPECT_EQ (end.output.find_first_not_of ('x'), std::string::npos);
}
