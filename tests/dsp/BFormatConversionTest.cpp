/*
 * Checks AmbiProcessor's static A-format to B-format conversions, in both FuMa and AmbiX channel
 * order, on single frames with fixed expected values for each mic position. It also checks
 * in-place use, the pass-through for unknown positions and ambixToFuma. Then it checks the
 * correction filter: its impulse response against correctionFilterTable, and that it bypasses
 * bit-exactly without moving its histories.
 */
#include "dsp/AmbiProcessor.h"
#include "dsp/FilterTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

namespace
{
    using Frame = std::array<float, 4>;

    // One A-format input frame with its expected output in both orderings; the X, Y and Z values
    // are the same, only reordered, while W differs.
    struct AToBCase
    {
        MicPosition position;
        Frame in;
        Frame fuma;  // W, X, Y, Z
        Frame ambix; // W, Y, Z, X
    };

    // W from one capsule at 1 in each ordering; an all-ones input gives four times these (4 ×
    // 0.40831938 = 1.6332775).
    constexpr float wFuma1 = 0.40831938f, wAmbix1 = 0.57676649f;

    // UpsideDown with capsule 0 must match Upright with capsule 1, and EndfireInvert with capsule
    // 0 must match Endfire with capsule 3. Equal capsules cancel X, Y and Z.
    const AToBCase aToBCases[] = {
        {MicPosition::Upright, {1, 0, 0, 0}, {wFuma1, 1, 1, 1}, {wAmbix1, 1, 1, 1}},
        {MicPosition::Upright, {0, 1, 0, 0}, {wFuma1, 1, -1, -1}, {wAmbix1, -1, -1, 1}},
        {MicPosition::UpsideDown, {1, 0, 0, 0}, {wFuma1, 1, -1, -1}, {wAmbix1, -1, -1, 1}},
        {MicPosition::Endfire, {1, 0, 0, 0}, {wFuma1, 1, 1, -1}, {wAmbix1, 1, -1, 1}},
        {MicPosition::Endfire, {0, 0, 0, 1}, {wFuma1, 1, -1, 1}, {wAmbix1, -1, 1, 1}},
        {MicPosition::EndfireInvert, {1, 0, 0, 0}, {wFuma1, 1, -1, 1}, {wAmbix1, -1, 1, 1}},
        {MicPosition::Upright, {1, 1, 1, 1}, {1.6332775f, 0, 0, 0}, {2.3070660f, 0, 0, 0}},
        {MicPosition::EndfireInvert, {1, 1, 1, 1}, {1.6332775f, 0, 0, 0}, {2.3070660f, 0, 0, 0}},
    };
} // namespace

TEST (BFormatConversion, AFormatToFumaAndAmbixForEachPosition)
{
    for (const auto& c : aToBCases)
    {
        SCOPED_TRACE (static_cast<int> (c.position));
        Frame fuma{}, ambix{};
        // Each call converts one interleaved frame of four floats.
        AmbiProcessor::aFormatToFuma (c.in.data (), fuma.data (), c.position, 1);
        AmbiProcessor::aFormatToAmbix (c.in.data (), ambix.data (), c.position, 1);
        for (size_t i = 0; i < 4; ++i)
        {
            // The tolerances only allow for float rounding.
            EXPECT_NEAR (fuma[i], c.fuma[i], 2e-7f) << "FuMa " << i;
            EXPECT_NEAR (ambix[i], c.ambix[i], 3e-7f) << "AmbiX " << i;
        }
    }
}

TEST (BFormatConversion, ConversionsRunInPlaceAndUnknownPositionLeavesFramesAlone)
{
    Frame frame{0.25f, -0.5f, 0.125f, 1.0f};
    const Frame original = frame;
    // Both MicPosition::Unknown and the out-of-range value 17 must leave the frame untouched, even
    // in place.
    AmbiProcessor::aFormatToFuma (frame.data (), frame.data (), MicPosition::Unknown, 1);
    EXPECT_EQ (frame, original);
    AmbiProcessor::aFormatToAmbix (frame.data (), frame.data (), static_cast<MicPosition> (17), 1);
    EXPECT_EQ (frame, original);

    Frame copy{};
    AmbiProcessor::aFormatToFuma (original.data (), copy.data (), MicPosition::Endfire, 1);
    // The in-place result must equal the out-of-place one, so each frame's inputs are all read
    // before any output is written.
    AmbiProcessor::aFormatToFuma (frame.data (), frame.data (), MicPosition::Endfire, 1);
    EXPECT_EQ (frame, copy);

    // ambixToFuma scales W, and X moves from the fourth slot to the second: {1,0,0,1} becomes
    // {0.70794576,1,0,0}.
    Frame ambix{1, 0, 0, 1}; // W, Y, Z, X
    AmbiProcessor::ambixToFuma (ambix.data (), ambix.data (), 1);
    EXPECT_EQ (ambix, (Frame{0.70794576f, 1, 0, 0}));
}

TEST (CorrectionFilter, OffIsBitExactOnOutputsTapsAndKeepsHistories)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    // After prepare(0) the taps come from correctionFilterTable[0]; after prepare(1), below, they
    // come from table [1].
    dsp->prepare (0);

    // A unit impulse on W gives the W taps on channel 0, nothing elsewhere.
    std::vector<float> block (64 * 4, 0.0f);
    block[0] = 1.0f;
    dsp->correctionFilter (block.data (), block.data (), true, 64);
    for (int k = 0; k < 64; ++k)
    {
        // The block is 64 interleaved frames, so channel 0 of frame k sits at 4k and must equal
        // tap k exactly.
        EXPECT_EQ (block[size_t (4 * k)], correctionFilterTable[0][0][k]) << k;
        EXPECT_EQ (block[size_t (4 * k + 1)], 0.0f);
    }

    // Off: bit-exact copy (including odd values) and the histories stay where the last filtered block left them.
    std::vector<float> odd (32 * 4);
    for (size_t i = 0; i < odd.size (); ++i)
        odd[i] = float (i) * 0.37f - 3.0f;
    auto copy = odd;
    dsp->prepare (1);
    std::vector<float> impulse (4 * 8, 0.0f);
    impulse[1] = 1.0f; // X
    // An 8-frame X impulse fills the histories, then 32 frames pass with the filter off, then 56
    // silent frames run with it on.
    dsp->correctionFilter (impulse.data (), impulse.data (), true, 8);
    dsp->correctionFilter (copy.data (), copy.data (), false, 32);
    // memcmp demands identical bits, which EXPECT_EQ on floats would not (it treats -0 and +0 as
    // equal).
    EXPECT_EQ (0, std::memcmp (copy.data (), odd.data (), odd.size () * sizeof (float)));

    std::vector<float> silence (4 * 56, 0.0f);
    dsp->correctionFilter (silence.data (), silence.data (), true, 56);
    // The silent block continues the X response at tap 8, which proves the bypassed block left the
    // history untouched.
    for (int k = 8; k < 64; ++k)
        EXPECT_EQ (silence[size_t (4 * (k - 8) + 1)], correctionFilterTable[1][1][k]) << "X tap " << k;
}
