/*
 * Shows one of three text pages in place of the player: a start page, a file-not-found page and a
 * cannot-be-read page. `faceFor` picks the page from `isLibraryEmpty` and `readProblem`.
 * `bodyText` turns that page's texts into translated strings, filling in the folder and the
 * reason. `paint` stacks the title, four text blocks and the page's icon. It shrinks the body text
 * until the column fits the height.
 */
#include "library/MissingFileComponent.h"

#include "app/AppServices.h"
#include "app/Fonts.h"
#include "look/EmbeddedImage.h"
#include "look/LineBreaker.h"

#include <array>

namespace
{
    // The fixed texts of one page, stored untranslated; `TRANS` is applied when they are drawn.
    // `icon` is a name passed to `embeddedImage`.
    struct Face
    {
        const char* title;
        const char* body1;
        const char* subHeading;
        const char* body2;
        const char* body3;
        const char* icon;
    };

    // Only `body3` of this page holds the "<folder>" placeholder that `bodyText` replaces.
    const Face startPage{
        "Let's Get Started!",
        "To add your Ambisonics-compatible files\n1. Click the Add Files... button in the File List on the left "
        "or\n2. Drag and drop your files into the App",
        "Where did my files go?",
        "If your files went missing since the last time you launched the application, it could have been caused "
        "by two things:",
        "1. Did you recently change the Default Folder Location in Preferences? If so, you'll need to add/re-add "
        "your files, or restore the previous location. The default path is: <folder>\n\n2. Did you move all your files "
        "after adding them to the App? If so, you'll need to re-add "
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

MissingFileComponent::MissingFileComponent () : defaultFolder (defaultLibraryPath ()) {}

namespace
{
    // An empty library takes precedence: the start page shows even when `readProblem` is set.
    const Face& faceFor (bool isLibraryEmpty, const juce::String& readProblem)
    {
        if (isLibraryEmpty)
            return startPage;
        return readProblem.isNotEmpty () ? unreadablePage : fileNotFoundPage;
    }

    /** The text in a column of the given width, broken by the Unicode rules with balanced lines (no word left
        alone at the end of a paragraph). */
    juce::TextLayout columnText (const juce::String& text, const juce::Font& font, juce::Colour colour, int width)
    {
        return LineBreaker::layout (LineBreaker::balancedLines (text, font, (float)width), font, colour, (float)width,
                                    juce::Justification::topLeft);
    }
} // namespace

// A page's texts in drawing order, so `paint` can address them as blocks 0 to 3.
juce::String MissingFileComponent::bodyText (int index) const
{
    const auto& face = faceFor (isLibraryEmpty, readProblem);
    const char* texts[] = {face.body1, face.subHeading, face.body2, face.body3};
    // An out-of-range index is clamped rather than rejected, so 7 gives `body3` and -1 gives
    // `body1`.
    index = juce::jlimit (0, 3, index);
    const auto text = TRANS (texts[index]).replace ("<folder>", defaultFolder);
    // The reason is appended only to the first text of the cannot-be-read page, after a line
    // break, untranslated here.
    return index == 0 && &face == &unreadablePage ? text + "\n" + readProblem : text;
}

juce::Rectangle<int> MissingFileComponent::titleBounds (int width)
{
    return {textLeft, 100, width - textLeft - textRightMargin, 32};
}

juce::String MissingFileComponent::getPageTitle () const
{
    return TRANS (faceFor (isLibraryEmpty, readProblem).title);
}

void MissingFileComponent::paint (juce::Graphics& g)
{
    const auto& face = faceFor (isLibraryEmpty, readProblem);
    // The column runs from `textLeft` to `textRightMargin` before the right edge, the same width
    // `titleBounds` gives the title.
    const auto columnWidth = getWidth () - textLeft - textRightMargin;
    const juce::Colour accent (0xff5c7a91);

    g.setColour (accent);
    g.setFont (uiFont (24.0f, juce::Font::bold));
    g.drawText (TRANS (face.title), titleBounds (getWidth ()), juce::Justification::topLeft, false);

    // Each text keeps its place, but moves down below the text above it when that needs more lines than the
    // place allows, so nothing overlaps or is cut short; when the column then runs past the bottom, the texts
    // get a smaller size (16 down to 12) until they fit.
    struct Block
    {
        juce::TextLayout layout;
        float top;
    };
    // Each pass rebuilds all four blocks at one size, because every block's top depends on the
    // heights of the blocks above it. For example, if block 0 is 80 high, block 1 starts at
    // max(200, 130 + 80 + 16) = 226, and a 20-high block 1 then puts block 2 at max(230, 226 + 20
    // + 12) = 258.
    std::array<Block, 4> blocks;
    for (float size = 16.0f; size >= 12.0f; size -= 1.0f)
    {
        const auto bodyFont = uiFont (size, juce::Font::plain);
        blocks[0] = {columnText (bodyText (0), bodyFont, juce::Colours::white, columnWidth), 130.0f};
        blocks[1] = {columnText (bodyText (1), uiFont (size, juce::Font::bold), accent, columnWidth),
                     juce::jmax (200.0f, blocks[0].top + blocks[0].layout.getHeight () + 16.0f)};
        blocks[2] = {columnText (bodyText (2), bodyFont, juce::Colours::white, columnWidth),
                     juce::jmax (230.0f, blocks[1].top + blocks[1].layout.getHeight () + 12.0f)};
        blocks[3] = {columnText (bodyText (3), bodyFont, juce::Colours::white, columnWidth),
                     juce::jmax (280.0f, blocks[2].top + blocks[2].layout.getHeight () + 12.0f)};
        // Only the bottom of the last block is tested. If even size 12 does not fit, the loop ends
        // with the size-12 layouts, which are drawn and may run past the bottom.
        if (blocks[3].top + blocks[3].layout.getHeight () <= (float)getHeight ())
            break;
    }
    for (const auto& block : blocks)
        block.layout.draw (g, {(float)textLeft, block.top, (float)columnWidth, block.layout.getHeight ()});

    // Double-resolution artwork at half size: (120, 180) scaled by 0.5 is (60, 90) on screen.
    if (const auto icon = embeddedImage (face.icon); icon.isValid ())
    {
        // The saved state confines the half-scale transform to the icon, so later drawing on `g`
        // is unscaled.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (0.5f));
        g.drawImageAt (icon, 120, 180);
    }
}
