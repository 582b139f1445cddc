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
    /** Writes the text over the artwork as its caption would be drawn: the font, in the artwork's content colours
        (grey, lighter under the mouse, white when down or on, faint when disabled), inside the insets (button
        pixels), on up to maxLines lines. The artwork of such buttons carries no text of its own, so the caption can
        be translated. */
    void setCaption (const juce::String& text, const juce::Font& font, juce::BorderSize<int> insets,
                     juce::Justification justification, int maxLines = 2);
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
    /** Whether the button writes its text over the image, in the text font and colours, inside textInsets (button
        pixels) with textJustification, on up to maxTextLines lines broken by LineBreaker and centred vertically;
        what still does not fit ends with an ellipsis. */
    bool drawsText = false;
    juce::BorderSize<int> textInsets{0, 40, 0, 56};
    juce::Justification textJustification = juce::Justification::centred;
    int maxTextLines = 1;
    /** Whether a text too wide for one line first gets a smaller font (down to 3/4 of its height). */
    bool shrinksText = false;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isDown) override;
    /** Keys never trigger the button; they pass on to the parent. */
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    bool isDisabledHere () const;
    void paintText (juce::Graphics& g, juce::Rectangle<float> area) const;

    juce::Image normalImage, overImage, downImage, disabledImage;
    juce::Rectangle<int> imageBounds;
    juce::Font textFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BRImageButton)
};
