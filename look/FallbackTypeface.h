#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>
#include <unordered_set>

/** A typeface that draws each character from its primary typeface when that has a glyph for it, and from the
    fallback typeface otherwise (both outlines are normalised to height 1 on the baseline). JUCE's FreeType typefaces on
    Linux draw a missing character as the font's empty box instead of asking the fallback typeface, so Japanese text in
    a Latin-only family needs this merge.

    Each source can be scaled (to match the capital height of the family the wrapper stands for) and emboldened (its
    outlines thickened): JUCE on Linux neither picks another family's bold face nor fakes bold, so a bold font in a
    family without a bold face (the IPA gothics) takes its Latin from a real bold face and thickens the rest.

    Kerning: a pair of characters drawn from the same source keeps that source's kerning; pairs across sources are not
    kerned. Glyphs are copied, and pairs looked up, on first use; thread-safety is that of CustomTypeface (the
    framework's typeface cache, message thread). */
class FallbackTypeface final : public juce::CustomTypeface
{
public:
    /** One source of glyphs. scale multiplies its outlines and advances; emboldening is how far its strokes are
        thickened, as a fraction of the font height (0: drawn as they are). */
    struct Source
    {
        juce::Typeface::Ptr typeface;
        float scale = 1.0f;
        float emboldening = 0.0f;
    };

    /** Name, style and ascent are the primary's; neither source is scaled or emboldened. */
    FallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr fallback);
    /** Name, style and ascent are given: those of the family the wrapper stands for. */
    FallbackTypeface (const juce::String& name, const juce::String& style, float ascent, Source primary,
                      Source fallback);

    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;

    /** Whether the typeface has a real glyph for the character (not the box of a missing one). */
    static bool hasGlyph (juce::Typeface& typeface, const juce::Path& missingGlyphOutline, juce::juce_wchar character);
    /** The outline the typeface draws for a character it lacks. */
    static juce::Path missingGlyphOutline (juce::Typeface& typeface);
    /** The outline with every stroke thickened by amount (in the outline's units) to the right and upwards, the
        baseline and left edge kept: the union of the outline and its shifted copies. */
    static juce::Path embolden (const juce::Path& outline, float amount);
    /** The stroke thickening that makes a regular face read as bold: 1/24 of the font height. */
    static constexpr float boldEmboldening = 1.0f / 24.0f;

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    const Source& sourceFor (juce::juce_wchar character);
    void copyGlyph (const Source& source, juce::juce_wchar character);
    void addKerningFor (const juce::String& text);
    void lookUpKerning (juce::juce_wchar first, juce::juce_wchar second);

    Source primary, fallback;
    juce::Path primaryMissing;
    std::unordered_map<juce::juce_wchar, const Source*> glyphSources; // every glyph copied so far
    std::unordered_set<juce::uint64> pairsLookedUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
