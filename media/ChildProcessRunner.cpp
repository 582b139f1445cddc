#include "media/ChildProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    using End = ChildProcessRunner::End;

    double millisecondsNow ()
    {
        return juce::Time::getMillisecondCounterHiRes ();
    }

    void reap (pid_t pid, int& status)
    {
        while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }

    // Reads the child's output until it closes it (it has ended) or the deadline passes.
    bool readUntilClosed (int fd, double deadline, std::string& output)
    {
        for (;;)
        {
            const double left = deadline - millisecondsNow ();
            if (left <= 0)
                return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = poll (&p, 1, int (std::min (left, 1000.0)) + 1);
            if (ready < 0 && errno != EINTR)
                return true; // nothing more can be read; the wait for the child decides
            if (ready <= 0)
                continue;
            char buffer[4096];
            const auto n = read (fd, buffer, sizeof (buffer));
            if (n > 0 && output.size () < ChildProcessRunner::maxOutputBytes)
                output.append (buffer, size_t (n));
            else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return true;
        }
    }

    // Waits for the child to end, up to the deadline. False when the deadline passed; how stays unknown when
    // someone else reaped the child.
    bool waitUntil (pid_t pid, double deadline, int& status, bool& reapedElsewhere)
    {
        for (;;)
        {
            const pid_t ended = waitpid (pid, &status, WNOHANG);
            if (ended == pid)
                return true;
            if (ended < 0 && errno != EINTR)
            {
                reapedElsewhere = true;
                return true;
            }
            if (millisecondsNow () >= deadline)
                return false;
            // It has closed its output, so it is on its way out: a short pause, not a busy loop.
            juce::Thread::sleep (2);
        }
    }

    /** Starts the command with its standard output to outputFd and its standard error to /dev/null; -1 when it
        cannot be started. */
    pid_t spawn (const juce::StringArray& command, int outputFd)
    {
        std::vector<std::string> words;
        for (const auto& word : command)
            words.push_back (word.toStdString ());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data ());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data (), environ);
        posix_spawn_file_actions_destroy (&actions);
        return spawned == 0 ? pid : -1;
    }

    void describe (int status, End& end)
    {
        if (WIFSIGNALED (status))
        {
            end.how = End::How::signalled;
            end.signal = WTERMSIG (status);
        }
        else if (WIFEXITED (status))
        {
            end.how = End::How::exited;
            end.exitStatus = WEXITSTATUS (status);
        }
        else
            end.how = End::How::unknown;
    }
} // namespace

ChildProcessRunner::End ChildProcessRunner::run (const juce::StringArray& command, int timeoutMs)
{
    End end;
    int fds[2];
    if (command.isEmpty () || pipe2 (fds, O_CLOEXEC) != 0)
        return end;
    const pid_t pid = spawn (command, fds[1]);
    close (fds[1]);
    if (pid < 0)
    {
        close (fds[0]);
        return end;
    }

    const double deadline = millisecondsNow () + std::max (timeoutMs, 0);
    const bool closed = readUntilClosed (fds[0], deadline, end.output);
    close (fds[0]);
    int status = 0;
    bool reapedElsewhere = false;
    if (closed && waitUntil (pid, deadline, status, reapedElsewhere))
    {
        if (reapedElsewhere)
            end.how = End::How::unknown;
        else
            describe (status, end);
        return end;
    }
    end.how = End::How::timedOut;
    kill (pid, SIGKILL);
    reap (pid, status);
    return end;
}
