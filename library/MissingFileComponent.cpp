#include "library/MissingFileComponent.h"

#include "app/Fonts.h"
#include "look/EmbeddedImage.h"

#include <array>

namespace
{
    struct Face
    {
        const char* title;
        const char* body1;
        const char* subHeading;
        const char* body2;
        const char* body3;
        const char* icon;
    };

    const Face startPage{
        "Let's Get Started!",
        "To add your Ambisonics-compatible files\n1. Click the Add Files... button in the File List on the left "
        "or\n2. Drag and drop your files into the App",
        "Where did my files go?",
        "If your files went missing since the last time you launched the application, it could have been caused "
        "by two things:",
        "1. Did you recently change the Default Folder Location in Preferences? If so, you'll need to add/re-add "
        "your files, or restore the previous location. The default path is: username/my documents/Trevant "
        "Velorane/\n\n2. Did you move all your files after adding them to the App? If so, you'll need to re-add "
        "them to the list.",
        "PlayIcon_png"};

    const Face fileNotFoundPage{
        "File Not Found",
        "The selected file could not be opened because the original file could not be found.",
        "Suggestions",
        "1. If the file added was located on an external drive, try reconnecting that drive and try selecting it "
        "again.",
        "2. Remove the file from the File List and re-add the file from its new location.",
        "Warning_Icon_png"};

    // body1 is followed by the reason on a line of its own.
    const Face unreadablePage{
        "File Cannot Be Read",
        "The selected file exists, but it could not be read:",
        "Suggestions",
        "1. Check that the file is a complete WAV recording and that you may read it.",
        "2. Remove the file from the File List, or replace the file with a copy that can be read.",
        "Warning_Icon_png"};
} // namespace

MissingFileComponent::MissingFileComponent () = default;

namespace
{
    // Japanese is written without spaces: a line may break between any two of its characters.
    bool breaksAnywhere (juce::juce_wchar c)
    {
        return (c >= 0x2e80 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) || (c >= 0xff00 && c <= 0xffef);
    }

    // Marks that never start a line: they stay with the character before them.
    bool staysWithPrevious (juce::juce_wchar c)
    {
        return juce::String (juce::CharPointer_UTF8 ("\xe3\x80\x81\xe3\x80\x82\xef\xbc\x8c\xef\xbc\x8e\xef\xbc\x89"
                                                     "\xe3\x80\x8d\xe3\x80\x8f\xe3\x83\xbc\xef\xbc\x81\xef\xbc\x9f"))
            .containsChar (c);
    }

    /** The text with a line break wherever a column of `width` needs one: between words, and between Japanese
        characters, which the framework's layout never breaks (it only breaks at spaces, and would run a Japanese
        line past the column). */
    juce::String withLineBreaks (const juce::String& text, const juce::Font& font, int width)
    {
        // Pieces that stay on one line: a Japanese character (with the marks that follow it), or a word with the
        // spaces after it.
        juce::StringArray pieces;
        for (auto p = text.getCharPointer (); !p.isEmpty ();)
        {
            const auto c = p.getAndAdvance ();
            const bool startsPiece =
                c == '\n' || pieces.isEmpty () || pieces[pieces.size () - 1] == "\n" ||
                (breaksAnywhere (c) && !staysWithPrevious (c)) ||
                (c != ' ' && pieces[pieces.size () - 1].getLastCharacter () == ' ') ||
                (!breaksAnywhere (c) && breaksAnywhere (pieces[pieces.size () - 1].getLastCharacter ()));
            if (startsPiece)
                pieces.add (juce::String::charToString (c));
            else
                pieces.getReference (pieces.size () - 1) << juce::String::charToString (c);
        }

        juce::String out, line;
        for (const auto& piece : pieces)
        {
            if (piece == "\n")
            {
                out << line.trimEnd () << '\n';
                line.clear ();
                continue;
            }
            if (line.isNotEmpty () && font.getStringWidthFloat ((line + piece).trimEnd ()) > (float)width)
            {
                out << line.trimEnd () << '\n';
                line.clear ();
            }
            line << piece;
        }
        return out + line;
    }

    /** Lays text out in a column of the given width, breaking lines between words (and between Japanese
        characters); returns its height. */
    juce::TextLayout columnText (const juce::String& text, const juce::Font& font, juce::Colour colour, int width)
    {
        juce::AttributedString attributed;
        attributed.append (withLineBreaks (text, font, width), font, colour);
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (attributed, (float)width);
        return layout;
    }
} // namespace

namespace
{
    const Face& faceFor (bool isLibraryEmpty, const juce::String& readProblem)
    {
        if (isLibraryEmpty)
            return startPage;
        return readProblem.isNotEmpty () ? unreadablePage : fileNotFoundPage;
    }
} // namespace

juce::String MissingFileComponent::getPageTitle () const
{
    return TRANS (faceFor (isLibraryEmpty, readProblem).title);
}

void MissingFileComponent::paint (juce::Graphics& g)
{
    const auto& face = faceFor (isLibraryEmpty, readProblem);
    const auto body1 = &face == &unreadablePage ? TRANS (face.body1) + "\n" + readProblem : TRANS (face.body1);
    const auto columnWidth = getWidth () - textLeft - textRightMargin;
    const juce::Colour accent (0xff5c7a91);

    g.setColour (accent);
    g.setFont (uiFont (24.0f, juce::Font::bold));
    g.drawText (TRANS (face.title), textLeft, 100, columnWidth, 32, juce::Justification::topLeft, false);

    // Each text keeps its place, but moves down below the text above it when that needs more lines than the
    // place allows, so nothing overlaps or is cut short; when the column then runs past the bottom, the texts
    // get a smaller size (16 down to 12) until they fit.
    struct Block
    {
        juce::TextLayout layout;
        float top;
    };
    std::array<Block, 4> blocks;
    for (float size = 16.0f; size >= 12.0f; size -= 1.0f)
    {
        const auto bodyFont = uiFont (size, juce::Font::plain);
        blocks[0] = {columnText (body1, bodyFont, juce::Colours::white, columnWidth), 130.0f};
        blocks[1] = {columnText (TRANS (face.subHeading), uiFont (size, juce::Font::bold), accent, columnWidth),
                     juce::jmax (200.0f, blocks[0].top + blocks[0].layout.getHeight () + 16.0f)};
        blocks[2] = {columnText (TRANS (face.body2), bodyFont, juce::Colours::white, columnWidth),
                     juce::jmax (230.0f, blocks[1].top + blocks[1].layout.getHeight () + 12.0f)};
        blocks[3] = {columnText (TRANS (face.body3), bodyFont, juce::Colours::white, columnWidth),
                     juce::jmax (280.0f, blocks[2].top + blocks[2].layout.getHeight () + 12.0f)};
        if (blocks[3].top + blocks[3].layout.getHeight () <= (float)getHeight ())
            break;
    }
    for (const auto& block : blocks)
        block.layout.draw (g, {(float)textLeft, block.top, (float)columnWidth, block.layout.getHeight ()});

    // Double-resolution artwork at half size: (120, 180) scaled by 0.5 is (60, 90) on screen.
    if (const auto icon = embeddedImage (face.icon); icon.isValid ())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (0.5f));
        g.drawImageAt (icon, 120, 180);
    }
}
