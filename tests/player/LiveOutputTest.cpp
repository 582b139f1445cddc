// Offline renders against live playback: the gate that keeps the audio thread out of the shared state while
// renders run (overlapping ones included), and the renders' success path while a device callback keeps
// calling. Runs under ThreadSanitizer as well.
#include "tests/support/PlayerTestSupport.h"

#include "media/LiveOutputSuspension.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"
#include "player/PlayerDeviceCallback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <thread>

using namespace PlayerTestSupport;

namespace
{
    void spinFor (double seconds)
    {
        const auto until = juce::Time::getHighResolutionTicks () + juce::Time::secondsToHighResolutionTicks (seconds);
        while (juce::Time::getHighResolutionTicks () < until)
        {
        }
    }
} // namespace

TEST (LiveOutputGate, AFlagRaisedLateByAnEndingRenderDoesNotOpenTheGate)
{
    // The schedule of two overlapping renders where the first one's end publishes "enabled" after the second
    // one has begun: the second render must still keep the callback out.
    const LiveOutputSuspension second;
    audioOutputEnabled = true; // the first render's late store
    const bool entered = LiveOutputSuspension::enterAudioCallback ();
    if (entered)
        LiveOutputSuspension::leaveAudioCallback ();
    audioOutputEnabled = false;
    EXPECT_FALSE (entered) << "the callback entered while a render was running";
}

TEST (LiveOutputGate, OverlappingRendersOnTwoThreadsNeverLetTheCallbackIn)
{
    std::atomic<bool> running{true};
    std::atomic<int> callbacksInside{0};
    std::atomic<long> callbacksEntered{0}, callbackDuringRender{0}, outputOnDuringRender{0};

    std::thread audio (
        [&]
        {
            while (running)
            {
                if (LiveOutputSuspension::enterAudioCallback ())
                {
                    ++callbacksInside;
                    spinFor (2.0e-6);
                    --callbacksInside;
                    ++callbacksEntered;
                    LiveOutputSuspension::leaveAudioCallback ();
                }
                std::this_thread::yield ();
            }
        });

    // Each thread starts and ends renders of its own, so one render's end falls inside the other's start.
    const auto renders = [&]
    {
        for (int i = 0; i < 3000; ++i)
        {
            const LiveOutputSuspension suspension;
            for (int k = 0; k < 3; ++k)
            {
                if (callbacksInside.load () != 0)
                    ++callbackDuringRender;
                if (audioOutputEnabled.load ())
                    ++outputOnDuringRender;
                std::this_thread::yield ();
            }
        }
    };
    std::thread first (renders), second (renders);
    first.join ();
    second.join ();

    // Live output comes back once both have ended.
    const auto before = callbacksEntered.load ();
    const auto deadline = juce::Time::getMillisecondCounter () + 5000;
    while (callbacksEntered.load () == before && juce::Time::getMillisecondCounter () < deadline)
        std::this_thread::yield ();
    running = false;
    audio.join ();

    EXPECT_EQ (callbackDuringRender.load (), 0) << "a callback ran inside a render";
    EXPECT_EQ (outputOnDuringRender.load (), 0) << "live output was on while a render held it off";
    EXPECT_TRUE (audioOutputEnabled.load ());
    EXPECT_GT (callbacksEntered.load (), before) << "live output did not come back after the renders";
}

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    /** A PlayerDeviceCallback driven from a thread of its own, as a device would, noting which blocks sounded. */
    class CallbackThread final
    {
    public:
        explicit CallbackThread (IMediaPlayer& player) : callback (player)
        {
            player.prepareToPlay (blockSize, rate);
            thread = std::thread ([this] { run (); });
        }

        ~CallbackThread ()
        {
            running = false;
            thread.join ();
        }

        juce::int64 soundingBlocks () const noexcept { return sounding.load (); }

        /** Waits until a block after this call has sounded. */
        bool soundsAgain (int timeoutMs = 10000) const
        {
            const auto before = sounding.load ();
            const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
            while (sounding.load () < before + 2)
            {
                if (juce::Time::getMillisecondCounter () > deadline)
                    return false;
                std::this_thread::yield ();
            }
            return true;
        }

    private:
        void run ()
        {
            juce::AudioBuffer<float> buffer (6, blockSize);
            const juce::AudioIODeviceCallbackContext context{};
            while (running)
            {
                callback.audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers (), 6, blockSize,
                                                           context);
                if (buffer.getMagnitude (0, 0, blockSize) > 0.0f)
                    ++sounding;
                std::this_thread::yield ();
            }
        }

        PlayerDeviceCallback callback;
        std::atomic<bool> running{true};
        std::atomic<juce::int64> sounding{0};
        std::thread thread;
    };
} // namespace

TEST (LiveOutputGate, ExportAndConversionSucceedWhileTheDeviceCallbackRuns)
{
    const auto folder = freshFolder ("live-render");
    const int n = (int)rate; // 1 s of noise from the left (azimuth +90) in FuMa
    const auto s = noise (n, 0.4f, 23);
    std::vector<std::vector<float>> fuma (4, std::vector<float> ((size_t)n, 0.0f));
    for (size_t i = 0; i < s.size (); ++i)
    {
        fuma[0][i] = s[i] * 0.70710678f;
        fuma[2][i] = s[i];
    }
    const auto source = writeWav (folder.getChildFile ("left.wav"), rate, fuma, "Rec Mode=FuMa;");
    const auto samples = readWav (source);

    DecodeChain chain;
    activeFileDelegate = &chain;
    AudioPlayer player;
    ASSERT_TRUE (player.loadFile (source.getFullPathName ()));
    player.setEnd (0.9); // repeats, so it sounds whenever live output is on
    player.start ();
    {
        CallbackThread device (player);
        ASSERT_TRUE (device.soundsAgain ()) << "the player never sounded";

        // The export job's route: the player's own file, rendered on a thread of its own.
        const auto exported = folder.getChildFile ("left_Stereo.wav");
        VLFile::SampleRange range{4800, 14400};
        bool exportedOk = false;
        std::thread exporter ([&] { exportedOk = player.getFile ()->exportDecoded (exported, Stereo, false, range); });
        exporter.join ();
        ASSERT_TRUE (exportedOk);
        EXPECT_TRUE (device.soundsAgain ()) << "live output stayed off after the export";

        // The conversion flow's route: a file of its own, converted on the message thread.
        const auto converted = folder.getChildFile ("left_Ambix.wav");
        {
            VLFile file (source, false);
            ASSERT_TRUE (file.convertTo (converted, AmbiX, false));
        }
        EXPECT_TRUE (device.soundsAgain ()) << "live output stayed off after the conversion";
        EXPECT_TRUE (audioOutputEnabled.load ());

        // Two cardioids at +-45 degrees, -9 dB, in closed form (double precision).
        const auto stereo = readWav (exported);
        ASSERT_EQ (stereo.size (), 2u);
        ASSERT_EQ (range.start, 4800);
        ASSERT_EQ ((juce::int64)stereo[0].size (), range.end - range.start);
        double worst = 0.0, left = 0.0, right = 0.0;
        for (size_t i = 0; i < stereo[0].size (); ++i)
        {
            const auto f = (size_t)range.start + i;
            const double w = samples[0][f], x = samples[1][f], y = samples[2][f];
            const double l = (2.0 * w + x + y) * 0.3548134, r = (2.0 * w + x - y) * 0.3548134;
            worst = std::max ({worst, std::abs (stereo[0][i] - l), std::abs (stereo[1][i] - r)});
            left += l * l;
            right += r * r;
        }
        std::cout << "export: largest difference to the closed form " << worst << "\n";
        EXPECT_LT (worst, 1e-5);
        EXPECT_GT (left, 10.0 * right) << "a source on the left";

        // AmbiX: W unscaled (-3 dB FuMa W undone), channel order W Y Z X.
        const auto ambix = readWav (converted);
        ASSERT_EQ (ambix.size (), 4u);
        ASSERT_EQ (ambix[0].size (), samples[0].size ());
        worst = 0.0;
        for (size_t i = 0; i < ambix[0].size (); ++i)
        {
            const double w = samples[0][i], x = samples[1][i], y = samples[2][i], z = samples[3][i];
            worst = std::max ({worst, std::abs (ambix[0][i] - w / 0.70794576), std::abs (ambix[1][i] - y),
                               std::abs (ambix[2][i] - z), std::abs (ambix[3][i] - x)});
        }
        std::cout << "conversion: largest difference to the closed form " << worst << "\n";
        EXPECT_LT (worst, 1e-5);
    }
    player.close ();
    activeFileDelegate = nullptr;
}
