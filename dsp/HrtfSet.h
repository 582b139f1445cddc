#pragma once

#include "dsp/BinauralFilters.h"
#include "dsp/ParametricHead.h"
#include "dsp/HrtfGrid.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>

/** A head-related transfer function set the binaural decoder can use in place of its built-in filters:
    what a measured set (a SOFA file, see SofaFile) turns into once it has been designed into binaural filters.

    It holds the filters at the rate they were designed at (the master) and serves any rate the module serves
    (FilterSet::lowestRate .. highestRate): the master's rate as it is, others by band-limited resampling of the
    master (FilterDesign::resampleResponse), cut with a half-Hann fade where the result would be longer than
    BinauralConvolver::maxTaps. The sets at 44.1, 48 and 96 kHz are made when the set is constructed; others
    the first time they are asked for, then kept. The head as the parametric decoder reads it (ParametricHead) is
    kept per rate the same way, so the kernels of every change to this head share it.

    Immutable once made, shared through std::shared_ptr<const HrtfSet>. Thread-safety: filtersForRate may be
    called from any control or worker thread at the same time (never from the audio thread: it may resample,
    which allocates and takes milliseconds). */
class HrtfSet final
{
public:
    /** What the user is shown about a set, and `velorane info --json` prints. */
    struct Facts
    {
        juce::String name;         // short name for the user: the file name without extension
        juce::String sourcePath;   // the file it was read from (absolute), empty when made in memory
        int directions = 0;        // measured directions
        int receivers = 0;         // ears (2 for a head)
        double sampleRate = 0.0;   // of the measurements, Hz
        int filterLength = 0;      // taps of each measured response
        juce::String listenerName; // the file's ListenerShortName attribute, may be empty
        juce::String databaseName; // the file's DatabaseName attribute, may be empty
        juce::String title;        // the file's Title attribute, may be empty
    };

    /** master: the designed filters at master.rate (which must be served by the module); grid: the same head
        in the parametric decoder's form (nullptr: the built-in head's grid). */
    HrtfSet (Facts facts, BinauralFilters master, std::shared_ptr<const HrtfGrid> grid = nullptr);

    const Facts& facts () const noexcept { return setFacts; }

    /** The head's grid for the parametric decoder. */
    const HrtfGrid& grid () const noexcept { return headGrid != nullptr ? *headGrid : HrtfGrid::builtIn (); }

    /** The filters for a rate in Hz; nullptr for a rate the module does not serve (FilterSet::checkRate). */
    std::shared_ptr<const BinauralFilters> filtersForRate (double sampleRate) const;

    /** The head for the parametric decoder at a rate in Hz (for a set without a grid of its own, the built-in
        head's, shared with it); nullptr for a rate the module does not serve. Any control or worker thread, as
        filtersForRate. */
    std::shared_ptr<const ParametricHead> parametricHeadForRate (double sampleRate) const;

private:
    const Facts setFacts;
    std::shared_ptr<const BinauralFilters> master; // at its own design rate
    std::shared_ptr<const HrtfGrid> headGrid;
    mutable std::mutex cacheMutex;
    mutable std::map<double, std::shared_ptr<const BinauralFilters>> cache;
    mutable std::map<double, std::shared_ptr<const ParametricHead>> parametricHeads; // under cacheMutex

    std::shared_ptr<const BinauralFilters> make (double sampleRate) const;
    std::shared_ptr<const ParametricHead> makeParametricHead (double sampleRate) const;

    // No leak detector: the set in use is held by the process-wide processor, which outlives the detector.
    JUCE_DECLARE_NON_COPYABLE (HrtfSet)
};
