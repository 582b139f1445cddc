#pragma once

/** Asks the X11 window manager to show a top-level window full screen (without its title bar and frame) or to
    return it to normal, through the window's _NET_WM_STATE. nativeWindow is the peer's native handle (an X11
    Window). Without a window manager nobody would answer, so the window's own state property is written
    directly. Does nothing on other platforms or without a display. Message thread. */
void requestWindowManagerFullScreen (void* nativeWindow, bool fullScreen);
