#pragma once

#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

/** Driving another process's windows on the test display as a user does: xdotool for the mouse and the keyboard,
    `import -window` for screenshots, and the window manager's close request sent by hand (a bare X server has no
    window manager). Window ids are X11 ids as decimal text, as xdotool prints them. Message thread of the test. */
namespace ProgramDriver
{
    /** Runs a program with these arguments (no shell, no quoting) to its end; returns its output. */
    inline juce::String runArgs (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        if (!process.start (arguments, juce::ChildProcess::wantStdOut))
            return {};
        auto output = process.readAllProcessOutput ();
        process.waitForProcessToFinish (10000);
        return output;
    }

    /** Sets an environment variable for the lifetime of the object (children started meanwhile inherit it). */
    class ScopedEnvironment final
    {
    public:
        ScopedEnvironment (const char* variable, const juce::String& value) : name (variable)
        {
            if (const char* old = std::getenv (variable))
                previous = std::string (old), hadValue = true;
            setenv (variable, value.toRawUTF8 (), 1);
        }
        ~ScopedEnvironment ()
        {
            if (hadValue)
                setenv (name, previous.c_str (), 1);
            else
                unsetenv (name);
        }

    private:
        const char* name;
        std::string previous;
        bool hadValue = false;
    };

    /** Pixels of the image within area that are (nearly, 6 levels per component) the colour. */
    inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        const auto clipped = area.getIntersection (image.getBounds ());
        for (int y = clipped.getY (); y < clipped.getBottom (); ++y)
            for (int x = clipped.getX (); x < clipped.getRight (); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed () - colour.getRed ()) <= 6 &&
                    std::abs (p.getGreen () - colour.getGreen ()) <= 6 &&
                    std::abs (p.getBlue () - colour.getBlue ()) <= 6)
                    ++n;
            }
        return n;
    }

    /** The visible top-level windows whose title matches the pattern (xdotool's regular expression). */
    inline juce::StringArray windowsNamed (const juce::String& pattern)
    {
        auto found = juce::StringArray::fromLines (runArgs ({"xdotool", "search", "--onlyvisible", "--name", pattern}));
        found.removeEmptyStrings ();
        return found;
    }

    /** The window's title. */
    inline juce::String windowName (const juce::String& window)
    {
        return runArgs ({"xdotool", "getwindowname", window}).trim ();
    }

    /** The window's position on the screen and its size. */
    inline juce::Rectangle<int> windowBounds (const juce::String& window)
    {
        // e.g. "X=288\nY=180\nWIDTH=1024\nHEIGHT=640\nSCREEN=0"
        const auto lines = juce::StringArray::fromLines (runArgs ({"xdotool", "getwindowgeometry", "--shell", window}));
        const auto value = [&lines] (const char* key)
        {
            for (const auto& line : lines)
                if (line.startsWith (juce::String (key) + "="))
                    return line.fromFirstOccurrenceOf ("=", false, false).getIntValue ();
            return 0;
        };
        return {value ("X"), value ("Y"), value ("WIDTH"), value ("HEIGHT")};
    }

    /** A screenshot of the window as the X server has it now, kept as a PNG file; invalid when the window could
        not be read. */
    juce::Image screenshot (const juce::String& window, const juce::File& file);

    /** Clicks a mouse button (1 left, 3 right) at a point of the window, `count` times. (No --sync: xdotool would
        wait in vain for a motion when the pointer is already there.) */
    inline void click (const juce::String& window, juce::Point<int> p, int button = 1, int count = 1)
    {
        runArgs ({"xdotool", "mousemove", "--window", window, juce::String (p.x), juce::String (p.y), "click",
                  "--repeat", juce::String (count), "--delay", "80", juce::String (button)});
    }

    /** Presses the left button at from, moves to to in a few steps, and releases it there. */
    inline void drag (const juce::String& window, juce::Point<int> from, juce::Point<int> to)
    {
        runArgs ({"xdotool", "mousemove", "--window", window, juce::String (from.x), juce::String (from.y), "mousedown",
                  "1"});
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
        {
            const auto p = from + (to - from) * i / steps;
            runArgs ({"xdotool", "mousemove", "--window", window, juce::String (p.x), juce::String (p.y)});
        }
        runArgs ({"xdotool", "mouseup", "1"});
    }

    /** Gives the window the keyboard focus (there is no window manager to do it on a click). */
    inline void focus (const juce::String& window)
    {
        runArgs ({"xdotool", "windowfocus", "--sync", window});
    }

    /** Gives the window the keyboard focus and presses the keys (xdotool names, e.g. "ctrl+i Return"). */
    inline void pressKeys (const juce::String& window, const juce::StringArray& keys)
    {
        focus (window);
        juce::StringArray arguments{"xdotool", "key", "--delay", "40"};
        arguments.addArray (keys);
        runArgs (arguments);
    }

    /** Types the text into the window that has the keyboard focus. */
    inline void type (const juce::String& text)
    {
        runArgs ({"xdotool", "type", "--delay", "10", text});
    }

    /** Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW). */
    void requestClose (const juce::String& window);

    /** Waits, running the message loop, for the program's main window to show; its id, empty when it did not come
        within the time or when stillRunning (if given) says the program has ended. */
    juce::String waitForMainWindow (int timeoutMs = 20000, const std::function<bool ()>& stillRunning = {});

    /** The settings file the program reads when XDG_CONFIG_HOME is configHome (the framework's XML properties). */
    juce::File settingsFileIn (const juce::File& configHome);

    /** Writes the program's settings file under configHome, as the program keeps it, holding just these keys and
        values; false when it could not be written. */
    bool writeSettings (const juce::File& configHome,
                        std::initializer_list<std::pair<juce::String, juce::String>> values);

    /** One value of the settings file under configHome as the program stored it; "(none)" when the key is not
        there, "(unreadable)" when the file is not the framework's XML. */
    juce::String storedSetting (const juce::File& configHome, const juce::String& key);
} // namespace ProgramDriver
