#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The per-user door between starts of the program: a local (unix domain) socket in $XDG_RUNTIME_DIR, or in a
    folder of the user's own with 0700 rights when that is unset. The first start listens on it; a later start
    of the same user hands its file paths over and exits. Another user has another socket, so two users on one
    machine never block each other.

    The connection carries absolute paths, one per line, and nothing else. Whatever arrives is untrusted: the
    receiver admits each path as it would a file the user picked. */
class InstanceChannel final : private juce::Thread
{
public:
    /** Called on the message thread with the paths a later start handed over (maybe none: it still asks the
        window to come to the front). */
    using PathsReceiver = std::function<void (const juce::StringArray&)>;

    explicit InstanceChannel (PathsReceiver receiver);
    ~InstanceChannel () override;

    /** True once this instance owns the socket and listens on it. */
    bool isListening () const noexcept { return listeningSocket >= 0; }

    /** From a starting program, before it opens windows: hands the paths (made absolute against the current
        folder) to a running instance of this user. True when one took them. Any thread. */
    static bool handOver (const juce::StringArray& paths);

    /** The socket's path for this user. */
    static juce::File socketFile ();

    /** Paths from a command line: plain words, a lone "-" and every word after "--"; options are left out. */
    static juce::StringArray pathsFromArguments (const juce::StringArray& arguments);

private:
    void run () override;
    void receiveFrom (int connection);

    PathsReceiver receiver;
    int listeningSocket = -1;
    int wakePipe[2] = {-1, -1}; // written to on destruction, to stop the listening thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceChannel)
};
