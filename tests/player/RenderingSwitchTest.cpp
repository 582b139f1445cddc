// The binaural rendering switched between standard and parametric while a recording plays through the JACK
// device: two control threads toggle it two hundred times, some switches landing during a warm-up or a fade.
// The audio thread must not allocate and the output must not click or drop out; under ThreadSanitizer (ctest
// label "tsan") the hand-over must be free of data races.
#include "AudioThreadAllocations.h"
#include "PlayerTestSupport.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/BinauralRenderer.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <thread>

using namespace AudioThreadAllocations;
using namespace PlayerTestSupport;

namespace
{
    /** Largest sample-to-sample step and largest magnitude of two channels over frames [from, to). */
    std::pair<double, double> stepAndPeak (const float* const* channels, int from, int to)
    {
        double step = 0, peak = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = std::max (from, 1); i < to; ++i)
            {
                step = std::max (step, double (std::abs (channels[c][i] - channels[c][i - 1])));
                peak = std::max (peak, double (std::abs (channels[c][i])));
            }
        return {step, peak};
    }

    BinauralRendering renderingFor (int k)
    {
        return k % 2 == 0 ? BinauralRendering::parametric : BinauralRendering::standard;
    }
} // namespace

TEST (RenderingSwitch, TwoHundredSwitchesWhilePlayingNeitherAllocateNorClickNorDropOut)
{
#if !defined(__SANITIZE_THREAD__)
    // The replaced operator new is the one in use, and it sees allocations of a marked thread.
    std::thread (
        []
        {
            onAudioThread = true;
            counting = true;
            auto probe = std::make_unique<int> (1);
            counting = false;
        })
        .join ();
    ASSERT_EQ (audioThreadAllocations.exchange (0), 1);
#endif

    DecodeChain chain;
    chain.setOutputMode (OutputMode::Binaural);
    AudioPlayer player;
    activeFileDelegate = &chain;
    // Room for everything the device plays from here on, in a slow (sanitized) run too.
    JackOutput output (player, 90);
    if (!output.isOpen ())
    {
        activeFileDelegate = nullptr;
        GTEST_SKIP () << "no JACK server reachable: " << output.error ();
    }
    const double rate = output.sampleRate (); // the recording is made at it: no resampling on the way out

    // A 300 Hz plane wave from 60 degrees to the left: smooth, so a click or a gap stands out.
    const int frames = int (8 * rate);
    std::vector<std::vector<float>> fuma (4, std::vector<float> (size_t (frames)));
    for (int i = 0; i < frames; ++i)
    {
        const float s = float (0.25 * std::sin (2.0 * M_PI * 300.0 * i / rate));
        fuma[0][size_t (i)] = float (s * std::sqrt (0.5));
        fuma[1][size_t (i)] = float (s * std::cos (M_PI / 3.0));
        fuma[2][size_t (i)] = float (s * std::sin (M_PI / 3.0));
    }
    const auto folder = freshFolder ("renderingswitch");
    const auto file = writeWav (folder.getChildFile ("sine.wav"), rate, fuma, "Rec Mode=FuMa;");

    // Each rendering's steady output of the same recording, decoded offline: its largest step and magnitude.
    double steadyStep = 0, steadyPeak = 0;
    {
        const auto stored = readWav (file);
        const int steadyFrames = int (2 * rate); // the tone's output repeats: two seconds show all its steps
        std::vector<float> in (size_t (steadyFrames) * 4), out (size_t (steadyFrames) * 6);
        for (int i = 0; i < steadyFrames; ++i)
            for (int c = 0; c < 4; ++c)
                in[size_t (4 * i + c)] = stored[size_t (c)][size_t (i)];
        for (const auto rendering : {BinauralRendering::standard, BinauralRendering::parametric})
        {
            auto dsp = std::make_unique<AmbiProcessor> ();
            dsp->setBinauralRendering (rendering);
            dsp->prepareForRate (rate);
            for (int i = 0; i < steadyFrames; i += 64)
                dsp->decodeBinaural (in.data () + 4 * i, out.data () + 6 * i, std::min (64, steadyFrames - i));
            std::vector<float> ears[2];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < steadyFrames; ++i)
                    ears[c].push_back (out[size_t (6 * i + c)]);
            const float* channels[] = {ears[0].data (), ears[1].data ()};
            const auto [step, peak] = stepAndPeak (channels, 8192, steadyFrames); // past the onsets
            steadyStep = std::max (steadyStep, step);
            steadyPeak = std::max (steadyPeak, peak);
        }
    }

    {
#if !defined(__SANITIZE_THREAD__)
        constexpr int warmUpBlocks = 20;
        std::atomic<juce::int64> countedBlocks{0};
        // The tap reads this on the audio thread, which already runs: an unsynchronised hand-over that
        // ThreadSanitizer would rightly flag, so allocations are counted in the plain build only.
        output.tap ().onCallbackStart = [&]
        {
            onAudioThread = true;
            if (output.tap ().blocks () >= warmUpBlocks)
            {
                counting = true;
                ++countedBlocks;
            }
        };
#endif

        AmbiDsp::shared ().setBinauralRendering (BinauralRendering::standard);
        ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
        player.start ();
        ASSERT_TRUE (output.captureMore (int (rate / 2)));

        // Two control threads switch at once, each after a random number of played frames: some within a
        // warm-up or a fade, some after the switch is complete (warm-up and fade take about 3000 frames).
        const int from = output.tap ().captured ();
        auto switcher = [&] (unsigned seed, bool pumpMessages)
        {
            std::mt19937 rng (seed);
            std::uniform_int_distribution<int> gap (32, 4000);
            for (int k = 0; k < 100; ++k)
            {
                AmbiDsp::shared ().setBinauralRendering (renderingFor (k));
                if (pumpMessages)
                    output.captureMore (gap (rng));
                else
                {
                    const int target = output.tap ().captured () + gap (rng);
                    const auto giveUp = std::chrono::steady_clock::now () + std::chrono::seconds (20);
                    while (output.tap ().captured () < target && std::chrono::steady_clock::now () < giveUp)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            }
        };
        std::thread worker (switcher, 2u, false);
        switcher (1u, true);
        worker.join ();
        AmbiDsp::shared ().setBinauralRendering (BinauralRendering::parametric);
        ASSERT_TRUE (output.captureMore (int (rate / 2)));
        const int to = output.tap ().captured ();
        player.stop ();
        EXPECT_EQ (AmbiDsp::shared ().binauralRendering (), BinauralRendering::parametric);
        EXPECT_EQ (AmbiDsp::shared ().binauralLatencyFrames (), ParametricKernel::frameLengthForRate (rate))
            << "settled on parametric, whose output lags by one analysis frame";

        // During a crossfade of outputs a and b with the parametric share g: step <= max (|da|, |db|) +
        // |dg| (|a| + |b|), and the raised cosine moves g by at most pi / (2 fadeFrames) per frame. 5 % for the
        // 24-bit file.
        const float* captured[] = {output.tap ().channel (0), output.tap ().channel (1)};
        const auto [step, peak] = stepAndPeak (captured, from, to);
        const double bound = 1.05 * (steadyStep + 2.0 * steadyPeak * M_PI / (2.0 * BinauralRenderer::fadeFrames));
        std::cout << "frames " << from << ".." << to << ": largest step " << step << " (steady renderings "
                  << steadyStep << ", bound " << bound << "), peak " << peak << " (steady " << steadyPeak << ")\n";
        EXPECT_LE (step, bound) << "a click or a gap in the output";
        EXPECT_GT (peak, 0.5 * steadyPeak) << "the output is playing";
        EXPECT_LE (peak, 1.01 * steadyPeak);

#if !defined(__SANITIZE_THREAD__)
        counting = false;
        output.tap ().onCallbackStart = nullptr;
        std::cout << "audio-thread allocations over " << countedBlocks.load ()
                  << " blocks: " << audioThreadAllocations.load () << "\n";
        EXPECT_GT (countedBlocks.load (), 100);
        EXPECT_EQ (audioThreadAllocations.load (), 0);
#endif
    }
    player.close ();
    activeFileDelegate = nullptr;
    AmbiDsp::shared ().setBinauralRendering (BinauralRendering::standard);
}
