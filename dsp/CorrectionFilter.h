#pragma once

#include "dsp/FilterTables.h"

#include <juce_core/juce_core.h>

/** The 64-tap equalisation of B-format: channel 0 (W) through its own filter, channels 1 to 3 through a shared
    one, each channel with its own history that runs on across calls.

    Frames are 4 floats. Thread-safety: prepare while no filtering runs; process from one thread at a time.
    No allocation, no lock. */
class CorrectionFilter final
{
public:
    CorrectionFilter () = default;

    /** Loads the filters of set 0 (44.1 kHz), 1 (48 kHz) or 2 (96 kHz) and clears the histories. */
    void prepare (int rateSet) noexcept;

    /** on: filters n frames (may be in place). off: copies them and leaves the histories untouched. */
    void process (const float* in, float* out, bool on, int n) noexcept;

private:
    static constexpr int block = 64;
    static constexpr int history = correctionFilterTaps - 1;

    void filterBlock (const float* in, float* out, int n) noexcept;

    alignas (64) float taps[2][correctionFilterTaps]{};
    int firstTap[2]{}, tapCount[2]{};
    // Per channel: the last 63 inputs, then the current block.
    alignas (64) float lines[4][history + block + 1]{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrectionFilter)
};
