#pragma once

#include <juce_core/juce_core.h>

/** What the tests of the render commands (export, convert) share: the built `velorane` (VL_VELORANE_EXE) run in a
    folder, and a file's bytes. */
namespace rendercommands
{
    struct Run
    {
        int exitCode = -1;
        juce::String output;
    };

    /** Runs the built `velorane` in folder with args; output holds stdout (and stderr when asked). */
    inline Run velorane (const juce::File& folder, const juce::StringArray& args, bool withStderr = true)
    {
        const auto previous = juce::File::getCurrentWorkingDirectory ();
        folder.setAsCurrentWorkingDirectory ();
        juce::StringArray command{VL_VELORANE_EXE};
        command.addArray (args);

        juce::ChildProcess process;
        Run run;
        if (process.start (command, withStderr ? (juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
                                               : juce::ChildProcess::wantStdOut))
        {
            run.output = process.readAllProcessOutput ();
            process.waitForProcessToFinish (60000);
            run.exitCode = (int)process.getExitCode ();
        }
        previous.setAsCurrentWorkingDirectory ();
        return run;
    }

    inline juce::MemoryBlock bytes (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }
} // namespace rendercommands
