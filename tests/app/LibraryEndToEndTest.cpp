// The real program started on the test display with a settings file and a library of its own: rows clicked with
// xdotool on its window, and the main area looked at in screenshots of that window.
#include "MainWindowTestSupport.h"

#include "../support/ProgramDriver.h"

#include "tests/support/PlayerTestSupport.h"

#include "library/AmbiFileBrowserComponent.h"
#include "library/AssetLibraryStore.h"
#include "library/MissingFileComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using namespace MainWindowTestSupport;
using namespace ProgramDriver;

namespace
{
    // Where the main component places its parts, below the window's menu bar (which has the program's look's
    // height: the test environment installs the same look). Window coordinates: without a window manager the
    // window has no frame.
    int menuBarHeight ()
    {
        return juce::LookAndFeel::getDefaultLookAndFeel ().getDefaultMenuBarHeight ();
    }
    constexpr int listLeft = 8, listTop = 80, mainAreaLeft = 296, mainAreaTop = 80;

    // The file-not-found face's title: accent-coloured text from 100 px below the top of the main area, at the
    // text column's left edge.
    const juce::Colour titleColour (0xff5c7a91);
    juce::Rectangle<int> titleStrip ()
    {
        return {mainAreaLeft + MissingFileComponent::textLeft, menuBarHeight () + mainAreaTop + 100, 300, 32};
    }

    juce::ValueTree entry (const juce::File& file, const juce::String& format)
    {
        juce::ValueTree e (AssetLibraryStore::entryType);
        e.setProperty ("path", file.getFullPathName (), nullptr);
        e.setProperty ("filename", file.getFileNameWithoutExtension (), nullptr);
        e.setProperty ("format", format, nullptr);
        return e;
    }

    class LibraryEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            folder = freshFolder ("LibraryEndToEnd");
            library = folder.getChildFile ("Library");
            configHome = folder.getChildFile ("config");

            const auto noise = PlayerTestSupport::noise (48000, 0.3f, 5);
            const std::vector<std::vector<float>> fuma (4, noise);
            first = PlayerTestSupport::writeWav (folder.getChildFile ("first.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
            second = PlayerTestSupport::writeWav (folder.getChildFile ("second.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
            const auto gone = folder.getChildFile ("gone.wav");
            ASSERT_TRUE (first.existsAsFile () && second.existsAsFile ());
            ASSERT_FALSE (gone.exists ());

            auto tree = AssetLibraryStore::makeEmptyLibrary ();
            tree.appendChild (entry (first, "FuMa"), nullptr);
            tree.appendChild (entry (gone, "FuMa"), nullptr);
            tree.appendChild (entry (second, "FuMa"), nullptr);
            ASSERT_TRUE (AssetLibraryStore::save (tree, library.getChildFile (AssetLibraryStore::fileName)));

            // The framework's XML properties file, written by hand.
            const auto settingsFile = configHome.getChildFile ("Trevant Velorane/Trevant Velorane.settings");
            ASSERT_TRUE (settingsFile.getParentDirectory ().createDirectory ());
            juce::XmlElement properties ("PROPERTIES");
            auto* value = properties.createNewChildElement ("VALUE");
            value->setAttribute ("name", "libraryPath");
            value->setAttribute ("val", library.getFullPathName ());
            ASSERT_TRUE (properties.writeTo (settingsFile));
        }

        void TearDown () override
        {
            if (program.isRunning ())
                program.kill ();
        }

        /** Starts the program and waits for its window; returns the window's X id (empty when it never came). */
        juce::String startProgram (const juce::StringArray& files = {})
        {
            const ScopedEnvironment config ("XDG_CONFIG_HOME", configHome.getFullPathName ());
            juce::StringArray arguments{VL_PROGRAM};
            arguments.addArray (files);
            if (!program.start (arguments, 0))
                return {};
            juce::String window;
            pumpUntil (
                [&window]
                {
                    window = runArgs ({"xdotool", "search", "--onlyvisible", "--name", "^Trevant Velorane$"}).trim ();
                    window = juce::StringArray::fromLines (window)[0];
                    return window.isNotEmpty ();
                },
                20000);
            return window;
        }

        juce::Image screenshot (const juce::String& window, const juce::String& name)
        {
            return ProgramDriver::screenshot (window, artefactFolder ().getChildFile ("library-e2e-" + name + ".png"));
        }

        /** Clicks the row (0 = top) of the file list in the window. */
        void clickRow (const juce::String& window, int row)
        {
            const int x = listLeft + 100;
            const int y = menuBarHeight () + listTop + AmbiFileBrowserComponent::headerHeight +
                          row * AmbiFileBrowserComponent::rowHeight + AmbiFileBrowserComponent::rowHeight / 2;
            runArgs ({"xdotool", "mousemove", "--window", window, juce::String (x), juce::String (y), "click", "1"});
        }

        /** Takes screenshots until the main area shows the file-not-found face (or not); keeps the last one. */
        bool waitForFace (const juce::String& window, bool missingFace, const juce::String& name, int timeoutMs = 10000)
        {
            return pumpUntil (
                [&]
                {
                    const auto shot = screenshot (window, name);
                    if (!shot.isValid ())
                        return false;
                    return (countPixels (shot, titleStrip (), titleColour) > 20) == missingFace;
                },
                timeoutMs);
        }

        juce::File folder, library, configHome, first, second;
        juce::ChildProcess program;
    };
} // namespace

TEST_F (LibraryEndToEnd, ClickingRowsShowsTheToolbarForRecordingsAndTheFileNotFoundFaceForAMissingFile)
{
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the window did not appear; the program "
                                       << (program.isRunning ()
                                               ? juce::String ("runs")
                                               : "ended with " + juce::String (program.getExitCode ()));

    const struct
    {
        int row;
        bool missing;
        const char* name;
    } clicks[] = {{1, true, "missing"}, {2, false, "second"}, {1, true, "missing-again"}, {0, false, "first"}};

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.name);
        // A click that lands while the freshly mapped window is still settling can be lost; clicking the same
        // row again selects nothing else, so a lost click is retried.
        bool changed = false;
        for (int attempt = 0; attempt < 3 && !changed; ++attempt)
        {
            clickRow (window, c.row);
            changed = waitForFace (window, c.missing, c.name, 4000);
        }
        EXPECT_TRUE (changed) << "the main area did not change after a click on row " << c.row << " (see library-e2e-"
                              << c.name << ".png)";
        ASSERT_TRUE (program.isRunning ());
    }
    // Selecting rows reads the library; it never rewrites the entries away.
    EXPECT_EQ (AssetLibraryStore::load (library.getChildFile (AssetLibraryStore::fileName)).getNumChildren (), 3);
}

namespace
{
    juce::StringArray storedPaths (const juce::File& library)
    {
        juce::StringArray paths;
        for (const auto& e : AssetLibraryStore::load (library.getChildFile (AssetLibraryStore::fileName)))
            paths.add (e["path"].toString ());
        return paths;
    }
} // namespace

// Files given on the command line, then by a second start: the first instance adds them with the file list's
// rule, selects the last one, names the refused ones in one box; the second start hands over and exits.
TEST_F (LibraryEndToEnd, FilesOnTheCommandLineAndFromASecondStartJoinTheLibraryOfTheRunningInstance)
{
    // Each instance of this user meets the others at one socket: a test run of its own.
    const ScopedEnvironment runtime ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName ());
    ASSERT_TRUE (folder.getChildFile ("run").createDirectory ());
    ASSERT_TRUE (AssetLibraryStore::save (AssetLibraryStore::makeEmptyLibrary (),
                                          library.getChildFile (AssetLibraryStore::fileName)));

    const auto noise = PlayerTestSupport::noise (48000, 0.3f, 9);
    const std::vector<std::vector<float>> fuma (4, noise);
    const auto third = PlayerTestSupport::writeWav (folder.getChildFile ("third.wav"), 48000.0, fuma, "Rec Mode=FuMa;");
    const auto bad = folder.getChildFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("not a recording"));

    const auto window = startProgram ({first.getFullPathName (), bad.getFullPathName (), second.getFullPathName ()});
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";

    EXPECT_TRUE (pumpUntil ([&] { return storedPaths (library).size () == 2; }, 10000));
    EXPECT_EQ (storedPaths (library), juce::StringArray (first.getFullPathName (), second.getFullPathName ()));
    EXPECT_TRUE (pumpUntil ([] { return windowsNamed ("^Files not added$").size () == 1; }, 10000))
        << "one box names the refused files";
    // For review: the box lists bad.wav and why (kept once it has been painted).
    if (const auto boxes = windowsNamed ("^Files not added$"); boxes.size () == 1)
        pumpUntil (
            [&]
            {
                const auto shot = screenshot (boxes[0], "refused-box");
                return shot.isValid () && countPixels (shot, shot.getBounds (), juce::Colours::black) <
                                              shot.getWidth () * shot.getHeight ();
            },
            10000);

    // The selected row is filled with the accent colour at the list's left edge.
    const auto rowSelected = [&] (int row, const juce::String& name)
    {
        const int y = menuBarHeight () + listTop + AmbiFileBrowserComponent::headerHeight +
                      row * AmbiFileBrowserComponent::rowHeight;
        return pumpUntil (
            [&]
            {
                const auto shot = screenshot (window, name);
                return shot.isValid () &&
                       countPixels (shot, {listLeft + 2, y + 4, 16, AmbiFileBrowserComponent::rowHeight - 8},
                                    titleColour) > 100;
            },
            10000);
    };
    EXPECT_TRUE (rowSelected (1, "arguments")) << "the last file given is selected";

    // A second start with another recording: handed over, and the second process is done at once.
    const ScopedEnvironment config ("XDG_CONFIG_HOME", configHome.getFullPathName ());
    juce::ChildProcess secondStart;
    ASSERT_TRUE (secondStart.start (juce::StringArray{VL_PROGRAM, third.getFullPathName ()}, 0));
    EXPECT_TRUE (secondStart.waitForProcessToFinish (10000)) << "the second start did not exit";
    EXPECT_EQ (secondStart.getExitCode (), 0u);

    EXPECT_TRUE (pumpUntil ([&] { return storedPaths (library).size () == 3; }, 10000));
    EXPECT_EQ (storedPaths (library)[2], third.getFullPathName ());
    EXPECT_TRUE (rowSelected (2, "second-start")) << "the handed-over file is selected";
    EXPECT_EQ (windowsNamed ("^Trevant Velorane$").size (), 1) << "no second main window";
    EXPECT_TRUE (program.isRunning ());
}
