#include "look/BRImageButton.h"
#include "app/Fonts.h"

BRImageButton::BRImageButton (const juce::String& name)
    : juce::ImageButton (name), textFont (uiFont (10.0f, juce::Font::bold))
{
    setButtonText (name);
}

void BRImageButton::setImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                               const juce::Image& disabled)
{
    normalImage = normal;
    overImage = over;
    downImage = down;
    disabledImage = disabled;
    repaint ();
}

void BRImageButton::setTextFont (const juce::Font& font)
{
    textFont = font;
    repaint ();
}

bool BRImageButton::isDisabledHere () const
{
    const auto* parent = getParentComponent ();
    return !isEnabled () || (parent != nullptr && !parent->isEnabled ());
}

juce::Image BRImageButton::getCurrentImage () const
{
    if (isDisabledHere ())
        return disabledImage;
    if (isDown () || getToggleState ())
        return downImage.isValid () ? downImage : (overImage.isValid () ? overImage : normalImage);
    if (isOver ())
        return overImage.isValid () ? overImage : normalImage;
    return normalImage;
}

juce::Colour BRImageButton::getTextColour () const
{
    if (isDisabledHere ())
        return findColour (textColourDisabledId);
    if (isDown () || getToggleState ())
        return findColour (textColourDownId);
    if (isOver ())
        return findColour (textColourOverId);
    return findColour (textColourId);
}

juce::Rectangle<int> BRImageButton::placeImage (int iw, int ih) const
{
    const auto w = getWidth ();
    const auto h = getHeight ();
    if (!scaleImage || iw <= 0 || ih <= 0)
        return {(w - iw) / 2, (h - ih) / 2, iw, ih};
    if (!keepProportions)
        return {0, 0, w, h};

    const auto ratio = (float)ih / (float)iw;
    int newW = w, newH = h;
    if (ratio > (float)h / (float)w)
        newW = juce::roundToInt ((float)h / ratio);
    else
        newH = juce::roundToInt ((float)w * ratio);
    // Bottom-aligned so the artwork's baseline stays put when a row of buttons has uneven heights.
    return {(w - newW) / 2, h - newH, newW, newH};
}

void BRImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto image = getCurrentImage ();
    if (!image.isValid ())
        return;

    imageBounds = placeImage (image.getWidth (), image.getHeight ());
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, imageBounds.getX (), imageBounds.getY (), imageBounds.getWidth (), imageBounds.getHeight (), 0,
                 0, image.getWidth (), image.getHeight ());

    if (drawsText)
    {
        g.setFont (textFont);
        g.setColour (getTextColour ());
        g.drawText (getButtonText (), 40, 0, getWidth () - 96, getHeight (), juce::Justification::centred, true);
    }
}

bool BRImageButton::keyPressed (const juce::KeyPress&)
{
    return false;
}

void BRImageButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent ())
        parent->mouseDoubleClick (e.getEventRelativeTo (parent));
}
