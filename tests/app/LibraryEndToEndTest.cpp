// The real program started on the test display with a settings file and a library of its own: rows clicked with
// xdotool on its window, and the main area looked at in screenshots of that window.
#include "MainWindowTestSupport.h"

#include "tests/support/ProgramDriver.h"

#include "JackCapture.h"
#include "tests/support/PlayerTestSupport.h"

#include "library/AmbiFileBrowserComponent.h"
#include "library/AssetLibraryStore.h"
#include "library/MissingFileComponent.h"
#include "player/ToolbarComponent.h"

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
            ASSERT_TRUE (ProgramDriver::writeSettings (configHome, {{"libraryPath", library.getFullPathName ()}}));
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
            return waitForMainWindow ();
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

//==============================================================================
// Editing the list in the real program: keys and drags as a user gives them, the list and the main area read
// back from screenshots, the order from the library file, and the play position from the sound at the JACK
// dummy device.
namespace
{
    class ListEditingEndToEnd : public LibraryEndToEnd
    {
    protected:
        /** Replaces the library with one entry per file, in order. */
        void writeLibrary (const juce::Array<juce::File>& files)
        {
            auto tree = AssetLibraryStore::makeEmptyLibrary ();
            for (const auto& f : files)
                tree.appendChild (entry (f, "FuMa"), nullptr);
            ASSERT_TRUE (AssetLibraryStore::save (tree, library.getChildFile (AssetLibraryStore::fileName)));
        }

        /** Short FuMa recordings named r0, r1, ... */
        juce::Array<juce::File> recordings (int n)
        {
            juce::Array<juce::File> files;
            for (int i = 0; i < n; ++i)
            {
                const std::vector<std::vector<float>> fuma (4, PlayerTestSupport::noise (4800, 0.3f, (juce::uint32)i));
                files.add (PlayerTestSupport::writeWav (folder.getChildFile ("r" + juce::String (i) + ".wav"), 48000.0,
                                                        fuma, "Rec Mode=FuMa;"));
            }
            return files;
        }

        juce::StringArray storedNames () const
        {
            juce::StringArray names;
            for (const auto& e : AssetLibraryStore::load (library.getChildFile (AssetLibraryStore::fileName)))
                names.add (e["filename"].toString ());
            return names;
        }

        /** The top of the list's first row, in window coordinates. */
        static int rowsTop () { return menuBarHeight () + listTop + AmbiFileBrowserComponent::headerHeight; }

        /** The selected row's fill at the list's left edge. */
        static bool rowSelected (const juce::Image& shot, int row)
        {
            return countPixels (shot,
                                {listLeft + 2, rowsTop () + row * AmbiFileBrowserComponent::rowHeight + 4, 16,
                                 AmbiFileBrowserComponent::rowHeight - 8},
                                titleColour) > 100;
        }

        /** Takes screenshots until the condition holds; keeps the last one. */
        bool waitForLook (const juce::String& window, const juce::String& name,
                          const std::function<bool (const juce::Image&)>& condition, int timeoutMs = 10000)
        {
            return pumpUntil (
                [&]
                {
                    const auto shot = screenshot (window, name);
                    return shot.isValid () && condition (shot);
                },
                timeoutMs);
        }

        /** Clicks the row until it shows selected (a click landing while the new window settles can be lost). */
        bool selectRow (const juce::String& window, int row, const juce::String& name)
        {
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                clickRow (window, row);
                if (waitForLook (
                        window, name, [row] (const juce::Image& i) { return rowSelected (i, row); }, 3000))
                    return true;
            }
            return false;
        }
    };
} // namespace

TEST_F (ListEditingEndToEnd, DeleteSelectsTheNextRowOrOnTheBottomRowTheNewLastOne)
{
    writeLibrary (recordings (4));
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";

    // Run in order on one list: each step clicks a row, presses Delete, and expects the stored names and the row
    // selected after it, with the toolbar (not the file-not-found page) shown for that row's recording.
    const struct
    {
        int row;
        const char* remaining;
        int selectedAfter;
        const char* name;
    } steps[] = {
        {3, "r0 r1 r2", 2, "delete-bottom"},
        {1, "r0 r2", 1, "delete-middle"},
        {1, "r0", 0, "delete-bottom-again"},
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        ASSERT_TRUE (selectRow (window, s.row, juce::String (s.name) + "-before")) << "row " << s.row;
        pressKeys (window, {"Delete"});
        const auto expected = juce::StringArray::fromTokens (s.remaining, false);
        EXPECT_TRUE (pumpUntil ([&] { return storedNames () == expected; })) << storedNames ().joinIntoString (" ");
        EXPECT_TRUE (waitForLook (window, s.name,
                                  [&] (const juce::Image& i) {
                                      return rowSelected (i, s.selectedAfter) &&
                                             countPixels (i, titleStrip (), titleColour) <= 20;
                                  }))
            << "row " << s.selectedAfter << " is not selected with its recording shown (see library-e2e-" << s.name
            << ".png)";
        ASSERT_TRUE (program.isRunning ());
    }
}

TEST_F (ListEditingEndToEnd, ADraggedRowShowsTheLineAtTheBoundaryNearestThePointerAndLandsThere)
{
    writeLibrary (recordings (5));
    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";

    // In order on one list. The pointer goes to a row boundary and a few pixels off it; the row is grabbed near
    // the list's left edge and let go far to the right, so that the dragged row's image (which follows the
    // pointer) stays clear of where the line is looked for.
    const struct
    {
        int from, boundary, offset;
        const char* order;
        const char* name;
    } drags[] = {
        {4, 1, 9, "r0 r4 r1 r2 r3", "drag-up"},
        {0, 3, -9, "r4 r1 r0 r2 r3", "drag-down"},
        {3, 0, 6, "r2 r4 r1 r0 r3", "drag-to-top"},
    };

    const int rowHeight = AmbiFileBrowserComponent::rowHeight;
    auto order = juce::StringArray::fromTokens ("r0 r1 r2 r3 r4", false);
    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.name);
        ASSERT_TRUE (selectRow (window, d.from, juce::String (d.name) + "-before"));

        const juce::Point<int> grab (listLeft + 20, rowsTop () + d.from * rowHeight + rowHeight / 2);
        const juce::Point<int> drop (listLeft + 250, rowsTop () + d.boundary * rowHeight + d.offset);
        runArgs ({"xdotool", "mousemove", "--window", window, juce::String (grab.x), juce::String (grab.y), "mousedown",
                  "1"});
        for (int i = 1; i <= 8; ++i)
        {
            const auto p = grab + (drop - grab) * i / 8;
            runArgs ({"xdotool", "mousemove", "--window", window, juce::String (p.x), juce::String (p.y)});
        }

        // The line: two accent-coloured pixel rows across the name column, at the boundary's top edge (the
        // bottom of the row above it, or the top of the first row), and no other line outside the dragged row.
        const auto linesAt = [&] (const juce::Image& i)
        {
            juce::Array<int> ys;
            const juce::Rectangle<int> dragged (0, rowsTop () + d.from * rowHeight, 1, rowHeight);
            for (int y = rowsTop () - 4; y < rowsTop () + 6 * rowHeight; ++y)
                if ((y < dragged.getY () || y >= dragged.getBottom ()) &&
                    countPixels (i, {listLeft + 4, y, 140, 1}, titleColour) > 130)
                    ys.add (y);
            return ys;
        };
        const int boundaryY = rowsTop () + d.boundary * rowHeight;
        juce::Array<int> lines;
        const bool lineThere = waitForLook (
            window, juce::String (d.name) + "-line",
            [&] (const juce::Image& i)
            {
                lines = linesAt (i);
                return !lines.isEmpty () && lines.getFirst () >= boundaryY - 3 && lines.getLast () <= boundaryY + 2;
            },
            5000);
        runArgs ({"xdotool", "mouseup", "1"});
        juce::StringArray found;
        for (auto y : lines)
            found.add (juce::String (y - rowsTop ()));
        EXPECT_TRUE (lineThere) << "the line is not at list y " << d.boundary * rowHeight
                                << "; accent lines at list y: " << found.joinIntoString (" ") << " (see library-e2e-"
                                << d.name << "-line.png)";

        const auto expected = juce::StringArray::fromTokens (d.order, false);
        EXPECT_TRUE (pumpUntil ([&] { return storedNames () == expected; }))
            << "stored order " << storedNames ().joinIntoString (" ");
        const int landed = expected.indexOf (order[d.from]);
        order = expected;
        EXPECT_TRUE (waitForLook (window, d.name, [&] (const juce::Image& i) { return rowSelected (i, landed); }))
            << "the moved row is not selected at its new place";
        ASSERT_TRUE (program.isRunning ());
    }
}

TEST_F (ListEditingEndToEnd, ReturnGoesToTheBeginningWhileAListRowHasTheFocusAndTheListKeepsItsArrows)
{
    JackCapture capture ("vl-list-keys", 60);
    if (!capture.isOpen ())
        GTEST_SKIP () << "no JACK server";

    // W rises evenly over 20 s and the other channels are silent: the level of the sound tells the play position.
    constexpr int rate = 48000, frames = 20 * rate;
    std::vector<std::vector<float>> ramp (4, std::vector<float> ((size_t)frames, 0.0f));
    for (int i = 0; i < frames; ++i)
        ramp[0][(size_t)i] = 0.8f * (float)i / (float)frames;
    const auto rising = PlayerTestSupport::writeWav (folder.getChildFile ("rising.wav"), rate, ramp, "Rec Mode=FuMa;");
    writeLibrary ({rising, recordings (1)[0]});

    const auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";
    ASSERT_TRUE (pumpUntil ([&] { return capture.connectFrom ("JUCEJack"); })) << "the program has no JACK output";
    ASSERT_TRUE (selectRow (window, 0, "return-selected"));

    // PLAY, then the row clicked again: the list, not the play button, has the keyboard focus.
    ToolbarComponent toolbar;
    const auto windowSize = windowBounds (window);
    toolbar.setSize (windowSize.getWidth () - mainAreaLeft - 8,
                     windowSize.getHeight () - menuBarHeight () - mainAreaTop - 8);
    const auto* play = toolbar.findChildWithID ("playButton");
    ASSERT_NE (play, nullptr);
    // Levels over a tenth of a second, so that a lost device block cannot pass for the quiet beginning.
    const int window10th = rate / 10;
    const auto level = [&] (int from) { return PlayerTestSupport::rms (capture.channel (0) + from, window10th); };
    const auto latestLevel = [&] { return level (juce::jmax (0, capture.captured () - window10th)); };
    click (window, {mainAreaLeft + play->getBounds ().getCentreX (),
                    menuBarHeight () + mainAreaTop + play->getBounds ().getCentreY ()});
    ASSERT_TRUE (pumpUntil ([&] { return latestLevel () > 0.02; })) << "no sound after PLAY";
    clickRow (window, 0);
    // Two seconds in, the level has grown well above that of the first tenth of a second.
    ASSERT_TRUE (pumpUntil ([&] { return latestLevel () > 0.04; }, 15000)) << "the level does not rise";

    const auto before = latestLevel ();
    const int pressedAt = capture.captured ();
    pressKeys (window, {"Return"});
    int lowAt = -1;
    pumpUntil (
        [&]
        {
            for (int from = pressedAt; from + window10th <= capture.captured () && lowAt < 0; from += rate / 100)
                if (level (from) < 0.3 * before)
                    lowAt = from;
            return lowAt >= 0;
        },
        4000);
    EXPECT_GE (lowAt, 0) << "the sound did not go back to the recording's quiet beginning (level before Return "
                         << before << ", now " << latestLevel () << ")";

    // The list still has the focus and its own keys: Down selects the next row.
    pressKeys (window, {"Down"});
    EXPECT_TRUE (waitForLook (window, "return-then-down", [] (const juce::Image& i) { return rowSelected (i, 1); }));
}

// A four-channel recording that nothing identifies, an AmbiX plane wave: "Treat as" > "AmbiX (SN3D)" from the
// row's menu. The FORMAT column shows the choice, the library file stores it, the program's JACK output turns
// from the raw channels into the stereo decode of the wave's direction (closed form), and a restart keeps it.
TEST_F (ListEditingEndToEnd, TreatAsAmbiXFromTheRowMenuDecodesTheRecordingAndIsKeptAcrossARestart)
{
    JackCapture capture ("vl-treat-as", 120);
    if (!capture.isOpen ())
        GTEST_SKIP () << "no JACK server";

    // s = 0.25 sin(2 pi 1000 t) from 60 degrees to the left, AmbiX (W, Y, Z, X), no metadata at all.
    constexpr int rate = 48000, frames = 30 * rate;
    constexpr double amplitude = 0.25, azimuth = 60.0;
    const double az = juce::degreesToRadians (azimuth);
    std::vector<std::vector<float>> ambix (4, std::vector<float> ((size_t)frames));
    for (int i = 0; i < frames; ++i)
    {
        const auto s = amplitude * std::sin (2.0 * M_PI * 1000.0 * i / rate);
        ambix[0][(size_t)i] = (float)s;
        ambix[1][(size_t)i] = (float)(s * std::sin (az));
        ambix[2][(size_t)i] = 0.0f;
        ambix[3][(size_t)i] = (float)(s * std::cos (az));
    }
    const auto wave = PlayerTestSupport::writeWav (folder.getChildFile ("wave.wav"), rate, ambix);
    auto tree = AssetLibraryStore::makeEmptyLibrary ();
    tree.appendChild (entry (wave, "Unknown"), nullptr);
    ASSERT_TRUE (AssetLibraryStore::save (tree, library.getChildFile (AssetLibraryStore::fileName)));

    // Stereo of AmbiX: W at -3 dB (0.70794576), then two cardioids at +-45 degrees with -9 dB on the sum:
    // 0.3548134 (2 W + X +- Y) in FuMa terms. Raw channels: W and Y.
    const double rmsOfS = amplitude / std::sqrt (2.0);
    const double fumaW = 0.70794576;
    const double decodedLeft = 0.3548134 * (2.0 * fumaW + std::cos (az) + std::sin (az)) * rmsOfS;
    const double decodedRight = 0.3548134 * (2.0 * fumaW + std::cos (az) - std::sin (az)) * rmsOfS;
    const double rawLeft = rmsOfS, rawRight = std::sin (az) * rmsOfS;

    const int tenth = rate / 10;
    const auto latest = [&] (int c)
    { return PlayerTestSupport::rms (capture.channel (c) + juce::jmax (0, capture.captured () - tenth), tenth); };
    const auto sounds = [&] (double left, double right)
    { return std::abs (latest (0) - left) < 0.01 * left && std::abs (latest (1) - right) < 0.01 * right; };

    ToolbarComponent toolbar;
    const auto play = [&] (const juce::String& window)
    {
        const auto size = windowBounds (window);
        toolbar.setSize (size.getWidth () - mainAreaLeft - 8, size.getHeight () - menuBarHeight () - mainAreaTop - 8);
        const auto* button = toolbar.findChildWithID ("playButton");
        ASSERT_NE (button, nullptr);
        click (window, {mainAreaLeft + button->getBounds ().getCentreX (),
                        menuBarHeight () + mainAreaTop + button->getBounds ().getCentreY ()});
    };

    auto window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came";
    ASSERT_TRUE (pumpUntil ([&] { return capture.connectFrom ("JUCEJack"); })) << "the program has no JACK output";
    ASSERT_TRUE (selectRow (window, 0, "treat-as-selected"));
    play (window);
    EXPECT_TRUE (pumpUntil ([&] { return sounds (rawLeft, rawRight); }, 10000))
        << "before the choice the raw channels play: " << latest (0) << ", " << latest (1);

    // White text of the selected row's FORMAT column beyond where "Unknown" ends.
    const auto formatTail = [&] (const juce::Image& shot)
    {
        return countPixels (shot,
                            {listLeft + AmbiFileBrowserComponent::formatColumnX + 70, rowsTop () + 4, 26,
                             AmbiFileBrowserComponent::rowHeight - 8},
                            juce::Colours::white);
    };
    EXPECT_EQ (formatTail (screenshot (window, "treat-as-before")), 0);

    // Right-click, "Treat as" (the fourth of four items), then its second choice.
    click (window, {listLeft + 100, rowsTop () + AmbiFileBrowserComponent::rowHeight / 2}, 3);
    juce::String menu;
    ASSERT_TRUE (pumpUntil ([&] { return (menu = windowsNamed ("^menu$")[0]).isNotEmpty (); })) << "no menu";
    const auto menuBounds = windowBounds (menu);
    click (menu, {menuBounds.getWidth () / 3, menuBounds.getHeight () * 7 / 8});
    juce::String submenu;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            auto menus = windowsNamed ("^menu$");
            menus.removeString (menu);
            submenu = menus[0];
            return submenu.isNotEmpty ();
        }))
        << "no Treat as submenu";
    ProgramDriver::screenshot (submenu, artefactFolder ().getChildFile ("library-e2e-treat-as-submenu.png"));
    // Seven choices, a separator (half an item) and "Not set": the second choice's middle.
    // The menu ignores a release that comes too soon after it opened: clicked until it has gone.
    const auto subBounds = windowBounds (submenu);
    bool chosen = false;
    for (int attempt = 0; attempt < 3 && !chosen; ++attempt)
    {
        click (submenu, {subBounds.getWidth () / 3, (int)(subBounds.getHeight () * 1.5 / 8.5)});
        chosen = pumpUntil ([&] { return !windowsNamed ("^menu$").contains (submenu); }, 1500);
    }
    ASSERT_TRUE (chosen) << "the Treat as submenu stayed open";

    EXPECT_TRUE (pumpUntil (
        [&]
        {
            const auto stored = AssetLibraryStore::load (library.getChildFile (AssetLibraryStore::fileName));
            return stored.getChild (0)[AmbiFileBrowserComponent::assumedProperty].toString () == "ambix";
        }))
        << "the choice is not stored";
    EXPECT_TRUE (waitForLook (window, "treat-as-chosen", [&] (const juce::Image& i) { return formatTail (i) > 10; }))
        << "the FORMAT column does not show the choice";
    play (window); // the recording was opened again, stopped
    EXPECT_TRUE (pumpUntil ([&] { return sounds (decodedLeft, decodedRight); }, 10000))
        << "not the AmbiX stereo decode: " << latest (0) << ", " << latest (1) << " instead of " << decodedLeft << ", "
        << decodedRight;

    // Restart: the stored choice opens the recording as AmbiX again.
    program.kill ();
    ASSERT_TRUE (pumpUntil ([&] { return windowsNamed ("^Trevant Velorane$").isEmpty (); }));
    window = startProgram ();
    ASSERT_TRUE (window.isNotEmpty ()) << "the program's window never came back";
    ASSERT_TRUE (pumpUntil ([&] { return capture.connectFrom ("JUCEJack"); })) << "no JACK output after the restart";
    ASSERT_TRUE (selectRow (window, 0, "treat-as-restarted"));
    EXPECT_TRUE (
        waitForLook (window, "treat-as-restarted", [&] (const juce::Image& i) { return formatTail (i) > 10; }));
    play (window);
    EXPECT_TRUE (pumpUntil ([&] { return sounds (decodedLeft, decodedRight); }, 10000))
        << "after the restart: " << latest (0) << ", " << latest (1);
}
