#include "app/Fonts.h"
#include "look/VLLookAndFeel.h"
#include "tests/look/LookTestSupport.h"

namespace
{
    juce::Image drawText (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 2, 22);
        return image;
    }

    bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

TEST (Fonts, HeightsAreTwoMoreThanTheNominalSize)
{
    EXPECT_FLOAT_EQ (uiFont (14.0f, juce::Font::bold).getHeight(), 16.0f);
    EXPECT_TRUE (uiFont (14.0f, juce::Font::bold).isBold());
    EXPECT_FLOAT_EQ (uiFont (12.0f, juce::Font::plain).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (gothicFont (17.0f, juce::Font::plain).getHeight(), 19.0f);
    EXPECT_FLOAT_EQ (uiFont (-5.0f, juce::Font::plain).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (gothicFont (20000.0f, juce::Font::plain).getHeight(), 10000.0f);
}

TEST (Fonts, GothicsAreTheInstalledJapaneseFamilies)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_TRUE (installed.contains ("IPAPGothic")) << "fonts-ipafont-gothic is required";
    EXPECT_EQ (platformTypefaceName ("Yu Gothic"), "IPAPGothic");
    EXPECT_EQ (platformTypefaceName ("MS Gothic"), "IPAGothic");
    EXPECT_EQ (platformTypefaceName ("DejaVu Sans"), "DejaVu Sans");
    EXPECT_EQ (uiFontName(), "IPAPGothic");
    EXPECT_EQ (uiFont (14.0f, juce::Font::plain).getTypefaceName(), "IPAPGothic");
    EXPECT_EQ (gothicFont (14.0f, juce::Font::plain).getTypefaceName(), "IPAPGothic");
}

TEST (Fonts, DefaultTypefaceNamesFollowTheLanguage)
{
    const auto japanese = defaultTypefaceNames ("ja");
    for (const auto& name : { japanese.sans, japanese.serif, japanese.mono, japanese.fallback })
        EXPECT_EQ (name, "IPAPGothic");

    for (const auto* language : { "en", "<nonexist>", "", "JA", "fr" })
    {
        SCOPED_TRACE (language);
        const auto names = defaultTypefaceNames (language);
        EXPECT_EQ (names.sans, "DejaVu Sans");
        EXPECT_EQ (names.serif, "DejaVu Serif");
        EXPECT_EQ (names.mono, "DejaVu Sans Mono");
        EXPECT_EQ (names.fallback, "IPAPGothic");
    }
}

TEST (Fonts, LookAndFeelResolvesGenericAndWindowsNames)
{
    VLLookAndFeel lf;
    // No settings file in the tests: the language counts as English.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f))->getName(), "DejaVu Sans");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, 0))->getName(),
               "DejaVu Sans Mono");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("Yu Gothic", 12.0f, 0))->getName(), "IPAPGothic");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("MS Gothic", 12.0f, 0))->getName(), "IPAGothic");
    EXPECT_EQ (juce::Font::getFallbackFontName(), "IPAPGothic");
}

TEST (Fonts, JapaneseTextIsDrawnWithRealGlyphs)
{
    // A missing glyph is drawn as the same empty box for every character; real glyphs differ from each other.
    for (const auto& font : { uiFont (16.0f, juce::Font::plain), gothicFont (16.0f, juce::Font::bold) })
    {
        const auto sun = drawText (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5")), font);  // 日
        const auto book = drawText (juce::String (juce::CharPointer_UTF8 ("\xe6\x9c\xac")), font); // 本
        const auto kana = drawText (juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82")), font); // あ
        EXPECT_FALSE (looktest::opaqueBounds (sun).isEmpty());
        EXPECT_FALSE (sameImage (sun, book));
        EXPECT_FALSE (sameImage (book, kana));
    }
}
