#include "app/VeloraneApplication.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
    /** Why the program cannot show a window, or an empty string when an X display answers. Asked before the
        framework starts: without a display it would build the main window anyway and crash while centring it. */
    std::string missingDisplayReason ()
    {
#if JUCE_LINUX || JUCE_BSD
        const char* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == 0)
            return "no X display, DISPLAY is not set";
        auto* display = XOpenDisplay (name);
        if (display == nullptr)
            return "cannot open the X display \"" + std::string (name) + "\"";
        XCloseDisplay (display);
#endif
        return {};
    }
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (VeloraneApplication)

int main (int argc, char* argv[])
{
    if (const auto reason = missingDisplayReason (); !reason.empty ())
    {
        std::fprintf (stderr,
                      "trevant-velorane: %s; set DISPLAY to a running X display, or run under Xvfb as the README "
                      "shows (Xvfb :9 & DISPLAY=:9 trevant-velorane)\n",
                      reason.c_str ());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**)argv);
}
