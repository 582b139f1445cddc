#include "look/EmbeddedImage.h"
#include "panels/AboutComponent.h"
#include "tests/look/LookTestSupport.h"

namespace
{
    const juce::Rectangle<int> versionArea (400, 182, 100, 24);
    const juce::Rectangle<int> hrtfArea (301, 345, 480, 22);
    const juce::Colour versionInk (0xff4d4c4c);

    /** Pixels of the rendering that differ from the bare picture, those inside `ignored` left out. */
    juce::Rectangle<int> changedBounds (const juce::Image& rendered, const juce::Image& picture,
                                        juce::Rectangle<int> ignored = {})
    {
        juce::Image diff (juce::Image::ARGB, picture.getWidth (), picture.getHeight (), true);
        for (int y = 0; y < picture.getHeight (); ++y)
            for (int x = 0; x < picture.getWidth (); ++x)
                if (!ignored.contains (x, y) &&
                    !looktest::near (rendered.getPixelAt (x, y), picture.getPixelAt (x, y), 2))
                    diff.setPixelAt (x, y, juce::Colours::black);
        return looktest::opaqueBounds (diff);
    }
} // namespace

TEST (AboutComponent, ShowsTheVersionExactlyAsGiven)
{
    for (const juce::String version : {"1.2.0.37", "10.0", "1.2.0.37-rc1"})
    {
        AboutComponent about (version);
        EXPECT_EQ (about.getVersionLabel ().getText (), version);
    }
}

TEST (AboutComponent, DrawsThePictureUnscaledAndTheVersionAtItsPlace)
{
    const auto picture = embeddedImage ("AboutBox_png");
    ASSERT_TRUE (picture.isValid ());
    ASSERT_EQ (picture.getBounds (), juce::Rectangle<int> (0, 0, 800, 450));

    // The place of the label does not follow the window's size, and the picture is never stretched.
    for (const auto size : {juce::Point<int> (800, 450), juce::Point<int> (1000, 600)})
    {
        SCOPED_TRACE (size.toString ());
        AboutComponent about ("1.2.0.37");
        about.setSize (size.x, size.y);
        EXPECT_EQ (about.getVersionLabel ().getBounds (), versionArea);

        EXPECT_EQ (about.getHrtfLabel ().getBounds (), hrtfArea);

        // Besides the head's line (tested on its own), only the version is written onto the picture.
        const auto rendered = looktest::render (about);
        const auto changed = changedBounds (rendered, picture, hrtfArea);
        EXPECT_FALSE (changed.isEmpty ());
        EXPECT_TRUE (versionArea.contains (changed)) << changed.toString ();
        EXPECT_GT (looktest::countNear (rendered, versionArea, versionInk, 12), 20);
        // Beyond the picture nothing is painted.
        if (size.x > 800)
        {
            const auto outside = rendered.getClippedImage ({800, 0, size.x - 800, size.y});
            EXPECT_TRUE (looktest::opaqueBounds (outside, 0).isEmpty ());
        }
    }
}

TEST (AboutComponent, VersionTextIsBoldAndTwentyHigh)
{
    // Ink of "8888" in a bold 20-unit font: taller than a 14-unit font's and with thick strokes.
    AboutComponent about ("8888");
    about.setSize (800, 450);
    const auto picture = embeddedImage ("AboutBox_png");
    const auto ink = changedBounds (looktest::render (about), picture, hrtfArea);
    EXPECT_GE (ink.getHeight (), 13);
    EXPECT_LE (ink.getHeight (), 20);

    int longestRun = 0;
    const auto rendered = looktest::render (about);
    const int y = ink.getCentreY ();
    for (int x = ink.getX (), run = 0; x < ink.getRight (); ++x)
    {
        run = looktest::near (rendered.getPixelAt (x, y), versionInk, 40) ? run + 1 : 0;
        longestRun = juce::jmax (longestRun, run);
    }
    EXPECT_GE (longestRun, 2);
}

TEST (AboutComponent, Screenshot)
{
    AboutComponent about ("1.2.0.37");
    about.setSize (800, 450);
    auto image = looktest::render (about);
    auto file = looktest::artefactFolder ().getChildFile ("panels-about.png");
    file.deleteFile ();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk ());
    EXPECT_TRUE (juce::PNGImageFormat ().writeImageToStream (image, out));
}
