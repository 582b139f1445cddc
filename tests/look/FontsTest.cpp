#include "app/Fonts.h"
#include "look/FallbackTypeface.h"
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
        for (int y = 0; y < a.getHeight (); ++y)
            for (int x = 0; x < a.getWidth (); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
} // namespace

TEST (Fonts, HeightsAreTwoMoreThanTheNominalSize)
{
    EXPECT_FLOAT_EQ (uiFont (14.0f, juce::Font::bold).getHeight (), 16.0f);
    EXPECT_TRUE (uiFont (14.0f, juce::Font::bold).isBold ());
    EXPECT_FLOAT_EQ (uiFont (12.0f, juce::Font::plain).getHeight (), 14.0f);
    EXPECT_FLOAT_EQ (gothicFont (17.0f, juce::Font::plain).getHeight (), 19.0f);
    EXPECT_FLOAT_EQ (uiFont (-5.0f, juce::Font::plain).getHeight (), 0.1f);
    EXPECT_FLOAT_EQ (gothicFont (20000.0f, juce::Font::plain).getHeight (), 10000.0f);
}

TEST (Fonts, GothicsAreTheInstalledJapaneseFamilies)
{
    const auto installed = juce::Font::findAllTypefaceNames ();
    ASSERT_TRUE (installed.contains ("IPAPGothic")) << "fonts-ipafont-gothic is required";
    EXPECT_EQ (platformTypefaceName ("Yu Gothic"), "IPAPGothic");
    EXPECT_EQ (platformTypefaceName ("MS Gothic"), "IPAGothic");
    EXPECT_EQ (platformTypefaceName ("DejaVu Sans"), "DejaVu Sans");
    EXPECT_EQ (uiFontName (), "IPAPGothic");
    EXPECT_EQ (uiFont (14.0f, juce::Font::plain).getTypefaceName (), "IPAPGothic");
    EXPECT_EQ (gothicFont (14.0f, juce::Font::plain).getTypefaceName (), "IPAPGothic");
}

TEST (Fonts, DefaultTypefaceNamesFollowTheLanguage)
{
    const auto japanese = defaultTypefaceNames ("ja");
    for (const auto& name : {japanese.sans, japanese.serif, japanese.mono, japanese.fallback})
        EXPECT_EQ (name, "IPAPGothic");

    for (const auto* language : {"en", "<nonexist>", "", "JA", "fr"})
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
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f))->getName (), "DejaVu Sans");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (juce::Font::getDefaultMonospacedFontName (), 12.0f, 0))->getName (),
               "DejaVu Sans Mono");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("Yu Gothic", 12.0f, 0))->getName (), "IPAPGothic");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("MS Gothic", 12.0f, 0))->getName (), "IPAGothic");
    EXPECT_EQ (juce::Font::getFallbackFontName (), "IPAPGothic");
}

TEST (Fonts, JapaneseTextIsDrawnWithRealGlyphs)
{
    // A missing glyph is drawn as the same empty box for every character; real glyphs differ from each other.
    // The framework's default sans-serif is a Latin-only family here, so it proves the fallback merge.
    for (const auto& font :
         {uiFont (16.0f, juce::Font::plain), gothicFont (16.0f, juce::Font::bold), juce::Font (16.0f),
          juce::Font (juce::Font::getDefaultSerifFontName (), 16.0f, juce::Font::bold)})
    {
        const auto sun = drawText (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5")), font);  // 日
        const auto book = drawText (juce::String (juce::CharPointer_UTF8 ("\xe6\x9c\xac")), font); // 本
        const auto kana = drawText (juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82")), font); // あ
        EXPECT_FALSE (looktest::opaqueBounds (sun).isEmpty ());
        EXPECT_FALSE (sameImage (sun, book));
        EXPECT_FALSE (sameImage (book, kana));
    }
}

TEST (Fonts, FallbackTypefaceTakesOnlyMissingCharactersFromTheFallback)
{
    auto latin = juce::Typeface::createSystemTypefaceFor (juce::Font ("DejaVu Sans", 12.0f, juce::Font::plain));
    auto gothic = juce::Typeface::createSystemTypefaceFor (juce::Font ("IPAPGothic", 12.0f, juce::Font::plain));
    ASSERT_EQ (latin->getName (), "DejaVu Sans");
    ASSERT_EQ (gothic->getName (), "IPAPGothic");

    const auto latinMissing = FallbackTypeface::missingGlyphOutline (*latin);
    ASSERT_FALSE (latinMissing.isEmpty ());
    const juce::juce_wchar sun = 0x65e5, kana = 0x3042;
    EXPECT_TRUE (FallbackTypeface::hasGlyph (*latin, latinMissing, 'A'));
    EXPECT_TRUE (FallbackTypeface::hasGlyph (*latin, latinMissing, ' '));
    EXPECT_FALSE (FallbackTypeface::hasGlyph (*latin, latinMissing, sun));
    EXPECT_FALSE (FallbackTypeface::hasGlyph (*latin, latinMissing, kana));

    FallbackTypeface merged (latin, gothic);
    EXPECT_EQ (merged.getName (), "DejaVu Sans");
    EXPECT_FLOAT_EQ (merged.getAscent (), latin->getAscent ());
    auto outline = [] (juce::Typeface& t, juce::juce_wchar c)
    {
        juce::Path p;
        t.getOutlineForGlyph ((int)c, p);
        return p;
    };
    EXPECT_TRUE (outline (merged, 'A') == outline (*latin, 'A'));
    EXPECT_TRUE (outline (merged, sun) == outline (*gothic, sun));
    EXPECT_FALSE (outline (merged, sun) == latinMissing);
    EXPECT_FLOAT_EQ (merged.getStringWidth ("A"), latin->getStringWidth ("A"));
    EXPECT_FLOAT_EQ (merged.getStringWidth (juce::String::charToString (sun)),
                     gothic->getStringWidth (juce::String::charToString (sun)));
}
