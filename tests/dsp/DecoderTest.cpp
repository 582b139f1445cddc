/*
 * Checks AmbiProcessor's three decoders and a standalone CustomStereoDecoder, reading four-float
 * input frames and writing six-float output frames. Stereo is checked one input component at a
 * time. 5.1 is fed a steady first component in 64-frame chunks, so that float 3 can be followed as
 * it rises. Custom stereo is checked before any angles are set, across its 768-frame ramp, and by
 * the weights it ends on.
 */
#include "dsp/AmbiProcessor.h"
#include "dsp/CustomStereoDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace
{
    using Frame = std::array<float, 4>;
    using Out = std::array<float, 6>;

    struct StereoCase
    {
        Frame in;
        float left, right;
    };
} // namespace

TEST (Decoders, StereoIsTwoCardioidsAtPlusMinus45)
{
    // The second and third components each give half of the first's output (0.3548134 = 0.7096268
    // / 2): the second with the same sign on both sides, the third with opposite signs. The fourth
    // gives nothing.
    const StereoCase cases[] = {
        {{1, 0, 0, 0}, 0.7096268f, 0.7096268f},
        {{0, 0, 1, 0}, 0.3548134f, -0.3548134f},
        {{0, 1, 0, 0}, 0.3548134f, 0.3548134f},
        {{0, 0, 0, 1}, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        // Filled with 9 beforehand, so any write past the two stereo floats shows up.
        Out out{9, 9, 9, 9, 9, 9};
        AmbiProcessor::decodeStereo (c.in.data (), out.data (), 1);
        EXPECT_FLOAT_EQ (out[0], c.left);
        EXPECT_FLOAT_EQ (out[1], c.right);
        for (size_t i = 2; i < 6; ++i)
            EXPECT_EQ (out[i], 9.0f) << "floats 2 to 5 stay untouched";
    }
}

TEST (Decoders, Surround51MatrixAndLfeRise)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepare (1);
    const int frames = 48000 / 5; // 200 ms
    std::vector<float> in (size_t (frames) * 4, 0.0f), out (size_t (frames) * 6, 0.0f);
    for (int i = 0; i < frames; ++i)
        in[size_t (4 * i)] = 1.0f;
    for (int start = 0; start < frames; start += 64)
        dsp->decodeSurround51 (in.data () + 4 * start, out.data () + 6 * start, std::min (64, frames - start));

    // The first frame already carries 0.70710677 on every channel except 3, which starts near
    // zero.
    for (int ch : {0, 1, 2, 4, 5})
        EXPECT_FLOAT_EQ (out[size_t (ch)], 0.70710677f) << ch;
    EXPECT_LT (out[3], 0.001f);
    EXPECT_GT (out[size_t (6 * (480 - 1) + 3)], 0.5f);                // rises within tens of milliseconds
    EXPECT_NEAR (out[size_t (6 * (frames - 1) + 3)], 0.9997f, 5e-4f); // the low-pass's gain at 0 Hz

    const Frame leftSurround{0, 0, 1, 0};
    Out o{};
    // The same processor is reused after the long run; channel 3 is not checked here, since its
    // filter still holds that run.
    dsp->decodeSurround51 (leftSurround.data (), o.data (), 1);
    EXPECT_FLOAT_EQ (o[0], 0.25f);
    EXPECT_FLOAT_EQ (o[1], -0.25f);
    EXPECT_FLOAT_EQ (o[2], 0.0f);
    EXPECT_FLOAT_EQ (o[4], 0.46984631f);
    EXPECT_FLOAT_EQ (o[5], -0.46984631f);
}

TEST (Decoders, CustomStereoMicrophonesRampOver768Frames)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    const Frame left{0, 0, 1, 0};
    Out out{};
    dsp->decodeCustomStereo (left.data (), out.data (), 1);
    EXPECT_EQ (out[0], 0.0f) << "silent until the first angles";

    dsp->setCustomStereoAngles (270, 0, 90, 0, 48000);
    dsp->prepare (1); // prepare keeps the microphones
    std::vector<float> in (768 * 4, 0.0f), o (768 * 6);
    for (int i = 0; i < 768; ++i)
        in[size_t (4 * i + 2)] = 1.0f;
    for (int start = 0; start < 768; start += 64)
        dsp->decodeCustomStereo (in.data () + 4 * start, o.data () + 6 * start, 64);
    EXPECT_EQ (o[0], 0.0f) << "the first frame still uses the previous weights";
    // Frame n gets n/768 of the way to the target 0.5, so frame 0 reads 0 and frame 767 reads 0.5
    // × 767/768 ≈ 0.49935.
    EXPECT_NEAR (o[size_t (6 * 767)], 0.5f * 767.0f / 768.0f, 1e-5f);

    Out after{};
    dsp->decodeCustomStereo (left.data (), after.data (), 1);
    EXPECT_FLOAT_EQ (after[0], 0.5f);
    EXPECT_FLOAT_EQ (after[1], -0.5f);

    // On its own, given the same angles and 768 frames, the decoder ends on its targets; their
    // third entries, ±0.5, match the ±0.5 outputs above.
    CustomStereoDecoder pair;
    pair.setAngles (270, 0, 90, 0, 48000);
    pair.process (in.data (), o.data (), 768);
    const VirtualMic::Weights facingLeft{0.70710677f, 0.0f, 0.5f, 0.0f}, facingRight{0.70710677f, 0.0f, -0.5f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (pair.leftMic ().currentWeights ()[i], facingLeft[i], 1e-7f) << i;
        EXPECT_NEAR (pair.rightMic ().currentWeights ()[i], facingRight[i], 1e-7f) << i;
    }
}
