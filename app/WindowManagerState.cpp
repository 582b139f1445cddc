// The framework's own X connection: requests on it reach the server in order with the framework's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/WindowManagerState.h"

#if JUCE_LINUX || JUCE_BSD

#include <cstdint>
#include <vector>

namespace
{
    bool windowManagerRuns (Display* display, ::Window root)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // With True the atom is not created here; if no client ever interned it, no manager can
        // have set the property.
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None)
            return false;
        // Success alone is not enough: a missing property also succeeds, with count 0, so exactly
        // one window id is required.
        const bool found = XGetWindowProperty (display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                               &remaining, &data) == Success &&
                           count == 1;
        // Freed whether or not the property matched, since Xlib may hand back a buffer either way.
        if (data != nullptr)
            XFree (data);
        return found;
    }

    /** The window's _NET_WM_STATE atoms with fullScreenAtom added or removed. */
    void writeStateProperty (Display* display, ::Window window, Atom stateAtom, Atom fullScreenAtom, bool fullScreen)
    {
        // Without a manager nobody answers a client message, so the property is rewritten
        // directly: up to 64 existing atoms are kept minus any copy of the full-screen atom, so
        // adding twice leaves one copy and removing an absent one changes nothing.
        std::vector<Atom> atoms;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (display, window, stateAtom, 0, 64, False, XA_ATOM, &type, &format, &count, &remaining,
                                &data) == Success &&
            data != nullptr && format == 32)
        {
            // Format 32 data arrives as an array of long, which Atom matches, not as packed 32-bit
            // values.
            const auto* existing = reinterpret_cast<const Atom*> (data);
            for (unsigned long i = 0; i < count; ++i)
                if (existing[i] != fullScreenAtom)
                    atoms.push_back (existing[i]);
        }
        if (data != nullptr)
            XFree (data);
        if (fullScreen)
            atoms.push_back (fullScreenAtom);
        // PropModeReplace writes the whole list; an empty list leaves the property present but
        // empty.
        XChangeProperty (display, window, stateAtom, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (atoms.data ()), (int)atoms.size ());
    }
} // namespace

namespace
{
    ::Display* frameworkDisplay ()
    {
        return juce::XWindowSystem::getInstance ()->getDisplay ();
    }
} // namespace

void requestWindowManagerFullScreen (void* nativeWindow, bool fullScreen)
{
    auto* display = frameworkDisplay ();
    if (nativeWindow == nullptr || display == nullptr)
        return;

    // Holds the framework's display lock so its own event handling does not use the connection in
    // the middle of these requests.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    const auto root = DefaultRootWindow (display);
    const auto stateAtom = XInternAtom (display, "_NET_WM_STATE", False);
    const auto fullScreenAtom = XInternAtom (display, "_NET_WM_STATE_FULLSCREEN", False);

    // With a manager running, the change is asked for as a _NET_WM_STATE client message to the
    // root window, which the manager acts on.
    if (windowManagerRuns (display, root))
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = stateAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = fullScreen ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
        event.xclient.data.l[1] = (long)fullScreenAtom;
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1; // a normal application
        XSendEvent (display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    else
    {
        writeStateProperty (display, window, stateAtom, fullScreenAtom, fullScreen);
    }
    // Flushed now, since no further Xlib call may come soon to push the request out.
    XFlush (display);
}

void keepWindowManagerSizeLimits (void* nativeWindow, int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    auto* display = frameworkDisplay ();
    if (nativeWindow == nullptr || display == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto window = (::Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    auto* hints = XAllocSizeHints ();
    if (hints == nullptr)
        return;
    long supplied = 0;
    // The current hints are read first so the other fields and flags the framework set survive;
    // only the minimum and maximum sizes are overwritten.
    XGetWMNormalHints (display, window, hints, &supplied);
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = minWidth;
    hints->min_height = minHeight;
    hints->max_width = maxWidth;
    hints->max_height = maxHeight;
    XSetWMNormalHints (display, window, hints);
    XFree (hints);
    XFlush (display);
}
#else
// Elsewhere there is no X window manager to tell, so both calls do nothing.
void requestWindowManagerFullScreen (void*, bool) {}
void keepWindowManagerSizeLimits (void*, int, int, int, int) {}
#endif
