#pragma once

#include <juce_core/juce_core.h>

/** The machine-readable report of a batch command (--report json): one JSON object per input file, on a line of
    its own, so that a script (or the collector of a job scheduler) can read the lines as they come and join the
    reports of several machines by concatenating them.

    Each object has, in this order:
    - "source": the input path as given;
    - "output": the full path of the output, written or planned;
    - "status": "written", "failed", "interrupted" (stopped by a signal, nothing written) or "not started";
    - "error": why the file failed or was refused, or null;
    - "seconds": the time the render took, wall clock (0 for a file that never started).
    Pure functions; any thread. */
class BatchReport final
{
public:
    enum class Status
    {
        written,
        failed,
        interrupted,
        notStarted
    };

    /** The report line of one file (without the line end). */
    static juce::String line (const juce::String& source, const juce::String& output, Status status,
                              const juce::String& error, double seconds);

    /** JSON text as juce::JSON writes it, with the escapes it writes that JSON does not know (\a) replaced by
        their \u form, so that every JSON reader accepts the line. */
    static juce::String withStandardEscapes (const juce::String& json);

private:
    BatchReport () = delete;
};
