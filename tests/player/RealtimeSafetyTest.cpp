// Counts heap allocations made on the audio thread while a recording plays through the JACK device,
// with the range looping and the controls moving. Everything after the first blocks must be allocation-free.
#include "tests/support/AudioThreadAllocations.h"
#include "AudioThreadCount.h"
#include "tests/support/PlayerTestSupport.h"

#include "dsp/BinauralConvolver.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <thread>

using namespace PlayerTestSupport;

TEST (RealtimeSafety, EveryFormOfOperatorNewIsCountedOnTheAudioThread)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP () << "the sanitizer owns operator new";
#endif
    // An allocation the counter misses would pass an audio thread that allocates. Over-aligned types (the
    // decoders' alignas (64) state) take the aligned forms of operator new, which do not go through the plain one.
    struct alignas (64) Aligned
    {
        float v[16];
    };
    static_assert (alignof (Aligned) > __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static_assert (alignof (BinauralConvolver) > __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // Kept where the compiler cannot see it unused, so that no allocation is optimised away.
    static void* volatile kept = nullptr;
    struct Case
    {
        const char* form;
        std::function<void ()> allocate;
        bool onAudioThread;
        long counted;
    };
    const Case cases[] = {
        {"new T", [] { kept = new int (1), delete static_cast<int*> (kept); }, true, 1},
        {"new T[]", [] { kept = new int[4], delete[] static_cast<int*> (kept); }, true, 1},
        {"new (nothrow) T", [] { kept = new (std::nothrow) int (1), delete static_cast<int*> (kept); }, true, 1},
        {"new (nothrow) T[]", [] { kept = new (std::nothrow) int[4], delete[] static_cast<int*> (kept); }, true, 1},
        {"new aligned T", [] { kept = new Aligned, delete static_cast<Aligned*> (kept); }, true, 1},
        {"new aligned T[]", [] { kept = new Aligned[3], delete[] static_cast<Aligned*> (kept); }, true, 1},
        {"new (nothrow) aligned T", [] { kept = new (std::nothrow) Aligned, delete static_cast<Aligned*> (kept); },
         true, 1},
        {"new (nothrow) aligned T[]",
         [] { kept = new (std::nothrow) Aligned[3], delete[] static_cast<Aligned*> (kept); }, true, 1},
        {"the binaural convolver's state",
         []
         {
             std::allocator<BinauralConvolver> allocator;
             auto* p = allocator.allocate (1);
             kept = p;
             allocator.deallocate (p, 1);
         },
         true, 1},
        {"new aligned T on an unmarked thread", [] { kept = new Aligned, delete static_cast<Aligned*> (kept); }, false,
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.form);
        std::thread (
            [&c]
            {
                AudioThreadAllocations::onAudioThread = c.onAudioThread;
                AudioThreadAllocations::counting = true;
                c.allocate ();
                AudioThreadAllocations::counting = false;
            })
            .join ();
        EXPECT_EQ (AudioThreadAllocations::audioThreadAllocations.exchange (0), c.counted);
    }
}

TEST (RealtimeSafety, PlaybackAllocatesNothingOnTheAudioThreadAfterTheFirstBlocks)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP () << "the sanitizer owns operator new";
#endif
    // The replaced operator new is the one in use, and it sees allocations of a marked thread.
    ASSERT_EQ (AudioThreadAllocations::probe (), 1);

    JackPlayback playback (4);
    auto& chain = playback.chain;
    auto& player = playback.player;
    auto& output = playback.output;
    if (!output.isOpen ())
        GTEST_SKIP () << "no JACK server reachable: " << output.error ();
    {
        AudioThreadCount count (output.tap ());

        const auto folder = freshFolder ("realtime");
        const int n = 2 * 48000;
        const auto s = noise (n, 0.3f, 3);
        std::vector<std::vector<float>> fuma{s, s, s, std::vector<float> ((size_t)n, 0.1f)};
        const auto file = writeWav (folder.getChildFile ("fuma.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
        ASSERT_TRUE (player.loadFile (file.getFullPathName ()));
        player.setEnd (0.6);
        player.setStart (0.2); // loops every 0.4 s: the jumps are part of what is measured
        player.setCorrectionFilter (true);
        player.start ();

        // The controls move while it plays, as the toolbar and the nav bar would move them.
        const OutputMode modes[] = {OutputMode::Binaural, OutputMode::Surround51, OutputMode::CustomStereo,
                                    OutputMode::Stereo};
        for (int step = 0; step < 24; ++step)
        {
            chain.setOutputMode (modes[step % 4]);
            player.setRotation (step * 5.0, step * 2.0, step * 15.0);
            player.setCustomStereo (30.0 + step, 0.0, -30.0 - step, 5.0);
            pumpFor (60);
        }
        player.stop ();
        count.stop ();
        count.expectNoAllocations ();
    }
}
