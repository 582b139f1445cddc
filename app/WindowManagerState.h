#pragma once

/** What the X11 window manager is told about a top-level window, beyond what the framework tells it.
    nativeWindow is the peer's native handle (an X11 Window). Both do nothing on other platforms or without a
    display. Message thread. */

/** Asks the window manager to show the window full screen (without its title bar and frame) or to return it to
    normal, through the window's _NET_WM_STATE. Without a window manager nobody would answer, so the window's own
    state property is written directly. */
void requestWindowManagerFullScreen (void* nativeWindow, bool fullScreen);

/** Adds the minimum and maximum size (pixels) to the window's size hints. The framework writes these hints anew,
    with the position and size only, whenever it moves or resizes the window, so call this after each change. */
void keepWindowManagerSizeLimits (void* nativeWindow, int minWidth, int minHeight, int maxWidth, int maxHeight);
