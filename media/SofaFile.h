#pragma once

#include "dsp/HrtfSet.h"

#include <juce_core/juce_core.h>

#include <memory>

/** A measured head-related impulse response set in a SOFA file (AES69, netCDF-4 / HDF5, convention
    SimpleFreeFieldHRIR), turned into the binaural decoder's filters.

    Reading goes through libmysofa: load, check, cartesian source positions, then for each of BinauralDesign's 16
    virtual loudspeaker directions both ears' responses from the nearest measurement (interpolated with its
    neighbours as libmysofa does; the right ear's lookup is the mirror image of the left ear's, so that a symmetric
    head stays symmetric where a direction lies half way between measurements), at the file's own rate. Responses longer
   than BinauralDesign::maxMeasuredTaps (21.3 ms) are cut with a half-Hann fade over their last eighth, shorter ones are
   padded. BinauralDesign makes a two-eared set at that rate; HrtfSet then serves 44.1, 48 and 96 kHz (and any other
   rate on demand). The set also gets its own head grid for the parametric decoder: HrtfGrid::measure with, for
   each grid direction, both ears' responses of the nearest measurement (each ear its own, with the file's
   Data.Delay; not interpolated).

    Coverage: a set is refused when any virtual loudspeaker direction has no measurement within
    maxCoverageDegrees of it (e.g. a horizontal-only set, or one that stops above -15 degrees elevation): its
    response would come from a direction too far away to be that loudspeaker's.

    Every failure leaves nothing changed and gives a message for the user, translated with juce::translate, that
    names the file: missing or unreadable file; not a netCDF-4 / HDF5 file; damaged data (libmysofa's error code);
    no listener or receiver positions; not two receivers; not a head-related impulse response set libmysofa can use
    (its error code); a sample rate outside 8 .. 192 kHz; too few directions (naming the uncovered ones).

    Containment: libmysofa crashes or never returns on some damaged files (fuzz/findings/). Callers that must
    survive any file read it through loadCheckedHrtfSet, which first reads it in a child process.

    Thread-safety: every function may run on any thread except the audio thread (they read the disk, allocate
    and take up to some hundreds of milliseconds). */
class SofaFile final
{
public:
    /** Degrees: the farthest a measured direction may be from a virtual loudspeaker's to stand for it. */
    static constexpr double maxCoverageDegrees = 20.0;

    /** Files larger than this (bytes) are refused before they are read. */
    static constexpr juce::int64 maxFileBytes = juce::int64 (256) << 20;

    /** Reads the file and designs its binaural filters. On failure returns nullptr and sets `error` to a
        message for the user (translated with juce::translate, naming the file). */
    static std::shared_ptr<const HrtfSet> loadHrtfSet (const juce::File& file, juce::String& error);

    /** As loadHrtfSet, from the file's contents already in memory; `file` names it in the facts and messages. */
    static std::shared_ptr<const HrtfSet> loadHrtfSet (const juce::MemoryBlock& contents, const juce::File& file,
                                                       juce::String& error);

    /** Reads only the file's facts (no design). On failure, a message as loadHrtfSet's. */
    static juce::Result readFacts (const juce::File& file, HrtfSet::Facts& facts);

    /** Milliseconds a check in a child process may take before the reader counts as hung. */
    static constexpr int defaultCheckTimeoutMs = 10000;

    /** How a check in a child process ended. */
    struct CheckResult
    {
        enum class Verdict
        {
            accepted, // the child read the file (exit status 0)
            refused,  // the child's reader refused it (exit status 1)
            crashed,  // the child was killed by a signal while reading it
            hung,     // the child gave no answer in time and was killed
            unchecked // the child could not be started, or ended with another status
        };
        Verdict verdict = Verdict::unchecked;
        /** Empty when accepted; otherwise a message for the user naming the file (for a refusal, the child's). */
        juce::String message;

        bool accepted () const noexcept { return verdict == Verdict::accepted; }
    };

    /** Runs `command` with the file's full path appended as a child process and waits for it (up to timeoutMs):
        libmysofa crashes on some damaged files and never returns on others, and neither can be caught inside
        one process, so a file is read here only after a child has read it and lived. The command is a program
        that ends with checkHere's exit status: the program's own executable with its hidden option
        (ownCommand). The child's standard output carries its message; its standard error is discarded.
        Blocks the calling thread: any thread but the audio thread. */
    static CheckResult checkInChildProcess (const juce::File& file, const juce::StringArray& command,
                                            int timeoutMs = defaultCheckTimeoutMs);

    /** The child's side of checkInChildProcess: reads the file with loadHrtfSet. Returns the exit status: 0 when
        it was read, 1 when it was refused (its message, one line, written to standard output). */
    static int checkHere (const juce::File& file);

    /** This process's own executable followed by `hiddenOption`: the command for checkInChildProcess in a
        program that answers that option with checkHere. */
    static juce::StringArray ownCommand (const juce::String& hiddenOption);

    /** checkInChildProcess, then loadHrtfSet only when the child read the file. On failure returns nullptr and
        sets `error` (the check's message or the loader's). */
    static std::shared_ptr<const HrtfSet> loadCheckedHrtfSet (const juce::File& file, const juce::StringArray& command,
                                                              juce::String& error,
                                                              int timeoutMs = defaultCheckTimeoutMs);

    /** True when the file's name ends in .sofa or it starts with the HDF5 signature (as netCDF-4 and so SOFA
        files do). */
    static bool looksLikeSofa (const juce::File& file);

private:
    SofaFile () = delete;
};
