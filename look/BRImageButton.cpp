/*
 * Draws an image button from four state images and, optionally, its text over the artwork. The
 * image follows the button's state, with fallbacks for missing over and down images. `paintButton`
 * places the image with `placeImage` and remembers where it went. `paintText` breaks the text into
 * balanced lines, shrinking the font when the lines exceed `maxTextLines`. Keys are refused and
 * double-clicks are handed on to the parent.
 */
#include "look/BRImageButton.h"
#include "app/Fonts.h"
#include "look/LineBreaker.h"

BRImageButton::BRImageButton (const juce::String& name)
    : juce::ImageButton (name), textFont (uiFont (10.0f, juce::Font::bold))
{
    // The name doubles as the button text, drawn only once `drawsText` is set.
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

// Turns on text drawing and shrinking and sets the four state text colours. It overwrites any
// colours set before for these IDs.
void BRImageButton::setCaption (const juce::String& text, const juce::Font& font, juce::BorderSize<int> insets,
                                juce::Justification justification, int maxLines)
{
    setButtonText (text);
    textFont = font;
    textInsets = insets;
    textJustification = justification;
    maxTextLines = maxLines;
    shrinksText = true;
    drawsText = true;
    const juce::Colour grey (0xffb8bbbf);
    setColour (textColourId, grey);
    setColour (textColourOverId, juce::Colour (0xffe3e6e9));
    setColour (textColourDownId, juce::Colours::white);
    setColour (textColourDisabledId, grey.withAlpha (0.3f));
    repaint ();
}

// Only the direct parent is checked, not ancestors further up.
bool BRImageButton::isDisabledHere () const
{
    const auto* parent = getParentComponent ();
    return !isEnabled () || (parent != nullptr && !parent->isEnabled ());
}

// A toggled-on button looks pressed. A missing down image falls back to over, then to normal. A
// disabled button shows `disabledImage` even when it is empty, so it then draws nothing.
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

// Example: a 100x40 button and a 120x60 image give ratio 0.5, above 40/100 = 0.4, so the width is
// limited to round(40 / 0.5) = 80 and the result is {10, 0, 80, 40}. Unscaled or zero-size images
// keep their own size and are centred.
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

    // Stored for `getImageBounds`. An invalid image returns early above, leaving the old bounds
    // and drawing no text.
    imageBounds = placeImage (image.getWidth (), image.getHeight ());
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, imageBounds.getX (), imageBounds.getY (), imageBounds.getWidth (), imageBounds.getHeight (), 0,
                 0, image.getWidth (), image.getHeight ());

    if (drawsText)
    {
        g.setColour (getTextColour ());
        paintText (g, textInsets.subtractedFrom (getLocalBounds ()).toFloat ());
    }
}

void BRImageButton::paintText (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto text = getButtonText ();
    // A single unshrunk line is clipped by `drawText` with an ellipsis instead of going through
    // the line breaker.
    if (maxTextLines <= 1 && !shrinksText)
    {
        g.setFont (textFont);
        g.drawText (text, area, textJustification, true);
        return;
    }
    // The full size on as many lines as allowed; a smaller size (down to 3/4) only when they do not suffice.
    auto font = textFont;
    const auto smallest = textFont.getHeight () * 0.75f;
    auto lines = LineBreaker::balancedLines (text, font, area.getWidth ());
    // Steps of 0.5 from the full height: a 10-pixel font tries 9.5, 9, 8.5 and 8, and stops at 7.5
    // at the latest.
    while (lines.size () > maxTextLines && font.getHeight () > smallest)
    {
        font.setHeight (font.getHeight () - 0.5f);
        lines = LineBreaker::balancedLines (text, font, area.getWidth ());
    }
    // Whatever lines remain beyond the limit are cut to at least one line at the final font.
    lines = LineBreaker::limited (lines, juce::jmax (1, maxTextLines), font, area.getWidth ());
    const auto lineHeight = font.getHeight ();
    // The block of lines is centred on the area: 2 lines of 10 pixels in an area centred at 20
    // start at y = 10.
    auto y = area.getCentreY () - lineHeight * (float)lines.size () * 0.5f;
    g.setFont (font);
    for (const auto& line : lines)
    {
        g.drawText (line, juce::Rectangle<float> (area.getX (), y, area.getWidth (), lineHeight),
                    textJustification.getOnlyHorizontalFlags () | juce::Justification::verticallyCentred, false);
        y += lineHeight;
    }
}

bool BRImageButton::keyPressed (const juce::KeyPress&)
{
    // Returning false lets the key press travel on to the parent instead of clicking the button.
    return false;
}

void BRImageButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The event is converted to the parent's coordinates, so a double-click on the button acts as
    // one on the parent.
    if (auto* parent = getParentComponent ())
        parent->mouseDoubleClick (e.getEventRelativeTo (parent));
}
