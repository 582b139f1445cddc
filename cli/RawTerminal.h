#pragma once

#include <juce_core/juce_core.h>

#include <string>

#include <termios.h>

/** Raw, unechoed single-key input on an interactive terminal while it lives: the previous settings come back
    on destruction. Ctrl-C keeps raising SIGINT. Without a terminal on standard input it does nothing and reads
    no keys. Made, used and destroyed on one thread (the main thread). */
class RawTerminal final
{
public:
    RawTerminal ();
    ~RawTerminal ();

    /** The bytes typed since the last call, without waiting. */
    std::string readKeys () const;

private:
    termios saved{};
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawTerminal)
};
