/*
 * Carries out the driver's steps that need Xlib or the settings file. A close request goes
 * straight to the window over a short connection of its own. A screenshot comes from ScreenReader
 * and is saved as PNG. The wait for the main window polls xdotool's search while the message loop
 * runs. The settings functions all go through settingsFileIn, so what writeSettings writes is what
 * storedSetting reads.
 */
#include "ProgramDriver.h"

#include "ScreenReader.h"

#include <X11/Xlib.h>

namespace ProgramDriver
{
    void requestClose (const juce::String& window)
    {
        auto* display = XOpenDisplay (nullptr);
        // With no X server there is nothing to send to, so the request is silently dropped.
        if (display == nullptr)
            return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        // The id comes as xdotool's decimal text; for example, "4194313" becomes window number
        // 4194313.
        event.xclient.window = (::Window)window.getLargeIntValue ();
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        // The first data word names the protocol being invoked and the second is its timestamp, as
        // a window manager's close button sends them.
        event.xclient.data.l[0] = (long)XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        // An empty event mask with propagation off delivers the event to the client that created
        // the window.
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        // Waits until the server has handled the event, so the caller can start waiting for the
        // window to go right away.
        XSync (display, False);
        XCloseDisplay (display);
    }

    juce::Image screenshot (const juce::String& window, const juce::File& file)
    {
        // FileOutputStream appends to an existing file, so the old file goes first; a failed grab
        // then leaves no PNG at all.
        file.deleteFile ();
        const auto image = ScreenReader ().grabWindow (window);
        if (image.isValid ())
        {
            juce::FileOutputStream out (file);
            juce::PNGImageFormat ().writeImageToStream (image, out);
        }
        return image;
    }

    juce::String waitForMainWindow (int timeoutMs, const std::function<bool ()>& stillRunning)
    {
        juce::String window;
        MessagePump::pumpUntil (
            [&]
            {
                // The anchored pattern matches only that exact title. Indexing an empty
                // StringArray gives an empty string, so window stays empty until a match shows.
                window = windowsNamed ("^Trevant Velorane$")[0];
                // An empty stillRunning function is never called; only a given one that returns
                // false ends the wait early.
                return window.isNotEmpty () || (stillRunning && !stillRunning ());
            },
            timeoutMs);
        return window;
    }

    juce::File settingsFileIn (const juce::File& configHome)
    {
        return configHome.getChildFile ("Trevant Velorane/Trevant Velorane.settings");
    }

    bool writeSettings (const juce::File& configHome,
                        std::initializer_list<std::pair<juce::String, juce::String>> values)
    {
        const auto file = settingsFileIn (configHome);
        if (!file.getParentDirectory ().createDirectory ())
            return false;
        juce::XmlElement properties ("PROPERTIES");
        // Each pair becomes its own VALUE element, so a repeated name gives two elements and
        // storedSetting reads back the first.
        for (const auto& [name, value] : values)
        {
            auto* v = properties.createNewChildElement ("VALUE");
            v->setAttribute ("name", name);
            v->setAttribute ("val", value);
        }
        // The whole file is replaced, so keys that were stored earlier but not passed here are
        // gone.
        return properties.writeTo (file);
    }

    juce::String storedSetting (const juce::File& configHome, const juce::String& key)
    {
        const auto xml = juce::XmlDocument::parse (settingsFileIn (configHome));
        // A missing file also parses to null, so it reports "(unreadable)" rather than "(none)".
        if (xml == nullptr)
            return "(unreadable)";
        for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
            if (v->getStringAttribute ("name") == key)
                return v->getStringAttribute ("val");
        return "(none)";
    }
} // namespace ProgramDriver
