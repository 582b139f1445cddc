#include "ProgramDriver.h"

#include <X11/Xlib.h>

namespace ProgramDriver
{
    void requestClose (const juce::String& window)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = (::Window)window.getLargeIntValue ();
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        XSync (display, False);
        XCloseDisplay (display);
    }
} // namespace ProgramDriver
