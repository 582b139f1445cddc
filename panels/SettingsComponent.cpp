#include "panels/SettingsComponent.h"
#include "app/AppServices.h"
#include "app/Fonts.h"
#include "app/Localisation.h"
#include "app/SettingsKeys.h"
#include "look/EmbeddedImage.h"

namespace
{
    constexpr int languageRadioGroup = 1234;
    const juce::Colour captionColour (0xff5c7a91);

    void styleLabel (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setJustificationType (juce::Justification::centredLeft);
        label.setColour (juce::Label::textColourId, colour);
        label.setEditable (false);
    }
} // namespace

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
        return chooser.browseForDirectory () ? chooser.getResult () : juce::File ();
    };
    dialogs.showLanguageNotice = []
    {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, TRANS ("Language"),
                                                     TRANS ("Changing language requires application restart to take "
                                                            "affect"));
    };
    return dialogs;
}

SettingsComponent::SettingsComponent () : SettingsComponent (*getAppProperties ()->getUserSettings (), systemDialogs ())
{
}

SettingsComponent::SettingsComponent (juce::PropertySet& settingsToUse, Dialogs dialogsToUse)
    : settings (settingsToUse), dialogs (std::move (dialogsToUse))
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
    const bool japanese = settings.getValue (SettingsKeys::language, "en") == "ja";
    (japanese ? japaneseButton : englishButton).setToggleState (true, juce::dontSendNotification);

    changeButton.setButtonText (TRANS ("Change..."));
    changeButton.addListener (this);

    pathField.setFont (uiFont (15.0f, juce::Font::plain));
    pathField.setText (settings.getValue (SettingsKeys::libraryPath, {}), juce::dontSendNotification);
    pathField.setReadOnly (true);
    pathField.addListener (this);

    const auto off = embeddedImage ("PropCheckBtn_OFF_png");
    const auto on = embeddedImage ("PropCheckBtn_ON_png");
    notifyCheckbox.setImages (off, off, on, on);
    notifyCheckbox.setClickingTogglesState (true);
    notifyCheckbox.addListener (this);
    notifyCheckbox.setToggleState (settings.getBoolValue (SettingsKeys::notifyNewApp, true),
                                   juce::dontSendNotification);

    styleLabel (notifyLabel, TRANS ("Notify me when a new version of Velorane is available"),
                uiFont (15.0f, juce::Font::plain), juce::Colours::white);

    for (auto* child :
         std::initializer_list<juce::Component*>{&notifyCheckbox, &folderCaption, &optionsCaption, &notifyLabel,
                                                 &changeButton, &pathField, &englishButton, &japaneseButton})
        addAndMakeVisible (child);
}

SettingsComponent::~SettingsComponent ()
{
    commitFolder ();
    pathField.removeListener (this);
    for (auto* button :
         std::initializer_list<juce::Button*>{&notifyCheckbox, &changeButton, &englishButton, &japaneseButton})
        button->removeListener (this);
}

juce::DialogWindow* SettingsComponent::showPreferencesWindow ()
{
    auto content = std::make_unique<SettingsComponent> ();
    content->setSize (537, 333);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release ());
    options.dialogTitle = TRANS ("Preferences");
    options.dialogBackgroundColour = juce::Colour (0xff202428);
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    return options.launchAsync ();
}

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
    const auto folder = folderToStore (pathField.getText (), settings.getValue (SettingsKeys::libraryPath, {}));
    if (folder.isNotEmpty ())
        settings.setValue (SettingsKeys::libraryPath, folder);
}

void SettingsComponent::resized ()
{
    folderCaption.setBounds (33, 35, 320, 20);
    pathField.setBounds (37, 68, 330, 30);
    changeButton.setBounds (400, 68, 92, 30);
    optionsCaption.setBounds (33, 150, 200, 20);
    notifyCheckbox.setBounds (37, 189, 18, 18);
    notifyLabel.setBounds (61, 188, getWidth () - 77, 20);
    englishButton.setBounds (37, 236, 100, 24);
    japaneseButton.setBounds (168, 236, 100, 24);
}

void SettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &notifyCheckbox)
        settings.setValue (SettingsKeys::notifyNewApp, notifyCheckbox.getToggleState ());
    else if (button == &changeButton)
        chooseFolder ();
    // A radio button also reports the click that switches it off; only the one turned on counts.
    else if (button == &englishButton && englishButton.getToggleState ())
        selectLanguage ("en");
    else if (button == &japaneseButton && japaneseButton.getToggleState ())
        selectLanguage ("ja");
}

void SettingsComponent::chooseFolder ()
{
    // Shown every time, before the choice: the library stays in the old folder.
    if (dialogs.showFolderNotice != nullptr)
        dialogs.showFolderNotice ();
    if (dialogs.chooseFolder == nullptr)
        return;
    if (const auto folder = dialogs.chooseFolder (); folder != juce::File ())
        pathField.setText (folder.getFullPathName (), juce::sendNotification);
}

void SettingsComponent::selectLanguage (const juce::String& language)
{
    settings.setValue (SettingsKeys::language, language);
    if (language == "ja")
    {
        // Without the file the current translation stays as it is.
        const juce::String path (getTranslationFilePath ());
        if (path.isNotEmpty () && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile ())
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (juce::File (path), false));
    }
    else
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }
    if (dialogs.showLanguageNotice != nullptr)
        dialogs.showLanguageNotice ();
}
