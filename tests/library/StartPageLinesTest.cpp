// The lines the start and file-not-found pages really draw (every glyph noted as it is drawn), in English and
// Japanese, checked against the line-start and line-end rules of Japanese typesetting (listed here, independently
// of the program's line breaker) and for lone words at paragraph ends.
#include "library/MissingFileComponent.h"
#include "tests/look/GlyphRecorder.h"
#include "tests/look/LookTestSupport.h"

namespace
{
    // Never at the start of a line: closing brackets and quotes, small kana, the prolonged-sound and iteration
    // marks, and the punctuation that closes a phrase (Japanese and Latin).
    const juce::String neverStartsALine (juce::CharPointer_UTF8 (
        "\xef\xbc\x89\xe3\x80\x95\xef\xbc\xbd\xef\xbd\x9d\xe3\x80\x89\xe3\x80\x8b\xe3\x80\x8d\xe3\x80\x8f\xe3\x80\x91"
        "\xe2\x80\x99\xe2\x80\x9d\xe3\x83\xbc\xe3\x83\xbd\xe3\x83\xbe\xe3\x82\x9d\xe3\x82\x9e\xe3\x80\x85"
        "\xe3\x81\x81\xe3\x81\x83\xe3\x81\x85\xe3\x81\x87\xe3\x81\x89\xe3\x81\xa3\xe3\x82\x83\xe3\x82\x85\xe3\x82\x87"
        "\xe3\x82\x8e\xe3\x82\xa1\xe3\x82\xa3\xe3\x82\xa5\xe3\x82\xa7\xe3\x82\xa9\xe3\x83\x83\xe3\x83\xa3\xe3\x83\xa5"
        "\xe3\x83\xa7\xe3\x83\xae\xe3\x83\xb5\xe3\x83\xb6"
        "\xe3\x80\x81\xe3\x80\x82\xef\xbc\x8c\xef\xbc\x8e\xef\xbc\x9f\xef\xbc\x81\xe3\x83\xbb\xef\xbc\x9a\xef\xbc\x9b"
        ")]}?!,.:;"));
    // Never at the end of a line: opening brackets and quotes.
    const juce::String neverEndsALine (juce::CharPointer_UTF8 (
        "\xef\xbc\x88\xe3\x80\x94\xef\xbc\xbb\xef\xbd\x9b\xe3\x80\x88\xe3\x80\x8a\xe3\x80\x8c\xe3\x80\x8e\xe3\x80\x90"
        "\xe2\x80\x98\xe2\x80\x9c([{"));

    /** The program's translation installed for the lifetime of this object when asked for. */
    struct Language
    {
        explicit Language (bool japanese)
        {
            if (japanese)
                juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
                    juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans"), false));
        }
        ~Language () { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    };

    /** The user's documents folder as the desktop's own tool names it, else ~/Documents. */
    juce::String documentsFolder ()
    {
        juce::ChildProcess tool;
        if (tool.start (juce::StringArray{"xdg-user-dir", "DOCUMENTS"}, juce::ChildProcess::wantStdOut))
        {
            // The tool answers the home folder itself when the desktop names no documents folder.
            const auto answer = tool.readAllProcessOutput ().trim ();
            if (answer.startsWith ("/") && answer != juce::SystemStats::getEnvironmentVariable ("HOME", {}))
                return answer;
        }
        return juce::SystemStats::getEnvironmentVariable ("HOME", {}) + "/Documents";
    }

    /** The component shown as a window of its own while this object lives. */
    struct OnDesktop
    {
        explicit OnDesktop (juce::Component& c) : component (c)
        {
            component.addToDesktop (0);
            component.setVisible (true);
        }
        ~OnDesktop () { component.removeFromDesktop (); }
        juce::Component& component;
    };

    void saveArtefact (const juce::Image& image, const juce::String& name)
    {
        const auto file = looktest::artefactFolder ().getChildFile (name);
        file.deleteFile ();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat ().writeImageToStream (image, out);
    }
} // namespace

TEST (StartPageLines, BreakOnlyWhereTypesettingAllowsAndLeaveNoWordAlone)
{
    // 496: the smallest main window; 728: the default one (1024 wide); the others in between and beyond.
    const int widths[] = {496, 560, 640, 728, 850, 1000, 1300};
    for (const bool japanese : {false, true})
        for (const bool libraryEmpty : {true, false})
            for (const int width : widths)
            {
                const Language language (japanese);
                const auto name = juce::String (japanese ? "ja" : "en") + (libraryEmpty ? "-start-" : "-not-found-") +
                                  juce::String (width);
                SCOPED_TRACE (name);
                MissingFileComponent page;
                page.isLibraryEmpty = libraryEmpty;
                page.setBounds (0, 0, width, 540);
                const OnDesktop shown (page);
                juce::Image image;
                const auto glyphs = GlyphRecorder::paint (page, image);
                if (width == 496 || width == 728)
                    saveArtefact (image, "start-page-lines-" + name + ".png");

                const auto columnRight = (float)(width - MissingFileComponent::textRightMargin);
                const juce::Rectangle<float> column ((float)MissingFileComponent::textLeft - 1.0f, 133.0f,
                                                     columnRight - (float)MissingFileComponent::textLeft + 2.0f,
                                                     400.0f);
                const auto lines = GlyphRecorder::lines (glyphs, column);
                ASSERT_GE (lines.size (), 4);
                for (const auto& line : lines)
                {
                    EXPECT_FALSE (neverStartsALine.containsChar (line[0])) << line;
                    EXPECT_FALSE (neverEndsALine.containsChar (line.getLastCharacter ())) << line;
                    // "or" or "か" left alone on the last line of a paragraph.
                    EXPECT_GE (line.length (), 3) << line;
                }
                for (const auto& g : glyphs)
                    EXPECT_LE (g.right (), columnRight + 1.0f) << juce::String::charToString (g.character);
            }
}

TEST (StartPageLines, TheStartPageNamesTheRealDefaultFolder)
{
    const auto folder = documentsFolder () + "/Trevant Velorane/";
    for (const bool japanese : {false, true})
    {
        const Language language (japanese);
        MissingFileComponent page;
        page.isLibraryEmpty = true;
        page.setBounds (0, 0, 728, 540);
        juce::Image image;
        auto drawn = GlyphRecorder::lines (GlyphRecorder::paint (page, image), page.getLocalBounds ().toFloat ())
                         .joinIntoString ({});
        EXPECT_TRUE (drawn.contains (folder.removeCharacters (" "))) << drawn;
        EXPECT_FALSE (drawn.containsIgnoreCase ("username")) << drawn;
        EXPECT_FALSE (drawn.containsIgnoreCase ("mydocuments")) << drawn;
    }
}
