/*
 * Turns SIGINT and SIGTERM into a quit request: the handler only sets a shared flag, which a 100
 * ms timer on the message thread polls and clears.
 */
#include "app/QuitSignalWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>

namespace
{
    volatile std::sig_atomic_t quitSignalled = 0;
}

QuitSignalWatcher::QuitSignalWatcher ()
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct sigaction action
    {
    };
    action.sa_handler = [] (int) { quitSignalled = 1; };
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
#endif
    startTimer (100);
}

QuitSignalWatcher::~QuitSignalWatcher ()
{
    stopTimer ();
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
#endif
    quitSignalled = 0;
}

void QuitSignalWatcher::timerCallback ()
{
    if (quitSignalled == 0)
        return;

    // Cleared first, so each signal asks to quit once, however long quitting takes.
    quitSignalled = 0;
    if (auto* app = juce::JUCEApplication::getInstance ())
        app->systemRequestedQuit ();
}
