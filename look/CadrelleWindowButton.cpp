/*
 * Paints a title-bar button as a filled path on no background. paintButton picks the toggled or
 * normal shape by toggle state, scales it into a centred square and fills it with the colour that
 * getShapeColour gives.
 */
#include "look/CadrelleWindowButton.h"

CadrelleWindowButton::CadrelleWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normal,
                                            const juce::Path& toggled)
    : juce::Button (name), buttonColour (colour), normalShape (normal), toggledShape (toggled)
{
}

juce::Colour CadrelleWindowButton::getShapeColour (bool isMouseOver) const
{
    const auto* parent = getParentComponent ();
    if (!isEnabled () || (parent != nullptr && !parent->isEnabled ()))
        return buttonColour.withAlpha ((juce::uint8)153);
    if (isMouseOver)
        return buttonColour.brighter (0.4f);
    return buttonColour;
}

void CadrelleWindowButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isDown)
{
    const auto halfW = (float)getWidth () * 0.5f;
    const auto halfH = (float)getHeight () * 0.5f;
    // A 30 x 20 button gives s = 6.5 and an 11.7 px square; pressed, s = 6 and the square is 10.8
    // px.
    const auto s = juce::jmin (halfW, halfH) * (isDown ? 0.6f : 0.65f);
    const juce::Rectangle<float> square (halfW - s * 0.9f, halfH - s * 0.9f, 2.0f * s * 0.9f, 2.0f * s * 0.9f);

    const auto& shape = getToggleState () ? toggledShape : normalShape;
    g.setColour (getShapeColour (isMouseOver));
    g.fillPath (shape, shape.getTransformToScaleToFit (square, true));
}
