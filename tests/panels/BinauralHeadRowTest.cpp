// The Preferences row that chooses the binaural head, and the About box line that names the head in use.
#include "app/Fonts.h"
#include "app/SettingsKeys.h"
#include "dsp/AmbiDsp.h"
#include "panels/AboutComponent.h"
#include "panels/SettingsComponent.h"
#include "tests/app/HrtfTestSupport.h"
#include "tests/panels/PanelTestSupport.h"
#include "tests/support/MessagePump.h"

using namespace hrtftest;

namespace
{
    // Probed for in the rendered panel within a tolerance of 30: the caption must hold more than
    // 20 such pixels, and the band just above it, y 262 to 297, must hold none.
    const juce::Colour captionColour (0xff5c7a91);
    const juce::Colour secondaryTextColour (0xffb8bbbf);
    // The caption label must sit exactly at captionArea, both head buttons must lie inside
    // rowArea, and the set's name is looked for in secondary grey inside nameArea.
    const juce::Rectangle<int> captionArea (33, 300, 200, 20), rowArea (37, 339, 400, 24), nameArea (140, 370, 381, 20);

    using paneltest::SettingsFile;

    /** The key as the file on disk holds it after a save; "(none)" when it is not there. */
    juce::String storedHead (SettingsFile& settings)
    {
        // The "(none)" default lets a check tell an absent key apart from a stored path; after the
        // built-in head is chosen the steps below expect it.
        return settings.savedAndReread ()->getValue (SettingsKeys::binauralHrtfPath, "(none)");
    }

    /** The panel with a chooser that answers from a queue (an empty queue cancels) and a choice of its own. */
    struct Row
    {
        // Members are built in declaration order, so each member sits below everything its
        // initialiser uses.
        SettingsFile settings;
        AmbiProcessor processor;
        MemoryLoader memory;
        // Files the stub chooser hands out, taken from the front; a test sets it before each
        // click.
        juce::Array<juce::File> toChoose;
        // Counts every call of the stub chooser, cancelled ones included, since the count is
        // raised before the queue is looked at.
        int chooserOpened = 0;
        juce::StringArray refusals, fallbacks;
        // Built after settings, processor and memory, which it is given, and after refusals and
        // fallbacks, which the notices' lambdas append to.
        HrtfChoice choice{*settings.properties, processor, notices (), memory.loader ()};
        // Needs choice, so it must stay declared after it.
        SettingsComponent panel{*settings.properties, dialogs (), choice};

        // Each notice appends its text, so the arrays' sizes are the number of notices of each
        // kind shown so far.
        HrtfChoice::Notices notices ()
        {
            HrtfChoice::Notices n;
            n.showRefusal = [this] (const juce::String& m) { refusals.add (m); };
            n.showFallback = [this] (const juce::String& m) { fallbacks.add (m); };
            return n;
        }

        // An empty queue yields a default File, which the panel takes as a cancelled chooser.
        SettingsComponent::Dialogs dialogs ()
        {
            SettingsComponent::Dialogs d;
            d.chooseSofaFile = [this]
            {
                ++chooserOpened;
                if (toChoose.isEmpty ())
                    return juce::File ();
                return toChoose.removeAndReturn (0);
            };
            return d;
        }

        // Waits up to 10000 ms for the choice to stop loading, then flushes posted messages so the
        // panel's updates from the end of the load have arrived; false when either step does not
        // succeed.
        bool settle ()
        {
            return MessagePump::pumpUntil ([this] { return !choice.isLoading (); }, 10000) &&
                   MessagePump::flushMessages ();
        }
    };

    // A null set is the built-in head, reported as "(built-in)" to match the steps' inUse column.
    juce::String nameInUse (const AmbiProcessor& processor)
    {
        const auto set = processor.hrtfSet ();
        return set == nullptr ? "(built-in)" : set->facts ().name;
    }

    using paneltest::drawsWithRealGlyphs;
    using paneltest::hasJapanese;
    using paneltest::ProgramTranslation;
} // namespace

// The steps run on one panel and each starts from the state the previous one left, so their order
// is part of the test: after alpha loads, a refused file and a cancel both keep alpha in use and
// stored, while only the refusal raises the count from 0 to 1.
TEST (BinauralHeadRow, ChoosingAFileOrTheBuiltInHeadStoresAppliesAndClears)
{
    Row row;
    auto& panel = row.panel;
    panel.setSize (SettingsComponent::width, SettingsComponent::height);
    paneltest::OnDesktop window (panel);
    Files files;
    const auto alpha = files.head ("alpha"), beta = files.head ("beta"), broken = files.refused ("broken");

    // The panel starts on the built-in head with no path on disk.
    ASSERT_TRUE (panel.getBuiltInButton ().getToggleState ());
    ASSERT_EQ (storedHead (row.settings), "(none)");

    struct Step
    {
        const char* what;
        juce::ToggleButton& button;
        juce::Array<juce::File> chosen; // empty: the chooser is cancelled
        bool sofaOn;
        const char* inUse; // the processor's set, also the name shown
        juce::String stored;
        // Refusals seen since the test began, not per step.
        int refusals;
    };
    // The last step, for example, clicks the SOFA button while the built-in head is in use and is
    // given the refused file: the built-in head stays, nothing is stored, and the refusal count
    // goes from 1 to 2.
    const Step steps[] = {
        {"a file", panel.getSofaButton (), {alpha}, true, "alpha", alpha.getFullPathName (), 0},
        {"a refused file", panel.getSofaButton (), {broken}, true, "alpha", alpha.getFullPathName (), 1},
        {"cancelled", panel.getSofaButton (), {}, true, "alpha", alpha.getFullPathName (), 1},
        {"another file", panel.getSofaButton (), {beta}, true, "beta", beta.getFullPathName (), 1},
        {"built-in", panel.getBuiltInButton (), {}, false, "(built-in)", "(none)", 1},
        {"cancelled from built-in", panel.getSofaButton (), {}, false, "(built-in)", "(none)", 1},
        {"refused from built-in", panel.getSofaButton (), {broken}, false, "(built-in)", "(none)", 2},
    };
    // Only clicks on the SOFA button open the chooser, so the built-in step leaves this count
    // unchanged.
    int chooserOpenings = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Filled before the click because the stub chooser is called during the click.
        row.toChoose = step.chosen;
        paneltest::clickOn (panel, step.button);
        // Stops the test on a timeout, since every later step depends on the state this one
        // reaches.
        ASSERT_TRUE (row.settle ());
        if (&step.button == &panel.getSofaButton ())
            ++chooserOpenings;
        EXPECT_EQ (row.chooserOpened, chooserOpenings);
        EXPECT_EQ (panel.getSofaButton ().getToggleState (), step.sofaOn);
        EXPECT_EQ (panel.getBuiltInButton ().getToggleState (), !step.sofaOn);
        EXPECT_EQ (nameInUse (row.processor), step.inUse);
        // The name label is blank whenever the built-in button is on.
        EXPECT_EQ (panel.getSetNameLabel ().getText (), step.sofaOn ? step.inUse : "");
        EXPECT_EQ (storedHead (row.settings), step.stored);
        EXPECT_EQ (row.refusals.size (), step.refusals);
    }
    // The refusal's text is the one the memory loader gives for the file named broken.
    EXPECT_EQ (row.refusals[0], "refused broken.sofa");
    EXPECT_TRUE (row.fallbacks.isEmpty ());
    // Every load ran off the message thread.
    EXPECT_EQ (row.memory.loadsOnTheMessageThread.load (), 0);
}

namespace
{
    /** Answers the framework's file chooser when it opens: notes its title and which files its filter lets through,
        then opens the given file, or cancels when it is an invalid File. */
    class ChooserUser final : private juce::Timer
    {
    public:
        // Polls every 20 ms from construction on, so it must exist before the click that opens the
        // chooser.
        explicit ChooserUser (juce::File toOpen) : file (std::move (toOpen)) { startTimer (20); }
        // No tick can run after the object is gone.
        ~ChooserUser () override { stopTimer (); }

        // One entry for each dialog answered.
        juce::StringArray titles;
        juce::StringArray suitable; // of the probe names below

    private:
        // Looks at the topmost modal component; ticks that find no chooser dialog, the one already
        // answered, or a dialog whose browser and button are not yet found do nothing and the next
        // tick tries again.
        void timerCallback () override
        {
            auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (
                juce::ModalComponentManager::getInstance ()->getModalComponent (0));
            // Without this check a tick firing before the answered dialog closes would answer it a
            // second time and add a second title.
            if (dialog == nullptr || dialog == answered)
                return;
            auto* browser = find<juce::FileBrowserComponent> (*dialog, {});
            // The button is picked by its text passed through TRANS, so it is found with a
            // translation installed too.
            auto* button = find<juce::TextButton> (*dialog, file == juce::File () ? TRANS ("Cancel") : TRANS ("Open"));
            if (browser == nullptr || button == nullptr)
                return;
            answered = dialog;
            titles.add (dialog->getName ());
            // Records which of the probe names the chooser's filter accepts; the test expects only
            // the two names ending in .sofa, in either case.
            for (const auto* probe : {"head.sofa", "HEAD.SOFA", "take.wav", "head.sofa.txt"})
                if (browser->isFileSuitable (juce::File ("/tmp").getChildFile (probe)))
                    suitable.add (probe);
            // The full path is typed into the file-name box before Open is clicked; a cancel
            // leaves the box alone.
            if (file != juce::File ())
                browser->setFileName (file.getFullPathName ());
            button->triggerClick ();
        }

        // Depth first, a component before its children; buttonText is only compared when looking
        // for a TextButton, and any other type returns the first component of that type.
        template <typename T> static T* find (juce::Component& parent, const juce::String& buttonText)
        {
            if (auto* c = dynamic_cast<T*> (&parent))
            {
                if constexpr (std::is_same_v<T, juce::TextButton>)
                {
                    if (c->getButtonText () == buttonText)
                        return c;
                }
                else
                {
                    return c;
                }
            }
            for (auto* child : parent.getChildren ())
                if (auto* found = find<T> (*child, buttonText))
                    return found;
            return nullptr;
        }

        // A default-constructed File means the chooser is to be cancelled.
        juce::File file;
        // Compared by address only, to skip a dialog on later ticks.
        juce::Component* answered = nullptr;
    };
} // namespace

// Cancel, open, cancel: the first cancel finds no set in use and the last one finds the KEMAR set,
// so both outcomes of a cancel are checked.
TEST (BinauralHeadRow, TheFrameworksChooserOpensARealSofaFile)
{
    // The test needs this file to be installed and fails at once without it.
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ());
    SettingsFile settings;
    AmbiProcessor processor;
    juce::StringArray refusals;
    HrtfChoice::Notices notices;
    notices.showRefusal = [&] (const juce::String& m) { refusals.add (m); };
    HrtfChoice choice (*settings.properties, processor, notices);
    // The framework's own file chooser opens, unlike the stub dialogs of the other tests.
    SettingsComponent panel (*settings.properties, SettingsComponent::systemDialogs (), choice);
    panel.setSize (SettingsComponent::width, SettingsComponent::height);
    paneltest::OnDesktop window (panel);

    for (const bool cancel : {true, false, true})
    {
        SCOPED_TRACE (cancel ? "cancelled" : "opened");
        // Kept to show that a cancel leaves the set in use untouched.
        const auto before = processor.hrtfSet ();
        // Built before the click and destroyed at the end of each pass, so each pass answers its
        // own dialog.
        ChooserUser user (cancel ? juce::File () : kemar);
        // The chooser runs its own modal loop inside the click.
        paneltest::clickOn (panel, panel.getSofaButton ());
        ASSERT_TRUE (MessagePump::pumpUntil ([&] { return !choice.isLoading (); }, 10000));
        ASSERT_TRUE (MessagePump::flushMessages ());
        // Exactly one title: the click opened the chooser once.
        EXPECT_EQ (user.titles, juce::StringArray ("Choose a SOFA file"));
        EXPECT_EQ (user.suitable, juce::StringArray ("head.sofa", "HEAD.SOFA"));
        EXPECT_TRUE (refusals.isEmpty ()) << refusals.joinIntoString ("\n");
        if (cancel)
        {
            EXPECT_EQ (processor.hrtfSet (), before);
            // On the first pass nothing is in use, so the SOFA button is off and "(none)" is
            // stored; on the last, KEMAR stays selected and stored.
            EXPECT_EQ (panel.getSofaButton ().getToggleState (), before != nullptr);
            EXPECT_EQ (storedHead (settings), before != nullptr ? kemar.getFullPathName () : "(none)");
            continue;
        }
        ASSERT_NE (processor.hrtfSet (), nullptr);
        EXPECT_EQ (processor.hrtfSet ()->facts ().name, "MIT_KEMAR_normal_pinna");
        EXPECT_TRUE (panel.getSofaButton ().getToggleState ());
        EXPECT_EQ (panel.getSetNameLabel ().getText (), "MIT_KEMAR_normal_pinna");
        EXPECT_EQ (storedHead (settings), kemar.getFullPathName ());
    }
}

// Both panels read the set in use when built and both follow a load started from the choice they
// share.
TEST (BinauralHeadRow, ShowsTheHeadInUseAndTheOneLoading)
{
    Row row;
    auto& panel = row.panel;
    EXPECT_TRUE (panel.getBuiltInButton ().getToggleState ());
    EXPECT_EQ (panel.getSetNameLabel ().getText (), "");

    // A panel opened while a set is in use shows it.
    row.processor.setHrtfSet (memorySet ("Listener 7"));
    // Given empty Dialogs, since it is never clicked.
    SettingsComponent second (*row.settings.properties, {}, row.choice);
    EXPECT_TRUE (second.getSofaButton ().getToggleState ());
    EXPECT_EQ (second.getSetNameLabel ().getText (), "Listener 7");

    // While a file loads, both panels name it; when it has loaded, they show the set.
    Files files;
    const auto gamma = files.head ("gamma");
    // Right after the call, before any settling, both panels already name the file with the
    // "Loading" text.
    row.choice.chooseFile (gamma);
    for (auto* p : {&panel, &second})
    {
        EXPECT_TRUE (p->getSofaButton ().getToggleState ());
        EXPECT_EQ (p->getSetNameLabel ().getText (), "Loading gamma...");
    }
    ASSERT_TRUE (row.settle ());
    for (auto* p : {&panel, &second})
        EXPECT_EQ (p->getSetNameLabel ().getText (), "gamma");
}

// With the system notices a refusal opens a real alert window, which the test finds on the
// desktop.
TEST (BinauralHeadRow, ARefusedFileShowsOneSystemBoxWithTheLoadersMessage)
{
    SettingsFile settings;
    AmbiProcessor processor;
    MemoryLoader memory;
    Files files;
    const auto alpha = files.head ("alpha"), broken = files.refused ("broken");
    HrtfChoice choice (*settings.properties, processor, HrtfChoice::systemNotices (), memory.loader ());
    // Loading alpha first gives the refused file a set to keep.
    choice.chooseFile (alpha);
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return !choice.isLoading (); }, 10000));
    const auto before = processor.hrtfSet ();

    juce::Array<juce::File> toChoose{broken};
    SettingsComponent::Dialogs dialogs;
    // Hands out the refused file once, then cancels.
    dialogs.chooseSofaFile = [&] { return toChoose.isEmpty () ? juce::File () : toChoose.removeAndReturn (0); };
    SettingsComponent panel (*settings.properties, dialogs, choice);
    panel.setSize (SettingsComponent::width, SettingsComponent::height);
    paneltest::OnDesktop window (panel);
    paneltest::clickOn (panel, panel.getSofaButton ());

    // Scans the desktop's components afresh on each call.
    auto alerts = [] ()
    {
        juce::Array<juce::AlertWindow*> found;
        for (int i = 0; i < juce::Desktop::getInstance ().getNumComponents (); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance ().getComponent (i)))
                found.add (alert);
        return found;
    };
    // Waits for the first box, then for the load to end and pending messages to flush, so a second
    // box posted late would be counted too.
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return !alerts ().isEmpty (); }, 10000));
    // Everything that was on its way has arrived: still one box.
    ASSERT_TRUE (MessagePump::pumpUntil ([&] { return !choice.isLoading (); }));
    ASSERT_TRUE (MessagePump::flushMessages ());
    ASSERT_EQ (alerts ().size (), 1);
    auto* box = alerts ()[0];
    EXPECT_EQ (box->getName (), "SOFA file");
    EXPECT_EQ (box->getAlertType (), juce::MessageBoxIconType::WarningIcon);
    // The title, then the loader's refusal message.
    EXPECT_EQ (box->getDescription (), "SOFA file. refused broken.sofa");
    paneltest::saveArtefact (box->createComponentSnapshot (box->getLocalBounds ()), "panels-binaural-refused.png");

    // The refused file changes neither the set in use, the stored path, nor the row.
    EXPECT_EQ (processor.hrtfSet (), before);
    EXPECT_EQ (storedHead (settings), alpha.getFullPathName ());
    EXPECT_TRUE (panel.getSofaButton ().getToggleState ());
    EXPECT_EQ (panel.getSetNameLabel ().getText (), "alpha");

    // Closes the box and waits until no modal component is left, so none outlives this test.
    box->exitModalState (0);
    EXPECT_TRUE (MessagePump::pumpUntil (
        [] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0; }, 10000));
}

// Rendered with a set in use, so the name label has text to probe.
TEST (BinauralHeadRow, BelowTheOtherRowsInThePanelsLook)
{
    Row row;
    auto& panel = row.panel;
    row.processor.setHrtfSet (memorySet ("MIT_KEMAR_normal_pinna"));
    SettingsComponent shown (*row.settings.properties, {}, row.choice);
    shown.setSize (SettingsComponent::width, SettingsComponent::height);
    // The probed bands below span x 0 to 537, so the width is pinned.
    EXPECT_EQ (SettingsComponent::width, 537);
    panel.setSize (SettingsComponent::width, SettingsComponent::height);

    // The rows that were there keep their places; the new one sits below the language buttons, inside the panel.
    EXPECT_EQ (shown.getPathField ().getBounds (), juce::Rectangle<int> (37, 68, 330, 30));
    EXPECT_EQ (shown.getChangeButton ().getBounds (), juce::Rectangle<int> (400, 68, 92, 30));
    EXPECT_EQ (shown.getNotifyCheckbox ().getBounds (), juce::Rectangle<int> (37, 189, 18, 18));
    EXPECT_EQ (shown.getEnglishButton ().getBounds (), juce::Rectangle<int> (37, 236, 100, 24));
    EXPECT_EQ (shown.getJapaneseButton ().getBounds (), juce::Rectangle<int> (168, 236, 100, 24));
    // Children whose top is at or below the Japanese button's bottom, y 236 + 24 = 260.
    int below = 0;
    for (auto* child : shown.getChildren ())
    {
        EXPECT_TRUE (shown.getLocalBounds ().contains (child->getBounds ())) << child->getBounds ().toString ();
        below += child->getY () >= shown.getJapaneseButton ().getBottom () ? 1 : 0;
    }
    // The caption, "Binaural:", the two buttons, the set's name, the rendering row's three and the head-tracking
    // group below them.
    EXPECT_EQ (below, 9);
    EXPECT_TRUE (rowArea.contains (shown.getBuiltInButton ().getBounds ()));
    EXPECT_TRUE (rowArea.contains (shown.getSofaButton ().getBounds ()));
    // The head buttons share a radio group that differs from the language buttons', so choosing a
    // head leaves the language choice as it is.
    EXPECT_EQ (shown.getBuiltInButton ().getRadioGroupId (), shown.getSofaButton ().getRadioGroupId ());
    EXPECT_NE (shown.getBuiltInButton ().getRadioGroupId (), shown.getEnglishButton ().getRadioGroupId ());

    // The caption as the other captions, the row's texts as the other rows', the set's name in secondary grey.
    auto* caption = paneltest::labelWithText (shown, "HEADPHONES");
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getBounds (), captionArea);
    EXPECT_EQ (caption->getFont (), uiFont (18.0f, juce::Font::plain));
    auto* label = paneltest::labelWithText (shown, "Binaural:");
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getFont (), uiFont (15.0f, juce::Font::plain));
    EXPECT_EQ (shown.getSetNameLabel ().getFont (), uiFont (15.0f, juce::Font::plain));

    const auto image = paneltest::renderOnDialog (shown);
    EXPECT_GT (looktest::countNear (image, captionArea, captionColour, 30), 20);
    // No caption ink between the language buttons and the caption.
    EXPECT_EQ (looktest::countNear (image, {0, 262, 537, 36}, captionColour, 30), 0);
    EXPECT_GT (looktest::countNear (image, rowArea, juce::Colours::white, 30), 40);
    EXPECT_GT (looktest::countNear (image, nameArea, secondaryTextColour, 30), 30);
    EXPECT_GT (looktest::countNear (image, shown.getSofaButton ().getBounds (), juce::Colours::white, 30), 20);
    // Nothing below the name but the rendering row (which BinauralRenderingRowTest looks at).
    EXPECT_EQ (looktest::countNear (image, {0, 392, 537, 5}, juce::Colours::white, 60), 0);
    // Nor in the 27 rows from y 423 down.
    EXPECT_EQ (looktest::countNear (image, {0, 423, 537, 27}, juce::Colours::white, 60), 0);
    paneltest::saveArtefact (image, "panels-settings-binaural-en.png");
}

// Each text the head row and the About box line use must differ from its English, contain Japanese
// and draw with real glyphs in the font it is shown in.
TEST (BinauralHeadRow, JapaneseTextsAreTranslatedAndDrawn)
{
    ProgramTranslation japanese;
    Row row;
    row.processor.setHrtfSet (memorySet ("MIT_KEMAR_normal_pinna"));
    SettingsComponent panel (*row.settings.properties, {}, row.choice);
    panel.setSize (SettingsComponent::width, SettingsComponent::height);
    AboutComponent about ("1.2.0.37");
    about.setSize (800, 450);

    struct Text
    {
        const char* english;
        juce::String shown;
        juce::Font font;
    };
    // The About line is checked in the label's own font; every other text in the plain 15 or 18
    // unit UI font.
    const Text texts[] = {
        {"HEADPHONES", TRANS ("HEADPHONES"), uiFont (18.0f, juce::Font::plain)},
        {"Binaural:", TRANS ("Binaural:"), uiFont (15.0f, juce::Font::plain)},
        {"Built-in", panel.getBuiltInButton ().getButtonText (), uiFont (15.0f, juce::Font::plain)},
        {"SOFA file...", panel.getSofaButton ().getButtonText (), uiFont (15.0f, juce::Font::plain)},
        {"Binaural: Built-in", about.getHrtfLabel ().getText (), about.getHrtfLabel ().getFont ()},
        {"Loading <name>...", TRANS ("Loading <name>..."), uiFont (15.0f, juce::Font::plain)},
        {"Choose a SOFA file", TRANS ("Choose a SOFA file"), uiFont (15.0f, juce::Font::plain)},
        {"SOFA file", TRANS ("SOFA file"), uiFont (15.0f, juce::Font::plain)},
        {"Binaural", TRANS ("Binaural"), uiFont (15.0f, juce::Font::plain)},
        {"The file \"<file>\" does not exist.", TRANS ("The file \"<file>\" does not exist."),
         uiFont (15.0f, juce::Font::plain)},
        {"The set chosen for binaural sound could not be loaded:",
         TRANS ("The set chosen for binaural sound could not be loaded:"), uiFont (15.0f, juce::Font::plain)},
        {"Binaural sound uses the built-in set again. Choose the file in Preferences once it is back.",
         TRANS ("Binaural sound uses the built-in set again. Choose the file in Preferences once it is back."),
         uiFont (15.0f, juce::Font::plain)},
    };
    // The panel shows the caption and the row's label translated.
    EXPECT_NE (paneltest::labelWithText (panel, TRANS ("HEADPHONES")), nullptr);
    EXPECT_NE (paneltest::labelWithText (panel, TRANS ("Binaural:")), nullptr);
    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.english);
        EXPECT_NE (t.shown, t.english);
        EXPECT_TRUE (hasJapanese (t.shown)) << t.shown;
        EXPECT_TRUE (drawsWithRealGlyphs (t.shown, t.font)) << t.shown;
    }
    // The placeholders survive the translation.
    EXPECT_TRUE (TRANS ("Loading <name>...").contains ("<name>"));
    // The code fills these placeholders in, so a translation without them would lose the name or
    // path.
    EXPECT_TRUE (TRANS ("The file \"<file>\" does not exist.").contains ("<file>"));
    // A set's own name is never translated.
    EXPECT_EQ (panel.getSetNameLabel ().getText (), "MIT_KEMAR_normal_pinna");

    paneltest::saveArtefact (paneltest::renderOnDialog (panel), "panels-settings-binaural-ja.png");
}

// The label text and its ink are checked on a bare component, then through the window, which takes
// its set from the program's shared processor.
TEST (BinauralHeadRow, TheAboutBoxNamesTheHeadInUse)
{
    struct Case
    {
        const char* name; // of the set given; "" for the built-in head
        const char* shown;
    };
    // An empty name stands for the built-in head.
    const Case cases[] = {{"", "Binaural: Built-in"}, {"MIT_KEMAR_normal_pinna", "Binaural: MIT_KEMAR_normal_pinna"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        AboutComponent about ("1.2.0.37", c.name);
        about.setSize (800, 450);
        EXPECT_EQ (about.getHrtfLabel ().getText (), c.shown);
        // Written in the picture's grey, in its place below the description.
        const auto image = looktest::render (about);
        // More than 30 pixels within 40 of the About picture's grey inside the label.
        EXPECT_GT (looktest::countNear (image, about.getHrtfLabel ().getBounds (), juce::Colour (0xff4d4c4c), 40), 30);
        EXPECT_GE (about.getHrtfLabel ().getY (), 330);
        EXPECT_LE (about.getHrtfLabel ().getBottom (), 395);
        // Only the case with a named set is saved.
        if (*c.name != 0)
            paneltest::saveArtefact (image, "panels-about-binaural.png");
    }

    // The window shows what the program's processor uses.
    const auto previous = AmbiDsp::shared ().hrtfSet ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        // A null set selects the built-in head.
        AmbiDsp::shared ().setHrtfSet (*c.name != 0 ? memorySet (c.name) : nullptr);
        juce::Component::SafePointer<juce::DialogWindow> window (AboutComponent::showAboutWindow ());
        ASSERT_NE (window, nullptr);
        auto* content = dynamic_cast<AboutComponent*> (window->getContentComponent ());
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getHrtfLabel ().getText (), c.shown);
        // Waits until the SafePointer is null, that is until the window is deleted, before the
        // next case opens another.
        window->exitModalState (0);
        EXPECT_TRUE (MessagePump::pumpUntil ([&] { return window == nullptr; }, 10000));
    }
    AmbiDsp::shared ().setHrtfSet (previous);
}
