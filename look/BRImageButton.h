#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button painted from four state images (normal, over, down, disabled), optionally with its text.
    Images are scaled into the button keeping their proportions and aligned to its bottom edge, so the
    double-resolution artwork is drawn at half size in a button of half its pixel size. Message thread only. */
class BRImageButton final : public juce::ImageButton
{
public:
    enum ColourIds
    {
        textColourId = 0x1005010,
        textColourOverId = 0x1005011,
        textColourDownId = 0x1005012,
        textColourDisabledId = 0x1005013
    };

    explicit BRImageButton (const juce::String& name = {});

    /** Callers pass their artwork families as normal = OFF, over = HOVER, down = ON, disabled = DIS. */
    void setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                    const juce::Image& disabled);
    void setTextFont (const juce::Font& font);
    const juce::Font& getTextFont () const noexcept { return textFont; }

    /** The image for the button's own state (an empty image draws nothing). */
    juce::Image getCurrentImage () const;
    /** The text colour for the button's own state. */
    juce::Colour getTextColour () const;
    /** Where the image was drawn by the last paint, in button pixels. */
    juce::Rectangle<int> getImageBounds () const noexcept { return imageBounds; }
    /** Where an image of the given size is placed in the current button size. */
    juce::Rectangle<int> placeImage (int imageWidth, int imageHeight) const;

    bool scaleImage = true;
    bool keepProportions = true;
    bool drawsText = false;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isDown) override;
    /** Keys never trigger the button; they pass on to the parent. */
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    bool isDisabledHere () const;

    juce::Image normalImage, overImage, downImage, disabledImage;
    juce::Rectangle<int> imageBounds;
    juce::Font textFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BRImageButton)
};
