/*
 * Keeps a single progress line on stderr for a batch of files. Workers write each file's state
 * into an atomic permille slot without locking. Under outputMutex, the main thread reads all slots
 * to draw one line showing the total, the number done and each running file. Messages and stdout
 * results take the same mutex and erase the line first, so output never mixes with a half-drawn
 * line; the next redraw brings it back.
 */
#include "cli/ProgressDisplay.h"

#include <cstdio>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
    // Both markers lie outside 0..1000, the range setProgress can store, so a file's state and its
    // progress share one slot.
    constexpr int waiting = -1;
    constexpr int finished = 1001;

    int terminalWidth ()
    {
        winsize size{};
        // Reads the width of stderr's terminal. When the query fails or reports 20 columns or
        // fewer, 80 is used.
        if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20)
            return size.ws_col;
        return 80;
    }

    juce::String bar (double fraction, int width)
    {
        // Rounds to the nearest cell and clamps: fraction 0.45 at width 20 gives 9 '#' and 11 '-'.
        const auto filled = juce::jlimit (0, width, (int)std::lround (fraction * width));
        return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString ("-", width - filled) +
               "]";
    }
} // namespace

ProgressDisplay::ProgressDisplay (juce::StringArray fileNames, bool shouldDraw)
    : names (std::move (fileNames)), enabled (shouldDraw),
      permille (new std::atomic<int>[(size_t)juce::jmax (1, names.size ())])
{
    for (int i = 0; i < names.size (); ++i)
        permille[(size_t)i] = waiting;
}

ProgressDisplay::~ProgressDisplay ()
{
    finish ();
}

bool ProgressDisplay::stderrIsTerminal () noexcept
{
    return isatty (STDERR_FILENO) != 0;
}

void ProgressDisplay::setProgress (int index, double fraction) noexcept
{
    // Stored in thousandths, truncated and clamped: 0.4567 becomes 456, and values outside 0..1
    // become 0 or 1000.
    permille[(size_t)index] = juce::jlimit (0, 1000, (int)(fraction * 1000.0));
}

void ProgressDisplay::setFinished (int index) noexcept
{
    permille[(size_t)index] = finished;
}

juce::String ProgressDisplay::formatLine () const
{
    double done = 0.0;
    int complete = 0;
    juce::StringArray running;
    for (int i = 0; i < names.size (); ++i)
    {
        const int p = permille[(size_t)i].load ();
        // Finished files count whole but are not listed; waiting files (-1) add nothing and are
        // not listed either.
        if (p == finished)
        {
            done += 1.0;
            ++complete;
        }
        else if (p >= 0)
        {
            done += p / 1000.0;
            // Integer percent: 456 shows as 45%.
            running.add (names[i] + " " + juce::String (p / 10) + "%");
        }
    }

    // For example, three files with one finished, one at 500 and one waiting give 1.5 / 3, shown
    // as 50% (1/3).
    const auto overall = names.isEmpty () ? 1.0 : done / names.size ();
    auto line = bar (overall, 20) + " " + juce::String ((int)(overall * 100.0)) + "% (" + juce::String (complete) +
                "/" + juce::String (names.size ()) + ")";
    if (!running.isEmpty ())
        line << "  " << running.joinIntoString ("  ");

    const int width = terminalWidth () - 1;
    // Cut one column short of the terminal width so the line never wraps, since a wrapped line
    // could not be erased with a single carriage return.
    return line.length () > width ? line.substring (0, width) : line;
}

void ProgressDisplay::clearLineLocked ()
{
    if (lineShown)
    {
        // Carriage return, then the ANSI erase-to-end-of-line sequence.
        std::cerr << "\r\x1b[K" << std::flush;
        lineShown = false;
    }
}

void ProgressDisplay::drawLocked ()
{
    if (!enabled)
        return;
    std::cerr << "\r\x1b[K" << formatLine () << std::flush;
    lineShown = true;
}

void ProgressDisplay::message (const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (outputMutex);
    clearLineLocked ();
    // The line is erased before the message is printed; it returns only at the next redraw.
    std::cerr << text << std::endl;
}

void ProgressDisplay::stdoutLine (const juce::String& text)
{
    const std::lock_guard<std::mutex> lock (outputMutex);
    // The progress line is erased even when stdout is closed, because the two streams may share
    // one terminal.
    clearLineLocked ();
    if (!stdoutOpen)
        return;
    std::cout << text << std::endl;
    // The reader went away (SIGPIPE is ignored during a batch): stop printing, but let the renders finish.
    if (!std::cout)
        stdoutOpen = false;
}

void ProgressDisplay::redraw ()
{
    const std::lock_guard<std::mutex> lock (outputMutex);
    drawLocked ();
}

void ProgressDisplay::finish ()
{
    const std::lock_guard<std::mutex> lock (outputMutex);
    clearLineLocked ();
}
