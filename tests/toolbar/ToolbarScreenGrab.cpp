// Kept apart from the tests: Xlib's macros (KeyPress among them) clash with the framework's names.
#include "ToolbarTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace toolbartest
{
    juce::Image grabWindow (juce::Component& component)
    {
        // Opens a connection on every call and closes it before returning.
        auto* display = XOpenDisplay (nullptr);
        auto* peer = component.getPeer ();
        if (display == nullptr || peer == nullptr)
            return {};
        const auto w = component.getWidth (), h = component.getHeight ();
        XSync (display, False);
        // Reads the component's whole size from the window's origin.
        auto* xImage = XGetImage (display, (::Window) (juce::pointer_sized_uint)peer->getNativeHandle (), 0, 0,
                                  (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
        juce::Image image;
        // When the server returns nothing, the image stays default-constructed and invalid.
        if (xImage != nullptr)
        {
            image = juce::Image (juce::Image::RGB, w, h, false);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto p = XGetPixel (xImage, x, y);
                    // Red, green and blue are taken from bits 16, 8 and 0 of the pixel value.
                    image.setPixelAt (x, y,
                                      juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                    (juce::uint8) (p & 0xff)));
                }
            // The Xlib copy is freed once its pixels are in the image.
            XDestroyImage (xImage);
        }
        XCloseDisplay (display);
        return image;
    }
} // namespace toolbartest
