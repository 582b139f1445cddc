#include "look/FallbackTypeface.h"

namespace
{
    // A noncharacter: no font maps it, so every typeface answers with its missing-glyph shape.
    constexpr juce::juce_wchar surelyMissing = 0x10fffe;

    juce::uint64 pairKey (juce::juce_wchar first, juce::juce_wchar second)
    {
        return ((juce::uint64) (juce::uint32)first << 32) | (juce::uint32)second;
    }

    float advanceOf (juce::Typeface& typeface, juce::juce_wchar character)
    {
        return typeface.getStringWidth (juce::String::charToString (character));
    }
} // namespace

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryTypeface, juce::Typeface::Ptr fallbackTypeface)
    : FallbackTypeface (primaryTypeface->getName (), primaryTypeface->getStyle (), primaryTypeface->getAscent (),
                        {primaryTypeface}, {fallbackTypeface})
{
}

FallbackTypeface::FallbackTypeface (const juce::String& name, const juce::String& style, float ascent,
                                    Source primarySource, Source fallbackSource)
    : primary (std::move (primarySource)), fallback (std::move (fallbackSource))
{
    setCharacteristics (name, style, ascent, L' ');
    primaryMissing = missingGlyphOutline (*primary.typeface);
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

juce::Path FallbackTypeface::embolden (const juce::Path& outline, float amount)
{
    if (amount <= 0.0f || outline.isEmpty ())
        return outline;

    // Glyph contours wind one way around ink and the other around counters, so with non-zero winding the
    // shifted copies add up to their union. Three steps per axis leave no gap even in strokes thinner than
    // the shift.
    juce::Path result;
    for (const auto dx : {0.0f, 0.5f, 1.0f})
        for (const auto dy : {0.0f, 0.5f, 1.0f})
            result.addPath (outline, juce::AffineTransform::translation (dx * amount, -dy * amount));
    result.setUsingNonZeroWinding (true);
    return result;
}

const FallbackTypeface::Source& FallbackTypeface::sourceFor (juce::juce_wchar character)
{
    if (fallback.typeface == nullptr || hasGlyph (*primary.typeface, primaryMissing, character))
        return primary;
    return fallback;
}

void FallbackTypeface::copyGlyph (const Source& source, juce::juce_wchar character)
{
    juce::Path outline;
    source.typeface->getOutlineForGlyph ((int)character, outline);
    outline.applyTransform (juce::AffineTransform::scale (source.scale));
    const auto advance = advanceOf (*source.typeface, character) * source.scale;
    // Thickened strokes grow to the right: the advance grows with them, or bold letters would touch.
    const auto grown = outline.isEmpty () ? 0.0f : source.emboldening;
    addGlyph (character, embolden (outline, source.emboldening), advance + grown);
    glyphSources[character] = &source;
}

bool FallbackTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    copyGlyph (sourceFor (character), character);
    return true;
}

void FallbackTypeface::lookUpKerning (juce::juce_wchar first, juce::juce_wchar second)
{
    // Both glyphs are loaded: CustomTypeface asked for the first, and the second is loaded here if not yet.
    auto source = glyphSources.find (second);
    if (source == glyphSources.end ())
    {
        loadGlyphIfPossible (second);
        source = glyphSources.find (second);
    }
    const auto* firstSource = glyphSources.at (first);
    if (firstSource != source->second)
        return;

    // The source's own kerning, as its layout applies it: the pair's advance less the first glyph's.
    auto& typeface = *firstSource->typeface;
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (first) + juce::String::charToString (second), glyphs,
                                offsets);
    if (offsets.size () < 2)
        return;
    const auto kerning = (offsets[1] - advanceOf (typeface, first)) * firstSource->scale;
    if (kerning != 0.0f)
        CustomTypeface::addKerningPair (first, second, kerning);
}

void FallbackTypeface::addKerningFor (const juce::String& text)
{
    for (auto t = text.getCharPointer (); !t.isEmpty ();)
    {
        const auto first = t.getAndAdvance ();
        const auto second = *t;
        if (second == 0 || !pairsLookedUp.insert (pairKey (first, second)).second)
            continue;
        if (glyphSources.find (first) == glyphSources.end ())
            loadGlyphIfPossible (first);
        lookUpKerning (first, second);
    }
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    addKerningFor (text);
    return CustomTypeface::getStringWidth (text);
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs,
                                          juce::Array<float>& xOffsets)
{
    addKerningFor (text);
    CustomTypeface::getGlyphPositions (text, glyphs, xOffsets);
}
