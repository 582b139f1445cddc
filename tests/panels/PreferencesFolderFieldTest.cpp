// The Preferences' folder field in a window of its own: a folder too long for it shows its end after an ellipsis
// (whole folder names), the whole folder as the tooltip, and the whole folder is what gets stored.
#include "panels/SettingsComponent.h"
#include "tests/look/GlyphRecorder.h"
#include "tests/panels/PanelTestSupport.h"

TEST (PreferencesFolderField, ShowsTheEndOfALongFolderAndTheWholeOneAsTooltip)
{
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const struct
    {
        const char* folder;
        bool fits;
        const char* shownEnd; // what the field must end with
    } cases[] = {
        {"/home/user/Recordings/", true, "/home/user/Recordings/"},
        {"/home/someone/Documents/Field recordings/2026/Spring walks/Trevant Velorane/", false, "/Trevant Velorane/"},
        {"/media/someone/External drive with a long name/Archive/Velorane library/", false, "/Velorane library/"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.folder);
        paneltest::SettingsFile settings;
        settings.properties->setValue ("libraryPath", c.folder);
        {
            SettingsComponent panel (*settings.properties, {});
            panel.setSize (SettingsComponent::width, SettingsComponent::height);
            const paneltest::OnDesktop shown (panel);
            auto& field = panel.getPathField ();
            const auto text = field.getText ();
            EXPECT_EQ (field.getTooltip (), c.folder);
            EXPECT_EQ (panel.getFolder (), c.folder);
            EXPECT_TRUE (text.endsWith (c.shownEnd)) << text;
            if (c.fits)
            {
                EXPECT_EQ (text, c.folder);
            }
            else
            {
                // The end, from a folder name's start, after an ellipsis.
                EXPECT_TRUE (text.startsWith (ellipsis + "/")) << text;
                EXPECT_TRUE (juce::String (c.folder).endsWith (text.substring (1))) << text;
            }

            // What is drawn fits in the field: every glyph inside it, the last one at its right end.
            juce::Image image;
            const auto glyphs = GlyphRecorder::paint (panel, image);
            const auto fieldArea = field.getBounds ().toFloat ();
            const auto drawn = GlyphRecorder::lines (glyphs, fieldArea).joinIntoString ({});
            EXPECT_EQ (drawn, text.removeCharacters (" ")) << "the field draws what it shows";
            for (const auto& g : glyphs)
            {
                if (fieldArea.contains (g.origin))
                {
                    EXPECT_LE (g.right (), fieldArea.getRight ()) << juce::String::charToString (g.character);
                }
            }
            paneltest::saveArtefact (image, c.fits ? "preferences-folder-short.png" : "preferences-folder-long.png");
        }
        // Closing the window stores nothing new: the whole folder stays, never the shortened text.
        EXPECT_EQ (settings.savedAndReread ()->getValue ("libraryPath"), c.folder);
    }
}

TEST (PreferencesFolderField, AChosenFolderIsStoredWholeThoughShownShortened)
{
    paneltest::SettingsFile settings;
    settings.properties->setValue ("libraryPath", "/old/");
    const juce::String chosen ("/home/someone/Documents/Field recordings/2026/Spring walks/Velorane");
    {
        SettingsComponent panel (*settings.properties, {});
        panel.setSize (SettingsComponent::width, SettingsComponent::height);
        // What the folder chooser does with its answer.
        panel.getPathField ().setText (chosen, juce::sendNotification);
        EXPECT_EQ (panel.getFolder (), chosen);
        EXPECT_EQ (panel.getPathField ().getTooltip (), chosen);
        EXPECT_TRUE (panel.getPathField ().getText ().endsWith ("/Velorane")) << panel.getPathField ().getText ();
        EXPECT_LT (panel.getPathField ().getText ().length (), chosen.length ());
    }
    EXPECT_EQ (settings.savedAndReread ()->getValue ("libraryPath"), chosen + "/");
}
