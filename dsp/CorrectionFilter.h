#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The equalisation of B-format (64 taps, 128 above 96 kHz): channel 0 (W) through its own filter, channels 1
    to 3 through a shared one, each channel with its own history that runs on across calls.

    Frames are 4 floats. Thread-safety: prepare while no filtering runs; process from one thread at a time.
    No allocation, no lock. */
class CorrectionFilter final
{
public:
    /** Silent when on (no filters) until prepare. */
    CorrectionFilter () = default;

    static constexpr int maxTaps = 128;

    /** Loads the filter for W and the one for X, Y, Z, `count` taps each (0 <= count <= maxTaps; 0 gives silence
        when on), and clears the histories. */
    void prepare (const std::array<const float*, 2>& filters, int count) noexcept;

    /** on: filters n frames (may be in place). off: copies them and leaves the histories untouched. */
    void process (const float* in, float* out, bool on, int n) noexcept;

private:
    static constexpr int block = 64;
    static constexpr int history = maxTaps - 1;

    void filterBlock (const float* in, float* out, int n) noexcept;

    alignas (64) float taps[2][maxTaps]{};
    int firstTap[2]{}, tapCount[2]{};
    // Per channel: the last 63 inputs, then the current block.
    alignas (64) float lines[4][history + block + 1]{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrectionFilter)
};
