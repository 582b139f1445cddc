#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** What a component's paint really draws as text: a software renderer that draws as usual and notes every glyph
    with its character, its origin on the image (the baseline's left end) and the font it was drawn in. On Linux
    every typeface the framework draws with is a CustomTypeface, whose glyph numbers are the characters. Spaces are not
    part of the lines (the framework draws some, e.g. for empty lines, and leaves out others). Message thread. */
class GlyphRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        juce::juce_wchar character;
        juce::Point<float> origin;
        juce::Font font;

        /** Where the glyph's advance ends, in image pixels. */
        float right () const { return origin.x + font.getStringWidthFloat (juce::String::charToString (character)); }
    };

    explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto onImage = stack->transform.getTransformWith (t);
        glyphs.push_back (
            {(juce::juce_wchar)glyphNumber, {onImage.getTranslationX (), onImage.getTranslationY ()}, stack->font});
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    /** The component painted (with its children) into an image of its size over the background; the glyphs drawn. */
    static std::vector<Glyph> paint (juce::Component& component, juce::Image& image,
                                     juce::Colour background = juce::Colour (0xff202428))
    {
        image = juce::Image (juce::Image::ARGB, component.getWidth (), component.getHeight (), true);
        image.clear (image.getBounds (), background);
        GlyphRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            component.paintEntireComponent (g, true);
        }
        return recorder.glyphs;
    }

    /** The glyphs inside the area grouped into lines (one baseline each, top to bottom), each line's characters
        left to right, without spaces. */
    static juce::StringArray lines (const std::vector<Glyph>& glyphs, juce::Rectangle<float> area)
    {
        std::vector<Glyph> inside;
        std::copy_if (glyphs.begin (), glyphs.end (), std::back_inserter (inside),
                      [&] (const Glyph& g) { return g.character > ' ' && area.contains (g.origin); });
        std::sort (inside.begin (), inside.end (),
                   [] (const Glyph& a, const Glyph& b)
                   {
                       if (std::abs (a.origin.y - b.origin.y) > 1.0f)
                           return a.origin.y < b.origin.y;
                       return a.origin.x < b.origin.x;
                   });
        juce::StringArray out;
        float baseline = -1.0e9f;
        for (const auto& g : inside)
        {
            if (std::abs (g.origin.y - baseline) > 1.0f)
            {
                out.add ({});
                baseline = g.origin.y;
            }
            out.getReference (out.size () - 1) << juce::String::charToString (g.character);
        }
        return out;
    }

    std::vector<Glyph> glyphs;
};
