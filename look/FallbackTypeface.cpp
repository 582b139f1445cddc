#include "look/FallbackTypeface.h"

namespace
{
    // A noncharacter: no font maps it, so every typeface answers with its missing-glyph shape.
    constexpr juce::juce_wchar surelyMissing = 0x10fffe;
} // namespace

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryTypeface, juce::Typeface::Ptr fallbackTypeface)
    : primary (std::move (primaryTypeface)), fallback (std::move (fallbackTypeface))
{
    setCharacteristics (primary->getName (), primary->getStyle (), primary->getAscent (), L' ');
    primaryMissing = missingGlyphOutline (*primary);
}

juce::Path FallbackTypeface::missingGlyphOutline (juce::Typeface& typeface)
{
    juce::Path outline;
    typeface.getOutlineForGlyph ((int)surelyMissing, outline);
    return outline;
}

bool FallbackTypeface::hasGlyph (juce::Typeface& typeface, const juce::Path& missingOutline, juce::juce_wchar character)
{
    juce::Path outline;
    typeface.getOutlineForGlyph ((int)character, outline);
    return outline.isEmpty () || missingOutline.isEmpty () || outline != missingOutline;
}

bool FallbackTypeface::copyGlyph (juce::Typeface& source, juce::juce_wchar character)
{
    juce::Path outline;
    source.getOutlineForGlyph ((int)character, outline);
    addGlyph (character, outline, source.getStringWidth (juce::String::charToString (character)));
    return true;
}

bool FallbackTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    if (fallback == nullptr || hasGlyph (*primary, primaryMissing, character))
        return copyGlyph (*primary, character);
    return copyGlyph (*fallback, character);
}
