#pragma once

#include "look/BRImageButton.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The content of the Preferences window: the default export folder (also the library's folder), the new-version
    notification switch and the interface language, kept in the user settings under "libraryPath",
    "notifyNewApp" and "language". The switch and the language are stored at once; the folder when the panel is
    destroyed (the window closes). Message thread only. */
class SettingsComponent final : public juce::Component, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    /** The boxes the panel opens. Each is called on the message thread. */
    struct Dialogs
    {
        /** Tells that changing the folder hides the library's files; returns when the user has read it. */
        std::function<void ()> showFolderNotice;
        /** Asks for a folder; an invalid File when the user cancels. */
        std::function<juce::File ()> chooseFolder;
        /** Tells that the language changes on restart; returns at once. */
        std::function<void ()> showLanguageNotice;
    };

    /** The system's message boxes and the framework's folder chooser. */
    static Dialogs systemDialogs ();

    /** Reads and writes the application's user settings (getAppProperties()), with the system's dialogs. */
    SettingsComponent ();
    /** Reads and writes the given settings, which must outlive the panel. */
    SettingsComponent (juce::PropertySet& settings, Dialogs dialogs);
    /** Commits the folder: see commitFolder. */
    ~SettingsComponent () override;

    /** Opens the Preferences window without blocking: 537 x 333, titled "Preferences" (translated), background
        0xff202428, the framework's title bar, not resizable, closed by Escape, deleted when closed. Returns the
        window, owned by itself. */
    static juce::DialogWindow* showPreferencesWindow ();

    /** The folder text to store for a field text, or "" when nothing is to be stored: the text must be an absolute
        path (juce::File::isAbsolutePath) that differs from the stored one; a separator is appended when missing. */
    static juce::String folderToStore (const juce::String& fieldText, const juce::String& storedFolder);

    BRImageButton& getNotifyCheckbox () noexcept { return notifyCheckbox; }
    juce::TextButton& getChangeButton () noexcept { return changeButton; }
    juce::TextEditor& getPathField () noexcept { return pathField; }
    juce::ToggleButton& getEnglishButton () noexcept { return englishButton; }
    juce::ToggleButton& getJapaneseButton () noexcept { return japaneseButton; }

    void resized () override;
    void buttonClicked (juce::Button* button) override;

private:
    void chooseFolder ();
    void selectLanguage (const juce::String& language);
    void commitFolder ();

    juce::PropertySet& settings;
    Dialogs dialogs;

    BRImageButton notifyCheckbox;
    juce::Label folderCaption, optionsCaption, notifyLabel;
    juce::TextButton changeButton;
    juce::TextEditor pathField;
    juce::ToggleButton englishButton, japaneseButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
