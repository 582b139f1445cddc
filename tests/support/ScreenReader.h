#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct _XDisplay;

/** Reads a window's pixels back from the X server of the test display, as the user sees them (an OpenGL view
    is drawn outside paint, so rendering the component would miss it). Keeps one connection to the server for
    its lifetime. Message thread of the test. */
class ScreenReader final
{
public:
    ScreenReader ();
    ~ScreenReader ();

    /** The component's window, RGB; invalid when there is no display or the component has no window. */
    juce::Image grab (juce::Component& component) const;

    /** Part of another program's window, given by its X id as xdotool prints it, in the window's own pixels, RGB;
        invalid when it cannot be read. A small area takes about a millisecond. */
    juce::Image grab (const juce::String& windowId, juce::Rectangle<int> area) const;
    /** The part of another program's window (X id as xdotool prints it) that lies on the screen, in the window's
        own pixels, RGB; invalid when the window is gone or not shown. Reads the server directly, as the window is
        now: no waiting on the window or on events, so it cannot hang on a window in an odd state. */
    juce::Image grabWindow (const juce::String& windowId) const;
    /** Puts the pointer at p in that window, and returns once the server has it (no helper program started). */
    void movePointer (const juce::String& windowId, juce::Point<int> p) const;

private:
    _XDisplay* display;

    JUCE_DECLARE_NON_COPYABLE (ScreenReader)
};
