#pragma once

/** Keeps the JACK client library's own messages off standard error.

    Whenever a device manager probes for JACK and no server runs, the library prints a burst of connection
    errors ("Cannot connect to server socket", ...) of its own. JUCE loads that library at run time; quiet()
    loads the same library first and replaces its error and information printers with ones that drop the text,
    so the host can say what went wrong in one line of its own.

    Call it before the first device manager probes the device types: the command line's play does, and so
    should the program at start-up. Without the library installed it does nothing. Any thread; the work is
    done once. */
class JackLibraryMessages final
{
public:
    JackLibraryMessages () = delete;

    /** True when the library was found and its printers replaced. */
    static bool quiet ();
};
