// The real main window on the test display (Xvfb from scripts/run-tests): its layout at start, its size rules,
// its menus and command keys typed through the X server, the mode buttons after opening files, and the quit
// paths. Sound through the main component is in MainComponentSoundTest.cpp.
#include "MainWindowTestSupport.h"

#include "tests/support/PlayerTestSupport.h"
#include "tests/support/ChangeCounter.h"

#include "app/AppServices.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/VeloraneApplication.h"
#include "library/AmbiFileBrowserComponent.h"
#include "library/MissingFileComponent.h"
#include "panels/NavBarComponent.h"
#include "player/ToolbarComponent.h"

#include <gtest/gtest.h>

using namespace MainWindowTestSupport;

namespace
{
    class MainWindowTest : public ::testing::Test
    {
    protected:
        void TearDown () override
        {
            // The counter listens to the nav bar that the window owns, so it is destroyed before
            // the window; the other order would leave it attached to a destroyed broadcaster.
            navBarMessages.reset (); // it listens to the window's nav bar
            // After a quit the message loop delivers nothing more.
            if (juce::MessageManager::getInstance ()->hasStopMessageBeenSent ())
            {
                // Only the window is destroyed here; the modal, kiosk and flush steps below are
                // skipped in that case.
                window.reset ();
                return;
            }
            // Modals go first, then kiosk mode is cleared while the window still exists, then the
            // window is destroyed and its queued messages are flushed so none reach the next test.
            dismissModals ();
            if (window != nullptr && juce::Desktop::getInstance ().getKioskModeComponent () != nullptr)
                juce::Desktop::getInstance ().setKioskModeComponent (nullptr);
            window.reset ();
            flushMessages ();
        }

        /** Opens the window and waits until the X server shows it. The nav bar's counter listens from the
            start, before the message loop runs. */
        void openWindow ()
        {
            window = std::make_unique<MainWindow> ("Trevant Velorane");
            // The counter is made before any pump, so the nav bar's first change message after
            // start is counted; the empty-library test relies on seeing exactly one.
            navBarMessages = std::make_unique<ChangeCounter> (main ().getNavBar ());
            // Viewable means the X server has mapped the window, which the key presses and clicks
            // in the tests need before they can reach it.
            ASSERT_TRUE (pumpUntil (
                [this]
                {
                    return window->getPeer () != nullptr &&
                           run ("xwininfo -id " + juce::String (windowId (*window))).contains ("IsViewable");
                }));
        }

        MainComponent& main () { return window->getMainComponent (); }
        NavBarComponent& navBar () { return main ().getNavBar (); }

        // Enabled state of the four mode buttons, indices 0 to 3. The tests compare the whole
        // array, for example all false while no file plays.
        std::array<bool, 4> enabledModes ()
        {
            std::array<bool, 4> enabled{};
            for (int i = 0; i < 4; ++i)
                enabled[(size_t)i] = navBar ().getModeButton (i).isEnabled ();
            return enabled;
        }

        // Returns the index of the first toggled-on mode button, or -1 when none is on. With one
        // button on, as the tests expect, that is its index.
        int buttonOn ()
        {
            for (int i = 0; i < 4; ++i)
                if (navBar ().getModeButton (i).getToggleState ())
                    return i;
            return -1;
        }

        // Selects by full path, then flushes so that the player, the overlay and the nav bar have
        // reacted before the caller checks them.
        void selectFile (const juce::File& file)
        {
            main ().getFileBrowser ().selectFilePath (file.getFullPathName ());
            flushMessages ();
        }

        ScopedSettings settings;
        std::unique_ptr<MainWindow> window;
        std::unique_ptr<ChangeCounter> navBarMessages;
    };

    juce::File writeFile (const juce::File& folder, const juce::String& name, int numChannels,
                          const juce::String& codingHistory)
    {
        // Every channel is a copy of the same noise vector, because the vector constructor fills
        // all numChannels entries with one value.
        std::vector<std::vector<float>> channels ((size_t)numChannels, PlayerTestSupport::noise (4800, 0.2f, 3));
        // The coding history carries the recording mode. With 4 channels and "Rec Mode=FuMa;"
        // these tests get an ambisonic file that enables all four modes.
        return PlayerTestSupport::writeWav (folder.getChildFile (name), 48000.0, channels, codingHistory);
    }
} // namespace

TEST_F (MainWindowTest, AnEmptyLibraryShowsTheStartPageWithStereoSelectedAndTheModesDisabled)
{
    openWindow ();
    // The first change message only arrives once the loop runs. Flushing afterwards gives a second
    // one the chance to arrive, and the count of 1 below rules that out.
    ASSERT_TRUE (pumpUntil ([this] { return navBarMessages->messages > 0; })) << "no change message after start";
    flushMessages ();

    EXPECT_EQ (navBarMessages->messages, 1);
    EXPECT_EQ (buttonOn (), 0);
    EXPECT_EQ (navBar ().getSelectedMode (), OutputMode::Stereo);
    EXPECT_EQ (main ().getToolbar ().getOutputMode (), OutputMode::Stereo);
    // No file is open, so every mode is disabled, but stereo, index 0, stays selected and toggled
    // on.
    EXPECT_EQ (enabledModes (), (std::array<bool, 4>{false, false, false, false}));

    auto& overlay = main ().getMissingFileOverlay ();
    EXPECT_TRUE (overlay.isVisible ());
    EXPECT_TRUE (overlay.isLibraryEmpty);
    EXPECT_FALSE (main ().getToolbar ().isVisible ());
    // The start page takes the toolbar's place: the toolbar is hidden and the page has the same
    // bounds.
    EXPECT_EQ (overlay.getBounds (), main ().getToolbar ().getBounds ());
    EXPECT_EQ (main ().getPlayer ().getFile (), nullptr);
}

TEST_F (MainWindowTest, WithoutAnySoundOutputTheProgramShowsNoDeviceAndNoErrorBox)
{
    // Run with JACK_DEFAULT_SERVER naming no server (the app_without_sound_device test does); whether ALSA lists
    // outputs depends on the machine.
    openWindow ();
    ASSERT_TRUE (pumpUntil ([this] { return navBarMessages->messages > 0; }));
    flushMessages ();

    auto& manager = main ().getDeviceManager ();
    // The check uses the same device manager the window set up. When no output type is found, the
    // device button reads "No Device", its menu is empty, and no error box opens.
    if (NavBarComponent::findOutputDeviceType (manager) != nullptr)
        GTEST_SKIP () << "sound outputs are available";
    EXPECT_EQ (manager.getCurrentAudioDevice (), nullptr);
    EXPECT_EQ (navBar ().getDeviceButton ().getButtonText (), "No Device");
    EXPECT_EQ (topModal (), nullptr) << "an error box opened";
    EXPECT_EQ (navBar ().getDeviceMenu ().getNumItems (), 0);
    EXPECT_EQ (buttonOn (), 0);
}

TEST_F (MainWindowTest, OpensCentredAtTheMinimumSizeAndCannotBeMadeSmaller)
{
    openWindow ();
    EXPECT_EQ (window->getWidth (), 1024);
    EXPECT_EQ (window->getHeight (), 640);
    // Centring is checked against the user area, which is the display minus the space the desktop
    // reserves.
    const auto screen = juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ()->userArea;
    EXPECT_EQ (window->getScreenBounds ().getCentre (), screen.getCentre ());

    // The children fill the content as laid out for its size.
    const int w = main ().getWidth (), h = main ().getHeight ();
    // The toolbar starts 296 px from the left and 80 px from the top and keeps an 8 px margin on
    // the right and bottom: 296 + (w - 304) = w - 8, and 80 + (h - 88) = h - 8.
    EXPECT_EQ (main ().getToolbar ().getBounds (), juce::Rectangle<int> (296, 80, w - 304, h - 88));

    // The window manager is told the minimum, also after the window was moved and resized.
    auto minimumHint = [this]
    {
        // Reads WM_NORMAL_HINTS with xprop and keeps the text after "minimum size:" up to the end
        // of that line, for example "1024 by 640".
        return run ("xprop -id " + juce::String (windowId (*window)) + " WM_NORMAL_HINTS")
            .fromFirstOccurrenceOf ("minimum size:", false, false)
            .upToFirstOccurrenceOf ("\n", false, false)
            .trim ();
    };
    EXPECT_EQ (minimumHint (), "1024 by 640");
    // setBounds goes around the size limits, so this only checks that the hint is still sent after
    // a move and a resize.
    window->setBounds (100, 100, 1200, 700);
    EXPECT_EQ (minimumHint (), "1024 by 640");

    // Resizing as the user does, through the size limits: never below the minimum.
    window->setBoundsConstrained ({100, 100, 500, 400});
    // setBoundsConstrained goes through the window's constrainer, which raises the 500 x 400
    // request to the 1024 x 640 minimum.
    EXPECT_EQ (window->getWidth (), 1024);
    EXPECT_EQ (window->getHeight (), 640);
}

TEST_F (MainWindowTest, MenusNameFileEditAndHelpWithItsSpace)
{
    openWindow ();
    // The names must match exactly, including the trailing space in the third one.
    EXPECT_EQ (window->getMenuBarNames (), (juce::StringArray{"File", "Edit", "Help "}));
    ASSERT_NE (window->getMenuBarComponent (), nullptr);

    struct Item
    {
        int menu;
        std::vector<juce::String> texts;
        std::vector<int> ids;
    };
    // Expected items per menu index (0 File, 1 Edit, 2 Help), with the texts and command IDs in
    // menu order.
    const Item expected[] = {
        {0, {"Quit"}, {MainWindow::quitItemId}},
        {1, {"Preferences..."}, {MainComponent::showPreferences}},
        {2, {"Trevant Velorane Help", "About"}, {MainComponent::showHelp, MainComponent::showAbout}},
    };
    for (const auto& e : expected)
    {
        auto menu = window->getMenuForIndex (e.menu, {});
        std::vector<juce::String> texts;
        std::vector<int> ids;
        // The iterator walks the menu's items in order; each one must be enabled and unticked.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
        {
            texts.push_back (it.getItem ().text);
            ids.push_back (it.getItem ().itemID);
            EXPECT_TRUE (it.getItem ().isEnabled);
            EXPECT_FALSE (it.getItem ().isTicked);
        }
        EXPECT_EQ (texts, e.texts) << "menu " << e.menu;
        EXPECT_EQ (ids, e.ids) << "menu " << e.menu;
    }

    // Quit shows its key, Ctrl + Q: the menu draws the keys the command manager maps to the item's command.
    auto fileMenu = window->getMenuForIndex (0, {});
    juce::PopupMenu::MenuItemIterator quitItem (fileMenu);
    ASSERT_TRUE (quitItem.next ());
    // The item carries the command manager, which is how the menu finds the key to draw. On this
    // platform JUCE's commandModifier is Ctrl, so this is Ctrl + Q.
    EXPECT_EQ (quitItem.getItem ().commandManager, getCommandManager ());
    EXPECT_EQ (getCommandManager ()->getKeyMappings ()->getKeyPressesAssignedToCommand (MainWindow::quitItemId),
               juce::Array<juce::KeyPress> (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)));
}

TEST_F (MainWindowTest, F11TogglesFullScreenThroughTheWindowManagerAndTicksTheCommand)
{
    openWindow ();
    const auto normalBounds = window->getBounds ();
    // The target fills in the info. The command counts as ticked only when a target exists and it
    // set the isTicked flag.
    auto ticked = []
    {
        juce::ApplicationCommandInfo info (MainComponent::fullScreen);
        return getCommandManager ()->getTargetForCommand (MainComponent::fullScreen, info) != nullptr &&
               (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    };
    EXPECT_FALSE (ticked ());
    // The _NET_WM_STATE atoms show whether the window manager itself holds the window in full
    // screen.
    EXPECT_FALSE (windowStateAtoms (*window).contains ("_NET_WM_STATE_FULLSCREEN"));

    pressKeys (*window, "F11");
    // F11 switches the desktop's kiosk component. Full screen covers totalArea, which includes the
    // space the user area leaves out.
    ASSERT_TRUE (pumpUntil ([] { return juce::Desktop::getInstance ().getKioskModeComponent () != nullptr; }));
    EXPECT_TRUE (windowStateAtoms (*window).contains ("_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ (window->getScreenBounds (),
               juce::Desktop::getInstance ().getDisplays ().getPrimaryDisplay ()->totalArea);
    EXPECT_TRUE (ticked ());

    pressKeys (*window, "F11");
    ASSERT_TRUE (pumpUntil ([] { return juce::Desktop::getInstance ().getKioskModeComponent () == nullptr; }));
    EXPECT_FALSE (windowStateAtoms (*window).contains ("_NET_WM_STATE_FULLSCREEN"));
    // Leaving full screen restores the bounds the window had before it entered.
    EXPECT_EQ (window->getBounds (), normalBounds);
    EXPECT_FALSE (ticked ());
}

TEST_F (MainWindowTest, CommandKeysReachTheirCommands)
{
    openWindow ();
    juce::Array<juce::URL> opened;
    // Stands in for the browser launch, so the help command records its URL instead of opening it.
    // Returning true reports that the page opened.
    main ().openHelpPage = [&opened] (const juce::URL& url)
    {
        opened.add (url);
        return true;
    };

    // Ctrl + comma: Preferences, a modal dialog that escape closes.
    pressKeys (*window, "ctrl+comma");
    ASSERT_TRUE (pumpUntil ([] { return topModal () != nullptr; })) << "no Preferences dialog";
    EXPECT_EQ (topModal ()->getName (), "Preferences");
    dismissModals ();

    // Shift + slash (the X server reports '?'): the help page on the maker's site.
    pressKeys (*window, "shift+slash");
    ASSERT_TRUE (pumpUntil ([&opened] { return opened.size () == 1; })) << "the help command did not run";
    EXPECT_EQ (opened[0].toString (true), "https://trevant-audio.example/docs/q8-xt");

    // Ctrl + I: nothing without a file ...
    pressKeys (*window, "ctrl+i");
    flushMessages ();
    EXPECT_EQ (topModal (), nullptr);

    // ... and File Info with one.
    const auto folder = freshFolder ("CommandKeys");
    // The file loads asynchronously, so the test waits for the player to hold it before it presses
    // the key.
    main ().getFileBrowser ().selectFilePath (writeFile (folder, "fuma.wav", 4, "Rec Mode=FuMa;").getFullPathName ());
    ASSERT_TRUE (pumpUntil ([this] { return main ().getPlayer ().getFile () != nullptr; }));
    pressKeys (*window, "ctrl+i");
    ASSERT_TRUE (pumpUntil ([] { return topModal () != nullptr; })) << "no File Info dialog";
    EXPECT_EQ (topModal ()->getName (), "File Info");
}

TEST_F (MainWindowTest, EscapeTypedIntoADialogClosesIt)
{
    openWindow ();
    const auto folder = freshFolder ("EscapeCloses");
    main ().getFileBrowser ().selectFilePath (writeFile (folder, "fuma.wav", 4, "Rec Mode=FuMa;").getFullPathName ());
    ASSERT_TRUE (pumpUntil ([this] { return main ().getPlayer ().getFile () != nullptr; }));

    const struct
    {
        const char* keys;
        const char* title;
    } dialogs[] = {{"ctrl+comma", "Preferences"}, {"ctrl+i", "File Info"}};
    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.title);
        pressKeys (*window, d.keys);
        ASSERT_TRUE (pumpUntil ([] { return topModal () != nullptr; })) << "no dialog";
        // The SafePointer becomes null once the dialog is deleted, which is how the wait below
        // sees Escape close it.
        juce::Component::SafePointer<juce::Component> dialog (topModal ()->getTopLevelComponent ());
        EXPECT_EQ (dialog->getName (), d.title);
        // The key goes where the X server sends it: to the dialog's focused child, as a user's would.
        ASSERT_TRUE (pumpUntil ([&] { return dialog->getPeer () != nullptr && dialog->isShowing (); }));
        // A click into a text field first (Preferences' folder), as a user reading the path would make.
        focusWindow (*dialog);
        // Only the direct children of a resizable window's content are searched. Each text editor
        // found is clicked and must take focus, so Escape then arrives in a text field rather than
        // at the dialog itself.
        if (auto* dialogWindow = dynamic_cast<juce::ResizableWindow*> (dialog.getComponent ()))
            for (auto* field : dialogWindow->getContentComponent ()->getChildren ())
                if (auto* editor = dynamic_cast<juce::TextEditor*> (field))
                {
                    clickAt (editor->getScreenBounds ().getCentre ());
                    EXPECT_TRUE (pumpUntil ([editor] { return editor->hasKeyboardFocus (false); }));
                }
        pressKeys (*dialog, "Escape");
        EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; })) << "Escape left the dialog open";
        // Clears anything Escape left open, so the next dialog in the loop opens on its own.
        dismissModals ();
    }
}

TEST_F (MainWindowTest, AFileThatExistsButCannotBeReadIsNotCalledMissing)
{
    openWindow ();
    const auto folder = freshFolder ("CannotBeRead");
    const auto fuma = writeFile (folder, "fuma.wav", 4, "Rec Mode=FuMa;");
    // Both join the library as recordings; then one is deleted and the other overwritten with text.
    const auto gone = writeFile (folder, "gone.wav", 4, "Rec Mode=FuMa;");
    const auto notes = writeFile (folder, "notes.wav", 4, "Rec Mode=FuMa;");
    // Selecting each file makes it a library entry and plays it; the assert confirms that notes
    // loaded before its contents are replaced.
    selectFile (gone);
    selectFile (notes);
    ASSERT_EQ (main ().getPlayer ().getFileInfo ().path, notes);
    ASSERT_TRUE (gone.deleteFile ());
    ASSERT_TRUE (notes.replaceWithText ("not a recording"));

    struct Case
    {
        const char* name;
        juce::File file;
        bool japanese;
        juce::String title, problem;
    };
    // The missing file gets the not-found title and an empty read problem. The text file gets the
    // cannot-be-read title and a header problem. The third case shows the same page through the
    // translations file from the source tree.
    const Case cases[] = {
        {"missing", gone, false, "File Not Found", ""},
        {"not a WAV file", notes, false, "File Cannot Be Read", "Not a WAV file: it has no RIFF or RF64 WAVE header"},
        {"not a WAV file, in Japanese", notes, true, juce::String::fromUTF8 ("ファイルを読み込めません"),
         juce::String::fromUTF8 ("WAVファイルではありません: RIFFまたはRF64のWAVEヘッダーがありません")},
    };
    auto& overlay = main ().getMissingFileOverlay ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.japanese)
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
                juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans"), false));
        selectFile (fuma); // from a file that plays, so that the page has to change
        ASSERT_TRUE (main ().getToolbar ().isVisible ());
        selectFile (c.file);
        EXPECT_TRUE (overlay.isVisible ());
        EXPECT_FALSE (main ().getToolbar ().isVisible ());
        EXPECT_EQ (main ().getPlayer ().getFile (), nullptr);
        EXPECT_EQ (overlay.readProblem, c.problem);
        EXPECT_EQ (overlay.getPageTitle (), c.title);

        // For review: the page as the window shows it.
        juce::Image shot (juce::Image::RGB, overlay.getWidth (), overlay.getHeight (), true);
        {
            juce::Graphics g (shot);
            g.fillAll (main ().getLookAndFeel ().findColour (juce::ResizableWindow::backgroundColourId));
            overlay.paintEntireComponent (g, true);
        }
        const auto file = artefactFolder ().getChildFile (juce::String ("overlay-") + c.name + ".png");
        // The old file is deleted first because JUCE's FileOutputStream appends to a file that
        // already exists.
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat ().writeImageToStream (shot, out);
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
}

TEST_F (MainWindowTest, ModeButtonsFollowTheOpenedFilesFormat)
{
    openWindow ();
    ASSERT_TRUE (pumpUntil ([this] { return navBarMessages->messages > 0; }));
    const auto folder = freshFolder ("ModeButtons");
    const auto fuma = writeFile (folder, "fuma.wav", 4, "Rec Mode=FuMa;");

    struct Case
    {
        const char* name;
        int numChannels;
        const char* history;
        int onlyMode;
    };
    // onlyMode is the one mode index the file allows: 2 channels with no history give 0, 2
    // channels marked Binaural give 1, and 6 channels give 2.
    const Case cases[] = {
        {"stereo.wav", 2, "", 0},
        {"binaural.wav", 2, "Rec Mode=Binaural;", 1},
        {"surround.wav", 6, "", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Start from another mode, so that turning the file's own mode on is seen.
        const int other = (c.onlyMode + 1) % 4;
        // The previous file may have left only its own mode enabled, so all buttons are enabled
        // before the click.
        navBar ().setModeButtonsEnabled (true);
        navBar ().getModeButton (other).triggerClick ();
        ASSERT_TRUE (pumpUntil ([&] { return navBar ().getSelectedMode () == toOutputMode (other); }));

        selectFile (writeFile (folder, c.name, c.numChannels, c.history));
        // The toolbar switching to the file's mode shows that the file was loaded and applied.
        ASSERT_TRUE (pumpUntil ([&] { return main ().getToolbar ().getOutputMode () == toOutputMode (c.onlyMode); }));
        std::array<bool, 4> only{};
        only[(size_t)c.onlyMode] = true;
        EXPECT_EQ (enabledModes (), only);
        EXPECT_EQ (buttonOn (), c.onlyMode);
        EXPECT_TRUE (main ().getToolbar ().isVisible ());
        EXPECT_FALSE (main ().getMissingFileOverlay ().isVisible ());
        // The toolbar must drive the main component's own player.
        EXPECT_EQ (main ().getToolbar ().getPlayer (), &main ().getPlayer ());

        // An ambisonic file afterwards enables all four and keeps the mode.
        selectFile (fuma);
        flushMessages ();
        EXPECT_EQ (enabledModes (), (std::array<bool, 4>{true, true, true, true}));
        EXPECT_EQ (buttonOn (), c.onlyMode);
        EXPECT_EQ (navBar ().getSelectedMode (), toOutputMode (c.onlyMode));
        EXPECT_EQ (main ().getPlayer ().getFileInfo ().format, FuMa);
    }

    // An entry whose file was deleted from disk: the file-not-found page, no file in the player, the modes
    // disabled.
    const auto gone = writeFile (folder, "gone.wav", 4, "Rec Mode=FuMa;");
    // gone is loaded once so that it becomes a library entry; selecting fuma before the delete
    // makes the next selection of gone a change of file.
    selectFile (gone);
    ASSERT_EQ (main ().getPlayer ().getFileInfo ().path, gone);
    selectFile (fuma);
    ASSERT_TRUE (gone.deleteFile ());
    selectFile (gone);
    EXPECT_TRUE (main ().getMissingFileOverlay ().isVisible ());
    // isLibraryEmpty being false tells this page apart from the start page.
    EXPECT_FALSE (main ().getMissingFileOverlay ().isLibraryEmpty);
    EXPECT_FALSE (main ().getToolbar ().isVisible ());
    EXPECT_EQ (main ().getPlayer ().getFile (), nullptr);
    EXPECT_EQ (enabledModes (), (std::array<bool, 4>{false, false, false, false}));
}

TEST_F (MainWindowTest, ScreenshotOfTheWholeWindow)
{
    openWindow ();
    ASSERT_TRUE (pumpUntil ([this] { return navBarMessages->messages > 0; }));
    flushMessages ();
    const auto file = artefactFolder ().getChildFile ("main-window.png");
    const auto area = window->getScreenBounds ();
    // The nav bar's area in window coordinates. The probe point is 8 px in from its left edge, at
    // mid height.
    const auto navBarInWindow = window->getLocalArea (&navBar (), navBar ().getLocalBounds ());
    const juce::Point<int> besideDeviceButton (navBarInWindow.getX () + 8, navBarInWindow.getCentreY ());

    // The window paints on its own schedule: shoot until the nav bar is on screen.
    juce::Image image;
    // Each attempt grabs the window's area of the root window with ImageMagick's import and loads
    // the PNG. It succeeds only when the probe pixel, with its alpha forced to 1, matches the
    // expected colour; pumpUntil keeps retrying it.
    auto shoot = [&]
    {
        file.deleteFile ();
        run ("import -window root -crop " + juce::String (area.getWidth ()) + "x" + juce::String (area.getHeight ()) +
             "+" + juce::String (area.getX ()) + "+" + juce::String (area.getY ()) + " +repage " +
             file.getFullPathName ());
        image = juce::ImageFileFormat::loadFrom (file);
        return image.isValid () && image.getPixelAt (besideDeviceButton.x, besideDeviceButton.y).withAlpha (1.0f) ==
                                       juce::Colour (0xff313840);
    };
    EXPECT_TRUE (pumpUntil (shoot)) << "the nav bar never showed on screen";
    ASSERT_TRUE (image.isValid ()) << file.getFullPathName ();
    // The capture uses the window's screen bounds, so at the minimum size it is 1024 by 640.
    EXPECT_EQ (image.getWidth (), 1024);
    EXPECT_EQ (image.getHeight (), 640);
}

// The quit paths end the message loop for good: each runs in a process of its own under ctest.
TEST_F (MainWindowTest, QuitFromTheFileMenuEndsTheMessageLoop)
{
    openWindow ();
    auto* menuBar = window->getMenuBarComponent ();
    ASSERT_NE (menuBar, nullptr);
    focusWindow (*window);
    // A point 20 px in from the menu bar's left edge, at mid height, lands on the first name,
    // File.
    clickAt (menuBar->getScreenBounds ().getTopLeft () + juce::Point<int> (20, menuBar->getHeight () / 2));
    ASSERT_TRUE (pumpUntil ([] { return topModal () != nullptr; })) << "the File menu did not open";
    const auto menuArea = topModal ()->getScreenBounds ();
    // The menu ignores a release within its first moments on screen: click again until it takes one.
    const auto quitItem = menuArea.getTopLeft () + juce::Point<int> (30, 14);
    bool quit = false;
    // Up to 20 attempts, each waiting on pumpUntil with a limit of 500. The first attempt moves
    // the pointer there with clickAt; later ones click again in place with xdotool.
    for (int attempt = 0; attempt < 20 && !quit; ++attempt)
    {
        if (attempt == 0)
            clickAt (quitItem);
        else
            run ("xdotool click 1");
        quit = pumpUntil ([] { return juce::MessageManager::getInstance ()->hasStopMessageBeenSent (); }, 500);
    }
    EXPECT_TRUE (quit);
}

TEST_F (MainWindowTest, CtrlQQuits)
{
    openWindow ();
    pressKeys (*window, "ctrl+q");
    // Ctrl + Q is mapped to the quit item's command, and that command ends the message loop.
    EXPECT_TRUE (pumpUntil ([] { return juce::MessageManager::getInstance ()->hasStopMessageBeenSent (); }));
}

TEST_F (MainWindowTest, TheCloseButtonDismissesAnOpenDialogBeforeQuitting)
{
    // The object lives on the stack, so it exists until the test ends; the close request needs it
    // in order to reach a quit.
    VeloraneApplication application; // the running application that the close button asks to quit
    openWindow ();
    // Passing false runs the command synchronously, so the About dialog is requested before the
    // wait starts.
    getCommandManager ()->invokeDirectly (MainComponent::showAbout, false);
    ASSERT_TRUE (pumpUntil ([] { return topModal () != nullptr; }));
    EXPECT_EQ (topModal ()->getName (), "About");

    // The close request must first close the dialog without quitting; the stop message comes only
    // afterwards, which the two checks below tell apart.
    sendCloseRequest (*window);
    ASSERT_TRUE (pumpUntil ([] { return topModal () == nullptr; })) << "the dialog stayed open";
    EXPECT_FALSE (juce::MessageManager::getInstance ()->hasStopMessageBeenSent ()) << "quit before the retry";
    EXPECT_TRUE (pumpUntil ([] { return juce::MessageManager::getInstance ()->hasStopMessageBeenSent (); }));
}
