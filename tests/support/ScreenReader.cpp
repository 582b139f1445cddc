// Kept apart from the tests: Xlib's macros (KeyPress among them) clash with the framework's names.
#include "ScreenReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// One connection per object, opened on the default display; it stays null without a server, and
// every method checks for that before any X call.
ScreenReader::ScreenReader () : display (XOpenDisplay (nullptr)) {}

ScreenReader::~ScreenReader ()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

namespace
{
    // Reads each pixel value as 8-bit red, green and blue at bits 16, 8 and 0, producing an opaque
    // RGB image of w by h.
    juce::Image toImage (XImage* xImage, int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const auto pixel = XGetPixel (xImage, x, y);
                image.setPixelAt (x, y,
                                  juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff),
                                                (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff)));
            }
        return image;
    }
} // namespace

juce::Image ScreenReader::grab (juce::Component& component) const
{
    auto* peer = component.getPeer ();
    // A component not on the desktop has no peer and so no X window to read.
    if (display == nullptr || peer == nullptr)
        return {};
    const auto w = component.getWidth (), h = component.getHeight ();
    XSync (display, False);
    // Reads from the window's origin at the component's size, through the peer's native window.
    auto* xImage = XGetImage (display, (::Window) (juce::pointer_sized_uint)peer->getNativeHandle (), 0, 0, (unsigned)w,
                              (unsigned)h, AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};
    auto image = toImage (xImage, w, h);
    // The Xlib copy is freed once the pixels have been converted.
    XDestroyImage (xImage);
    return image;
}

juce::Image ScreenReader::grab (const juce::String& windowId, juce::Rectangle<int> area) const
{
    // An empty area returns an invalid image without asking the server.
    if (display == nullptr || area.isEmpty ())
        return {};
    XSync (display, False);
    auto* xImage = XGetImage (display, (::Window)windowId.getLargeIntValue (), area.getX (), area.getY (),
                              (unsigned)area.getWidth (), (unsigned)area.getHeight (), AllPlanes, ZPixmap);
    if (xImage == nullptr)
        return {};
    auto image = toImage (xImage, area.getWidth (), area.getHeight ());
    XDestroyImage (xImage);
    return image;
}

namespace
{
    /** Xlib's default handler ends the process on an error; a window may vanish between two requests. */
    class IgnoredXErrors final
    {
    public:
        // The handler returns 0 for every X error; it is process-wide while the object lives, and
        // the destructor puts back the previous one.
        IgnoredXErrors () : previous (XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; })) {}
        ~IgnoredXErrors () { XSetErrorHandler (previous); }

    private:
        XErrorHandler previous;
    };
} // namespace

juce::Image ScreenReader::grabWindow (const juce::String& windowId) const
{
    if (display == nullptr)
        return {};
    // Held across every request below, so a window vanishing midway makes a call fail instead of
    // ending the process.
    const IgnoredXErrors ignored;
    const auto window = (::Window)windowId.getLargeIntValue ();
    XWindowAttributes attributes{};
    // A zero status means the window is gone; a window that is not viewable has no pixels to read.
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    ::Window child = 0;
    // Finds the window's origin in root coordinates, so it can be clipped against the screen.
    XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child);
    // Only what lies on the screen can be read (the server refuses a rectangle reaching past it).
    const juce::Rectangle<int> screen (0, 0, WidthOfScreen (attributes.screen), HeightOfScreen (attributes.screen));
    // For example, a 300 by 200 window at (-100, 50) on a 1024 by 768 screen gives (0, 50, 200,
    // 200); translating by (100, -50) gives (100, 0, 200, 200) in the window's own pixels.
    const auto onScreen = juce::Rectangle<int> (x, y, attributes.width, attributes.height).getIntersection (screen);
    // A window lying wholly off the screen gives an empty area, which grab turns into an invalid
    // image.
    return grab (windowId, onScreen.translated (-x, -y));
}

void ScreenReader::movePointer (const juce::String& windowId, juce::Point<int> p) const
{
    if (display == nullptr)
        return;
    // With no source window, the pointer moves to p relative to the destination window's origin.
    XWarpPointer (display, None, (::Window)windowId.getLargeIntValue (), 0, 0, 0, 0, p.x, p.y);
    XSync (display, False);
}
