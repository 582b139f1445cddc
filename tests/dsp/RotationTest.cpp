#include "dsp/AmbiProcessor.h"
#include "dsp/RotationState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Frame = std::array<float, 4>;

    Frame rotateOne (AmbiProcessor& dsp, Frame in)
    {
        Frame out{};
        dsp.rotate (in.data (), out.data (), 1);
        return out;
    }

    void runSilence (AmbiProcessor& dsp, int frames)
    {
        std::vector<float> buffer (64 * 4, 0.0f);
        while (frames > 0)
        {
            const int n = std::min (frames, 64);
            dsp.rotate (buffer.data (), buffer.data (), n);
            frames -= n;
        }
    }

    // The current matrix, read through the output for unit inputs (columns), without advancing the ramp twice.
    std::array<float, 9> currentMatrix (AmbiProcessor& dsp)
    {
        float in[12] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        float out[12];
        // Three frames advance the ramp; callers only use this while no ramp runs.
        dsp.rotate (in, out, 3);
        return {out[1], out[5], out[9], out[2], out[6], out[10], out[3], out[7], out[11]};
    }

    struct RampCase
    {
        double roll, vertical, horizontal;
        int rate;
        uint32_t frames;
        Frame in, expected; // after the ramp
    };

    const RampCase rampCases[] = {
        {0, 0, 0, 48000, 768, {0.5f, 0.3f, -0.2f, 0.7f}, {0.5f, 0.3f, -0.2f, 0.7f}},
        {0, 0, 90, 48000, 768, {0, 1, 0, 0}, {0, 0, 1, 0}},  // front -> left: Y' = X
        {0, 0, 90, 44100, 705, {0, 0, 1, 0}, {0, -1, 0, 0}}, // X' = -Y
        {0, 90, 0, 96000, 1536, {0, 1, 0, 0}, {0, 0, 0, 1}}, // front -> up: Z' = X
        {0, 90, 0, 48000, 768, {0, 0, 0, 1}, {0, -1, 0, 0}}, // up -> back: X' = -Z
    };
} // namespace

TEST (Rotation, IdentityAfterPrepareAndRampsOfSixteenMilliseconds)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    for (const auto& c : rampCases)
    {
        SCOPED_TRACE (::testing::Message () << c.vertical << "/" << c.horizontal << " at " << c.rate);
        dsp->prepare (1);
        const auto identity = rotateOne (*dsp, c.in);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (identity[i], c.in[i], 1e-6f);

        dsp->setRotation (c.roll, c.vertical, c.horizontal, c.rate);
        const auto first = rotateOne (*dsp, c.in); // the first frame still uses the old matrix
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (first[i], c.in[i], 1e-6f);
        runSilence (*dsp, int (c.frames) - 2);
        const auto beforeEnd = rotateOne (*dsp, c.in); // frame N: one step short of the target
        const auto done = rotateOne (*dsp, c.in);
        bool sawDifference = false;
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (done[i], c.expected[i], 1e-6f) << i;
            sawDifference = sawDifference || std::abs (beforeEnd[i] - c.expected[i]) > 1e-5f;
        }
        EXPECT_EQ (sawDifference, c.horizontal != 0 || c.vertical != 0) << "the ramp ends after exactly N frames";
        EXPECT_EQ (currentMatrix (*dsp), RotationState::matrixFor (c.roll, c.vertical, c.horizontal))
            << "after the ramp M equals T bit for bit";
    }
}

TEST (Rotation, SecondTargetDuringARampStartsAFreshRampFromWhereItGot)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepare (1);
    dsp->setRotation (0, 0, 90, 48000);
    runSilence (*dsp, 480); // 10 ms
    const Frame front{0, 1, 0, 0};
    const auto midway = rotateOne (*dsp, front);
    EXPECT_NEAR (midway[1], 1.0f - 480.0f / 768.0f, 1e-4f); // X' column moves linearly from 1 to 0
    dsp->setRotation (0, 0, 0, 48000);
    runSilence (*dsp, 767);
    const auto almost = rotateOne (*dsp, front);
    EXPECT_GT (std::abs (almost[2]), 1e-5f) << "the second ramp lasts the full 768 frames";
    const auto back = rotateOne (*dsp, front);
    EXPECT_NEAR (back[1], 1.0f, 1e-6f);
    EXPECT_NEAR (back[2], 0.0f, 1e-6f);
}

TEST (Rotation, ResetBeforeTheAudioSideRanIsNotLostByALaterTarget)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->resetRotation (0, 0, 90); // M = 90 degrees left
    runSilence (*dsp, 1);
    dsp->prepare (1);                  // identity, not yet taken by the audio side...
    dsp->setRotation (0, 0, 0, 48000); // ...then a ramp to identity: must start from identity
    const auto out = rotateOne (*dsp, {0, 1, 0, 0});
    EXPECT_NEAR (out[1], 1.0f, 1e-6f);
    EXPECT_NEAR (out[2], 0.0f, 1e-6f);

    // A zero sample rate takes effect at once instead of never.
    dsp->setRotation (0, 0, 90, 0);
    const auto now = rotateOne (*dsp, {0, 1, 0, 0});
    EXPECT_NEAR (now[2], 1.0f, 1e-6f);
}

TEST (Rotation, ControlThreadNeverTearsWhatTheAudioThreadReads)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepare (1);
    std::atomic<bool> stop{false};
    std::thread control (
        [&]
        {
            for (int i = 0; !stop.load (); ++i)
                dsp->resetRotation (0, 0,
                                    double (i % 360)); // immediate: every matrix the audio side uses is a pure rotation
        });
    std::vector<float> in (64 * 4, 0.0f), out (64 * 4);
    for (int i = 0; i < 64; ++i)
        in[size_t (4 * i + 1)] = 1.0f;
    int torn = 0;
    for (int block = 0; block < 20000; ++block)
    {
        dsp->rotate (in.data (), out.data (), 64);
        for (int i = 0; i < 64; ++i)
        {
            const float x = out[size_t (4 * i + 1)], y = out[size_t (4 * i + 2)], z = out[size_t (4 * i + 3)];
            torn += std::abs (x * x + y * y - 1.0f) > 1e-5f || std::abs (z) > 1e-6f;
        }
    }
    stop = true;
    control.join ();
    EXPECT_EQ (torn, 0);
}
