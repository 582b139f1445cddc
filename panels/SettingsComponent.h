#pragma once

#include "app/HrtfChoice.h"
#include "dsp/BinauralRendering.h"
#include "look/BRImageButton.h"
#include "panels/HeadTrackingGroup.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The content of the Preferences window: the default export folder (also the library's folder), the new-version
    notification switch, the interface language, the binaural head and the binaural rendering, kept in the user
    settings under "libraryPath", "notifyNewApp", "language", "binauralHrtfPath" and "binauralRendering". The
    switch, the language and the rendering are stored at once (the rendering also goes to the program's processor,
    AmbiDsp::shared(), at once); the folder when the panel is destroyed (the window closes); the head once its file
    has loaded (see HrtfChoice). Message thread only. */
class SettingsComponent final : public juce::Component,
                                public juce::Button::Listener,
                                public juce::TextEditor::Listener,
                                private juce::ChangeListener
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
        /** Asks for a SOFA file; an invalid File when the user cancels. */
        std::function<juce::File ()> chooseSofaFile;
    };

    /** The system's message boxes, the framework's folder chooser and its file chooser for "*.sofa;*.SOFA". */
    static Dialogs systemDialogs ();

    /** Reads and writes the application's user settings (getAppProperties()), with the system's dialogs and the
        application's head choice. */
    SettingsComponent ();
    /** Reads and writes the given settings, which must outlive the panel; the head is chosen through a choice of
        the panel's own on the program's processor (AmbiDsp::shared()), with the system's notices. */
    SettingsComponent (juce::PropertySet& settings, Dialogs dialogs);
    /** As above, the head chosen through the given choice, which works on the same settings. When the choice goes
        first, the head row stops answering. */
    SettingsComponent (juce::PropertySet& settings, Dialogs dialogs, HrtfChoice& choice);
    /** Commits the folder: see commitFolder. */
    ~SettingsComponent () override;

    /** The panel's size: the folder, options and language rows, and the binaural rows below them. */
    static constexpr int width = 537, height = 450 + HeadTrackingGroup::height + 20;

    /** Opens the Preferences window without blocking: width x height (537 x 580; the binaural rows and the head
        tracking group made it taller),
        titled "Preferences" (translated), background 0xff202428, the framework's title bar, not resizable, closed
        by Escape, deleted when closed. Returns the window, owned by itself. */
    static juce::DialogWindow* showPreferencesWindow ();

    /** The text shown for a folder in a field width pixels wide in the font: the whole path when it fits, otherwise
        its end after an ellipsis, from a separator when one is in the part that fits. */
    static juce::String elidedFolderText (const juce::String& folder, const juce::Font& font, float width);

    /** The folder text to store for a field text, or "" when nothing is to be stored: the text must be an absolute
        path (juce::File::isAbsolutePath) that differs from the stored one; a separator is appended when missing. */
    static juce::String folderToStore (const juce::String& fieldText, const juce::String& storedFolder);

    BRImageButton& getNotifyCheckbox () noexcept { return notifyCheckbox; }
    juce::TextButton& getChangeButton () noexcept { return changeButton; }
    /** Setting its text (with a notification) sets the folder; it shows the folder's end when the whole does not fit
        (elidedFolderText), and the whole folder as its tooltip. */
    juce::TextEditor& getPathField () noexcept { return pathField; }
    /** The whole folder the field stands for. */
    juce::String getFolder ();
    juce::ToggleButton& getEnglishButton () noexcept { return englishButton; }
    juce::ToggleButton& getJapaneseButton () noexcept { return japaneseButton; }
    juce::ToggleButton& getBuiltInButton () noexcept { return builtInButton; }
    juce::ToggleButton& getSofaButton () noexcept { return sofaButton; }
    /** "Standard" and "Sharp": the binaural rendering (BinauralRendering::standard / parametric). */
    juce::ToggleButton& getStandardButton () noexcept { return standardButton; }
    juce::ToggleButton& getSharpButton () noexcept { return sharpButton; }
    HeadTrackingGroup& getHeadTrackingGroup () noexcept { return headTrackingGroup; }
    /** The name of the set in use (or being loaded); empty for the built-in head. */
    const juce::Label& getSetNameLabel () const noexcept { return setNameLabel; }

    void resized () override;
    void buttonClicked (juce::Button* button) override;

private:
    /** external: the choice to use, or nullptr for one of the panel's own. */
    SettingsComponent (juce::PropertySet& settings, Dialogs dialogs, HrtfChoice* external);

    void chooseFolder ();
    void selectLanguage (const juce::String& language);
    void selectRendering (BinauralRendering rendering);
    void commitFolder ();
    void chooseSofaFile ();
    /** The head row as the choice stands: the set in use, or the one being loaded. */
    void showHrtfChoice ();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    /** Shows the folder in the path field for its current width. */
    void showFolder ();
    /** Takes a text put into the field from outside (which notifies only later) as the new folder. */
    void takeFolderFromField ();

    juce::PropertySet& settings;
    Dialogs dialogs;
    std::unique_ptr<HrtfChoice> ownChoice;
    // Weak: the application's choice may go at shutdown before a window left open.
    juce::WeakReference<HrtfChoice> choice;

    BRImageButton notifyCheckbox;
    juce::Label folderCaption, optionsCaption, notifyLabel;
    juce::TextButton changeButton;
    juce::TextEditor pathField;
    juce::String folder, shownText;
    juce::ToggleButton englishButton, japaneseButton;
    juce::Label binauralCaption, binauralLabel, setNameLabel;
    juce::ToggleButton builtInButton, sofaButton;
    juce::Label renderingLabel;
    juce::ToggleButton standardButton, sharpButton;
    // Shows the path field's whole folder while the pointer rests on it.
    juce::TooltipWindow tooltips{nullptr, 600};
    HeadTrackingGroup headTrackingGroup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
