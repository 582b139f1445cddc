#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

/** The rate-dependent coefficients of the signal-processing module for one sample rate: the binaural filters,
    the correction filters and the LFE low-pass. Every served rate has a set made for it: at 44.1, 48 and 96 kHz
    the built-in tables (FilterTables.h), at any other rate from lowestRate to highestRate a set designed the
    first time the rate is asked for (FilterDesign: the 44.1 kHz binaural set resampled, the correction filters
    and the low-pass designed for the rate). Both give the same responses at the same frequencies at every rate.

    A set never changes once made; sets are shared (std::shared_ptr) by every processor of the process.
    Thread-safety: forRate and design may be called from any control or worker thread at the same time; they
    allocate and designing takes some tens of milliseconds, so never call them on the audio thread. */
class FilterSet final
{
public:
    static constexpr double lowestRate = 8000.0;
    static constexpr double highestRate = 192000.0;
    static constexpr int maxBinauralTaps = 2048;  // the binaural set at 192 kHz has 1973 taps
    static constexpr int maxCorrectionTaps = 128; // above 96 kHz; 64 up to it

    /** Ok for a rate from lowestRate to highestRate (Hz); otherwise a failure whose message names the rate and
        the served range, fit to show the user. */
    static juce::Result checkRate (double sampleRate);

    /** The set for a rate (Hz): built-in or designed (once per rate and process, then kept). nullptr when
        checkRate fails. */
    static std::shared_ptr<const FilterSet> forRate (double sampleRate);

    /** A set made by the design method even at a built-in rate (where it equals the built-in set), not kept.
        nullptr when checkRate fails. */
    static std::shared_ptr<const FilterSet> design (double sampleRate);

    /** Number of binaural taps (all four filters have it) and of correction taps (both filters). */
    int binauralTaps () const noexcept { return int (binaural[0].size ()); }
    int correctionTaps () const noexcept { return int (correction[0].size ()); }

    double rate = 0.0;                            // Hz
    std::array<std::vector<float>, 4> binaural;   // left-ear filters of W, X, Y, Z
    std::array<std::vector<float>, 2> correction; // the filter for W, the one for X, Y, Z
    std::array<float, 5> lfe{};                   // b0, b1, b2, a1, a2 (feedback signs applied)

    // No leak detector: the kept sets live in a function-local cache that outlives the detector's counter.
};
