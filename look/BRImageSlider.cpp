/*
 * Paints a juce::Slider as a flat track or a pair of arcs, with a half-size image thumb. paint
 * first sorts the slider style into horizontal, vertical or rotary: linear styles get a 5 px
 * rounded track, rotary styles go through paintRotaryArcs, and any other style draws nothing.
 * getRotaryGeometry derives the centre, arc radius and line width from the bounds, and both the
 * arcs and getThumbPosition use it, so the thumb sits on the arc. The thumb is placed from the
 * value's proportion of the range and drawn at half its pixel size.
 */
#include "look/BRImageSlider.h"

BRImageSlider::BRImageSlider () = default;

void BRImageSlider::setThumbImage (const juce::Image& image)
{
    thumbImage = image;
    repaint ();
}

bool BRImageSlider::isHorizontalStyle () const
{
    const auto style = getSliderStyle ();
    return style == LinearHorizontal || style == LinearBar || style == TwoValueHorizontal ||
           style == ThreeValueHorizontal;
}

bool BRImageSlider::isVerticalStyle () const
{
    const auto style = getSliderStyle ();
    return style == LinearVertical || style == LinearBarVertical || style == TwoValueVertical ||
           style == ThreeValueVertical;
}

bool BRImageSlider::isRotaryStyle () const
{
    const auto style = getSliderStyle ();
    return style == Rotary || style == RotaryHorizontalDrag || style == RotaryVerticalDrag ||
           style == RotaryHorizontalVerticalDrag;
}

BRImageSlider::RotaryGeometry BRImageSlider::getRotaryGeometry () const
{
    // The bounds lose 10 px on each side; jmax keeps a component narrower than 20 px at zero
    // rather than negative.
    const auto w = juce::jmax (getWidth () - 20, 0);
    const auto h = juce::jmax (getHeight () - 20, 0);
    const auto radius = (float)juce::jmin (w, h) * 0.5f;
    // For a 100 x 80 slider: w = 80, h = 60, radius 30, centre (50, 40), arc radius 15.5 and line
    // width min (15, 5) = 5.
    return {(float)(w / 2 + 10), (float)(h / 2 + 10), radius - 14.5f, juce::jmin (radius * 0.5f, 5.0f)};
}

float BRImageSlider::getValueAngle ()
{
    const auto params = getRotaryParameters ();
    const auto p = (float)valueToProportionOfLength (getValue ());
    return params.startAngleRadians + p * (params.endAngleRadians - params.startAngleRadians);
}

juce::Point<float> BRImageSlider::getThumbPosition ()
{
    const auto p = (float)valueToProportionOfLength (getValue ());
    // Half the image size is what is drawn, so the travel ends where the half-size thumb meets the
    // far edge.
    const auto thumbW = (float)thumbImage.getWidth () * 0.5f;
    const auto thumbH = (float)thumbImage.getHeight () * 0.5f;

    if (isHorizontalStyle ())
        return {((float)getWidth () - thumbW) * p, 0.0f};
    if (isVerticalStyle ())
        return {0.0f, ((float)getHeight () - thumbH) * (1.0f - p)};

    // The 14 px offset centres the 56 x 56 artwork (28 x 28 on screen) on the arc point.
    const auto g = getRotaryGeometry ();
    // JUCE's rotary angles run clockwise from twelve o'clock; subtracting half pi gives the angle
    // cos and sin expect from the x axis.
    const auto angle = getValueAngle () - juce::MathConstants<float>::halfPi;
    return {g.centreX + g.arcRadius * std::cos (angle) - 14.0f, g.centreY + g.arcRadius * std::sin (angle) - 14.0f};
}

void BRImageSlider::paintRotaryArcs (juce::Graphics& g)
{
    const auto geometry = getRotaryGeometry ();
    // A slider too small to give a positive arc radius draws no arcs.
    if (geometry.arcRadius <= 0.0f)
        return;

    const auto params = getRotaryParameters ();
    const juce::PathStrokeType stroke (geometry.lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path background;
    background.addCentredArc (geometry.centreX, geometry.centreY, geometry.arcRadius, geometry.arcRadius, 0.0f,
                              params.startAngleRadians, params.endAngleRadians, true);
    g.setColour (findColour (rotarySliderOutlineColourId));
    g.strokePath (background, stroke);

    const auto* parent = getParentComponent ();
    // When the slider or its direct parent is disabled, only the outline arc is drawn.
    if (isEnabled () && (parent == nullptr || parent->isEnabled ()))
    {
        juce::Path value;
        value.addCentredArc (geometry.centreX, geometry.centreY, geometry.arcRadius, geometry.arcRadius, 0.0f,
                             params.startAngleRadians, getValueAngle (), true);
        g.setColour (findColour (rotarySliderFillColourId));
        g.strokePath (value, stroke);
    }
}

void BRImageSlider::paint (juce::Graphics& g)
{
    const auto trackColour = findColour (trackColourId);

    if (isHorizontalStyle ())
    {
        // Any transparency in the track colour, even partial, hides the track.
        if (trackColour.getAlpha () == 255)
        {
            g.setColour (trackColour);
            g.fillRoundedRectangle (10.0f, 13.0f, (float)getWidth (), 5.0f, 2.5f);
        }
    }
    else if (isVerticalStyle ())
    {
        if (trackColour.getAlpha () == 255)
        {
            g.setColour (trackColour);
            g.fillRoundedRectangle (13.0f, 10.0f, 5.0f, (float)getHeight (), 2.5f);
        }
    }
    else if (isRotaryStyle ())
    {
        paintRotaryArcs (g);
    }
    else
    {
        // Styles outside the three groups draw neither a track nor a thumb.
        return;
    }

    if (!thumbImage.isValid ())
        return;

    const auto topLeft = getThumbPosition ();
    // The track or arc colours just set may carry alpha; resetting opacity keeps the thumb fully
    // opaque.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (thumbImage,
                 {topLeft.x, topLeft.y, (float)thumbImage.getWidth () * 0.5f, (float)thumbImage.getHeight () * 0.5f},
                 juce::RectanglePlacement::stretchToFit);
}
