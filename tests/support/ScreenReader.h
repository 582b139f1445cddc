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

private:
    _XDisplay* display;

    JUCE_DECLARE_NON_COPYABLE (ScreenReader)
};
