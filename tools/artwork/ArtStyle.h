#pragma once

#include <juce_graphics/juce_graphics.h>

/** The shared vocabulary of the artwork: palette, typeface, button faces and text placement.
    All drawing happens on the message thread of the generator; nothing here is thread-safe. */
namespace art
{
    namespace colours
    {
        inline const juce::Colour panel{0xff313840};
        inline const juce::Colour list{0xff202428};
        inline const juce::Colour text{0xffb8bbbf};
        inline const juce::Colour accent{0xff5c7a91};
        inline const juce::Colour cyan{0xff76c4ee};
        inline const juce::Colour orange{0xfff0964a};
        inline const juce::Colour lime{0xffa9d65b};
        inline const juce::Colour steel{0xff4b5662};  // raised surfaces: cabinets, silhouettes
        inline const juce::Colour edge{0xff5d6a78};   // light edge of raised surfaces
        inline const juce::Colour recess{0xff1a1e22}; // holes: driver surrounds, cups
        inline const juce::Colour mid{0xff8a9299};    // scale marks, outlines of empty boxes
    }                                                 // namespace colours

    /** The four looks of a button family: normal, mouse over, pressed or on, disabled. */
    enum class ButtonState
    {
        off,
        hover,
        on,
        disabled
    };

    /** The caption typeface, asked for by name so every machine that regenerates the art gets the same shapes. */
    juce::Font font (float height, bool bold);

    /** The largest height not above `height` at which `text` fits in `maxWidth`. */
    float fittedHeight (const juce::String& text, float maxWidth, float height, bool bold, float kerning = 0.0f);

    /** Height of a capital letter of `f`, in pixels: used to centre captions optically rather than by ascent. */
    float capHeight (const juce::Font& f);

    /** Width of `text` in `f`, in pixels. */
    float textWidth (const juce::Font& f, const juce::String& text);

    /** Draws one line whose capitals are vertically centred on `centreY`. `x` is the left edge, or the centre
        when `centred`, or the right edge when `rightAligned`. */
    void drawCaption (juce::Graphics& g, const juce::String& text, const juce::Font& f, float x, float centreY,
                      juce::Justification justification = juce::Justification::left);

    /** The colour of icons and captions on a button face in `state`. */
    juce::Colour contentColour (ButtonState state);

    /** A rounded button face filling `area` (in image pixels, drawn at double resolution: the 2 px outline
        lands on whole screen pixels at half size). */
    void drawButtonFace (juce::Graphics& g, juce::Rectangle<float> area, ButtonState state, float corner = 8.0f);

    /** Stroke helper with rounded ends and joints. */
    void strokeRound (juce::Graphics& g, const juce::Path& p, float width);
} // namespace art
