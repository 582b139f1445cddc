// The live energy map over the sphere in the real main window, with sound through the JACK dummy server
// (scripts/run-tests): plane waves of noise from known directions are played, the window is read back from the X
// server, and the hot spot's place is checked against the closed-form projection of the source's direction.
#include "MainWindowTestSupport.h"

#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ScreenReader.h"
#include "tests/sphere/SphereScreen.h"

#include "app/AppServices.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/SettingsKeys.h"
#include "library/AmbiFileBrowserComponent.h"
#include "look/BRImageButton.h"
#include "player/ToolbarComponent.h"
#include "sphere/EnergyOverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace MainWindowTestSupport;

namespace
{
    constexpr double deviceRate = 48000.0;

    /** The top of the overlay's colour scale (the source's direction), blended over the sphere: a light yellow,
        unlike the sphere's blue-grey, the grey letters, the teal arrows and the orange pointer rings. */
    bool isHot (juce::Colour c)
    {
        return c.getRed () > 200 && c.getGreen () > 170 && c.getBlue () < 140;
    }

    struct HotPixels
    {
        int count = 0;
        juce::Point<double> centre;
        double farthest = 0.0; // from centre
    };

    HotPixels hotPixelsIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        HotPixels hot;
        std::vector<juce::Point<double>> found;
        for (int y = area.getY (); y < area.getBottom (); ++y)
            for (int x = area.getX (); x < area.getRight (); ++x)
                if (isHot (image.getPixelAt (x, y)))
                    found.push_back ({(double)x, (double)y});
        hot.count = (int)found.size ();
        for (const auto& p : found)
            hot.centre += p / (double)found.size ();
        for (const auto& p : found)
            hot.farthest = std::max (hot.farthest, p.getDistanceFrom (hot.centre));
        return hot;
    }

    void keep (const juce::Image& shot, const juce::String& name)
    {
        const auto file = artefactFolder ().getChildFile (name);
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat ().writeImageToStream (shot, out);
    }

    template <typename T> T& toolbarChild (ToolbarComponent& toolbar, const char* id)
    {
        auto* found = dynamic_cast<T*> (toolbar.findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error (std::string ("no child ") + id);
        return *found;
    }
} // namespace

// ENERGY is off at first, a click turns it on and the settings keep it (and turns it off: the map goes); playing a
// plane wave from the front and then from the left, the sphere shows one hot spot where the direction projects (the
// view's fixed base orientation, SphereScreen::base), within 5 degrees, at no more than 30 frames a second. Stopped,
// the map goes and the view draws nothing more.
TEST (EnergyMapView, TheHotSpotLiesWhereThePlaneWaveComesFromAndGoesWhenPlaybackStops)
{
    ScopedSettings settings;
    auto window = std::make_unique<MainWindow> ("Trevant Velorane");
    auto& main = window->getMainComponent ();
    auto* device = main.getDeviceManager ().getCurrentAudioDevice ();
    if (device == nullptr || device->getTypeName () != "JACK")
        GTEST_SKIP () << "no JACK server";

    const auto folder = freshFolder ("EnergyMapView");
    const int n = (int)(20 * deviceRate);
    const struct
    {
        const char* name;
        double azimuth; // degrees, left positive
    } cases[] = {{"front", 0.0}, {"left", 90.0}};
    auto& list = main.getFileBrowser ();
    juce::Array<juce::File> files;
    for (const auto& c : cases)
    {
        files.add (PlayerTestSupport::writeFumaPlaneWave (folder.getChildFile (juce::String (c.name) + ".wav"),
                                                          deviceRate, c.azimuth, n, 7));
        ASSERT_TRUE (list.addFile (files.getLast ()));
    }

    auto& toolbar = main.getToolbar ();
    auto& sphere = toolbarChild<SphereComponent> (toolbar, "sphere");
    auto& energyButton = toolbarChild<BRImageButton> (toolbar, "energyButton");
    auto& box = list.getListBox ();
    const auto open = [&] (int row)
    {
        clickAt (box.localPointToGlobal (box.getRowPosition (row, true).getCentre ()));
        return pumpUntil ([&] { return main.getPlayer ().getFileInfo ().path == files[row]; });
    };

    ASSERT_TRUE (open (0));
    // A click hits the button only where its image was painted.
    ASSERT_TRUE (pumpUntil ([&] { return !energyButton.getImageBounds ().isEmpty () && sphere.isSceneReady (); }));
    EXPECT_FALSE (toolbar.isEnergyMapShown ()) << "off by default";
    const auto clickEnergy = [&]
    {
        const bool wanted = !toolbar.isEnergyMapShown ();
        flushMessages ();
        focusWindow (*window);
        // Without --sync: from the second click on, the pointer is already there and would be waited on in vain.
        const auto at = energyButton.getScreenBounds ().getCentre ();
        run ("xdotool mousemove " + juce::String (at.x) + " " + juce::String (at.y) + " click 1");
        const bool done = pumpUntil ([&] { return toolbar.isEnergyMapShown () == wanted; });
        EXPECT_EQ (getAppProperties ()->getUserSettings ()->getBoolValue (SettingsKeys::energyMapShown, !wanted),
                   wanted);
        return done;
    };
    ASSERT_TRUE (clickEnergy ()) << "the click was lost";

    const auto side = sphere.getWidth ();
    ASSERT_EQ (side, sphere.getHeight ());
    const auto origin = window->getLocalPoint (&sphere, juce::Point<int> ());
    const auto area = sphere.getBounds ().withPosition (origin);
    // 5 degrees on the overlay's sphere, as a distance on screen (the projection never lengthens one).
    const auto tolerance = 2.0 * EnergyOverlay::overlayRadius * std::sin (2.5 * SphereScreen::pi / 180.0) * side / 2;

    for (int row = 0; row < 2; ++row)
    {
        const auto& c = cases[row];
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (open (row));
        const auto& overlay = sphere.getEnergyOverlay ();

        // The source's direction in scene axes (x left, y up, -z front), on the overlay's sphere.
        const auto a = c.azimuth * SphereScreen::pi / 180.0;
        const auto expected =
            origin.toDouble () + SphereScreen::project (SphereScreen::base,
                                                        SphereScreen::along ({std::sin (a), 0.0, -std::cos (a)},
                                                                             EnergyOverlay::overlayRadius),
                                                        side)
                                     .toDouble ();

        main.getPlayer ().setPosition (0.0);
        main.getPlayer ().start ();
        // Past the map's decay time and the analysis' smoothing: a second of snapshots.
        const int before = overlay.mapFramesDrawn ();
        ASSERT_TRUE (pumpUntil ([&] { return overlay.mapFramesDrawn () >= before + 15; })) << "no map drawn";
        const int framesBefore = sphere.getFramesDrawn ();
        const auto startMs = juce::Time::getMillisecondCounterHiRes ();
        pumpUntil ([] { return false; }, 1000);
        const auto rate =
            (sphere.getFramesDrawn () - framesBefore) * 1000.0 / (juce::Time::getMillisecondCounterHiRes () - startMs);
        const auto shot = ScreenReader ().grab (*window);
        ASSERT_TRUE (shot.isValid ());
        keep (shot, juce::String ("energy-map-") + c.name + ".png");

        const auto hot = hotPixelsIn (shot, area);
        std::cout << c.name << ": " << hot.count << " hot pixels centred at " << hot.centre.x << "," << hot.centre.y
                  << ", expected " << expected.x << "," << expected.y << " (within " << tolerance << "), spread "
                  << hot.farthest << " px, " << rate << " frames/s\n";
        EXPECT_GE (hot.count, 5);
        EXPECT_LE (hot.centre.getDistanceFrom (expected), tolerance);
        EXPECT_LE (hot.farthest, 4 * tolerance) << "one spot, not two";
        EXPECT_LE (rate, 33.0);
        EXPECT_GE (rate, 10.0);

        // Turned off while playing, the map goes; turned on again, it comes back.
        const auto noHotPixels = [&] { return hotPixelsIn (ScreenReader ().grab (*window), area).count == 0; };
        ASSERT_TRUE (clickEnergy ()) << "the click was lost";
        EXPECT_TRUE (pumpUntil (noHotPixels, 3000)) << "the map stays after ENERGY was turned off";
        ASSERT_TRUE (clickEnergy ()) << "the click was lost";
        const int again = overlay.mapFramesDrawn ();
        EXPECT_TRUE (pumpUntil ([&] { return overlay.mapFramesDrawn () > again + 5; })) << "no map after ENERGY on";

        // Stopped: one frame without the map, then nothing more.
        main.getPlayer ().stop ();
        ASSERT_TRUE (pumpUntil ([&] { return !overlay.isShowing (); }));
        const auto quiet = sphere.getFramesDrawn ();
        pumpUntil ([] { return false; }, 1000);
        EXPECT_LE (sphere.getFramesDrawn () - quiet, 1) << "the stopped view keeps drawing";
        const auto stopped = ScreenReader ().grab (*window);
        keep (stopped, juce::String ("energy-map-") + c.name + "-stopped.png");
        EXPECT_EQ (hotPixelsIn (stopped, area).count, 0);
    }

    // The setting brings the map back with the next window.
    window.reset ();
    flushMessages ();
    window = std::make_unique<MainWindow> ("Trevant Velorane");
    EXPECT_TRUE (window->getMainComponent ().getToolbar ().isEnergyMapShown ());
}
