#pragma once

#include <juce_events/juce_events.h>

/** Turns SIGINT and SIGTERM into a quit request on the message thread (JUCEApplication::systemRequestedQuit),
    so that a Ctrl-C or a `kill` still saves the settings. The handler only sets a flag; a 100 ms timer polls it.
    While a watcher lives it owns both signals; its destructor puts back the default handlers (not the previous
    ones: for SIGINT that is the framework's keyboard-break handler, which also only sets a flag for the message
    loop), so that once nobody polls (during shutdown, say) Ctrl-C and `kill` end the process and a hang can still
    be interrupted. At most one watcher at a time; create and destroy it on the message thread. */
class QuitSignalWatcher final : private juce::Timer
{
public:
    QuitSignalWatcher ();
    ~QuitSignalWatcher () override;

private:
    void timerCallback () override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuitSignalWatcher)
};
