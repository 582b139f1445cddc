/*
 * Supplies the typeface, text measurement and placement, the button-face palette and a rounded
 * stroke for the artwork painters. Text width comes from laying glyphs out in a GlyphArrangement.
 * fittedHeight repeats that measurement while stepping the height down. drawCaption combines
 * textWidth and capHeight to anchor a line by its left edge, centre or right edge and to centre
 * its capitals vertically. contentColour and drawButtonFace switch over the same four ButtonState
 * values, so an icon and its face always match.
 */
#include "ArtStyle.h"

namespace art
{
    juce::Font font (float height, bool bold)
    {
        return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
    }

    float textWidth (const juce::Font& f, const juce::String& text)
    {
        juce::GlyphArrangement ga;
        // Glyphs are laid out at the origin, so only the size of the bounding box matters, not its
        // position.
        ga.addLineOfText (f, text, 0.0f, 0.0f);
        // The index range 0, -1 covers every glyph, and `true` counts whitespace, so a trailing
        // space widens the result.
        return ga.getBoundingBox (0, -1, true).getWidth ();
    }

    float fittedHeight (const juce::String& text, float maxWidth, float height, bool bold, float kerning)
    {
        // The height drops by 0.5 px until the kerned text fits. For example, a start of 22 with
        // text that first fits at 19.5 returns 19.5 after six tries. A height of 4 or below is
        // never measured, so text too wide even at 4.5 returns 4 whatever its width.
        for (float h = height; h > 4.0f; h -= 0.5f)
        {
            auto f = font (h, bold);
            // Kerning is applied before measuring, so the width matches a caller that draws with
            // the same factor.
            f.setExtraKerningFactor (kerning);
            if (textWidth (f, text) <= maxWidth)
                return h;
        }
        return 4.0f;
    }

    float capHeight (const juce::Font& f)
    {
        juce::GlyphArrangement ga;
        // The ink of a capital H is measured rather than the font's ascent, because the ascent
        // also includes room above the capitals.
        ga.addLineOfText (f, "H", 0.0f, 0.0f);
        juce::Path p;
        ga.createPath (p);
        return p.getBounds ().getHeight ();
    }

    void drawCaption (juce::Graphics& g, const juce::String& text, const juce::Font& f, float x, float centreY,
                      juce::Justification justification)
    {
        const auto w = textWidth (f, text);
        // Moves x from the anchor to the left edge. Centred subtracts half the width and right
        // subtracts all of it; any other flag keeps x as the left edge. A 100 px caption centred
        // on x = 200 starts at 150.
        if (justification.testFlags (juce::Justification::horizontallyCentred))
            x -= w * 0.5f;
        else if (justification.testFlags (juce::Justification::right))
            x -= w;

        juce::GlyphArrangement ga;
        // The baseline sits half a cap height below centreY, so the capitals span centreY ±
        // capHeight/2.
        ga.addLineOfText (f, text, x, centreY + capHeight (f) * 0.5f);
        ga.draw (g);
    }

    juce::Colour contentColour (ButtonState state)
    {
        switch (state)
        {
            case ButtonState::off:
                return colours::text;
            case ButtonState::hover:
                return juce::Colour (0xffe3e6e9);
            case ButtonState::on:
                return juce::Colours::white;
            case ButtonState::disabled:
                return colours::text.withAlpha (0.3f);
        }
        // This is reached only for a value outside the four enumerators, since every listed case
        // returns.
        return colours::text;
    }

    void drawButtonFace (juce::Graphics& g, juce::Rectangle<float> area, ButtonState state, float corner)
    {
        // The face is inset 1 px because the 2 px outline is stroked centred on the box edge; this
        // puts its outer edge exactly on `area`.
        const auto box = area.reduced (1.0f);
        juce::Colour fill, outline;
        switch (state)
        {
            case ButtonState::off:
                fill = colours::list;
                outline = juce::Colour (0xff3f4852);
                break;
            case ButtonState::hover:
                fill = juce::Colour (0xff29313a);
                outline = colours::accent;
                break;
            case ButtonState::on:
                fill = colours::accent;
                outline = juce::Colour (0xff7896ad);
                break;
            case ButtonState::disabled:
                fill = colours::list.withAlpha (0.45f);
                outline = juce::Colour (0xff3f4852).withAlpha (0.45f);
                break;
        }
        g.setColour (fill);
        g.fillRoundedRectangle (box, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (box, corner, 2.0f);
    }

    void strokeRound (juce::Graphics& g, const juce::Path& p, float width)
    {
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
} // namespace art
