/*
 * Checks the program's font helpers and the FallbackTypeface wrapper by what they render and
 * measure. The tests cover heights and family names from uiFont, gothicFont and
 * platformTypefaceName, the per-language defaults, and the look and feel's typeface resolution.
 * They also check the glyphs, ink, bounds, kerning and filled area of merged and bold text. Most
 * tests draw white text onto small transparent images or into GlyphArrangements and compare pixels
 * or widths, so they need the DejaVu and IPA families installed. The helpers drawText, inkOf, utf8
 * and withStyle build the shared images, strings and styled fonts.
 */
#include "app/Fonts.h"
#include "look/FallbackTypeface.h"
#include "look/VLLookAndFeel.h"
#include "tests/look/LookTestSupport.h"

namespace
{
    // Renders the text white on a 40 x 30 transparent image with its baseline at y = 22, so every
    // opaque pixel is ink from the glyph; one 16 px character fits inside.
    juce::Image drawText (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 2, 22);
        return image;
    }

    using looktest::sameImage;
} // namespace

// Each helper adds 2 to the requested size, e.g. 14 gives 16 and 17 gives 19.
TEST (Fonts, HeightsAreTwoMoreThanTheNominalSize)
{
    EXPECT_FLOAT_EQ (uiFont (14.0f, juce::Font::bold).getHeight (), 16.0f);
    EXPECT_TRUE (uiFont (14.0f, juce::Font::bold).isBold ());
    EXPECT_FLOAT_EQ (uiFont (12.0f, juce::Font::plain).getHeight (), 14.0f);
    EXPECT_FLOAT_EQ (gothicFont (17.0f, juce::Font::plain).getHeight (), 19.0f);
    // Out-of-range results are clamped rather than passed through: -5 + 2 = -3 ends at 0.1, and
    // 20000 + 2 ends at 10000.
    EXPECT_FLOAT_EQ (uiFont (-5.0f, juce::Font::plain).getHeight (), 0.1f);
    EXPECT_FLOAT_EQ (gothicFont (20000.0f, juce::Font::plain).getHeight (), 10000.0f);
}

// The ASSERT stops the test when IPAPGothic is absent, so a missing font package shows as that
// message rather than as a row of name mismatches; names with no mapping, such as DejaVu Sans,
// come back unchanged.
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

// Only the exact code "ja" switches every role to the gothic; upper-case "JA", empty, unknown and
// other codes all get the DejaVu trio, while the fallback stays IPAPGothic in every case.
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

// A bare Font (12) carries the framework's generic sans name, which the look and feel turns into
// DejaVu Sans; the Windows gothic names get the same mapping as platformTypefaceName.
TEST (Fonts, LookAndFeelResolvesGenericAndWindowsNames)
{
    VLLookAndFeel lf;
    // No settings file in the tests: the language counts as English.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f))->getName (), "DejaVu Sans");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (juce::Font::getDefaultMonospacedFontName (), 12.0f, 0))->getName (),
               "DejaVu Sans Mono");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("Yu Gothic", 12.0f, 0))->getName (), "IPAPGothic");
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font ("MS Gothic", 12.0f, 0))->getName (), "IPAGothic");
    // Once the look and feel exists, the framework-wide fallback font name is the Japanese gothic.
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
        // Each character is built from UTF-8 bytes; the case needs visible ink and different
        // pictures for different characters, which a repeated missing-glyph box would fail.
        const auto sun = drawText (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5")), font);  // 日
        const auto book = drawText (juce::String (juce::CharPointer_UTF8 ("\xe6\x9c\xac")), font); // 本
        const auto kana = drawText (juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82")), font); // あ
        EXPECT_FALSE (looktest::opaqueBounds (sun).isEmpty ());
        EXPECT_FALSE (sameImage (sun, book));
        EXPECT_FALSE (sameImage (book, kana));
    }
}

// A merged typeface reports the primary's name and metrics, and it takes outlines and widths from
// the fallback only for characters the primary cannot draw.
TEST (Fonts, FallbackTypefaceTakesOnlyMissingCharactersFromTheFallback)
{
    auto latin = juce::Typeface::createSystemTypefaceFor (juce::Font ("DejaVu Sans", 12.0f, juce::Font::plain));
    auto gothic = juce::Typeface::createSystemTypefaceFor (juce::Font ("IPAPGothic", 12.0f, juce::Font::plain));
    ASSERT_EQ (latin->getName (), "DejaVu Sans");
    ASSERT_EQ (gothic->getName (), "IPAPGothic");

    // The test expects a space to count as present even though it draws nothing, and the ideograph
    // and kana to count as missing from DejaVu Sans.
    const auto latinMissing = FallbackTypeface::missingGlyphOutline (*latin);
    // If the missing-glyph outline were empty, the comparisons below would prove nothing, so the
    // test stops here.
    ASSERT_FALSE (latinMissing.isEmpty ());
    const juce::juce_wchar sun = 0x65e5, kana = 0x3042;
    EXPECT_TRUE (FallbackTypeface::hasGlyph (*latin, latinMissing, 'A'));
    EXPECT_TRUE (FallbackTypeface::hasGlyph (*latin, latinMissing, ' '));
    EXPECT_FALSE (FallbackTypeface::hasGlyph (*latin, latinMissing, sun));
    EXPECT_FALSE (FallbackTypeface::hasGlyph (*latin, latinMissing, kana));

    FallbackTypeface merged (latin, gothic);
    EXPECT_EQ (merged.getName (), "DejaVu Sans");
    EXPECT_FLOAT_EQ (merged.getAscent (), latin->getAscent ());
    // Fetches one outline straight from a typeface, passing the character code as the glyph
    // number.
    auto outline = [] (juce::Typeface& t, juce::juce_wchar c)
    {
        juce::Path p;
        t.getOutlineForGlyph ((int)c, p);
        return p;
    };
    EXPECT_TRUE (outline (merged, 'A') == outline (*latin, 'A'));
    EXPECT_TRUE (outline (merged, sun) == outline (*gothic, sun));
    EXPECT_FALSE (outline (merged, sun) == latinMissing);
    // Widths follow the same split as outlines: a Latin string measures as in the primary, and the
    // ideograph measures as in the fallback.
    EXPECT_FLOAT_EQ (merged.getStringWidth ("A"), latin->getStringWidth ("A"));
    EXPECT_FLOAT_EQ (merged.getStringWidth (juce::String::charToString (sun)),
                     gothic->getStringWidth (juce::String::charToString (sun)));
}

namespace
{
    /** The total ink (sum of alpha) of the text drawn white on transparent, large enough for any caption here. */
    double inkOf (const juce::String& text, const juce::Font& font)
    {
        juce::Image image (juce::Image::ARGB, 400, 60, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 4, 40);
        // Each pixel adds its alpha scaled to 0..1, so full coverage counts 1 and antialiased
        // edges count a fraction; the sum compares regular and bold drawings of one text and font.
        double ink = 0.0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                ink += image.getPixelAt (x, y).getAlpha () / 255.0;
        return ink;
    }

    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    // Takes the font by value so the caller's font keeps its flags; the flags given replace the
    // font's whole style.
    juce::Font withStyle (juce::Font font, int styleFlags)
    {
        font.setStyleFlags (styleFlags);
        return font;
    }
} // namespace

// Each case draws its text in the regular font and again with the bold flag. The ink ratio must
// lie between 1.25 and 2.2; e.g. a regular ink of 400 needs a bold ink between 500 and 880.
TEST (Fonts, BoldTextLeavesClearlyMoreInkThanRegular)
{
    // A real bold face (DejaVu Sans Bold against Book) leaves about 1.6 times the ink at these sizes; a bold request
    // that falls back to the regular face leaves the same ink. 1.25 tells the two apart.
    const auto japanese =
        utf8 ("\xe6\x9b\xb8\xe3\x81\x8d\xe5\x87\xba\xe3\x81\x97\xe8\xa8\xad\xe5\xae\x9a"); // 書き出し設定
    struct Case
    {
        const char* name;
        juce::Font regular;
        juce::String text;
    };
    // The cases cover both helpers, a Windows family name and the default sans; the default sans
    // with Japanese text reaches its glyphs through the fallback.
    const Case cases[] = {
        {"UI font, English caption", uiFont (14.0f, juce::Font::plain), "EXPORT Preferences"},
        {"UI font, trim handle letters", uiFont (10.0f, juce::Font::plain), "S E"},
        {"UI font, Japanese caption", uiFont (14.0f, juce::Font::plain), japanese},
        {"UI font, mixed", uiFont (14.0f, juce::Font::plain), utf8 ("File \xe6\x83\x85\xe5\xa0\xb1 Info")},
        {"fixed gothic, Japanese", gothicFont (17.0f, juce::Font::plain), japanese},
        {"\"MS Gothic\", English", juce::Font ("MS Gothic", 16.0f, juce::Font::plain), "Trevant Velorane"},
        {"default sans, English", juce::Font (16.0f), "Trevant Velorane"},
        {"default sans, Japanese from the fallback", juce::Font (16.0f), japanese},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto regularInk = inkOf (c.text, c.regular);
        const auto boldInk = inkOf (c.text, withStyle (c.regular, juce::Font::bold));
        // A caption with less than 20 pixels' worth of ink stops the test before a ratio over a
        // near-zero value is taken.
        ASSERT_GT (regularInk, 20.0);
        EXPECT_GT (boldInk / regularInk, 1.25) << "regular " << regularInk << ", bold " << boldInk;
        EXPECT_LT (boldInk / regularInk, 2.2) << "bold strokes run into each other";
    }
}

TEST (Fonts, SyntheticBoldKeepsTheSizeOfTheRegularFace)
{
    // Bold and regular text of one font sit on the same baseline at about the same size: same capital and
    // ideograph heights (within the thickening), and captions do not grow much wider.
    const auto regular = uiFont (30.0f, juce::Font::plain);
    const auto bold = withStyle (regular, juce::Font::bold);
    for (const auto& text : {juce::String ("HEXT"), utf8 ("\xe6\x97\xa5\xe6\x9c\xac")})
    {
        SCOPED_TRACE (text);
        juce::GlyphArrangement r, b;
        r.addLineOfText (regular, text, 0.0f, 0.0f);
        b.addLineOfText (bold, text, 0.0f, 0.0f);
        const auto rb = r.getBoundingBox (0, -1, true), bb = b.getBoundingBox (0, -1, true);
        // boldEmboldening is a fraction of the font height: uiFont (30) has height 32, so the
        // heights may differ by 32 * boldEmboldening + 0.6 px.
        const auto thickening = FallbackTypeface::boldEmboldening * bold.getHeight ();
        EXPECT_NEAR (bb.getBottom (), rb.getBottom (), 0.6f) << "baseline";
        EXPECT_NEAR (bb.getHeight (), rb.getHeight (), thickening + 0.6f);
        // Thickening may widen a caption, but by less than 30 percent.
        EXPECT_LT (bb.getWidth (), rb.getWidth () * 1.3f);
    }
}

TEST (Fonts, KernedPairsStayKernedInWrappedFonts)
{
    // The default sans-serif is wrapped to reach the Japanese fallback, and bold gothic text takes its Latin from
    // DejaVu Sans Bold: kerning pairs must survive both, with the amount the unwrapped face gives.
    struct Case
    {
        const char* name;
        juce::Font font;
        juce::String unwrappedFamily;
        juce::String unwrappedStyle;
    };
    const Case cases[] = {
        {"default sans", juce::Font (20.0f), "DejaVu Sans", "Book"},
        {"default sans, bold", juce::Font (20.0f, juce::Font::bold), "DejaVu Sans", "Bold"},
        {"UI font, bold", uiFont (18.0f, juce::Font::bold), "DejaVu Sans", "Bold"},
    };

    for (const auto& c : cases)
        for (const auto* pair : {"AV", "To", "Ty"})
        {
            SCOPED_TRACE (juce::String (c.name) + ": " + pair);
            // The cast proves the font really resolves to a FallbackTypeface; without the wrapper,
            // the case would only compare the plain face with itself.
            ASSERT_NE (dynamic_cast<FallbackTypeface*> (c.font.getTypefacePtr ().get ()), nullptr)
                << "the case is meant to exercise the wrapper";

            auto unwrapped =
                juce::Typeface::createSystemTypefaceFor (juce::Font (c.unwrappedFamily, c.unwrappedStyle, 20.0f));
            ASSERT_EQ (unwrapped->getStyle (), c.unwrappedStyle);
            const juce::String text (pair);
            // The kerning ratio is the pair's width over the sum of its two single-character
            // widths. E.g. 13 and 12 alone and 23.5 together give 0.94, which is under the 0.98
            // needed to be sure the face kerns the pair.
            const auto unwrappedSum =
                unwrapped->getStringWidth (text.substring (0, 1)) + unwrapped->getStringWidth (text.substring (1));
            const auto unwrappedKerning = unwrapped->getStringWidth (text) / unwrappedSum;
            ASSERT_LT (unwrappedKerning, 0.98f) << "the unwrapped face kerns this pair";

            const auto sum =
                c.font.getStringWidthFloat (text.substring (0, 1)) + c.font.getStringWidthFloat (text.substring (1));
            const auto pairWidth = c.font.getStringWidthFloat (text);
            // The wrapped font must give the unwrapped face's ratio within 1e-4, for regular and
            // bold alike.
            EXPECT_NEAR (pairWidth / sum, unwrappedKerning, 1.0e-4f);

            // Drawing uses the same layout: the second glyph starts where the kerned advance ends.
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (c.font, text, 0.0f, 0.0f);
            ASSERT_EQ (glyphs.getNumGlyphs (), 2);
            // The second glyph's left edge is the pair width minus the second character's own
            // width, which is where the kerned first advance ends.
            EXPECT_NEAR (glyphs.getGlyph (1).getLeft (), pairWidth - c.font.getStringWidthFloat (text.substring (1)),
                         1.0e-3f);
        }
}

TEST (Fonts, EmboldeningGrowsStrokesAndKeepsCounters)
{
    // Closed forms: a w x h bar thickened by a becomes (w + a) x (h + a); with a wider than the bar it still
    // leaves no gap. Rasterised at 1000 px per unit.
    auto areaOf = [] (const juce::Path& path)
    {
        // Fills the path scaled by 1000 and shifted to (100, 300) on a 400 x 400 mask, so the
        // baseline lies at y = 300; dividing the summed coverage by 1e6 gives the area back in
        // path units.
        juce::Image image (juce::Image::SingleChannel, 400, 400, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (path, juce::AffineTransform::scale (1000.0f).translated (100.0f, 300.0f));
        double area = 0.0;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                area += image.getPixelAt (x, y).getAlpha () / 255.0;
        return area / 1.0e6;
    };
    struct Case
    {
        float width, height, amount;
    };
    // Case one expects (0.1 + 0.04) x (0.2 + 0.04) = 0.0336. Case two's bar is narrower than the
    // amount, and case three's amount of 0 must leave 0.01 unchanged.
    for (const auto& c : {Case{0.1f, 0.2f, 0.04f}, Case{0.02f, 0.15f, 0.04f}, Case{0.1f, 0.1f, 0.0f}})
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + " by " + juce::String (c.amount));
        juce::Path bar;
        bar.addRectangle (0.0f, -c.height, c.width, c.height); // on the baseline, as glyphs are
        const auto bold = FallbackTypeface::embolden (bar, c.amount);
        EXPECT_NEAR (areaOf (bold), (c.width + c.amount) * (c.height + c.amount), 2.0e-4);
        const auto bounds = bold.getBounds ();
        // The left edge and the baseline stay fixed, so the extra width and height go only
        // rightwards and upwards.
        EXPECT_NEAR (bounds.getX (), 0.0f, 1.0e-6f);
        EXPECT_NEAR (bounds.getBottom (), 0.0f, 1.0e-6f);
    }

    // A real glyph with a counter: the box of 口 gets heavier, its inside stays open.
    auto gothic = juce::Typeface::createSystemTypefaceFor (juce::Font ("IPAPGothic", 12.0f, juce::Font::plain));
    juce::Path box;
    // The outline is fetched by character code; the empty check stops the test if the gothic lacks
    // this character.
    gothic->getOutlineForGlyph (0x53e3, box);
    ASSERT_FALSE (box.isEmpty ());
    const auto bold = FallbackTypeface::embolden (box, FallbackTypeface::boldEmboldening);
    // Bold must add more than 30 percent of the glyph's filled area.
    EXPECT_GT (areaOf (bold), areaOf (box) * 1.3);
    const auto centre = box.getBounds ().getCentre ();
    // The centre point lies in the counter, so it must be outside both the plain and the bold
    // outline.
    EXPECT_TRUE (box.contains (centre) == false && bold.contains (centre) == false);
}
