#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The door between starts of the program of one user on one X display: a local (unix domain) socket in
    $XDG_RUNTIME_DIR, or in a folder of the user's own with 0700 rights when that is unset, named after the
    display. The first start on a display listens on it; a later start of the same user on the same display
    hands its file paths over and exits. Another user, or the same user on another display (a second login, a
    remote X session), has another socket and a program of its own, whose window shows on its own screen.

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

    /** The socket's path for this user and the display named by $DISPLAY; a nonexistent juce::File without a
        display (no program can run there to answer) or without a folder of the user's own. */
    static juce::File socketFile ();

    /** The part of the socket's name that tells displays apart: the display's host (empty for the local
        machine, which "unix" also names) and its number, without the screen number (":0.1" is display ":0");
        characters other than letters, digits, '.', '-' and '_' become '_'. Empty when displayName is not an X
        display name (nor a path to a local display's socket). */
    static juce::String displayKey (const juce::String& displayName);

    /** Paths from a command line: plain words, a lone "-" and every word after "--"; options are left out. */
    static juce::StringArray pathsFromArguments (const juce::StringArray& arguments);

private:
    void run () override;
    void receiveFrom (int connection);

    PathsReceiver receiver;
    juce::File socketPath; // chosen once: the display it names is the one this program's windows are on
    int listeningSocket = -1;
    int wakePipe[2] = {-1, -1}; // written to on destruction, to stop the listening thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceChannel)
};
