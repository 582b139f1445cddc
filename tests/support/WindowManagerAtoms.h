#pragma once

#include <X11/Xlib.h>

/** A bare X server (Xvfb, no window manager) has none of the atoms a window manager creates. The framework
    looks some of them up without creating them and then hands None to the server: a fatal BadAtom as soon as
    a window such as an AlertWindow opens. Creating them first, before the framework opens its own connection,
    lets windows open. The connection stays open while this object lives: a server that resets forgets its
    atoms when its last client leaves. Message thread (or before the framework starts). */
class WindowManagerAtoms final
{
public:
    WindowManagerAtoms () : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        for (const auto* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                 "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                 "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO"})
            XInternAtom (display, name, False);
        XSync (display, False);
    }

    ~WindowManagerAtoms ()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

    bool haveDisplay () const { return display != nullptr; }

private:
    Display* display;
};
