// The real program started with a binaural head stored in its settings: a file that loads is in use (as its
// Preferences window shows), a file that has gone brings back the built-in head with one notice and the key
// cleared.
#include "MainWindowTestSupport.h"

#include "tests/support/ProgramDriver.h"

#include "app/SettingsKeys.h"
#include "dsp/AmbiProcessor.h"
#include "panels/SettingsComponent.h"
#include "tests/app/HrtfTestSupport.h"

#include <gtest/gtest.h>

using namespace MainWindowTestSupport;
using ProgramDriver::runArgs;
using ProgramDriver::waitForMainWindow;
using ProgramDriver::windowsNamed;

namespace
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");

    /** Pixels of the two images, of one size, whose colours differ by more than the tolerance in a channel. */
    int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 40)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight (); ++y)
            for (int x = 0; x < a.getWidth (); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                n += std::abs (p.getRed () - q.getRed ()) > tolerance ||
                             std::abs (p.getGreen () - q.getGreen ()) > tolerance ||
                             std::abs (p.getBlue () - q.getBlue ()) > tolerance
                         ? 1
                         : 0;
            }
        return n;
    }

    class HrtfRestoreEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            folder = freshFolder ("HrtfRestoreEndToEnd");
            configHome = folder.getChildFile ("config");
            ASSERT_TRUE (folder.getChildFile ("Library").createDirectory ());
            ASSERT_TRUE (folder.getChildFile ("run").createDirectory ());
        }

        void TearDown () override
        {
            if (program.isRunning ())
                program.kill ();
        }

        /** The framework's XML properties file, written by hand: an empty library, no version check, English. */
        void writeSettings (const juce::String& storedHead)
        {
            ASSERT_TRUE (ProgramDriver::writeSettings (
                configHome, {{SettingsKeys::libraryPath, folder.getChildFile ("Library").getFullPathName () + "/"},
                             {SettingsKeys::notifyNewApp, "0"},
                             {SettingsKeys::language, "en"},
                             {SettingsKeys::binauralHrtfPath, storedHead}}));
        }

        /** The key as the program's settings file holds it; "(none)" when it is not there. */
        juce::String storedHead () const
        {
            return ProgramDriver::storedSetting (configHome, SettingsKeys::binauralHrtfPath);
        }

        /** Starts the program with its own settings and instance socket; returns its main window's X id. */
        juce::String startProgram ()
        {
            if (!program.start (juce::StringArray{"env", "XDG_CONFIG_HOME=" + configHome.getFullPathName (),
                                                  "XDG_RUNTIME_DIR=" + folder.getChildFile ("run").getFullPathName (),
                                                  VL_PROGRAM},
                                0))
                return {};
            return waitForMainWindow ();
        }

        juce::Image screenshot (const juce::String& window, const juce::String& name)
        {
            return ProgramDriver::screenshot (window, artefactFolder ().getChildFile ("hrtf-e2e-" + name + ".png"));
        }

        /** A stored head the program cannot use: one notice comes (its screenshot, once painted, is kept under
            the given name for review: it names the file and tells what is heard instead), the key goes so that
            the next start is clean (the settings are saved a few seconds after a change), and the program runs
            on. */
        void expectOneNoticeAndTheKeyCleared (const juce::String& shotName)
        {
            ASSERT_TRUE (pumpUntil ([] { return windowsNamed ("^Binaural$").size () == 1; }, 20000))
                << "no notice about the file";
            pumpUntil (
                [&]
                {
                    const auto shot = screenshot (windowsNamed ("^Binaural$")[0], shotName);
                    return shot.isValid () && differingPixels (shot, juce::Image (juce::Image::RGB, shot.getWidth (),
                                                                                  shot.getHeight (), true)) > 100;
                },
                10000);

            EXPECT_TRUE (pumpUntil ([&] { return storedHead () == "(none)"; }, 15000)) << storedHead ();
            EXPECT_EQ (windowsNamed ("^Binaural$").size (), 1) << "one notice only";
            EXPECT_TRUE (program.isRunning ());
        }

        juce::File folder, configHome;
        juce::ChildProcess program;
    };

    /** The head row of a Preferences panel (the buttons and the set's name) as this process draws it. */
    const juce::Rectangle<int> headRow (37, 336, 484, 56);

    juce::Image headRowDrawn (const std::shared_ptr<const HrtfSet>& set)
    {
        juce::PropertySet settings;
        AmbiProcessor processor;
        processor.setHrtfSet (set);
        HrtfChoice choice (settings, processor, {});
        SettingsComponent panel (settings, {}, choice);
        panel.setSize (SettingsComponent::width, SettingsComponent::height);
        juce::Image image (juce::Image::ARGB, panel.getWidth (), panel.getHeight (), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff202428));
            panel.paintEntireComponent (g, true);
        }
        return image.getClippedImage (headRow);
    }
} // namespace

TEST_F (HrtfRestoreEndToEnd, AStoredFileThatHasGoneBringsBackTheBuiltInHeadWithOneNotice)
{
    const auto gone = folder.getChildFile ("Heads/my head.sofa");
    writeSettings (gone.getFullPathName ());
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";

    expectOneNoticeAndTheKeyCleared ("moved-notice");
}

TEST_F (HrtfRestoreEndToEnd, AStoredFileIsInUseAfterTheStart)
{
    ASSERT_TRUE (kemar.existsAsFile ());
    writeSettings (kemar.getFullPathName ());
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";

    // The Preferences window of the running program (Ctrl+Comma) shows the set in use. Keys that arrive while the
    // freshly mapped window is still settling can be lost; they are pressed again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        runArgs ({"xdotool", "windowfocus", "--sync", window});
        runArgs ({"xdotool", "key", "--delay", "20", "ctrl+comma"});
        opened = pumpUntil ([] { return windowsNamed ("^Preferences$").size () == 1; }, 4000);
    }
    ASSERT_TRUE (opened) << "no Preferences window";
    const auto preferences = windowsNamed ("^Preferences$")[0];

    // Compared with the row as drawn here for the set and for the built-in head: the dialog's content sits in
    // the window below the title bar, with the same border on the left, right and bottom.
    const auto withSet = headRowDrawn (hrtftest::memorySet ("MIT_KEMAR_normal_pinna"));
    const auto builtIn = headRowDrawn (nullptr);
    ASSERT_GT (differingPixels (withSet, builtIn), 100);
    int matching = -1, fromBuiltIn = -1;
    const bool shown = pumpUntil (
        [&]
        {
            const auto shot = screenshot (preferences, "preferences");
            if (!shot.isValid () || shot.getWidth () < SettingsComponent::width)
                return false;
            const int border = (shot.getWidth () - SettingsComponent::width) / 2;
            const juce::Point<int> content (border, shot.getHeight () - SettingsComponent::height - border);
            const auto row = shot.getClippedImage (headRow + content);
            matching = differingPixels (row, withSet);
            fromBuiltIn = differingPixels (row, builtIn);
            return matching < headRow.getWidth () * headRow.getHeight () / 100;
        },
        20000);
    EXPECT_TRUE (shown) << matching << " pixels differ from the row showing the set, " << fromBuiltIn
                        << " from the built-in one (see hrtf-e2e-preferences.png)";
    EXPECT_EQ (storedHead (), kemar.getFullPathName ());
    EXPECT_TRUE (windowsNamed ("^Binaural$").isEmpty ()) << "no notice for a file that loads";
}

TEST_F (HrtfRestoreEndToEnd, AStoredFileThatCrashesTheReaderBringsBackTheBuiltInHeadWithOneNotice)
{
    // libmysofa crashes on this file: the program reads it in a child process first and lives.
    const auto crash = folder.getChildFile ("Heads/damaged head.sofa");
    ASSERT_TRUE (crash.getParentDirectory ().createDirectory ());
    ASSERT_TRUE (juce::File (VL_SOURCE_DIR)
                     .getChildFile ("fuzz/findings/libmysofa-load-data-negative-memcpy.sofa")
                     .copyFileTo (crash));
    writeSettings (crash.getFullPathName ());
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";

    expectOneNoticeAndTheKeyCleared ("crash-notice");
}
