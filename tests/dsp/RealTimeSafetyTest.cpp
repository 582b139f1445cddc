/*
 * Counts heap allocations while every processing call runs, at the built-in 48 kHz rate and the
 * designed 192 kHz one, and expects none over a hundred blocks of mixed sizes. All buffers, the
 * rotation and the custom angles are set up before the counting scope opens, so only the
 * processing itself is counted. A last check proves the counter does register an ordinary vector
 * allocation.
 */
#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/DspTestSupport.h"
#include "dsp/AmbiProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

TEST (RealTimeSafety, ProcessingFunctionsNeverAllocate)
{
    // A built-in set and a designed one (the longest filters).
    for (double rate : {48000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        auto dsp = std::make_unique<AmbiProcessor> ();
        dsp->prepareForRate (rate);
        std::vector<float> a (64 * 4, 0.25f), b (64 * 4), out (64 * 6);
        dsp->setRotation (10, 20, 30, int (rate));
        dsp->setCustomStereoAngles (300, 10, 60, -10, int (rate));

        // Starts at -1 so that a count never read would fail the zero check.
        int64_t allocations = -1;
        {
            AudioThreadAllocations::Scope counter;
            for (int block = 0; block < 100; ++block)
            {
                // Every third block (0, 3, 6, ...) has 17 frames instead of 64, so partial and odd
                // block sizes are also covered.
                const int n = block % 3 == 0 ? 17 : 64;
                AmbiProcessor::aFormatToFuma (a.data (), b.data (), MicPosition::Upright, n);
                AmbiProcessor::aFormatToAmbix (a.data (), b.data (), MicPosition::Endfire, n);
                AmbiProcessor::ambixToFuma (a.data (), b.data (), n);
                dsp->correctionFilter (b.data (), b.data (), true, n);
                dsp->correctionFilter (b.data (), b.data (), false, n);
                dsp->rotate (b.data (), b.data (), n);
                AmbiProcessor::decodeStereo (b.data (), out.data (), n);
                dsp->decodeBinaural (b.data (), out.data (), n);
                dsp->decodeSurround51 (b.data (), out.data (), n);
                dsp->decodeCustomStereo (b.data (), out.data (), n);
            }
            // Read inside the braces, while the scope is still open.
            allocations = counter.count ();
        }
        EXPECT_EQ (allocations, 0);
    }

    // The counter itself works: a vector allocates.
    AudioThreadAllocations::Scope counter;
    std::vector<int> v (10);
    EXPECT_GT (counter.count (), 0);
}
