/*
 * Tests of the Preferences panel on its own. They cover what it reads from stored settings when
 * built, and the rule that merely opening and closing it writes nothing. The folder field is
 * committed with a trailing separator only when the panel is destroyed, while the notify check box
 * and the language buttons write through at each click. Further tests check the order of the
 * folder notice and the chooser, the language switch with its notice, the colours, places and
 * fonts it draws, and the Preferences window. The panel's boxes are either replaced by DialogLog's
 * recording callbacks or are the real system boxes, which ModalDismisser or the test itself
 * closes.
 */
#include "app/AppServices.h"
#include "app/Fonts.h"
#include "app/Localisation.h"
#include "panels/SettingsComponent.h"
#include "tests/panels/PanelTestSupport.h"

namespace
{
    // The caption accent colour; the drawing test counts pixels within a tolerance of 30 of it in
    // given rectangles.
    const juce::Colour captionColour (0xff5c7a91);

    using paneltest::SettingsFile;

    /** What the panel's boxes were asked to do, in order. */
    struct DialogLog
    {
        // The callbacks the panel invoked, in call order; tests compare the whole list, so both
        // order and count matter.
        juce::StringArray events;
        // What the chooser callback returns; the cancel case leaves it as an empty File, and the
        // field then keeps its old text.
        juce::File folderToChoose;

        // The callbacks capture this, so the log must outlive the panel that holds them; each test
        // declares the log before the panel.
        SettingsComponent::Dialogs dialogs ()
        {
            SettingsComponent::Dialogs d;
            d.showFolderNotice = [this] { events.add ("folder notice"); };
            d.chooseFolder = [this]
            {
                events.add ("choose folder");
                return folderToChoose;
            };
            d.showLanguageNotice = [this] { events.add ("language notice"); };
            return d;
        }
    };

    /** A translation file where the program looks for it, for the lifetime of this object. */
    class TranslationFileInPlace final
    {
    public:
        // Remembers whether the folder already existed, so the destructor removes only a folder
        // this object created.
        explicit TranslationFileInPlace (const juce::String& text)
        {
            folderExisted = file.getParentDirectory ().isDirectory ();
            file.getParentDirectory ().createDirectory ();
            EXPECT_TRUE (file.replaceWithText (text));
        }

        ~TranslationFileInPlace ()
        {
            file.deleteFile ();
            // An existing folder is left in place and only the file is removed.
            if (!folderExisted)
                file.getParentDirectory ().deleteRecursively ();
        }

    private:
        // The path comes from getTranslationFilePath, the place the program itself reads the
        // translation from.
        juce::File file{juce::String (getTranslationFilePath ())};
        bool folderExisted = false;
    };

    /** Closes each modal box as it opens (cancelling it) and notes what it was, in order. */
    class ModalDismisser final : private juce::Timer
    {
    public:
        // Polls the modal stack every 20 ms; the timer also runs inside the modal loops of
        // blocking boxes, which is how a box is closed before the click that opened it returns.
        ModalDismisser () { startTimer (20); }
        ~ModalDismisser () override { stopTimer (); }

        juce::StringArray seen;

    private:
        void timerCallback () override
        {
            auto* modal = juce::ModalComponentManager::getInstance ();
            if (modal->getNumModalComponents () == 0)
                return;
            // Index 0 is the topmost modal component, the box that opened last.
            auto* top = modal->getModalComponent (0);
            // A box can still be on the stack at the next tick after exitModalState; remembering
            // it keeps each box from being noted twice.
            if (dismissed.contains (top))
                return;
            dismissed.add (top);
            // The prefix lets the expected list tell an alert box from the file chooser.
            const auto kind = dynamic_cast<juce::AlertWindow*> (top) != nullptr            ? "box: "
                              : dynamic_cast<juce::FileChooserDialogBox*> (top) != nullptr ? "chooser: "
                                                                                           : "other: ";
            seen.add (kind + top->getName ());
            top->exitModalState (0);
        }

        // Pointers are only compared with the current top, never dereferenced again.
        juce::Array<juce::Component*> dismissed;
    };

    /** The translation installed when the object goes: none. */
    struct NoTranslationAfterwards
    {
        // Declared first in a test, so it is destroyed after the panel and any scoped translation,
        // leaving later tests with no mappings.
        ~NoTranslationAfterwards () { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    };
} // namespace

// Japanese is on only for the exact value "ja"; an absent value, "fr" or "JA" shows English. The
// check box is ticked unless the value is "0", so {"JA", "0"} gives English on and the box off.
TEST (SettingsComponent, StartsFromTheStoredSettings)
{
    struct Case
    {
        const char* language; // nullptr: absent
        const char* notify;   // nullptr: absent
        bool japaneseOn;
        bool ticked;
    };
    const Case cases[] = {
        {nullptr, nullptr, false, true}, {"en", "1", false, true},  {"ja", "0", true, false},
        {"fr", nullptr, false, true},    {"JA", "0", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.language == nullptr ? "(absent)" : c.language) + " " +
                      (c.notify == nullptr ? "(absent)" : c.notify));
        // An in-memory property set is enough here, because nothing is saved.
        juce::PropertySet settings;
        if (c.language != nullptr)
            settings.setValue ("language", c.language);
        if (c.notify != nullptr)
            settings.setValue ("notifyNewApp", c.notify);
        settings.setValue ("libraryPath", "/home/user/Recordings/");
        DialogLog log;
        SettingsComponent panel (settings, log.dialogs ());
        EXPECT_EQ (panel.getJapaneseButton ().getToggleState (), c.japaneseOn);
        EXPECT_EQ (panel.getEnglishButton ().getToggleState (), !c.japaneseOn);
        EXPECT_EQ (panel.getNotifyCheckbox ().getToggleState (), c.ticked);
        EXPECT_EQ (panel.getPathField ().getText (), "/home/user/Recordings/");
        EXPECT_TRUE (panel.getPathField ().isReadOnly ());
        // Building the panel opens no box.
        EXPECT_TRUE (log.events.isEmpty ());
    }
}

// Runs once with an empty file and once with saved values. needsToBeSaved staying false and an
// unchanged property set show that neither construction nor destruction wrote anything, not even
// defaults.
TEST (SettingsComponent, OpeningAndClosingStoresNothing)
{
    for (const bool withValues : {false, true})
    {
        SCOPED_TRACE (withValues);
        SettingsFile settings;
        if (withValues)
        {
            settings.properties->setValue ("libraryPath", "/data/lib");
            settings.properties->setValue ("language", "ja");
            settings.properties->setValue ("notifyNewApp", false);
            // Saving clears the dirty flag, so any flag seen afterwards can only come from the
            // panel.
            ASSERT_TRUE (settings.properties->save ());
        }
        const auto before = settings.properties->getAllProperties ();
        {
            DialogLog log;
            SettingsComponent panel (*settings.properties, log.dialogs ());
        }
        EXPECT_FALSE (settings.properties->needsToBeSaved ());
        EXPECT_EQ (settings.properties->getAllProperties (), before);
    }
}

// The field's text is taken when the panel is destroyed. An absolute path, including one starting
// with the home folder, is stored with a separator appended. An empty, relative or Windows-style
// path stores nothing. So does a path that matches the stored one once the separator is added:
// "/old" becomes "/old/", which equals what is stored.
TEST (SettingsComponent, FolderCommittedWhenThePanelCloses)
{
    struct Case
    {
        const char* stored; // nullptr: absent
        const char* field;
        const char* expected; // nullptr: nothing stored
    };
    const Case cases[] = {
        {"/old/", "/home/user/Music", "/home/user/Music/"},
        {"/old/", "/home/user/Music/", "/home/user/Music/"},
        {nullptr, "/media/disk", "/media/disk/"},
        {"/old/", "/", "/"},              // the root already ends in the separator
        {"/old/", "/old/", nullptr},      // unchanged
        {"/old/", "/old", nullptr},       // the same folder once the separator is added
        {"/old/", "", nullptr},           // empty
        {"/old/", "music/new", nullptr},  // relative
        {"/old/", "C:\\Music", nullptr},  // not absolute here
        {"/old/", "~/Music", "~/Music/"}, // the home folder counts as absolute
        {"/old/", "/tmp/a b/\u00fc", "/tmp/a b/\u00fc/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        SettingsFile settings;
        if (c.stored != nullptr)
            settings.properties->setValue ("libraryPath", c.stored);
        // Saving first makes needsToBeSaved after the panel's destruction reflect only the panel's
        // own writes.
        ASSERT_TRUE (settings.properties->save ());
        {
            DialogLog log;
            SettingsComponent panel (*settings.properties, log.dialogs ());
            panel.getPathField ().setText (juce::CharPointer_UTF8 (c.field));
            // Nothing before the window closes.
            EXPECT_FALSE (settings.properties->needsToBeSaved ());
        }
        // An absent key reads as an empty string, so "nothing stored" compares against "".
        const juce::String stored = c.stored == nullptr ? "" : c.stored;
        if (c.expected == nullptr)
        {
            EXPECT_FALSE (settings.properties->needsToBeSaved ());
            EXPECT_EQ (settings.savedAndReread ()->getValue ("libraryPath"), stored);
        }
        else
        {
            EXPECT_EQ (settings.savedAndReread ()->getValue ("libraryPath"),
                       juce::String (juce::CharPointer_UTF8 (c.expected)));
        }
    }
}

// Runs once with a chosen folder and once cancelled. In both the notice comes before the chooser,
// and the field shows the result at once, but the stored value changes only when the panel closes.
TEST (SettingsComponent, ChangeShowsTheNoticeThenTheChooser)
{
    for (const bool cancel : {false, true})
    {
        SCOPED_TRACE (cancel ? "cancelled" : "chosen");
        SettingsFile settings;
        settings.properties->setValue ("libraryPath", "/old/");
        DialogLog log;
        // An empty File is what a cancelled chooser returns.
        log.folderToChoose = cancel ? juce::File () : settings.temp.folder;
        {
            SettingsComponent panel (*settings.properties, log.dialogs ());
            panel.setSize (537, 333);
            // The panel must be on the desktop, so that it has a peer to route the click through.
            paneltest::OnDesktop window (panel);
            paneltest::clickOn (panel, panel.getChangeButton ());
            EXPECT_EQ (log.events, juce::StringArray ("folder notice", "choose folder"));
            EXPECT_EQ (panel.getPathField ().getText (), cancel ? "/old/" : settings.temp.folder.getFullPathName ());
            // The chosen folder is not yet stored while the panel is open.
            EXPECT_EQ (settings.properties->getValue ("libraryPath"), "/old/");
        }
        // On close the chosen folder is stored with a trailing separator; after a cancel the old
        // value stays.
        EXPECT_EQ (settings.savedAndReread ()->getValue ("libraryPath"),
                   cancel ? "/old/" : settings.temp.folder.getFullPathName () + "/");
    }
}

// The same sequence with the real system boxes, each closed with result 0 by the dismisser.
TEST (SettingsComponent, ChangeWithTheSystemBoxesCancelled)
{
    juce::PropertySet settings;
    settings.setValue ("libraryPath", "/old/");
    // Created before the click, so its timer is already running when the blocking boxes open.
    ModalDismisser dismisser;
    {
        SettingsComponent panel (settings, SettingsComponent::systemDialogs ());
        panel.setSize (537, 333);
        paneltest::OnDesktop window (panel);
        paneltest::clickOn (panel, panel.getChangeButton ());
        // The notice first, then the folder chooser; both have been closed when the click returns.
        EXPECT_EQ (dismisser.seen, juce::StringArray ("box: Default path", "chooser: Select a folder"));
        EXPECT_EQ (panel.getPathField ().getText (), "/old/");
    }
    EXPECT_EQ (settings.getValue ("libraryPath"), "/old/");
    // Only libraryPath exists, so cancelling the boxes wrote no other setting.
    EXPECT_EQ (settings.getAllProperties ().size (), 1);
}

// An absent setting counts as ticked. Each click toggles the box and writes through at once, which
// shows when the file is saved and read back while the panel is still open.
TEST (SettingsComponent, NotifyCheckboxWritesThroughAtEveryClick)
{
    SettingsFile settings;
    DialogLog log;
    SettingsComponent panel (*settings.properties, log.dialogs ());
    panel.setSize (537, 333);
    paneltest::OnDesktop window (panel);

    ASSERT_TRUE (panel.getNotifyCheckbox ().getToggleState ()); // absent counts as true
    for (const bool expected : {false, true, false})
    {
        paneltest::clickOn (panel, panel.getNotifyCheckbox ());
        EXPECT_EQ (panel.getNotifyCheckbox ().getToggleState (), expected);
        auto reread = settings.savedAndReread ();
        ASSERT_TRUE (reread->containsKey ("notifyNewApp"));
        // The fallback is the opposite of the expected value, so a value that was not written or
        // cannot be read fails the check.
        EXPECT_EQ (reread->getBoolValue ("notifyNewApp", !expected), expected);
    }
    // A press on the text beside it does not toggle it.
    paneltest::click (panel, {200, 198});
    EXPECT_FALSE (panel.getNotifyCheckbox ().getToggleState ());
    EXPECT_TRUE (log.events.isEmpty ());
}

// Every click stores the language, installs the matching translation and shows the notice, even
// when the pressed button is already on; the notice count grows by one per step.
TEST (SettingsComponent, LanguageButtonsSwitchTheTranslationAndTellTheUser)
{
    NoTranslationAfterwards cleanup;
    // A minimal translation file, put where the program reads it, that maps only "Language".
    TranslationFileInPlace translation (juce::CharPointer_UTF8 ("language: Japanese\n\"Language\" = \"言語\"\n"));
    SettingsFile settings;
    settings.properties->setValue ("language", "en");
    DialogLog log;
    SettingsComponent panel (*settings.properties, log.dialogs ());
    panel.setSize (537, 333);
    paneltest::OnDesktop window (panel);

    struct Step
    {
        juce::ToggleButton& button;
        const char* stored;
        const char* translated;
        int notices;
    };
    const Step steps[] = {
        {panel.getJapaneseButton (), "ja", "言語", 1},
        {panel.getJapaneseButton (), "ja", "言語", 2}, // pressed again while on: stored and told again
        {panel.getEnglishButton (), "en", "Language", 3},
        {panel.getEnglishButton (), "en", "Language", 4},
        {panel.getJapaneseButton (), "ja", "言語", 5},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.notices);
        paneltest::clickOn (panel, step.button);
        EXPECT_TRUE (step.button.getToggleState ());
        // The two buttons act as a radio pair: exactly one is on after every click.
        EXPECT_NE (panel.getEnglishButton ().getToggleState (), panel.getJapaneseButton ().getToggleState ());
        EXPECT_EQ (settings.savedAndReread ()->getValue ("language"), step.stored);
        // TRANS reads the current mappings, so it shows whether the switch installed the
        // translation.
        EXPECT_EQ (TRANS ("Language"), juce::String (juce::CharPointer_UTF8 (step.translated)));
        EXPECT_EQ (log.events.size (), step.notices);
        EXPECT_EQ (log.events.strings.getLast (), "language notice");
    }
}

// With no translation file in place, choosing Japanese still stores "ja" and shows the notice, but
// the installed mappings stay as they were.
TEST (SettingsComponent, JapaneseWithoutTheTranslationFileKeepsTheCurrentOne)
{
    // Requires that no real translation file exists at the program's path, because the test relies
    // on its absence.
    ASSERT_FALSE (juce::File (juce::String (getTranslationFilePath ())).exists ());
    NoTranslationAfterwards cleanup;
    paneltest::ScopedTranslation current ("language: Test\n\"Language\" = \"current\"\n");
    SettingsFile settings;
    DialogLog log;
    SettingsComponent panel (*settings.properties, log.dialogs ());
    panel.setSize (537, 333);
    paneltest::OnDesktop window (panel);

    paneltest::clickOn (panel, panel.getJapaneseButton ());
    EXPECT_EQ (settings.savedAndReread ()->getValue ("language"), "ja");
    EXPECT_EQ (TRANS ("Language"), "current");
    EXPECT_EQ (log.events, juce::StringArray ("language notice"));
}

// With the system boxes, the language notice opens without blocking the click. The test finds the
// notice among the desktop's components after the panel is gone, closes it, and waits for the
// modal stack to empty so that later tests start without it.
TEST (SettingsComponent, TheSystemLanguageNoticeOpensWithoutBlocking)
{
    juce::PropertySet settings;
    {
        SettingsComponent panel (settings, SettingsComponent::systemDialogs ());
        panel.setSize (537, 333);
        paneltest::OnDesktop window (panel);
        paneltest::clickOn (panel, panel.getEnglishButton ());
        // The click returned: the notice does not block. It opens as a modal box of its own.
        EXPECT_EQ (settings.getValue ("language"), "en");
    }
    juce::AlertWindow* notice = nullptr;
    const auto deadline = juce::Time::getMillisecondCounter () + 10000;
    while (notice == nullptr && juce::Time::getMillisecondCounter () < deadline)
    {
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
        for (int i = 0; i < juce::Desktop::getInstance ().getNumComponents (); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance ().getComponent (i)))
                notice = alert;
    }
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getName (), "Language");
    // Closing is asynchronous, so the loop runs until no modal component is left or ten seconds
    // pass.
    notice->exitModalState (0);
    const auto closeDeadline = juce::Time::getMillisecondCounter () + 10000;
    while (juce::ModalComponentManager::getInstance ()->getNumModalComponents () > 0 &&
           juce::Time::getMillisecondCounter () < closeDeadline)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (20);
    EXPECT_EQ (juce::ModalComponentManager::getInstance ()->getNumModalComponents (), 0);
}

// Renders the panel over the dialog background for both states of the check box. It checks pixel
// counts of the caption colour in the caption rows, none in the row between them, white in the
// notice row and at both language names, and then the fonts.
TEST (SettingsComponent, DrawnInItsColoursAndPlaces)
{
    for (const bool ticked : {true, false})
    {
        SCOPED_TRACE (ticked);
        juce::PropertySet settings;
        settings.setValue ("libraryPath", "/home/user/Trevant Velorane/");
        settings.setValue ("notifyNewApp", ticked);
        DialogLog log;
        SettingsComponent panel (settings, log.dialogs ());
        panel.setSize (537, 333);
        const auto image = paneltest::renderOnDialog (panel);

        // Captions in the accent colour, the notice text and language names in white, each in its row.
        EXPECT_GT (looktest::countNear (image, {33, 35, 320, 20}, captionColour, 30), 30);
        EXPECT_GT (looktest::countNear (image, {33, 150, 200, 20}, captionColour, 30), 15);
        EXPECT_EQ (looktest::countNear (image, {0, 110, 537, 30}, captionColour, 30), 0);
        EXPECT_GT (looktest::countNear (image, {61, 188, 460, 20}, juce::Colours::white, 30), 60);
        EXPECT_GT (looktest::countNear (image, {37, 236, 100, 24}, juce::Colours::white, 30), 10);
        EXPECT_GT (looktest::countNear (image, {168, 236, 100, 24}, juce::Colours::white, 30), 10);

        // The check box shows its ON artwork when ticked, the OFF artwork otherwise.
        const auto box = image.getClippedImage ({37, 189, 18, 18});
        juce::Image expected (juce::Image::ARGB, 18, 18, true);
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colour (0xff202428));
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (
                juce::ImageFileFormat::loadFrom (juce::File (VL_SOURCE_DIR)
                                                     .getChildFile (ticked ? "resources/images/PropCheckBtn_ON.png"
                                                                           : "resources/images/PropCheckBtn_OFF.png")),
                0, 0, 18, 18, 0, 0, 48, 48);
        }
        int differing = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                differing += looktest::near (box.getPixelAt (x, y), expected.getPixelAt (x, y), 24) ? 0 : 1;
        EXPECT_LT (differing, 18);

        // The fonts: 18 for the captions, 15 for the path and the notice text.
        EXPECT_EQ (paneltest::labelWithText (panel, "DEFAULT EXPORT FOLDER")->getFont (),
                   uiFont (18.0f, juce::Font::plain));
        EXPECT_EQ (
            paneltest::labelWithText (panel, "Notify me when a new version of Velorane is available")->getFont (),
            uiFont (15.0f, juce::Font::plain));
        EXPECT_EQ (panel.getPathField ().getFont (), uiFont (15.0f, juce::Font::plain));
        // Only the ticked rendering is saved for review.
        if (ticked)
            paneltest::saveArtefact (image, "panels-settings.png");
    }
}

// Builds the real Preferences window on application properties redirected to a temporary folder.
// It checks its title, colour, fixed size and 537 by 580 content, and that a folder typed into the
// field is stored with a trailing separator once the window is deleted.
TEST (SettingsComponent, PreferencesWindow)
{
    paneltest::TempFolder temp;
    juce::PropertiesFile::Options options;
    options.applicationName = "panels-test";
    options.filenameSuffix = "settings";
    options.folderName = temp.folder.getFullPathName ();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    getAppProperties ()->setStorageParameters (options);
    getAppProperties ()->getUserSettings ()->setValue ("libraryPath", "/lib/");

    // The test owns the window, so reset deletes it; the stored folder is checked only afterwards,
    // when the panel commits the field.
    std::unique_ptr<juce::DialogWindow> window (SettingsComponent::showPreferencesWindow ());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName (), "Preferences");
    EXPECT_EQ (window->getBackgroundColour (), juce::Colour (0xff202428));
    EXPECT_FALSE (window->isResizable ());
    auto* content = dynamic_cast<SettingsComponent*> (window->getContentComponent ());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth (), 537);
    EXPECT_EQ (content->getHeight (), 580); // the head-tracking group below the binaural rows
    EXPECT_EQ (content->getPathField ().getText (), "/lib/");
    content->getPathField ().setText ("/new");
    window.reset ();
    EXPECT_EQ (getAppProperties ()->getUserSettings ()->getValue ("libraryPath"), "/new/");
    // Releases the settings files before the temporary folder is deleted.
    getAppProperties ()->closeFiles ();
}
