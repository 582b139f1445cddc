// The program's proof of life: the real program, started as a user starts it on the test display (fresh settings,
// no library), driven with the mouse and the keyboard through xdotool from first start to quit. Its sound is
// recorded at the JACK dummy server (scripts/run-tests) by a client of the test's own, the files it writes are
// read back from the disk, and every step leaves a screenshot acceptance-N-what.png in the test artefacts.
#include "JackCapture.h"
#include "MainWindowTestSupport.h"

#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ProgramDriver.h"

#include "app/AppServices.h"
#include "app/MainComponent.h"
#include "library/AmbiConvertDialogComponent.h"
#include "library/AmbiFileBrowserComponent.h"
#include "library/AssetLibraryStore.h"
#include "library/MissingFileComponent.h"
#include "look/MediaTrimmerComponent.h"
#include "panels/AboutComponent.h"
#include "panels/NavBarComponent.h"
#include "panels/SettingsComponent.h"
#include "player/ToolbarComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace ProgramDriver;
using MainWindowTestSupport::artefactFolder;
using MainWindowTestSupport::freshFolder;
using MainWindowTestSupport::pumpUntil;

namespace
{
    constexpr double deviceRate = 48000.0;  // the dummy server's rate, and the recordings'
    constexpr int second = (int)deviceRate; // samples
    const juce::String mainTitle ("^Trevant Velorane$");
    const juce::Colour accent (0xff5c7a91);

    using Channels = std::vector<std::vector<float>>;

    //==============================================================================
    /** Where the parts a user clicks sit in the main window, in window coordinates: without a window manager the
        window has no frame, and the main component lies below the menu bar. The places come from the components'
        own layouts (the main component's, the nav bar's, the file list's) and from a toolbar of the same size made
        in this process (same look-and-feel), so that they follow any change of layout. */
    struct MainLayout
    {
        explicit MainLayout (juce::Rectangle<int> windowBounds)
            : width (windowBounds.getWidth ()),
              menuBar (juce::LookAndFeel::getDefaultLookAndFeel ().getDefaultMenuBarHeight ()),
              height (windowBounds.getHeight () - menuBar), parts (MainComponent::layoutFor (width, height)),
              browser (
                  AmbiFileBrowserComponent::layoutFor (parts.fileBrowser.getWidth (), parts.fileBrowser.getHeight ()))
        {
            toolbar.setSize (parts.toolbar.getWidth (), parts.toolbar.getHeight ());
        }

        /** A rectangle of the main component in window coordinates. */
        juce::Rectangle<int> inMain (juce::Rectangle<int> r) const { return r.translated (0, menuBar); }

        juce::Rectangle<int> navBar () const { return inMain (parts.navBar); }

        /** The centre of mode button i (0 STEREO .. 3 CUSTOM LR). */
        juce::Point<int> modeButton (int i) const
        {
            return navBar ().getPosition () +
                   NavBarComponent::modeButtonBounds (parts.navBar.getWidth (), i).getCentre ();
        }

        /** A child's rectangle of the file list in window coordinates. */
        juce::Rectangle<int> inBrowser (juce::Rectangle<int> r) const
        {
            return inMain (r + parts.fileBrowser.getPosition ());
        }

        /** List row i (the list is never scrolled here). */
        juce::Rectangle<int> rowBounds (int i) const
        {
            return inBrowser (browser.list.withHeight (AmbiFileBrowserComponent::rowHeight)
                                  .translated (0, i * AmbiFileBrowserComponent::rowHeight));
        }

        /** A point on the name column of list row i. */
        juce::Point<int> row (int i) const
        {
            const auto bounds = rowBounds (i);
            return {bounds.getX () + AmbiFileBrowserComponent::nameColumnX +
                        AmbiFileBrowserComponent::nameColumnWidth / 2,
                    bounds.getCentreY ()};
        }

        /** The selected row's fill left of the name, clear of the row's edges and of the text. */
        juce::Rectangle<int> rowFill (int i) const
        {
            return rowBounds (i).withWidth (AmbiFileBrowserComponent::nameColumnX).reduced (4);
        }

        /** The list's header, where the column titles are drawn (without the strip's edges). */
        juce::Rectangle<int> listHeader () const
        {
            return inBrowser ({0, 0, parts.fileBrowser.getWidth (), AmbiFileBrowserComponent::headerHeight})
                .reduced (0, 4);
        }

        juce::Point<int> addFilesButton () const { return inBrowser (browser.addFilesButton).getCentre (); }

        juce::Point<int> toolbarChild (const char* id, juce::Point<int> within) const
        {
            const auto* child = toolbar.findChildWithID (id);
            jassert (child != nullptr);
            return inMain (parts.toolbar).getPosition () + child->getPosition () + within;
        }

        juce::Point<int> toolbarButton (const char* id) const
        {
            const auto* child = toolbar.findChildWithID (id);
            return toolbarChild (id, {child->getWidth () / 2, child->getHeight () / 2});
        }

        /** Where a press on the slider sets this value (the slider follows the mouse to the value under it). */
        juce::Point<int> sliderPoint (const char* id, double value) const
        {
            auto* slider = dynamic_cast<juce::Slider*> (toolbar.findChildWithID (id));
            return toolbarChild (id, {juce::roundToInt (slider->getPositionOfValue (value)), slider->getHeight () / 2});
        }

        /** The trim bar's "S" and "E" handles, drawn in the margins outside the bar's travel, while START and END
            are at the file's ends. */
        juce::Point<int> trimStartHandle () const { return trimHandle (0.0, -1); }
        juce::Point<int> trimEndHandle () const { return trimHandle (1.0, 1); }

        /** The main area (the toolbar or the start and file-not-found pages) in window coordinates. */
        juce::Rectangle<int> mainArea () const { return inMain (parts.toolbar); }

        /** The title of the start and file-not-found pages, in window coordinates. */
        juce::Rectangle<int> pageTitle () const
        {
            return MissingFileComponent::titleBounds (parts.toolbar.getWidth ()) + mainArea ().getPosition ();
        }

        int width, menuBar, height;
        MainComponent::Layout parts;
        AmbiFileBrowserComponent::Layout browser;
        ToolbarComponent toolbar;

    private:
        juce::Point<int> trimHandle (double value, int side) const
        {
            auto* slider = dynamic_cast<juce::Slider*> (toolbar.findChildWithID ("trimmer"));
            const int x =
                juce::roundToInt (slider->getPositionOfValue (value)) + side * MediaTrimmerComponent::handleWidth / 2;
            return toolbarChild ("trimmer", {x, slider->getHeight () / 2});
        }
    };

    /** The content of a dialog window with the framework's own title bar: the frame is as wide on the sides as at
        the bottom, the title bar takes the rest. */
    juce::Point<int> inDialog (juce::Rectangle<int> dialogBounds, juce::Point<int> p, juce::Point<int> contentSize)
    {
        const int border = (dialogBounds.getWidth () - contentSize.x) / 2;
        return {border + p.x, dialogBounds.getHeight () - contentSize.y - border + p.y};
    }

    /** The item of a popup menu of n plain items (no separators), as the menu's window stacks them. */
    juce::Point<int> menuItem (juce::Rectangle<int> menuBounds, int index, int numItems)
    {
        return {menuBounds.getWidth () / 3, menuBounds.getHeight () * (2 * index + 1) / (2 * numItems)};
    }

    //==============================================================================
    // The framework's own file dialog (600 x 500): under its title, the browser's editable path box; under that the
    // file list, whose first row is at the list's top; at the bottom the file-name box, which is editable only
    // when saving. Dialog coordinates.
    const juce::Point<int> chooserPathBox (200, 61), chooserFirstRow (100, 95), chooserFileNameBox (300, 437);

    //==============================================================================
    /** Closed-form decodes of first-order FuMa (W, X, Y, Z), in double precision: stereo, two cardioids at +-45
        degrees at -9 dB; 5.1, five cardioids at 30, -30, 0, 110, -110 degrees (LFE not compared). */
    double stereo (const Channels& b, int channel, size_t i)
    {
        const double t = 2.0 * b[0][i] + b[1][i];
        return (channel == 0 ? t + b[2][i] : t - b[2][i]) * 0.3548134;
    }

    double surround (const Channels& b, int channel, size_t i)
    {
        const double degrees[] = {30.0, -30.0, 0.0, 0.0, 110.0, -110.0};
        const double az = juce::degreesToRadians (degrees[channel]);
        return std::sqrt (2.0) * 0.5 * b[0][i] + 0.5 * (std::cos (az) * b[1][i] + std::sin (az) * b[2][i]);
    }

    /** Whether the samples from captured on match the expected signal of the recording somewhere: the recording
        plays in a loop, so the position is searched. Returns the recording frame, or -1. */
    int findInRecording (const std::function<double (size_t)>& expected, size_t length, const float* captured, int n,
                         double tolerance)
    {
        for (size_t start = 0; start + (size_t)n <= length; ++start)
        {
            int i = 0;
            while (i < n && std::abs (captured[i] - expected (start + (size_t)i)) < tolerance)
                ++i;
            if (i == n)
                return (int)start;
        }
        return -1;
    }

    //==============================================================================
    /** The chunks of a RIFF WAVE file by id (the first of each), read independently of the program's code. */
    std::map<std::string, juce::MemoryBlock> riffChunks (const juce::File& file)
    {
        std::map<std::string, juce::MemoryBlock> chunks;
        juce::MemoryBlock data;
        if (!file.loadFileAsData (data) || data.getSize () < 12)
            return chunks;
        const auto* bytes = static_cast<const char*> (data.getData ());
        size_t pos = 12;
        while (pos + 8 <= data.getSize ())
        {
            const std::string id (bytes + pos, 4);
            const auto size = (size_t)juce::ByteOrder::littleEndianInt (bytes + pos + 4);
            if (pos + 8 + size > data.getSize ())
                break;
            if (chunks.count (id) == 0)
                chunks[id] = juce::MemoryBlock (bytes + pos + 8, size);
            pos += 8 + size + (size & 1);
        }
        return chunks;
    }

    /** Whether the writer has finished the file: the RIFF size (filled in when the writer closes) covers the whole
        file, and the audio is there. */
    bool isComplete (const juce::File& file)
    {
        juce::FileInputStream in (file);
        if (!in.openedOk () || in.getTotalLength () < 12)
            return false;
        in.skipNextBytes (4);
        const auto riffSize = (juce::int64) (juce::uint32)in.readInt ();
        const auto chunks = riffChunks (file);
        return riffSize + 8 == in.getTotalLength () && chunks.count ("data") == 1 && chunks.at ("data").getSize () > 0;
    }

    juce::String textOf (const juce::MemoryBlock& block, size_t from = 0, size_t length = std::string::npos)
    {
        if (from >= block.getSize ())
            return {};
        const auto* text = static_cast<const char*> (block.getData ()) + from;
        length = juce::jmin (length, block.getSize () - from);
        return juce::String::fromUTF8 (text, (int)strnlen (text, length));
    }

    /** The offsets of the cue points in a "cue " chunk, in file order. */
    std::vector<juce::uint32> cueOffsets (const juce::MemoryBlock& cue)
    {
        std::vector<juce::uint32> offsets;
        const auto* bytes = static_cast<const char*> (cue.getData ());
        if (cue.getSize () < 4)
            return offsets;
        const auto count = juce::ByteOrder::littleEndianInt (bytes);
        for (juce::uint32 k = 0; k < count && 4 + 24 * (k + 1) <= cue.getSize (); ++k)
            offsets.push_back (juce::ByteOrder::littleEndianInt (bytes + 4 + 24 * k + 20));
        return offsets;
    }

    //==============================================================================
    /** Glyph cells of one line of light text on a dark background within area: runs of columns with ink. */
    std::vector<juce::Rectangle<int>> inkCells (const juce::Image& image, juce::Rectangle<int> area)
    {
        const auto ink = [&image] (int x, int y) { return image.getPixelAt (x, y).getBrightness () > 0.55f; };
        std::vector<juce::Rectangle<int>> cells;
        int from = -1;
        for (int x = area.getX (); x <= area.getRight (); ++x)
        {
            bool any = false;
            for (int y = area.getY (); x < area.getRight () && y < area.getBottom () && !any; ++y)
                any = ink (x, y);
            if (any && from < 0)
                from = x;
            if (!any && from >= 0)
            {
                int top = area.getBottom (), bottom = area.getY ();
                for (int cx = from; cx < x; ++cx)
                    for (int y = area.getY (); y < area.getBottom (); ++y)
                        if (ink (cx, y))
                            top = juce::jmin (top, y), bottom = juce::jmax (bottom, y + 1);
                cells.push_back ({from, top, x - from, bottom - top});
                from = -1;
            }
        }
        return cells;
    }

    /** The menu bar's titles, left to right, as drawn in the window's picture: light text on the dark bar, whose
        glyphs lie closer together than the titles do. */
    std::vector<juce::Rectangle<int>> menuBarTitles (const juce::Image& window, int menuBarHeight)
    {
        std::vector<juce::Rectangle<int>> titles;
        for (const auto& cell : inkCells (window, {0, 0, window.getWidth (), menuBarHeight}))
            if (!titles.empty () && cell.getX () - titles.back ().getRight () < menuBarHeight / 3)
                titles.back () = titles.back ().getUnion (cell);
            else
                titles.push_back (cell);
        return titles;
    }

    /** Whether the cell is drawn as the empty box a font shows for a character it lacks: inked all round its edge
        and empty inside. */
    bool looksLikeMissingGlyphBox (const juce::Image& image, juce::Rectangle<int> cell)
    {
        if (cell.getWidth () < 5 || cell.getHeight () < 7)
            return false;
        const auto ink = [&image] (int x, int y) { return image.getPixelAt (x, y).getBrightness () > 0.55f; };
        int edge = 0, edgeInk = 0, inside = 0, insideInk = 0;
        for (int y = cell.getY (); y < cell.getBottom (); ++y)
            for (int x = cell.getX (); x < cell.getRight (); ++x)
            {
                const bool onEdge =
                    x == cell.getX () || x == cell.getRight () - 1 || y == cell.getY () || y == cell.getBottom () - 1;
                (onEdge ? edge : inside)++;
                if (ink (x, y))
                    (onEdge ? edgeInk : insideInk)++;
            }
        return edgeInk > edge * 8 / 10 && insideInk < inside / 10;
    }

    /** The About box's version label as it draws 1.2.0.37 (dark grey, "Arial" bold 20, on the light picture). */
    const juce::Colour versionColour (0xff4d4c4c);
    juce::Image expectedVersionLabel ()
    {
        juce::Label label;
        label.setColour (juce::Label::textColourId, versionColour);
        label.setFont (juce::Font ("Arial", "Bold", 20.0f));
        label.setText ("1.2.0.37", juce::dontSendNotification);
        label.setBounds (0, 0, 100, 24);
        juce::Image image (juce::Image::ARGB, 100, 24, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        label.paintEntireComponent (g, false);
        return image;
    }

    //==============================================================================
    class Acceptance : public ::testing::Test
    {
    protected:
        void SetUp () override
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty ())
                GTEST_SKIP () << "no display";
            // The whole session is recorded, from before the program starts to its end.
            capture = std::make_unique<JackCapture> ("vl-acceptance", 150);
            if (!capture->isOpen ())
                GTEST_SKIP () << "no JACK server";
            ASSERT_EQ (capture->sampleRate (), deviceRate);

            folder = freshFolder ("Acceptance");
            home = folder.getChildFile ("home");
            ASSERT_TRUE (home.createDirectory ());
            ASSERT_TRUE (folder.getChildFile ("run").createDirectory ());
            recordings = folder.getChildFile ("recordings");
            const auto script = juce::File (VL_SOURCE_DIR).getChildFile ("tests/fixtures/make_fixtures.py");
            ASSERT_EQ (runArgs ({VL_PYTHON3, script.getFullPathName (), "--session", recordings.getFullPathName ()}),
                       juce::String ());
            fuma = recordings.getChildFile ("fuma/ridge_fuma.wav");
            aFormat = recordings.getChildFile ("afmt/capsules_afmt.wav");
            decodedStereo = recordings.getChildFile ("stereo/ridge_stereo.wav");
            handedOver = recordings.getChildFile ("later/handed_over.wav");
            for (const auto& f : {fuma, aFormat, decodedStereo, handedOver})
                ASSERT_TRUE (f.existsAsFile ()) << f.getFullPathName ();
            exported = folder.getChildFile ("ridge_trimmed_Stereo.wav");
            converted = folder.getChildFile ("capsules_Ambix.wav");
            fumaSamples = PlayerTestSupport::readWav (fuma);
            frames = fumaSamples.front ().size ();
        }

        void TearDown () override
        {
            if (program != nullptr && program->isRunning ())
                program->kill ();
        }

        juce::File settingsFile () const { return settingsFileIn (home.getChildFile ("config")); }
        juce::File libraryFolder () const { return home.getChildFile ("Documents/Trevant Velorane"); }
        juce::File libraryFile () const { return libraryFolder ().getChildFile (AssetLibraryStore::fileName); }

        /** Starts the program as a user of this home (fresh on first start) and an English desktop; returns its
            main window (empty when it never came). */
        juce::String startProgram (const juce::StringArray& files = {}, juce::ChildProcess* process = nullptr)
        {
            const ScopedEnvironment homeFolder ("HOME", home.getFullPathName ());
            const ScopedEnvironment config ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName ());
            const ScopedEnvironment runtime ("XDG_RUNTIME_DIR", folder.getChildFile ("run").getFullPathName ());
            const ScopedEnvironment language ("LANG", "C.UTF-8");
            const ScopedEnvironment languages ("LC_ALL", "C.UTF-8");
            juce::StringArray arguments{VL_PROGRAM};
            arguments.addArray (files);
            if (process != nullptr)
                return process->start (arguments, 0) ? "started" : juce::String ();

            program = std::make_unique<juce::ChildProcess> ();
            if (!program->start (arguments, 0))
                return {};
            const auto window = waitForMainWindow (20000, [this] { return program->isRunning (); });
            if (window.isNotEmpty ())
                layout = std::make_unique<MainLayout> (windowBounds (window));
            return window;
        }

        juce::Image shot (const juce::String& window, const juce::String& name)
        {
            return screenshot (window, artefactFolder ().getChildFile ("acceptance-" + name + ".png"));
        }

        /** Waits for a visible window with a title matching the pattern other than the main window. */
        juce::String waitForWindow (const juce::String& pattern, int timeoutMs = 10000)
        {
            juce::String found;
            pumpUntil (
                [&]
                {
                    auto windows = windowsNamed (pattern);
                    windows.removeString (mainWindow);
                    found = windows[0];
                    return found.isNotEmpty ();
                },
                timeoutMs);
            return found;
        }

        /** Waits for a titled window that is not among those listed (whatever its title's language). */
        juce::String waitForNewWindow (const juce::StringArray& before, int timeoutMs = 10000)
        {
            juce::String found;
            pumpUntil (
                [&]
                {
                    for (const auto& w : windowsNamed ("."))
                        if (!before.contains (w))
                            found = w;
                    return found.isNotEmpty ();
                },
                timeoutMs);
            return found;
        }

        bool waitUntilGone (const juce::String& window, int timeoutMs = 10000)
        {
            return pumpUntil (
                [&]
                {
                    auto all = windowsNamed (".*");
                    return !all.contains (window);
                },
                timeoutMs);
        }

        /** Waits until the main window's screenshot satisfies the condition; keeps the last screenshot. */
        bool waitForLook (const juce::String& name, const std::function<bool (const juce::Image&)>& condition,
                          int timeoutMs = 10000)
        {
            return pumpUntil (
                [&]
                {
                    const auto image = shot (mainWindow, name);
                    return image.isValid () && condition (image);
                },
                timeoutMs);
        }

        bool rowSelected (const juce::Image& image, int row) const
        {
            return countPixels (image, layout->rowFill (row), accent) > 100;
        }

        /** Clicks until the condition holds: a click landing while a window settles can be lost. */
        bool clickUntil (const juce::String& window, juce::Point<int> p, const std::function<bool ()>& done,
                         int button = 1)
        {
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                click (window, p, button);
                if (pumpUntil (done, 3000))
                    return true;
            }
            return false;
        }

        /** Opens a recording through "Add Files...": the chooser's path box is given the recording's folder
            (each recording lies alone in its own), and its only row is opened with a double click. */
        void addThroughChooser (const juce::File& recording, int expectedRows)
        {
            juce::String chooser;
            ASSERT_TRUE (clickUntil (mainWindow, layout->addFilesButton (),
                                     [&] { return (chooser = waitForWindow ("^Select a file$", 500)).isNotEmpty (); }))
                << "no file dialog";
            click (chooser, chooserPathBox);
            pressKeys (chooser, {"ctrl+a"});
            type (recording.getParentDirectory ().getFullPathName ());
            pressKeys (chooser, {"Return"});
            // The folder is listed by a thread of the dialog's; the row is there once the list has been painted.
            ASSERT_TRUE (pumpUntil (
                [&]
                {
                    const auto image = screenshot (chooser, artefactFolder ().getChildFile ("acceptance-chooser.png"));
                    return image.isValid () &&
                           countPixels (image, {chooserFirstRow.x - 50, chooserFirstRow.y - 8, 100, 16},
                                        juce::Colours::white) > 10;
                }))
                << "the folder's file is not listed";
            click (chooser, chooserFirstRow, 1, 2);
            ASSERT_TRUE (waitUntilGone (chooser)) << "the dialog stayed open";
            ASSERT_TRUE (pumpUntil ([&] { return storedPaths ().size () == expectedRows; }))
                << storedPaths ().joinIntoString (", ");
            EXPECT_EQ (storedPaths ()[expectedRows - 1], recording.getFullPathName ());
        }

        /** Saves through the framework's save dialog: the full path typed into its file-name box; the first Return
            takes the folder and the name apart, the second saves. */
        void saveThroughChooser (const juce::String& chooser, const juce::File& target)
        {
            click (chooser, chooserFileNameBox);
            pressKeys (chooser, {"ctrl+a"});
            type (target.getFullPathName ());
            pressKeys (chooser, {"Return"});
            pressKeys (chooser, {"Return"});
            ASSERT_TRUE (waitUntilGone (chooser)) << "the save dialog stayed open";
        }

        /** Chooses an item of an open popup menu of n plain items. The menu ignores a release that comes too soon
            after it opened, so the click is repeated until the menu has gone. */
        void chooseMenuItem (const juce::String& menu, int index, int numItems)
        {
            const auto item = menuItem (windowBounds (menu), index, numItems);
            screenshot (menu, artefactFolder ().getChildFile ("acceptance-menu.png"));
            ASSERT_TRUE (clickUntil (menu, item, [&] { return waitUntilGone (menu, 1000); })) << "the menu stayed open";
        }

        /** Right-clicks the row and chooses item index of its menu ("Remove from list", "File Info", "Convert to
            Ambisonics B...", "Treat as"). */
        void chooseRowMenuItem (int row, int index)
        {
            click (mainWindow, layout->row (row), 3);
            const auto menu = waitForWindow ("^menu$");
            ASSERT_TRUE (menu.isNotEmpty ()) << "no menu";
            chooseMenuItem (menu, index, 4);
        }

        juce::StringArray storedPaths () const
        {
            juce::StringArray paths;
            for (const auto& e : AssetLibraryStore::load (libraryFile ()))
                paths.add (e["path"].toString ());
            return paths;
        }

        bool captureMore (int numSamples)
        {
            const int target = capture->captured () + numSamples;
            return pumpUntil ([this, target] { return capture->captured () >= target; }, 20000);
        }

        double capturedRms (int channel, int from, int n) const
        {
            return PlayerTestSupport::rms (capture->channel (channel) + from, n);
        }

        /** Waits until the newest block of captured sound (channels as listed) satisfies the condition, looking at
            `window` samples; returns the block's start, or -1. */
        int waitForSound (const std::function<bool (int from, int n)>& condition, int window = 4096,
                          int timeoutMs = 10000)
        {
            int from = -1;
            pumpUntil (
                [&]
                {
                    const int end = capture->captured ();
                    if (end < window)
                        return false;
                    from = end - window;
                    return condition (from, window);
                },
                timeoutMs);
            return from >= 0 && condition (from, window) ? from : -1;
        }

    public:
        // The session's steps, in order: each starts where the one before left the program. Public, for the test
        // lists them by address.
        /** The first start without settings or library. */
        void firstStart ()
        {
            mainWindow = startProgram ();
            ASSERT_TRUE (mainWindow.isNotEmpty ())
                << "the window did not appear; the program "
                << (program->isRunning () ? juce::String ("runs")
                                          : "ended with " + juce::String (program->getExitCode ()));
            // The start page's title, "Let's Get Started!", is accent-coloured text.
            const auto title = layout->pageTitle ();
            EXPECT_TRUE (waitForLook ("1-start-page",
                                      [&] (const juce::Image& i) { return countPixels (i, title, accent) > 20; }));
            // The mode buttons are disabled: a click on BINAURAL changes nothing (the nav bar looks the same, and the
            // recording played below is decoded in stereo, the mode chosen at first start).
            const auto navBar = [&] (const juce::Image& i) { return i.getClippedImage (layout->navBar ()); };
            const auto before = navBar (shot (mainWindow, "1-start-page"));
            click (mainWindow, layout->modeButton (1));
            const auto after = navBar (shot (mainWindow, "1-binaural-clicked"));
            int changed = 0;
            for (int y = 0; y < before.getHeight (); ++y)
                for (int x = 0; x < before.getWidth (); ++x)
                    changed += before.getPixelAt (x, y) != after.getPixelAt (x, y);
            EXPECT_EQ (changed, 0) << "a disabled mode button reacted";
            // The program's device is the server's default output; the test listens to it as a patchbay would.
            ASSERT_TRUE (pumpUntil ([&] { return capture->connectFrom ("JUCEJack"); }))
                << "the program has no JACK output";
        }

        /** Three recordings added through the file dialog. */
        void addRecordings ()
        {
            addThroughChooser (fuma, 1);
            addThroughChooser (aFormat, 2);
            addThroughChooser (decodedStereo, 3);
            const auto library = AssetLibraryStore::load (libraryFile ());
            ASSERT_EQ (library.getNumChildren (), 3);
            const char* formats[] = {"FuMa", "Ambisonics A", "Stereo"};
            const char* names[] = {"ridge_fuma", "capsules_afmt", "ridge_stereo"};
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (library.getChild (i)["format"].toString (), formats[i]) << i;
                EXPECT_EQ (library.getChild (i)["filename"].toString (), names[i]) << i;
            }
            EXPECT_TRUE (waitForLook ("2-three-recordings", [&] (const juce::Image& i)
                                      { return rowSelected (i, 2) && !rowSelected (i, 0) && !rowSelected (i, 1); }));
        }

        /** The FuMa recording played in each output mode, and turned. */
        void playFuMa ()
        {
            ASSERT_TRUE (clickUntil (mainWindow, layout->row (0),
                                     [&]
                                     {
                                         const auto i = shot (mainWindow, "3-fuma-selected");
                                         return i.isValid () && rowSelected (i, 0);
                                     }));
            const int beforePlay = capture->captured ();
            click (mainWindow, layout->toolbarButton ("playButton"));
            ASSERT_TRUE (captureMore (second / 2));
            const auto sounding = [&] (int from, int n) { return capturedRms (0, from, n) > 0.01; };
            playStart = waitForSound (sounding);
            ASSERT_GE (playStart, beforePlay) << "no sound arrived at the device";

            // Stereo: a frontal source gives equal channels, each the closed-form decode of the recording.
            const auto compare =
                [&] (const char* mode, int numChannels, const std::function<double (int, size_t)>& expected)
            {
                const int from = capture->captured () - 2048;
                const int at = findInRecording ([&] (size_t i) { return expected (0, i); }, frames,
                                                capture->channel (0) + from, 64, 1e-5);
                ASSERT_GE (at, 0) << mode << ": the sound is not the recording's decode";
                const int n = juce::jmin (2048, (int)frames - at);
                double worst = 0.0;
                for (int c = 0; c < numChannels; ++c)
                    if (!(numChannels == 6 && c == 3)) // the LFE's low-pass has a history of its own
                        for (int i = 0; i < n; ++i)
                            worst = juce::jmax (
                                worst, std::abs (capture->channel (c)[from + i] - expected (c, (size_t)(at + i))));
                std::cout << mode << ": largest difference to the closed-form decode " << worst << "\n";
                EXPECT_LT (worst, 1e-5) << mode;
                for (int c = numChannels; c < JackCapture::numChannels; ++c)
                    EXPECT_EQ (capturedRms (c, from, 2048), 0.0) << mode << " channel " << c;
            };
            ASSERT_TRUE (captureMore (4096));
            compare ("stereo", 2, [&] (int c, size_t i) { return stereo (fumaSamples, c, i); });
            {
                const int from = capture->captured () - 4096;
                EXPECT_EQ (capturedRms (0, from, 4096), capturedRms (1, from, 4096)) << "a frontal source is centred";
            }

            // Binaural: two channels, equal for a frontal source (the head is symmetric), the rest silent.
            click (mainWindow, layout->modeButton (1));
            // Binaural is no longer the stereo decode.
            ASSERT_GE (waitForSound (
                           [&] (int from, int n)
                           {
                               return capturedRms (0, from, n) > 0.01 &&
                                      findInRecording ([&] (size_t i) { return stereo (fumaSamples, 0, i); }, frames,
                                                       capture->channel (0) + from, 16, 1e-5) < 0;
                           }),
                       0)
                << "the sound did not change after a click on BINAURAL";
            {
                ASSERT_TRUE (captureMore (8192));
                const int from = capture->captured () - 4096;
                double difference = 0.0;
                for (int i = 0; i < 4096; ++i)
                    difference = juce::jmax (
                        difference, (double)std::abs (capture->channel (0)[from + i] - capture->channel (1)[from + i]));
                EXPECT_LT (difference, 1e-6) << "binaural: a frontal source is heard alike by both ears";
                EXPECT_GT (capturedRms (0, from, 4096), 0.01);
                for (int c = 2; c < JackCapture::numChannels; ++c)
                    EXPECT_EQ (capturedRms (c, from, 4096), 0.0) << "binaural channel " << c;
                shot (mainWindow, "3-binaural");
            }

            // 5.1: six channels, the frontal source loudest in the centre.
            click (mainWindow, layout->modeButton (2));
            ASSERT_GE (waitForSound ([&] (int from, int n) { return capturedRms (2, from, n) > 0.01; }), 0)
                << "nothing on the centre channel after a click on 5.1 SURROUND";
            ASSERT_TRUE (captureMore (8192));
            compare ("5.1", 6, [&] (int c, size_t i) { return surround (fumaSamples, c, i); });
            {
                const int from = capture->captured () - 4096;
                const auto level = [&] (int c) { return capturedRms (c, from, 4096); };
                std::cout << "5.1 levels L R C LFE Ls Rs: " << level (0) << " " << level (1) << " " << level (2) << " "
                          << level (3) << " " << level (4) << " " << level (5) << "\n";
                EXPECT_GT (level (2), level (0));
                EXPECT_NEAR (level (0), level (1), 1e-6);
                EXPECT_GT (level (0), 2.0 * level (4));
                EXPECT_NEAR (level (4), level (5), 1e-6);
                EXPECT_GT (level (3), 0.0);
                shot (mainWindow, "3-surround");
            }

            // Back to stereo, then HORIZONTAL pressed at 90 degrees: the frontal source moves to the left.
            click (mainWindow, layout->modeButton (0));
            ASSERT_GE (waitForSound ([&] (int from, int n)
                                     { return capturedRms (2, from, n) == 0.0 && capturedRms (0, from, n) > 0.01; }),
                       0);
            const auto horizontal = layout->sliderPoint ("horizontalSlider", 90.0);
            drag (mainWindow, layout->sliderPoint ("horizontalSlider", 0.0), horizontal);
            const int turned = waitForSound ([&] (int from, int n)
                                             { return capturedRms (0, from, n) > 2.0 * capturedRms (1, from, n); });
            EXPECT_GE (turned, 0) << "the source did not move to the left";
            if (turned >= 0)
                std::cout << "HORIZONTAL 90: left/right RMS " << capturedRms (0, turned, 4096) << " / "
                          << capturedRms (1, turned, 4096) << "\n";
            shot (mainWindow, "3-horizontal-90");
            // A double click returns the slider to 0: the source is in front again.
            click (mainWindow, horizontal, 1, 2);
            EXPECT_GE (waitForSound (
                           [&] (int from, int n) {
                               return capturedRms (0, from, n) > 0.01 &&
                                      std::abs (capturedRms (0, from, n) - capturedRms (1, from, n)) < 1e-6;
                           }),
                       0)
                << "the source did not come back to the front";
        }

        /** A trimmed range exported. */
        void trimAndExport ()
        {
            // The recording plays to its end once (the range is the whole file until trimmed); a slow machine may
            // have got there: then it is played again, as a user would.
            std::cout << "played " << (capture->captured () - playStart) / deviceRate << " s before the trim\n";
            if (waitForSound ([&] (int from, int n) { return capturedRms (0, from, n) > 0.01; }, 4096, 1000) < 0)
            {
                std::cout << "the recording had run out: played again\n";
                click (mainWindow, layout->toolbarButton ("playButton"));
            }
            drag (mainWindow, layout->trimStartHandle (), layout->sliderPoint ("trimmer", 0.25));
            drag (mainWindow, layout->trimEndHandle (), layout->sliderPoint ("trimmer", 0.75));
            shot (mainWindow, "4-trimmed");
            click (mainWindow, layout->toolbarButton ("exportButton"));
            const auto chooser = waitForWindow ("^Save$");
            ASSERT_TRUE (chooser.isNotEmpty ()) << "no save dialog";
            saveThroughChooser (chooser, exported);
            const int afterDialog = capture->captured ();
            ASSERT_TRUE (pumpUntil ([&] { return isComplete (exported); }, 20000)) << "no complete export";

            const auto samples = PlayerTestSupport::readWav (exported);
            ASSERT_EQ (samples.size (), 2u);
            const auto length = samples.front ().size ();
            // Where in the recording the export starts: its first samples are the stereo decode of that frame.
            const int start = findInRecording ([&] (size_t i) { return stereo (fumaSamples, 0, i); }, frames,
                                               samples.front ().data (), 64, 2.0 / 8388608.0);
            ASSERT_GE (start, 0) << "the export is not the recording's stereo decode";
            std::cout << "export: frames " << start << " .. " << start + (int)length << " of " << frames << "\n";
            EXPECT_EQ (length % 64, 0u) << "the range is a whole number of 64-frame chunks";
            EXPECT_NEAR (start, 0.25 * (double)frames, 0.01 * (double)frames) << "START where it was dragged";
            EXPECT_NEAR (start + (double)length, 0.75 * (double)frames, 0.01 * (double)frames)
                << "END where it was dragged";
            double worst = 0.0;
            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < length; ++i)
                    worst = juce::jmax (worst,
                                        std::abs (samples[(size_t)c][i] - stereo (fumaSamples, c, (size_t)start + i)));
            EXPECT_LT (worst, 2.0 / 8388608.0) << "the whole range is the decode (24-bit rounding aside)";

            const auto chunks = riffChunks (exported);
            ASSERT_EQ (chunks.count ("bext"), 1u);
            const auto description = textOf (chunks.at ("bext"), 0, 256);
            const auto history = textOf (chunks.at ("bext"), 602);
            EXPECT_TRUE (history.contains ("Rec Mode=Stereo;      Mic Position=Upright;")) << history;
            EXPECT_TRUE (history.contains ("M=stereo,")) << history;
            EXPECT_EQ (description.toStdString (), "zTRK1=TrL\r\nzTRK2=TrR\r\nzNOTE=dawn at the ridge");
            ASSERT_EQ (chunks.count ("iXML"), 1u);
            const auto ixml = textOf (chunks.at ("iXML"));
            EXPECT_TRUE (ixml.contains ("<NAME>L</NAME>") && ixml.contains ("<NAME>R</NAME>") &&
                         !ixml.contains ("<NAME>Track 3</NAME>"))
                << ixml;
            // The cue at 12 s lies in the range and is counted from the export's start.
            ASSERT_EQ (chunks.count ("cue "), 1u);
            EXPECT_EQ (cueOffsets (chunks.at ("cue ")),
                       std::vector<juce::uint32> ({(juce::uint32) (12 * second - start)}));

            // Playback went on: sound arrives again after the export.
            ASSERT_TRUE (captureMore (second / 2));
            bool soundAfter = false;
            for (int i = afterDialog; i < capture->captured () && !soundAfter; ++i)
                soundAfter = capture->channel (0)[i] != 0.0f;
            EXPECT_TRUE (soundAfter) << "playback stopped with the export";
            EXPECT_GE (waitForSound ([&] (int from, int n) { return capturedRms (0, from, n) > 0.01; }), 0);
            shot (mainWindow, "4-exported");
        }

        /** The A-format recording converted to AmbiX. */
        void convertAFormat ()
        {
            ASSERT_TRUE (clickUntil (mainWindow, layout->row (1),
                                     [&]
                                     {
                                         const auto i = shot (mainWindow, "5-afmt-selected");
                                         return i.isValid () && rowSelected (i, 1);
                                     }));
            chooseRowMenuItem (1, 2);
            juce::String dialog;
            ASSERT_TRUE (pumpUntil (
                [&]
                {
                    auto windows = windowsNamed (mainTitle);
                    windows.removeString (mainWindow);
                    dialog = windows[0];
                    return dialog.isNotEmpty ();
                }))
                << "no convention dialog; windows: "
                << []
            {
                juce::StringArray names;
                for (const auto& w : windowsNamed ("."))
                    names.add (w + " " + windowName (w));
                return names.joinIntoString (", ");
            }();
            const auto bounds = windowBounds (dialog);
            const juce::Point<int> content (AmbiConvertDialogComponent::dialogWidth,
                                            AmbiConvertDialogComponent::dialogHeight);
            // AmbiX, the second radio button, then OK, where a dialog of the same size lays them out.
            AmbiConvertDialogComponent dialogShape;
            dialogShape.setSize (content.x, content.y);
            click (dialog, inDialog (bounds, dialogShape.ambixButton.getBounds ().getCentre (), content));
            shot (dialog, "5-convert-dialog");
            click (dialog, inDialog (bounds, dialogShape.okButton.getBounds ().getCentre (), content));
            ASSERT_TRUE (waitUntilGone (dialog));
            const auto chooser = waitForWindow ("^Save$");
            ASSERT_TRUE (chooser.isNotEmpty ()) << "no save dialog";
            // The name typed without its extension: the file gets ".wav", is listed and selected.
            saveThroughChooser (chooser, converted.withFileExtension (""));
            ASSERT_TRUE (pumpUntil ([&] { return isComplete (converted); }, 20000)) << "no complete conversion";
            EXPECT_FALSE (converted.withFileExtension ("").exists ());
            ASSERT_TRUE (pumpUntil ([&] { return storedPaths ().size () == 4; })) << "the converted file is not listed";
            EXPECT_EQ (storedPaths ()[3], converted.getFullPathName ());
            EXPECT_TRUE (
                waitForLook ("5-converted-selected", [&] (const juce::Image& i) { return rowSelected (i, 3); }))
                << "the converted file is not selected";

            const auto info = juce::JSON::parse (runArgs ({VL_CLI, "info", "--json", converted.getFullPathName ()}));
            const auto* first = info.isArray () ? &info[0] : &info;
            EXPECT_EQ ((*first)["format"].toString (), "AmbiX") << juce::JSON::toString (info);
            // W, the omnidirectional part, is the capsules' sum up to one gain in any first-order A-to-B conversion.
            const auto capsules = PlayerTestSupport::readWav (aFormat);
            const auto b = PlayerTestSupport::readWav (converted);
            double ws = 0.0, ss = 0.0, ww = 0.0;
            for (size_t i = 0; i < capsules.front ().size (); ++i)
            {
                const double sum = capsules[0][i] + capsules[1][i] + capsules[2][i] + capsules[3][i];
                ws += b[0][i] * sum, ss += sum * sum, ww += (double)b[0][i] * b[0][i];
            }
            const double gain = ws / ss, residual = ww - gain * ws;
            std::cout << "converted W = " << gain << " x capsule sum, residual energy " << residual / ww << "\n";
            EXPECT_GT (gain, 0.1);
            EXPECT_LT (residual / ww, 1e-4) << "W is not the capsules' sum";
            shot (mainWindow, "5-converted");
        }

        /** File Info, Preferences, a restart in Japanese, About. */
        void infoPreferencesAndAbout ()
        {
            pressKeys (mainWindow, {"ctrl+i"});
            const auto fileInfo = waitForWindow ("^File Info$");
            ASSERT_TRUE (fileInfo.isNotEmpty ()) << "no File Info window";
            EXPECT_TRUE (pumpUntil ([&] { return shot (fileInfo, "6-file-info").isValid (); }));
            requestClose (fileInfo);
            ASSERT_TRUE (waitUntilGone (fileInfo));

            const auto englishHeader = shot (mainWindow, "6-english");
            pressKeys (mainWindow, {"ctrl+comma"});
            const auto preferences = waitForWindow ("^Preferences$");
            ASSERT_TRUE (preferences.isNotEmpty ()) << "no Preferences window";
            // "Japanese", where a panel of the same size lays it out. The notice comes in the new language.
            juce::PropertySet scratchSettings;
            SettingsComponent panelShape (scratchSettings, {});
            panelShape.setSize (SettingsComponent::width, SettingsComponent::height);
            const auto before = windowsNamed (".");
            click (preferences,
                   inDialog (windowBounds (preferences), panelShape.getJapaneseButton ().getBounds ().getCentre (),
                             {SettingsComponent::width, SettingsComponent::height}));
            const auto notice = waitForNewWindow (before);
            ASSERT_TRUE (notice.isNotEmpty ()) << "no language notice";
            shot (notice, "6-language-notice");
            pressKeys (notice, {"Return"});
            ASSERT_TRUE (waitUntilGone (notice));
            shot (preferences, "6-preferences");
            pressKeys (preferences, {"Escape"});
            ASSERT_TRUE (waitUntilGone (preferences));
            ASSERT_TRUE (pumpUntil (
                [&]
                {
                    const auto xml = juce::XmlDocument::parse (settingsFile ());
                    return xml != nullptr && xml->toString ().contains ("name=\"language\" val=\"ja\"");
                }))
                << "the language is not stored";

            // Restart: closed as by the window manager, started again.
            requestClose (mainWindow);
            ASSERT_TRUE (program->waitForProcessToFinish (20000)) << "the program did not quit";
            EXPECT_EQ (program->getExitCode (), 0u);
            mainWindow = startProgram ();
            ASSERT_TRUE (mainWindow.isNotEmpty ()) << "no window after the restart";
            ASSERT_TRUE (pumpUntil ([&] { return capture->connectFrom ("JUCEJack"); }));

            // The list's header, "NAME" and "FORMAT" in English, is drawn in Japanese with real glyphs.
            const auto header = layout->listHeader ();
            juce::Image japanese;
            EXPECT_TRUE (waitForLook ("6-japanese",
                                      [&] (const juce::Image& i)
                                      {
                                          japanese = i;
                                          return inkCells (i, header).size () >= 6 &&
                                                 i.getClippedImage (header).getPixelAt (0, 0) ==
                                                     englishHeader.getClippedImage (header).getPixelAt (0, 0);
                                      }));
            ASSERT_TRUE (japanese.isValid ());
            const auto cells = inkCells (japanese, header);
            const auto englishCells = inkCells (englishHeader, header);
            EXPECT_NE (cells.size (), englishCells.size ()) << "the header is still in English";
            for (const auto& cell : cells)
                EXPECT_FALSE (looksLikeMissingGlyphBox (japanese, cell))
                    << "a box for a missing glyph at " << cell.toString ();

            // About, from the Help menu (its second item, below the help page). "Help" is the menu bar's third title,
            // after "File" and "Edit", wherever the Japanese titles put it.
            const auto titles = menuBarTitles (japanese, layout->menuBar);
            ASSERT_EQ (titles.size (), 3u) << "the menu bar's titles are not File, Edit and Help";
            click (mainWindow, titles[2].getCentre ());
            const auto helpMenu = waitForWindow ("^menu$");
            ASSERT_TRUE (helpMenu.isNotEmpty ()) << "no Help menu";
            chooseMenuItem (helpMenu, 1, 2);
            juce::String about;
            ASSERT_TRUE (pumpUntil (
                [&]
                {
                    for (const auto& w : windowsNamed (".*"))
                        if (w != mainWindow && windowBounds (w).getWidth () >= 800 &&
                            windowBounds (w).getHeight () >= 450 && windowBounds (w).getWidth () < 900)
                            about = w;
                    return about.isNotEmpty ();
                }))
                << "no About window";
            // The version is written in dark grey on the picture, which fills the window from its top-left corner
            // (without a window manager nothing is drawn above it), where a box of the same size lays out its label: it
            // has the ink of 1.2.0.37 drawn by the same label here.
            AboutComponent aboutShape ("1.2.0.37");
            aboutShape.setSize (windowBounds (about).getWidth (), windowBounds (about).getHeight ());
            const auto versionLabel = aboutShape.getVersionLabel ().getBounds ();
            const int expectedInk = countPixels (expectedVersionLabel (), {0, 0, 100, 24}, versionColour);
            int ink = 0;
            EXPECT_TRUE (pumpUntil (
                [&]
                {
                    const auto image = shot (about, "6-about");
                    ink = image.isValid () ? countPixels (image, versionLabel, versionColour) : 0;
                    return ink > 20;
                }))
                << "no version text on the About picture";
            std::cout << "About: version ink " << ink << " pixels, 1.2.0.37 drawn here " << expectedInk << "\n";
            EXPECT_NEAR (ink, expectedInk, expectedInk / 20) << "the version shown is not 1.2.0.37";
            requestClose (about);
            ASSERT_TRUE (waitUntilGone (about));
        }

        /** A recording deleted on disk. */
        void deletedRecording ()
        {
            ASSERT_TRUE (fuma.deleteFile ());
            // The recording is still selected from before the restart: another row first, then it again.
            ASSERT_TRUE (clickUntil (mainWindow, layout->row (1),
                                     [&]
                                     {
                                         const auto i = shot (mainWindow, "7-other-row");
                                         return i.isValid () && rowSelected (i, 1);
                                     }));
            const auto title = layout->pageTitle ();
            ASSERT_TRUE (clickUntil (mainWindow, layout->row (0),
                                     [&]
                                     {
                                         const auto i = shot (mainWindow, "7-file-not-found");
                                         return i.isValid () && rowSelected (i, 0) &&
                                                countPixels (i, title, accent) > 20;
                                     }))
                << "no file-not-found page";
            chooseRowMenuItem (0, 0);
            ASSERT_TRUE (pumpUntil ([&] { return storedPaths ().size () == 3; }));
            EXPECT_EQ (storedPaths (), juce::StringArray (aFormat.getFullPathName (), decodedStereo.getFullPathName (),
                                                          converted.getFullPathName ()));
            EXPECT_TRUE (waitForLook ("7-removed", [&] (const juce::Image& i) { return rowSelected (i, 0); }));
        }

        /** A second start with a recording. */
        void secondStart ()
        {
            juce::ChildProcess secondStart;
            ASSERT_TRUE (startProgram ({handedOver.getFullPathName ()}, &secondStart).isNotEmpty ());
            EXPECT_TRUE (secondStart.waitForProcessToFinish (20000)) << "the second start did not exit";
            EXPECT_EQ (secondStart.getExitCode (), 0u);
            ASSERT_TRUE (pumpUntil ([&] { return storedPaths ().size () == 4; }));
            EXPECT_EQ (storedPaths ()[3], handedOver.getFullPathName ());
            EXPECT_TRUE (waitForLook ("8-handed-over", [&] (const juce::Image& i) { return rowSelected (i, 3); }))
                << "the handed-over recording is not selected";
            EXPECT_EQ (windowsNamed (mainTitle).size (), 1) << "no second main window";
        }

        /** Quitting with Preferences open. */
        void quitWithPreferencesOpen ()
        {
            pressKeys (mainWindow, {"ctrl+comma"});
            juce::String preferences;
            ASSERT_TRUE (pumpUntil (
                [&]
                {
                    // Its title is in Japanese now: found by its size, the panel's in a frame.
                    for (const auto& w : windowsNamed (".*"))
                    {
                        const auto bounds = windowBounds (w);
                        if (w != mainWindow && bounds.getWidth () > SettingsComponent::width &&
                            bounds.getWidth () < SettingsComponent::width + 40 &&
                            bounds.getHeight () > SettingsComponent::height &&
                            bounds.getHeight () < SettingsComponent::height + 60)
                            preferences = w;
                    }
                    return preferences.isNotEmpty ();
                }))
                << "no Preferences window";
            shot (preferences, "9-preferences-open");
            requestClose (mainWindow);
            ASSERT_TRUE (program->waitForProcessToFinish (20000)) << "the program did not quit with a dialog open";
            EXPECT_EQ (program->getExitCode (), 0u);
            EXPECT_TRUE (windowsNamed (".*").isEmpty () || !windowsNamed (".*").contains (preferences));

            const auto settings = juce::XmlDocument::parse (settingsFile ());
            ASSERT_NE (settings, nullptr);
            const auto value = [&] (const char* key)
            {
                for (auto* v : settings->getChildWithTagNameIterator ("VALUE"))
                    if (v->getStringAttribute ("name") == key)
                        return v->getStringAttribute ("val");
                return juce::String ();
            };
            EXPECT_EQ (value ("language"), "ja");
            EXPECT_TRUE (juce::File (value ("libraryPath")) == libraryFolder ()) << value ("libraryPath");
            EXPECT_EQ (storedPaths (), juce::StringArray (aFormat.getFullPathName (), decodedStereo.getFullPathName (),
                                                          converted.getFullPathName (), handedOver.getFullPathName ()));
        }

    protected:
        std::unique_ptr<JackCapture> capture;
        std::unique_ptr<juce::ChildProcess> program;
        std::unique_ptr<MainLayout> layout;
        juce::String mainWindow;
        juce::File folder, home, recordings, fuma, aFormat, decodedStereo, handedOver;
        juce::File exported, converted; // what the session writes
        Channels fumaSamples;           // the FuMa recording, read here
        size_t frames = 0;              // its length
        int playStart = -1;             // where the capture began to receive it
    };
} // namespace

TEST_F (Acceptance, AUserSessionFromFirstStartToQuit)
{
    using Step = void (Acceptance::*) ();
    const std::pair<const char*, Step> steps[] = {
        {"1: first start without settings or library shows the start page, STEREO chosen, modes off",
         &Acceptance::firstStart},
        {"2: three recordings added through the file dialog are listed, the last added selected",
         &Acceptance::addRecordings},
        {"3: the FuMa recording plays, decoded as the chosen output mode and turned by HORIZONTAL",
         &Acceptance::playFuMa},
        {"4: START and END dragged, EXPORT writes the aligned range with rewritten metadata",
         &Acceptance::trimAndExport},
        {"5: the A-format recording converted to AmbiX from the list's menu", &Acceptance::convertAFormat},
        {"6: File Info, Preferences switched to Japanese, a restart in Japanese, About",
         &Acceptance::infoPreferencesAndAbout},
        {"7: a recording deleted on disk shows the file-not-found page, and leaves the list",
         &Acceptance::deletedRecording},
        {"8: a second start with a recording hands it to the running instance", &Acceptance::secondStart},
        {"9: quitting with Preferences open closes it and saves settings and library",
         &Acceptance::quitWithPreferencesOpen},
    };
    const auto began = juce::Time::getMillisecondCounter ();
    for (const auto& [what, run] : steps)
    {
        std::cout << "[" << (juce::Time::getMillisecondCounter () - began) / 1000.0 << " s] " << what << "\n";
        SCOPED_TRACE (what);
        (this->*run) ();
        // A step that could not finish leaves the program where the next one cannot start.
        if (HasFatalFailure ())
            return;
    }
}
