#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** The batch commands' progress line on stderr: overall progress and the files being rendered, redrawn in
    place. Drawn only when enabled (stderr is a terminal and --quiet was not given); messages are printed
    either way, on their own lines above the progress line.

    Thread-safety: setProgress is lock-free from any worker thread; message, stdoutLine and redraw lock an
    internal mutex and may be called from any thread. */
class ProgressDisplay final
{
public:
    ProgressDisplay (juce::StringArray fileNames, bool enabled);
    ~ProgressDisplay ();

    /** fraction 0..1 of file index; started marks it as running. */
    void setProgress (int index, double fraction) noexcept;
    void setFinished (int index) noexcept;

    /** A line on stderr (errors, warnings). */
    void message (const juce::String& text);
    /** A line on stdout (results). Once a write fails (a closed pipe) nothing more is printed there. */
    void stdoutLine (const juce::String& text);

    /** Draws the progress line (when enabled). */
    void redraw ();
    /** Removes the progress line for good. */
    void finish ();

    /** Whether stderr is a terminal. */
    static bool stderrIsTerminal () noexcept;

private:
    juce::String formatLine () const;
    void clearLineLocked ();
    void drawLocked ();

    const juce::StringArray names;
    const bool enabled;
    std::unique_ptr<std::atomic<int>[]> permille; // -1 waiting, 0..1000 running, 1001 finished
    std::mutex outputMutex;
    bool lineShown = false;
    bool stdoutOpen = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressDisplay)
};
