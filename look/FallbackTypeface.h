#pragma once

#include <juce_graphics/juce_graphics.h>

/** A typeface that draws each character from its primary typeface when that has a glyph for it, and from the
    fallback typeface otherwise (both outlines are normalised to height 1 on the baseline). JUCE's FreeType typefaces on
   Linux draw a missing character as the font's empty box instead of asking the fallback typeface, so Japanese text in a
    Latin-only family needs this merge. Glyphs are copied on first use; thread-safety is that of CustomTypeface
    (the framework's typeface cache, message thread). */
class FallbackTypeface final : public juce::CustomTypeface
{
public:
    FallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr fallback);

    /** Whether the typeface has a real glyph for the character (not the box of a missing one). */
    static bool hasGlyph (juce::Typeface& typeface, const juce::Path& missingGlyphOutline, juce::juce_wchar character);
    /** The outline the typeface draws for a character it lacks. */
    static juce::Path missingGlyphOutline (juce::Typeface& typeface);

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    bool copyGlyph (juce::Typeface& source, juce::juce_wchar character);

    juce::Typeface::Ptr primary, fallback;
    juce::Path primaryMissing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};
