// The real program with head tracking switched on in its settings: oscsend plays the tracker, a JACK client of
// the test's own hears the program's output, and screenshots show the sphere turned by the head.
#include "JackCapture.h"
#include "MainWindowTestSupport.h"

#include "tests/support/OscSend.h"
#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/ScreenReader.h"

#include "app/MainComponent.h"
#include "app/SettingsKeys.h"
#include "player/ToolbarComponent.h"

#include <gtest/gtest.h>

using namespace MainWindowTestSupport;
using namespace ProgramDriver;

namespace
{
    constexpr int rate = 48000;

    class HeadTrackingEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            folder = freshFolder ("HeadTrackingEndToEnd");
            configHome = folder.getChildFile ("config");
            ASSERT_TRUE (folder.getChildFile ("Library").createDirectory ());
            ASSERT_TRUE (folder.getChildFile ("run").createDirectory ());
            recording =
                PlayerTestSupport::writeFumaPlaneWave (folder.getChildFile ("frontal.wav"), rate, 0.0, 20 * rate, 31);
            capture = std::make_unique<JackCapture> ("vl-head-tracking", 40);
            if (!capture->isOpen ())
                GTEST_SKIP () << "no JACK server reachable";
        }

        void TearDown () override
        {
            if (program.isRunning ())
                program.kill ();
        }

        void writeSettings (int port)
        {
            ASSERT_TRUE (ProgramDriver::writeSettings (
                configHome, {{SettingsKeys::libraryPath, folder.getChildFile ("Library").getFullPathName () + "/"},
                             {SettingsKeys::notifyNewApp, "0"},
                             {SettingsKeys::language, "en"},
                             {SettingsKeys::headTrackingOn, "1"},
                             {SettingsKeys::headTrackingPort, juce::String (port)},
                             {SettingsKeys::headTrackingPreset, "iem"}}));
        }

        /** Starts the program on the recording; returns its main window's X id. */
        juce::String startProgram ()
        {
            if (!program.start (juce::StringArray{"env", "XDG_CONFIG_HOME=" + configHome.getFullPathName (),
                                                  "XDG_RUNTIME_DIR=" + folder.getChildFile ("run").getFullPathName (),
                                                  "LANG=C.UTF-8", VL_PROGRAM, recording.getFullPathName ()},
                                0))
                return {};
            return waitForMainWindow ();
        }

        /** Where the toolbar's child sits in the main window (a toolbar of the same size made here). */
        juce::Rectangle<int> toolbarChild (const juce::String& window, const char* id)
        {
            const auto bounds = windowBounds (window);
            const int menuBar = juce::LookAndFeel::getDefaultLookAndFeel ().getDefaultMenuBarHeight ();
            const auto parts = MainComponent::layoutFor (bounds.getWidth (), bounds.getHeight () - menuBar);
            ToolbarComponent toolbar;
            toolbar.setSize (parts.toolbar.getWidth (), parts.toolbar.getHeight ());
            const auto* child = toolbar.findChildWithID (id);
            return child == nullptr
                       ? juce::Rectangle<int> ()
                       : child->getBounds () + parts.toolbar.getPosition () + juce::Point<int> (0, menuBar);
        }

        juce::Image shot (const juce::String& window, const juce::String& name)
        {
            return screenshot (window, artefactFolder ().getChildFile ("head-tracking-" + name + ".png"));
        }

        /** Left and right RMS of the last quarter second captured. */
        std::pair<double, double> levelsNow ()
        {
            const int end = capture->captured ();
            const int from = juce::jmax (0, end - rate / 4);
            return {PlayerTestSupport::rms (capture->channel (0) + from, end - from),
                    PlayerTestSupport::rms (capture->channel (1) + from, end - from)};
        }

        /** Sends the message every 30 ms until the condition holds (or the timeout). */
        bool sendUntil (int port, const juce::String& address, const juce::String& types,
                        const juce::StringArray& values, const std::function<bool ()>& done, int timeoutMs = 10000)
        {
            const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
            while (!done ())
            {
                if (juce::Time::getMillisecondCounter () > deadline)
                    return false;
                OscSend::send (port, address, types, values);
                pumpUntil ([] { return false; }, 30);
            }
            return true;
        }

        juce::File folder, configHome, recording;
        std::unique_ptr<JackCapture> capture;
        juce::ChildProcess program;
    };

    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < juce::jmin (a.getHeight (), b.getHeight ()); ++y)
            for (int x = 0; x < juce::jmin (a.getWidth (), b.getWidth ()); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                n += std::abs (p.getRed () - q.getRed ()) + std::abs (p.getGreen () - q.getGreen ()) +
                         std::abs (p.getBlue () - q.getBlue ()) >
                     60;
            }
        return n;
    }

    /** Milliseconds from putting the pointer at p until the window shows a change in area (the program has
        handled the move and repainted), read straight from the X server; -1 when nothing changed in 2 s. */
    double msUntilRepainted (const ScreenReader& reader, const juce::String& window, juce::Rectangle<int> area,
                             juce::Point<int> p)
    {
        const auto before = reader.grab (window, area);
        const double start = juce::Time::getMillisecondCounterHiRes ();
        reader.movePointer (window, p);
        for (double now = start; now - start < 2000.0; now = juce::Time::getMillisecondCounterHiRes ())
            if (differingPixels (before, reader.grab (window, area)) > 20)
                return juce::Time::getMillisecondCounterHiRes () - start;
        return -1.0;
    }

    /** The longest run of exact zeros in both channels over [from, to). */
    int longestSilence (const JackCapture& capture, int from, int to)
    {
        int longest = 0, run = 0;
        for (int i = from; i < to; ++i)
        {
            run = capture.channel (0)[i] == 0.0f && capture.channel (1)[i] == 0.0f ? run + 1 : 0;
            longest = juce::jmax (longest, run);
        }
        return longest;
    }
} // namespace

TEST_F (HeadTrackingEndToEnd, TheHeadTurnsTheSceneAndTheSphereAndAFloodChangesNothingElse)
{
    const int port = OscSend::freePort ();
    writeSettings (port);
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";
    ASSERT_TRUE (pumpUntil ([&] { return capture->connectFrom ("JUCEJack"); }, 10000)) << "no JACK output";

    const auto sphere = toolbarChild (window, "sphere");
    ASSERT_FALSE (sphere.isEmpty ());
    const auto play = toolbarChild (window, "playButton").getCentre ();
    const auto sounding = [&]
    {
        const auto [left, right] = levelsNow ();
        return left > 0.02 && right > 0.02;
    };
    for (int attempt = 0; attempt < 5 && !pumpUntil (sounding, 2000); ++attempt)
        click (window, play);
    ASSERT_TRUE (sounding ()) << "no sound from the program";

    // Facing the front: the frontal source in the middle.
    ASSERT_TRUE (sendUntil (port, "/SceneRotator/ypr", "fff", {"0", "0", "0"},
                            [&]
                            {
                                const auto [left, right] = levelsNow ();
                                return std::abs (left / right - 1.0) < 0.05;
                            }));
    pumpUntil ([] { return false; }, 300);
    const auto facingFront = shot (window, "facing-front").getClippedImage (sphere);

    // The head turned 90 degrees to the left (the preset's yaw +90): the source is heard on the right, and the
    // sphere has turned.
    EXPECT_TRUE (sendUntil (port, "/SceneRotator/ypr", "fff", {"90", "0", "0"},
                            [&]
                            {
                                const auto [left, right] = levelsNow ();
                                return right > 4.0 * left;
                            }));
    pumpUntil ([] { return false; }, 300);
    const auto turned = shot (window, "sphere-turned-by-the-head").getClippedImage (sphere);
    EXPECT_GT (differingPixels (facingFront, turned), 200) << "the sphere did not turn with the head";

    // A flood of 10,000 messages a second with malformed packets among them, for two seconds: the sound plays on
    // without a gap, the last good message holds, and the program answers.
    const int floodStart = capture->captured ();
    juce::ChildProcess flood;
    const juce::String script =
        "import socket, struct, time, sys\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); port = int(sys.argv[1])\n"
        "good = b'/SceneRotator/ypr\\0\\0\\0,fff\\0\\0\\0\\0' + struct.pack('>fff', 90.0, 0.0, 0.0)\n"
        "bad = [b'\\x00\\x01junk', b'/ypr\\0\\0\\0\\0,fff\\0\\0\\0\\0\\x7f\\xc0', b'/ypr\\0\\0\\0\\0,s\\0\\0nan\\0',\n"
        "       b'/quaternion\\0,ffff\\0\\0\\0' + struct.pack('>ffff', 0, 0, 0, 0)]\n"
        "start = time.monotonic(); n = 0\n"
        "while time.monotonic() - start < 2.0:\n"
        "    while time.monotonic() < start + n / 10000.0: pass\n"
        "    s.sendto(bad[n % 4] if n % 5 == 0 else good, ('127.0.0.1', port)); n += 1\n";
    const ScreenReader reader;
    const auto exportButton = toolbarChild (window, "exportButton");
    const auto away = exportButton.getBottomLeft () + juce::Point<int> (-8, 8);
    reader.movePointer (window, away);
    pumpUntil ([] { return false; }, 300);
    ASSERT_TRUE (flood.start (juce::StringArray{"python3", "-c", script, juce::String (port)}, 0));
    pumpUntil ([] { return false; }, 200);
    // The window repaints within 100 ms during the flood: the pointer goes onto the EXPORT button and off it
    // again, and each time the button's new picture is on the screen within 100 ms of the move.
    double worstRepaintMs = 0.0;
    for (int turn = 0; turn < 6; ++turn)
    {
        const double ms =
            msUntilRepainted (reader, window, exportButton, turn % 2 == 0 ? exportButton.getCentre () : away);
        worstRepaintMs = ms < 0.0 ? 1e9 : juce::jmax (worstRepaintMs, ms);
    }
    RecordProperty ("worst_repaint_ms", juce::String (worstRepaintMs, 1).toStdString ());
    EXPECT_LT (worstRepaintMs, 100.0) << "the window did not repaint within 100 ms during the flood";
    // The Preferences window opens while the flood runs (Ctrl+Comma), and its group shows the stored choice.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        runArgs ({"xdotool", "windowfocus", "--sync", window});
        runArgs ({"xdotool", "key", "ctrl+comma"});
        opened = pumpUntil ([] { return windowsNamed ("^Preferences$").size () == 1; }, 3000);
    }
    EXPECT_TRUE (opened) << "no Preferences window during the flood";
    ASSERT_TRUE (flood.waitForProcessToFinish (20000));
    if (opened)
    {
        screenshot (windowsNamed ("^Preferences$")[0],
                    artefactFolder ().getChildFile ("head-tracking-preferences.png"));
        runArgs ({"xdotool", "key", "Escape"});
    }
    pumpUntil ([] { return false; }, 300);
    const int floodEnd = capture->captured ();
    EXPECT_LT (longestSilence (*capture, floodStart, floodEnd), 64) << "a gap in the sound during the flood";
    const auto [left, right] = levelsNow ();
    EXPECT_GT (right, 4.0 * left) << "the last good message no longer holds";
    EXPECT_TRUE (program.isRunning ());
}

TEST_F (HeadTrackingEndToEnd, APortInUseGivesOneWarningAndThePlayerWorksWithoutTracking)
{
    const int port = OscSend::freePort ();
    juce::ChildProcess holder; // liblo's own listener holds the port
    ASSERT_TRUE (holder.start (juce::StringArray{"oscdump", juce::String (port)}, 0));
    pumpUntil ([] { return false; }, 300);
    writeSettings (port);
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";

    ASSERT_TRUE (pumpUntil ([] { return windowsNamed ("^Head tracking$").size () == 1; }, 10000))
        << "no warning about the port";
    const auto notice = windowsNamed ("^Head tracking$")[0];
    pumpUntil ([] { return false; }, 500);
    screenshot (notice, artefactFolder ().getChildFile ("head-tracking-port-in-use.png"));
    runArgs ({"xdotool", "windowfocus", "--sync", notice});
    runArgs ({"xdotool", "key", "Return"});
    EXPECT_TRUE (pumpUntil ([] { return windowsNamed ("^Head tracking$").isEmpty (); }, 5000));

    // The program plays on, untracked: the frontal source stays in the middle whatever the tracker sends.
    ASSERT_TRUE (pumpUntil ([&] { return capture->connectFrom ("JUCEJack"); }, 10000)) << "no JACK output";
    const auto play = toolbarChild (window, "playButton").getCentre ();
    const auto sounding = [&]
    {
        const auto [left, right] = levelsNow ();
        return left > 0.02 && right > 0.02;
    };
    for (int attempt = 0; attempt < 5 && !pumpUntil (sounding, 2000); ++attempt)
        click (window, play);
    ASSERT_TRUE (sounding ()) << "no sound from the program";
    for (int i = 0; i < 10; ++i)
        OscSend::send (port, "/ypr", "fff", {"90", "0", "0"});
    pumpUntil ([] { return false; }, 300);
    const auto [left, right] = levelsNow ();
    EXPECT_NEAR (left / right, 1.0, 0.05);
    EXPECT_TRUE (program.isRunning ());
    holder.kill ();
}
