#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/MainWindow.h"

#include <memory>

/** Helpers of the main-window tests: the real window on the test display, driven through the X server
    (xdotool) and inspected through X properties (xprop), with the message loop run until a condition holds. */
namespace MainWindowTestSupport
{
    /** Runs the message loop until done() or the timeout; returns done(). */
    bool pumpUntil (const std::function<bool ()>& done, int timeoutMs = 10000);

    /** Runs the message loop until every message posted before this call has been delivered. */
    bool flushMessages ();

    /** Runs a command line to its end; returns its output (stdout). */
    juce::String run (const juce::String& commandLine);

    /** The X11 id of a window on the desktop. */
    unsigned long windowId (juce::Component& topLevel);

    /** Gives the window the keyboard focus (there is no window manager to do it on a click). */
    void focusWindow (juce::Component& topLevel);

    /** Gives the window the keyboard focus and types the keys (xdotool key names, e.g. "ctrl+comma"). */
    void pressKeys (juce::Component& topLevel, const juce::String& keys);

    /** Clicks the left mouse button at a point on the screen. */
    void clickAt (juce::Point<int> screenPosition);

    /** Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW). */
    void sendCloseRequest (juce::Component& topLevel);

    /** The atom names of the window's _NET_WM_STATE property. */
    juce::StringArray windowStateAtoms (juce::Component& topLevel);

    /** The newest modal component, or null. */
    juce::Component* topModal ();

    /** Dismisses every modal component and waits until they are gone. */
    void dismissModals ();

    /** A settings store of its own in a fresh temporary folder, its "libraryPath" an empty folder there, so that
        the window starts with an empty library. Removed again by the destructor. */
    class ScopedSettings final
    {
    public:
        ScopedSettings ();
        ~ScopedSettings ();

    private:
        juce::File root;
    };

    /** Where test artefacts go: $VL_TEST_ARTEFACTS, else the build folder's test-artefacts. */
    juce::File artefactFolder ();

    /** A per-test folder of fresh files under the artefacts. */
    juce::File freshFolder (const juce::String& name);
} // namespace MainWindowTestSupport
