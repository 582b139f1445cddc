#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider drawn as a flat track (linear styles) or two arcs (rotary styles) with an image thumb.
    The thumb artwork is double resolution and drawn at half size. No text or value is painted.
    Colours: trackColourId (linear track, drawn only when fully opaque), rotarySliderOutlineColourId and
    rotarySliderFillColourId (rotary arcs). Message thread only. */
class BRImageSlider final : public juce::Slider
{
public:
    BRImageSlider ();

    void setThumbImage (const juce::Image& image);
    const juce::Image& getThumbImage () const noexcept { return thumbImage; }

    /** The top-left corner where the half-size thumb is drawn for the current value and size. */
    juce::Point<float> getThumbPosition ();

    void paint (juce::Graphics& g) override;

private:
    struct RotaryGeometry
    {
        float centreX, centreY, arcRadius, lineWidth;
    };
    RotaryGeometry getRotaryGeometry () const;
    float getValueAngle ();
    bool isHorizontalStyle () const;
    bool isVerticalStyle () const;
    bool isRotaryStyle () const;
    void paintRotaryArcs (juce::Graphics& g);

    juce::Image thumbImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BRImageSlider)
};
