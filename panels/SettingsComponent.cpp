/*
 * Builds the Preferences panel and writes each choice to the property set. The notice checkbox,
 * language, binaural head and rendering are stored when clicked, while the export folder is kept
 * in memory and stored only by commitFolder as the panel is destroyed. The field shows an elided
 * path (shownText) while folder holds the whole one, and takeFolderFromField tells them apart.
 * Dialogs are replaceable function slots, filled by systemDialogs; the head choice is the
 * application's or one the panel owns. The panel listens to its buttons, the field and the choice,
 * and detaches from each in its destructor.
 */
#include "panels/SettingsComponent.h"
#include "app/AppServices.h"
#include "app/Fonts.h"
#include "app/HeadTrackingService.h"
#include "app/Localisation.h"
#include "app/SettingsKeys.h"
#include "app/VeloraneApplication.h"
#include "dsp/AmbiDsp.h"
#include "look/EmbeddedImage.h"

namespace
{
    // Three distinct radio groups keep the language, head and rendering pairs exclusive without
    // affecting each other.
    constexpr int languageRadioGroup = 1234, binauralRadioGroup = 1235, renderingRadioGroup = 1236;
    const juce::Colour captionColour (0xff5c7a91);
    const juce::Colour secondaryTextColour (0xffb8bbbf);

    /** The running application's head tracking; nullptr without one (e.g. in a test). */
    HeadTrackingService* applicationsHeadTracking ()
    {
        // Null when no application runs or when it is not a VeloraneApplication.
        auto* app = dynamic_cast<VeloraneApplication*> (juce::JUCEApplicationBase::getInstance ());
        return app != nullptr ? app->getHeadTracking () : nullptr;
    }

    /** The running application's head choice; nullptr without one (e.g. in a test). */
    HrtfChoice* applicationsChoice ()
    {
        auto* app = dynamic_cast<VeloraneApplication*> (juce::JUCEApplicationBase::getInstance ());
        return app != nullptr ? app->getHrtfChoice () : nullptr;
    }

    // Every styled label is read-only and left-aligned, vertically centred.
    void styleLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, colour);
        label.setEditable (false);
    }
} // namespace

// The folder notice and both choosers are modal and return once closed; only the language notice
// is asynchronous.
SettingsComponent::Dialogs SettingsComponent::systemDialogs ()
{
    Dialogs dialogs;
    dialogs.showFolderNotice = []
    {
        juce::NativeMessageBox::showMessageBox (
            juce::MessageBoxIconType::InfoIcon, TRANS ("Default path"),
            TRANS ("If you change the Default Folder Location, the files currently in Velorane's Library will no "
                   "longer be visible until you add them again."));
    };
    dialogs.chooseFolder = []
    {
        juce::FileChooser chooser (TRANS ("Select a folder"), juce::File (), juce::String ());
        // A cancelled chooser yields the default File, which callers take as no choice.
        return chooser.browseForDirectory () ? chooser.getResult () : juce::File ();
    };
    dialogs.showLanguageNotice = []
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Language"),
                                                     TRANS ("Changing language requires application restart to take "
                                                            "affect"));
    };
    dialogs.chooseSofaFile = []
    {
        // Both extension cases are listed, so files of either case are offered.
        juce::FileChooser chooser (TRANS ("Choose a SOFA file"), juce::File (), "*.sofa;*.SOFA");
        return chooser.browseForFileToOpen () ? chooser.getResult () : juce::File ();
    };
    return dialogs;
}

// Uses the application's user settings. When the application has no head choice, the null pointer
// makes the panel create its own.
SettingsComponent::SettingsComponent ()
    : SettingsComponent (*getAppProperties ()->getUserSettings (), systemDialogs (), applicationsChoice ())
{
}

SettingsComponent::SettingsComponent (juce::PropertySet& settingsToUse, Dialogs dialogsToUse)
    : SettingsComponent (settingsToUse, std::move (dialogsToUse), nullptr)
{
}

SettingsComponent::SettingsComponent (juce::PropertySet& settingsToUse, Dialogs dialogsToUse, HrtfChoice& choiceToUse)
    : SettingsComponent (settingsToUse, std::move (dialogsToUse), &choiceToUse)
{
}

// ownChoice is created only without an external choice, and choice points at whichever exists, so
// it is set once construction ends.
SettingsComponent::SettingsComponent (juce::PropertySet& settingsToUse, Dialogs dialogsToUse, HrtfChoice* external)
    : settings (settingsToUse), dialogs (std::move (dialogsToUse)),
      ownChoice (external == nullptr ? std::make_unique<HrtfChoice> (settingsToUse, AmbiDsp::shared ()) : nullptr),
      choice (external != nullptr ? external : ownChoice.get ()), headTrackingGroup (applicationsHeadTracking ())
{
    styleLabel (folderCaption, TRANS ("DEFAULT EXPORT FOLDER"), uiFont (18.0f, juce::Font::plain), captionColour);
    styleLabel (optionsCaption, TRANS ("OPTIONS"), uiFont (18.0f, juce::Font::plain), captionColour);

    for (auto* button : {&englishButton, &japaneseButton})
    {
        button->setRadioGroupId (languageRadioGroup);
        button->setClickingTogglesState (true);
        button->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        button->addListener (this);
    }
    // "English" names itself in every language.
    englishButton.setButtonText ("English");
    japaneseButton.setButtonText (TRANS ("Japanese"));
    // Any stored value other than "ja", including none, shows English. Toggles are set without
    // notification, so building the panel stores nothing.
    const bool japanese = settings.getValue (SettingsKeys::language, "en") == "ja";
    (japanese ? japaneseButton : englishButton).setToggleState (true, juce::dontSendNotification);

    changeButton.setButtonText (TRANS ("Change..."));
    changeButton.addListener (this);

    pathField.setFont (uiFont (15.0f, juce::Font::plain));
    pathField.setReadOnly (true);
    // The field takes the keyboard focus when the window opens; Escape must still reach the window and close it.
    pathField.setEscapeAndReturnKeysConsumed (false);
    // folder holds the whole path; the field shows only the part that fits.
    folder = settings.getValue (SettingsKeys::libraryPath, {});
    showFolder ();
    pathField.addListener (this);

    const auto off = embeddedImage ("PropCheckBtn_OFF_png");
    const auto on = embeddedImage ("PropCheckBtn_ON_png");
    notifyCheckbox.setImages (off, off, on, on);
    notifyCheckbox.setClickingTogglesState (true);
    notifyCheckbox.addListener (this);
    // Defaults to on when nothing is stored.
    notifyCheckbox.setToggleState (settings.getBoolValue (SettingsKeys::notifyNewApp, true),
                                   juce::dontSendNotification);

    styleLabel (notifyLabel, TRANS ("Notify me when a new version of Velorane is available"),
                uiFont (15.0f, juce::Font::plain), juce::Colours::white);

    styleLabel (binauralCaption, TRANS ("HEADPHONES"), uiFont (18.0f, juce::Font::plain), captionColour);
    styleLabel (binauralLabel, TRANS ("Binaural:"), uiFont (15.0f, juce::Font::plain), juce::Colours::white);
    styleLabel (setNameLabel, {}, uiFont (15.0f, juce::Font::plain), secondaryTextColour);
    builtInButton.setButtonText (TRANS ("Built-in"));
    sofaButton.setButtonText (TRANS ("SOFA file..."));
    for (auto* button : {&builtInButton, &sofaButton})
    {
        button->setRadioGroupId (binauralRadioGroup);
        button->setClickingTogglesState (true);
        button->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        button->addListener (this);
    }
    // Listening keeps the head row current when the choice finishes loading or changes elsewhere.
    choice->addChangeListener (this);
    showHrtfChoice ();

    styleLabel (renderingLabel, TRANS ("Binaural rendering:"), uiFont (15.0f, juce::Font::plain), juce::Colours::white);
    standardButton.setButtonText (TRANS ("Standard"));
    sharpButton.setButtonText (TRANS ("Sharp"));
    for (auto* button : {&standardButton, &sharpButton})
    {
        button->setRadioGroupId (renderingRadioGroup);
        button->setClickingTogglesState (true);
        button->setColour (juce::ToggleButton::textColourId, juce::Colours::white);
        button->addListener (this);
    }
    // The stored choice, which the program applied at start and every change since.
    (storedBinauralRendering (settings) == BinauralRendering::parametric ? sharpButton : standardButton)
        .setToggleState (true, juce::dontSendNotification);

    // The group gets the application's head tracking, null when there is no application.
    addAndMakeVisible (headTrackingGroup);
    for (auto* child : std::initializer_list<juce::Component*>{
             &notifyCheckbox, &folderCaption, &optionsCaption, &notifyLabel, &changeButton, &pathField, &englishButton,
             &japaneseButton, &binauralCaption, &binauralLabel, &builtInButton, &sofaButton, &setNameLabel,
             &renderingLabel, &standardButton, &sharpButton})
        addAndMakeVisible (child);
}

SettingsComponent::~SettingsComponent ()
{
    // The folder is stored only here, so closing the window is what saves it.
    commitFolder ();
    pathField.removeListener (this);
    for (auto* button :
         std::initializer_list<juce::Button*>{&notifyCheckbox, &changeButton, &englishButton, &japaneseButton,
                                              &builtInButton, &sofaButton, &standardButton, &sharpButton})
        button->removeListener (this);
    if (choice != nullptr)
        choice->removeChangeListener (this);
}

// Creates a panel on the application's settings and dialogs and opens it without blocking. The
// window owns and deletes the panel, and Escape closes it.
juce::DialogWindow* SettingsComponent::showPreferencesWindow ()
{
    auto content = std::make_unique<SettingsComponent> ();
    content->setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release ());
    options.dialogTitle = TRANS ("Preferences");
    options.dialogBackgroundColour = juce::Colour (0xff202428);
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    return options.launchAsync ();
}

// Returns the text to store, or empty for nothing to store. Empty, relative or unchanged input
// gives empty; otherwise a trailing separator is added. On Linux, "/a/b" with "/a/b/" stored gives
// empty, and with "/c/" stored gives "/a/b/".
juce::String SettingsComponent::folderToStore (const juce::String& fieldText, const juce::String& storedFolder)
{
    if (fieldText.isEmpty () || !juce::File::isAbsolutePath (fieldText) || fieldText == storedFolder)
        return {};
    const auto separator = juce::File::getSeparatorString ();
    const auto folder = fieldText.endsWith (separator) ? fieldText : fieldText + separator;
    return folder != storedFolder ? folder : juce::String ();
}

void SettingsComponent::commitFolder ()
{
    takeFolderFromField ();
    // Compared with the value stored now, so an unchanged folder writes nothing.
    const auto toStore = folderToStore (folder, settings.getValue (SettingsKeys::libraryPath, {}));
    if (toStore.isNotEmpty ())
        settings.setValue (SettingsKeys::libraryPath, toStore);
}

// Returns the path whole when it fits. Otherwise it returns an ellipsis plus the longest tail that
// fits, measured one character at a time. When that tail holds a separator past its first
// character and before its last, the tail is cut back to that separator, so a tail "er/music/lib/"
// becomes an ellipsis then "/music/lib/".
juce::String SettingsComponent::elidedFolderText (const juce::String& path, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (path) <= width)
        return path;
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    // The longest end that fits after the ellipsis.
    int start = 1;
    // Stops at the path's length, where the tail is empty, so a width too small for anything still
    // ends with the ellipsis alone.
    while (start < path.length () && font.getStringWidthFloat (ellipsis + path.substring (start)) > width)
        ++start;
    const auto end = path.substring (start);
    // Whole folder names read better than a name cut at its start.
    const auto separator = end.indexOf (juce::File::getSeparatorString ());
    // A separator at 0 already starts a folder name, and one only at the end would leave no name,
    // so in both cases the tail stays as it is.
    return ellipsis + (separator > 0 && separator < end.length () - 1 ? end.substring (separator) : end);
}

void SettingsComponent::showFolder ()
{
    // The field's inner width less a 4 px margin. Before layout it is not positive and the whole
    // path is shown; resized calls this again.
    const auto room =
        (float)(pathField.getWidth () - pathField.getLeftIndent () - pathField.getBorder ().getLeftAndRight () - 4);
    // shownText remembers the exact text put in the field, so takeFolderFromField can tell it from
    // a change.
    shownText = room > 0.0f ? elidedFolderText (folder, pathField.getFont (), room) : folder;
    pathField.setText (shownText, juce::dontSendNotification);
    // The tooltip always gives the whole path.
    pathField.setTooltip (folder);
}

void SettingsComponent::takeFolderFromField ()
{
    // While the field still shows the elided text, folder keeps the whole path.
    if (pathField.getText () == shownText)
        return;
    // Other text is taken as the new whole path and is elided again for display.
    folder = pathField.getText ();
    showFolder ();
}

juce::String SettingsComponent::getFolder ()
{
    // Picks up a field change first, so the result matches what the field holds.
    takeFolderFromField ();
    return folder;
}

void SettingsComponent::textEditorTextChanged (juce::TextEditor& editor)
{
    // A new folder (the chooser's): kept whole, shown as fits.
    if (&editor == &pathField)
        takeFolderFromField ();
}

void SettingsComponent::resized ()
{
    folderCaption.setBounds (33, 35, 320, 20);
    pathField.setBounds (37, 68, 330, 30);
    // Elides again now that the field has its width.
    showFolder ();
    changeButton.setBounds (400, 68, 92, 30);
    optionsCaption.setBounds (33, 150, 200, 20);
    notifyCheckbox.setBounds (37, 189, 18, 18);
    notifyLabel.setBounds (61, 188, getWidth () - 77, 20);
    englishButton.setBounds (37, 236, 100, 24);
    japaneseButton.setBounds (168, 236, 100, 24);
    binauralCaption.setBounds (33, 300, 200, 20);
    binauralLabel.setBounds (37, 339, 100, 24);
    builtInButton.setBounds (140, 339, 110, 24);
    sofaButton.setBounds (260, 339, 150, 24);
    setNameLabel.setBounds (140, 370, getWidth () - 156, 20);
    // Its label is longer than "Binaural:", so its buttons cannot line up with the head's.
    renderingLabel.setBounds (37, 398, 170, 24);
    standardButton.setBounds (210, 398, 110, 24);
    sharpButton.setBounds (330, 398, 110, 24);
    // The head tracking group takes its own fixed height below the rendering row.
    headTrackingGroup.setBounds (33, 450, getWidth () - 49, HeadTrackingGroup::height);
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    // Stored at once, true or false.
    if (button == &notifyCheckbox)
        settings.setValue (SettingsKeys::notifyNewApp, notifyCheckbox.getToggleState ());
    else if (button == &changeButton)
        chooseFolder ();
    // A radio button also reports the click that switches it off; only the one turned on counts.
    else if (button == &englishButton && englishButton.getToggleState ())
        selectLanguage ("en");
    else if (button == &japaneseButton && japaneseButton.getToggleState ())
        selectLanguage ("ja");
    else if (button == &builtInButton && builtInButton.getToggleState () && choice != nullptr)
    {
        // Refreshed afterwards so the label drops the measured set's name.
        choice->chooseBuiltIn ();
        showHrtfChoice ();
    }
    else if (button == &sofaButton && sofaButton.getToggleState ())
        chooseSofaFile ();
    else if (button == &standardButton && standardButton.getToggleState ())
        selectRendering (BinauralRendering::standard);
    else if (button == &sharpButton && sharpButton.getToggleState ())
        selectRendering (BinauralRendering::parametric);
}

void SettingsComponent::selectRendering (BinauralRendering rendering)
{
    // Stored so the program applies it at the next start; the shared processor is switched as
    // well.
    settings.setValue (SettingsKeys::binauralRendering, BinauralRenderingNames::toString (rendering));
    // The processor switches a running decode over without a click.
    AmbiDsp::shared ().setBinauralRendering (rendering);
}

void SettingsComponent::chooseSofaFile ()
{
    // A missing dialog counts as a cancel.
    const auto file = dialogs.chooseSofaFile != nullptr ? dialogs.chooseSofaFile () : juce::File ();
    // Checked after the chooser: the application may have quit meanwhile.
    if (choice != nullptr && file != juce::File ())
        choice->chooseFile (file);
    // Cancelled: the buttons go back to the head in use.
    showHrtfChoice ();
}

// Picks the radio button and the label from the choice. Loading "head.sofa" gives the SOFA button
// and "Loading head..."; loading with no file gives Built-in. Otherwise a set in use gives the
// SOFA button with the set's name, and no set gives Built-in with an empty label.
void SettingsComponent::showHrtfChoice ()
{
    if (choice == nullptr)
        return;
    bool measured = false;
    juce::String name;
    if (choice->isLoading ())
    {
        const auto file = choice->loadingFile ();
        measured = file != juce::File ();
        if (measured)
            name = TRANS ("Loading <name>...").replace ("<name>", file.getFileNameWithoutExtension ());
    }
    else if (const auto set = choice->setInUse (); set != nullptr)
    {
        measured = true;
        name = set->facts ().name;
    }
    (measured ? sofaButton : builtInButton).setToggleState (true, juce::dontSendNotification);
    setNameLabel.setText (name, juce::dontSendNotification);
}

void SettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Called for each change the head choice broadcasts.
    showHrtfChoice ();
}

void SettingsComponent::chooseFolder ()
{
    // Shown every time, before the choice: the library stays in the old folder.
    if (dialogs.showFolderNotice != nullptr)
        dialogs.showFolderNotice ();
    if (dialogs.chooseFolder == nullptr)
        return;
    // A cancelled choice (the default File) leaves the folder as it was.
    if (const auto chosen = dialogs.chooseFolder (); chosen != juce::File ())
    {
        // Kept whole at once (the field's own notice comes later); the field shows what fits.
        folder = chosen.getFullPathName ();
        // showFolder also updates shownText, so the field's text matches it and
        // takeFolderFromField changes nothing.
        showFolder ();
    }
}

void SettingsComponent::selectLanguage (const juce::String& language)
{
    // Stored first, whatever happens with the translation file.
    settings.setValue (SettingsKeys::language, language);
    if (language == "ja")
    {
        // Without the file the current translation stays as it is.
        const juce::String path (getTranslationFilePath ());
        // The path must be non-empty, absolute and name an existing file; otherwise the mappings
        // stay as they are.
        if (path.isNotEmpty () && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile ())
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (juce::File (path), false));
    }
    else
    {
        // Null clears the mappings, so TRANS returns its English text.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
    // Texts already on screen were translated when they were built, hence the restart notice.
    if (dialogs.showLanguageNotice != nullptr)
        dialogs.showLanguageNotice ();
}
