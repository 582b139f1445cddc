// The real program with two tones from two directions: FOCUS on and a click on the sphere where one of them lies
// lifts it against the other by the depth (a plane wave in the focus passes whole, one outside it comes out at
// the floor), the ring shows around the clicked point, and width and depth typed in stay over a restart.
#include "JackCapture.h"
#include "MainWindowTestSupport.h"

#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ProgramDriver.h"

#include "app/MainComponent.h"
#include "app/SettingsKeys.h"
#include "player/ToolbarComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MainWindowTestSupport;
using namespace ProgramDriver;

namespace
{
    constexpr int rate = 48000;
    // The clicked source lies back-right, where the sphere's oblique view shows its near side; the other one
    // front-right, 90 degrees away.
    constexpr double clickedAzimuth = -135.0, otherAzimuth = -45.0;
    constexpr double clickedFrequency = 700.0, otherFrequency = 2100.0;

    /** Two plane-wave tones on the horizon (azimuth left positive), FuMa, marked as the recorder marks it. */
    juce::File writeTwoTones (const juce::File& file, int numSamples)
    {
        std::vector<std::vector<float>> fuma (4, std::vector<float> ((size_t)numSamples, 0.0f));
        const std::pair<double, double> sources[] = {{clickedAzimuth, clickedFrequency},
                                                     {otherAzimuth, otherFrequency}};
        for (const auto& [azimuth, frequency] : sources)
        {
            const auto a = juce::degreesToRadians (azimuth);
            for (int i = 0; i < numSamples; ++i)
            {
                const auto s = 0.2 * std::sin (2.0 * M_PI * frequency * i / rate);
                fuma[0][(size_t)i] += (float)(s * std::sqrt (0.5));
                fuma[1][(size_t)i] += (float)(s * std::cos (a));
                fuma[2][(size_t)i] += (float)(s * std::sin (a));
            }
        }
        return PlayerTestSupport::writeWav (file, rate, fuma, "Rec Mode=FuMa;");
    }

    /** Power of one frequency in a block (Goertzel), any scale: only ratios are compared. */
    double tonePower (const float* x, int n, double frequency, double sampleRate)
    {
        const auto k = 2.0 * std::cos (2.0 * M_PI * frequency / sampleRate);
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const auto s0 = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - k * s1 * s2;
    }

    /** Where a direction (azimuth left positive, elevation, degrees) lands on the sphere's view, -1 .. 1 with y up:
        the view turns the scene (x left, y up, -z front) 225 degrees about +y, then -33.3 degrees about +x. */
    juce::Point<double> viewPointOf (double azimuth, double elevation)
    {
        const auto a = juce::degreesToRadians (azimuth), e = juce::degreesToRadians (elevation);
        const double x = std::sin (a) * std::cos (e), y = std::sin (e), z = -std::cos (a) * std::cos (e);
        const double t = juce::degreesToRadians (225.0), u = juce::degreesToRadians (-33.3);
        const double x1 = x * std::cos (t) + z * std::sin (t), z1 = -x * std::sin (t) + z * std::cos (t);
        return {x1, y * std::cos (u) - z1 * std::sin (u)};
    }

    bool isRingColour (juce::Colour c)
    {
        return c.getRed () > 200 && c.getGreen () > 130 && c.getGreen () < 220 && c.getBlue () < 100;
    }

    /** The ring's pixels in the image: how many lie within `near` of the centre, and the farthest one's distance. */
    std::pair<int, double> ringPixels (const juce::Image& image, juce::Point<int> centre, int near)
    {
        int count = 0;
        double farthest = 0.0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                if (isRingColour (image.getPixelAt (x, y)))
                {
                    const auto d = centre.getDistanceFrom ({x, y});
                    count += d <= near;
                    farthest = juce::jmax (farthest, (double)d);
                }
        return {count, farthest};
    }

    class FocusEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            folder = freshFolder ("FocusEndToEnd");
            configHome = folder.getChildFile ("config");
            ASSERT_TRUE (folder.getChildFile ("Library").createDirectory ());
            ASSERT_TRUE (folder.getChildFile ("run").createDirectory ());
            recording = writeTwoTones (folder.getChildFile ("two-tones.wav"), 60 * rate);
            capture = std::make_unique<JackCapture> ("vl-focus", 120);
            if (!capture->isOpen ())
                GTEST_SKIP () << "no JACK server reachable";

            ASSERT_TRUE (ProgramDriver::writeSettings (
                configHome, {{SettingsKeys::libraryPath, folder.getChildFile ("Library").getFullPathName () + "/"},
                             {SettingsKeys::notifyNewApp, "0"},
                             {SettingsKeys::language, "en"}}));
        }

        void TearDown () override
        {
            if (program.isRunning ())
                program.kill ();
        }

        /** Starts the program on the recording, connects the capture and starts playing; the main window's X id. */
        juce::String startPlaying ()
        {
            if (!program.start (juce::StringArray{"env", "XDG_CONFIG_HOME=" + configHome.getFullPathName (),
                                                  "XDG_RUNTIME_DIR=" + folder.getChildFile ("run").getFullPathName (),
                                                  "LANG=C.UTF-8", VL_PROGRAM, recording.getFullPathName ()},
                                0))
                return {};
            const auto window = waitForMainWindow ();
            if (window.isEmpty () || !pumpUntil ([&] { return capture->connectFrom ("JUCEJack"); }, 10000))
                return {};
            const auto play = toolbarChild (window, "playButton").getCentre ();
            const auto sounding = [&] { return levels ().first > 0.0; };
            for (int attempt = 0; attempt < 5 && !pumpUntil (sounding, 2000); ++attempt)
                click (window, play);
            return sounding () ? window : juce::String ();
        }

        /** Where the toolbar's child (or the focus panel's, with a path "focusPanel/focusButton") sits in the main
            window, from a toolbar of the same size made here. */
        juce::Rectangle<int> toolbarChild (const juce::String& window, const juce::String& path)
        {
            const auto bounds = windowBounds (window);
            const int menuBar = juce::LookAndFeel::getDefaultLookAndFeel ().getDefaultMenuBarHeight ();
            const auto parts = MainComponent::layoutFor (bounds.getWidth (), bounds.getHeight () - menuBar);
            ToolbarComponent toolbar;
            toolbar.setSize (parts.toolbar.getWidth (), parts.toolbar.getHeight ());
            juce::Component* child = &toolbar;
            juce::Point<int> origin = parts.toolbar.getPosition () + juce::Point<int> (0, menuBar);
            for (const auto& id : juce::StringArray::fromTokens (path, "/", {}))
            {
                child = child->findChildWithID (id);
                if (child == nullptr)
                    return {};
                origin += child->getPosition ();
            }
            return child->getLocalBounds () + origin;
        }

        /** The two tones' powers (both channels) in the last quarter second; both 0 while silent. */
        std::pair<double, double> levels ()
        {
            const int end = capture->captured (), n = rate / 4;
            if (end < n)
                return {0.0, 0.0};
            double clicked = 0.0, other = 0.0;
            for (int c = 0; c < 2; ++c)
            {
                clicked += tonePower (capture->channel (c) + end - n, n, clickedFrequency, capture->sampleRate ());
                other += tonePower (capture->channel (c) + end - n, n, otherFrequency, capture->sampleRate ());
            }
            return {clicked, other};
        }

        /** The clicked tone against the other, dB. */
        double clickedOverOther ()
        {
            const auto [clicked, other] = levels ();
            return 10.0 * std::log10 ((clicked + 1.0e-20) / (other + 1.0e-20));
        }

        /** Waits until the balance holds steady within 0.3 dB over half a second; returns it. */
        double settledBalance ()
        {
            double last = clickedOverOther (), now = last;
            pumpUntil (
                [&]
                {
                    pumpUntil ([] { return false; }, 500);
                    now = clickedOverOther ();
                    const bool steady = std::abs (now - last) < 0.3;
                    last = now;
                    return steady;
                },
                10000);
            return now;
        }

        /** Types a value into a slider's text box (its right-hand 52 pixels). */
        void typeInto (const juce::String& window, const juce::Rectangle<int>& slider, const juce::String& value)
        {
            click (window, {slider.getRight () - 26, slider.getCentreY ()});
            pressKeys (window, {"ctrl+a"});
            type (value);
            pressKeys (window, {"Return"});
        }

        juce::File folder, configHome, recording;
        std::unique_ptr<JackCapture> capture;
        juce::ChildProcess program;
    };
} // namespace

TEST_F (FocusEndToEnd, AClickOnTheSphereLiftsTheSoundThereAndWidthAndDepthStayOverARestart)
{
    auto window = startPlaying ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program never played";

    const auto sphere = toolbarChild (window, "sphere");
    ASSERT_FALSE (sphere.isEmpty ());
    const auto side = juce::jmin (sphere.getWidth (), sphere.getHeight ());
    const auto onView = viewPointOf (clickedAzimuth, 0.0);
    const juce::Point<int> target (sphere.getCentreX () + juce::roundToInt (onView.x * side / 2),
                                   sphere.getCentreY () - juce::roundToInt (onView.y * side / 2));
    const auto local = target - sphere.getPosition ();
    const auto ringRadius = [&] (double width)
    { return 0.9 * std::sin (juce::degreesToRadians (width / 2)) * side / 2; };

    // Off at start: no ring, and the balance is the plain decode's.
    const auto unfocused = settledBalance ();
    auto image = screenshot (window, artefactFolder ().getChildFile ("focus-off.png")).getClippedImage (sphere);
    EXPECT_EQ (ringPixels (image, local, side).first, 0) << "a ring before FOCUS was turned on";

    // FOCUS on, a click where the back-right source lies: it comes forward by the depth (18 dB by default).
    click (window, toolbarChild (window, "focusPanel/focusButton").getCentre ());
    click (window, target);
    EXPECT_TRUE (pumpUntil ([&] { return clickedOverOther () - unfocused > 15.0; }, 10000));
    EXPECT_NEAR (settledBalance () - unfocused, 18.0, 2.0);
    image = screenshot (window, artefactFolder ().getChildFile ("focus-ring.png")).getClippedImage (sphere);
    const auto [nearTarget, farthest] = ringPixels (image, local, 7);
    EXPECT_GT (nearTarget, 20) << "no focus dot under the click";
    EXPECT_NEAR (farthest, ringRadius (30.0), 0.2 * ringRadius (30.0)) << "the ring is not around the click";

    // Width 60 and depth 24 typed in: the other source goes 24 dB down.
    typeInto (window, toolbarChild (window, "focusPanel/focusWidthSlider"), "60");
    typeInto (window, toolbarChild (window, "focusPanel/focusDepthSlider"), "24");
    EXPECT_TRUE (pumpUntil ([&] { return clickedOverOther () - unfocused > 21.0; }, 10000));
    EXPECT_NEAR (settledBalance () - unfocused, 24.0, 2.5);

    // Closed and started again: the focus is off, and once on it has the width and depth the user left.
    requestClose (window);
    ASSERT_TRUE (program.waitForProcessToFinish (20000));
    EXPECT_EQ (storedSetting (configHome, SettingsKeys::focusWidth).getDoubleValue (), 60.0);
    EXPECT_EQ (storedSetting (configHome, SettingsKeys::focusDepth).getDoubleValue (), 24.0);

    window = startPlaying ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program never played again";
    EXPECT_NEAR (settledBalance (), unfocused, 1.0) << "the focus was on at start";
    click (window, toolbarChild (window, "focusPanel/focusButton").getCentre ());
    click (window, target);
    EXPECT_TRUE (pumpUntil ([&] { return clickedOverOther () - unfocused > 21.0; }, 10000));
    EXPECT_NEAR (settledBalance () - unfocused, 24.0, 2.5);
    image =
        screenshot (window, artefactFolder ().getChildFile ("focus-ring-after-restart.png")).getClippedImage (sphere);
    EXPECT_NEAR (ringPixels (image, local, 7).second, ringRadius (60.0), 0.2 * ringRadius (60.0));
}
