#include "library/MissingFileComponent.h"
#include "tests/look/LookTestSupport.h"

namespace
{
    juce::Image renderFace (bool libraryEmpty, const juce::String& artefactPrefix = "overlay", int width = 496)
    {
        MissingFileComponent overlay;
        overlay.isLibraryEmpty = libraryEmpty;
        overlay.setBounds (0, 0, width, 512); // 496: the toolbar's place in an 800 x 600 main window
        auto image = looktest::render (overlay);
        // The artefact shows the overlay over the main window's background, as the user sees it.
        juce::Image shown (juce::Image::ARGB, image.getWidth (), image.getHeight (), true);
        {
            juce::Graphics g (shown);
            g.fillAll (juce::Colour (0xff202428));
            g.drawImageAt (image, 0, 0);
        }
        juce::PNGImageFormat png;
        const auto file = looktest::artefactFolder ().getChildFile (
            artefactPrefix + (libraryEmpty ? "-start.png" : "-file-not-found.png"));
        file.deleteFile ();
        juce::FileOutputStream out (file);
        png.writeImageToStream (shown, out);
        return image;
    }

    int opaquePixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds ());
        for (int y = area.getY (); y < area.getBottom (); ++y)
            for (int x = area.getX (); x < area.getRight (); ++x)
                count += image.getPixelAt (x, y).getAlpha () > 0 ? 1 : 0;
        return count;
    }
} // namespace

TEST (MissingFileOverlay, BothFacesKeepTheirTextInA256PixelColumnBesideAHalfSizeIcon)
{
    const struct
    {
        bool libraryEmpty;
        juce::Rectangle<int> icon; // the artwork's pixel size halved, at (60, 90)
        bool hasThirdBodyText;
    } faces[] = {
        {true, {60, 90, 96, 96}, true},
        {false, {60, 90, 99, 99}, true},
    };

    const juce::Colour accent (0xff5c7a91);
    for (const auto& face : faces)
    {
        SCOPED_TRACE (face.libraryEmpty ? "start page" : "file-not-found page");
        const auto image = renderFace (face.libraryEmpty);

        // Nothing right of the text column (x 200 + 256), and no background anywhere.
        EXPECT_EQ (opaquePixels (image, {456, 0, 40, 512}), 0);
        EXPECT_EQ (opaquePixels (image, {0, 0, 496, 90}), 0);

        // Title in the accent colour; below it the white body texts and the accent sub-heading, inside the
        // column. A text that needs more lines than its place pushes the ones below down.
        EXPECT_GT (looktest::countNear (image, {200, 100, 256, 32}, accent, 12), 30) << "title";
        EXPECT_GT (looktest::countNear (image, {200, 130, 256, 70}, juce::Colours::white, 12), 30) << "body 1";
        EXPECT_GT (looktest::countNear (image, {200, 200, 256, 312}, accent, 12), 20) << "sub-heading";
        EXPECT_GT (looktest::countNear (image, {200, 230, 256, 282}, juce::Colours::white, 12), 100) << "bodies";
        EXPECT_EQ (opaquePixels (image, {0, 508, 496, 4}), 0) << "the texts end above the bottom edge";

        // The icon, at half its artwork size.
        const auto iconArea = looktest::opaqueBounds (image.getClippedImage ({0, 0, 190, 512}), 128);
        EXPECT_TRUE (face.icon.contains (iconArea)) << iconArea.toString ();
        EXPECT_GT (iconArea.getWidth (), face.icon.getWidth () * 3 / 4) << iconArea.toString ();
    }

    // The two faces differ in their texts and icons.
    const auto start = renderFace (true);
    const auto missing = renderFace (false);
    int differing = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 496; ++x)
            differing += start.getPixelAt (x, y) != missing.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 2000);
}

// Japanese has no spaces to break lines at: its long lines must still break inside the column, not run past it.
TEST (MissingFileOverlay, JapaneseTextsBreakInsideTheColumn)
{
    const auto translation = juce::File (VL_SOURCE_DIR).getChildFile ("resources/Localize/strings.trans");
    ASSERT_TRUE (translation.existsAsFile ());
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (translation, false));
    for (const int width : {496, 724}) // the toolbar's place in the smallest and in the default main window
        for (const bool libraryEmpty : {true, false})
        {
            SCOPED_TRACE (juce::String (libraryEmpty ? "start page, " : "file-not-found page, ") +
                          juce::String (width));
            const auto image = renderFace (libraryEmpty, "overlay-ja-" + juce::String (width), width);
            const int columnRight = width - MissingFileComponent::textRightMargin;
            EXPECT_EQ (opaquePixels (image, {columnRight, 0, width - columnRight, 512}), 0);
            EXPECT_GT (looktest::countNear (image, {200, 130, columnRight - 200, 382}, juce::Colours::white, 12), 200);
        }
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
