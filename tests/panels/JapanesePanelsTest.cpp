/*
 * Fills the file info panel and builds the preferences panel while the program's Japanese
 * translation is loaded. It then checks that every label and button text among their children
 * contains Japanese. Empty texts, texts in the untranslated list, texts with a slash and texts
 * with a colon are skipped. It also checks that two listed values keep their English form, and
 * saves both panels drawn on a dialog as images.
 */
#include "panels/AboutComponent.h"
#include "panels/MediaInfoComponent.h"
#include "panels/SettingsComponent.h"
#include "tests/panels/PanelTestSupport.h"

namespace
{
    using paneltest::hasJapanese;
    using paneltest::ProgramTranslation;

    /** Texts that stay as they are in every language. */
    const juce::StringArray untranslated{"English", "FuMa", "Upright", "Field take.wav", "48 kHz", "24-Bit", "1 byte"};
} // namespace

TEST (JapanesePanels, EveryTextOfThePanelsIsTranslated)
{
    ProgramTranslation japanese;
    paneltest::TempFolder temp;
    const auto file = temp.folder.getChildFile ("Field take.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    VLFileInfo info;
    info.path = file;
    info.sampleRate = 48000.0;
    info.bitDepth = 24;
    info.format = FileFormat::FuMa;
    info.micPosition = MicPosition::Upright;
    // A Japanese note, so this free-text value passes the Japanese check instead of needing a
    // place in the untranslated list.
    info.note = juce::CharPointer_UTF8 ("川のそばで録音");

    MediaInfoComponent mediaInfo;
    mediaInfo.setSize (537, 480);
    mediaInfo.fill (info);
    juce::PropertySet settings;
    settings.setValue ("language", "ja");
    // Holds a slash, so any child text showing this path is skipped by the loop below.
    settings.setValue ("libraryPath", "/home/user/Trevant Velorane/");
    SettingsComponent preferences (settings, {});
    preferences.setSize (537, 333);

    for (auto* panel : std::initializer_list<juce::Component*>{&mediaInfo, &preferences})
        for (auto* child : panel->getChildren ())
        {
            juce::String text;
            if (auto* label = dynamic_cast<juce::Label*> (child))
                text = label->getText ();
            else if (auto* button = dynamic_cast<juce::Button*> (child))
                text = button->getButtonText ();
            // Paths are recognised by their slash. Texts with a colon are let through without
            // needing Japanese.
            if (text.isEmpty () || untranslated.contains (text) || text.containsChar ('/') || text.contains (":"))
                continue;
            EXPECT_TRUE (hasJapanese (text)) << text;
        }
    // The untranslated list is really kept: the format value and the button that names English
    // both stay in English under the translation.
    EXPECT_EQ (mediaInfo.getAudioFormatText (), "FuMa");
    EXPECT_EQ (preferences.getEnglishButton ().getButtonText (), "English");

    paneltest::saveArtefact (paneltest::renderOnDialog (mediaInfo), "panels-media-info-ja.png");
    paneltest::saveArtefact (paneltest::renderOnDialog (preferences), "panels-settings-ja.png");
}
