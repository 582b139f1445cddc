#pragma once

#include <juce_core/juce_core.h>

/** Sends OSC messages with liblo's oscsend (Debian's liblo-tools), an implementation independent of the
    framework's, so that the tests hear what a real tracker's packets look like. */
namespace OscSend
{
    /** Sends one message to 127.0.0.1:port, e.g. send (7000, "/ypr", "fff", {"90", "0", "0"}). True when oscsend
        ran and said it sent. */
    inline bool send (int port, const juce::String& address, const juce::String& types, const juce::StringArray& values)
    {
        juce::StringArray command{"oscsend", "127.0.0.1", juce::String (port), address, types};
        command.addArray (values);
        juce::ChildProcess process;
        if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;
        process.readAllProcessOutput ();
        return process.waitForProcessToFinish (10000) && process.getExitCode () == 0;
    }

    /** A UDP port no one listens on now (the system's choice of a free one). */
    inline int freePort ()
    {
        juce::DatagramSocket socket;
        socket.bindToPort (0);
        return socket.getBoundPort ();
    }
} // namespace OscSend
