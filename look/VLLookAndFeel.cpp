/*
 * Gives the program its dark, flat look by overriding drawing hooks of JUCE's LookAndFeel_V4. The
 * constructor sets the palette and the process-wide fallback font. getTypefaceForFont maps the
 * framework's default sans, serif and mono names to names chosen once per process from the stored
 * language. On Linux and BSD it may wrap the typeface in a FallbackTypeface, either to fake a
 * missing bold face or to draw characters the face lacks from the fallback family. Menu items are
 * measured and drawn through the shared MenuItemLayout so that widths agree, and window buttons
 * are built from the paths in the anonymous namespace.
 */
#include "look/VLLookAndFeel.h"
#include "app/Fonts.h"
#include "look/CadrelleWindowButton.h"
#include "look/EmbeddedImage.h"
#include "look/FallbackTypeface.h"

namespace
{
    // The framework asks for default typefaces lazily; the language is settled before the first window exists.
    const DefaultTypefaceNames& processTypefaceNames ()
    {
        // The names are computed on the first call, from the language stored at that moment. Every
        // later call returns the same object, even if the stored language changes afterwards.
        static const DefaultTypefaceNames names = defaultTypefaceNames (storedLanguage ());
        return names;
    }

    bool enabledWithParent (const juce::Component& c)
    {
        const auto* parent = c.getParentComponent ();
        // True only when the component and its direct parent are both enabled; a component with no
        // parent counts as enabled, and ancestors above the parent are not looked at.
        return c.isEnabled () && (parent == nullptr || parent->isEnabled ());
    }

    juce::Path crossShape ()
    {
        // Drawn in a unit square, with the 0.35 line thickness relative to that square.
        juce::Path p;
        p.addLineSegment ({0.0f, 0.0f, 1.0f, 1.0f}, 0.35f);
        p.addLineSegment ({1.0f, 0.0f, 0.0f, 1.0f}, 0.35f);
        return p;
    }

    juce::Path minimiseShape ()
    {
        juce::Path p;
        p.addLineSegment ({0.0f, 0.5f, 1.0f, 0.5f}, 0.25f);
        return p;
    }

    juce::Path plusShape ()
    {
        juce::Path p;
        p.addLineSegment ({0.5f, 0.0f, 0.5f, 1.0f}, 0.25f);
        p.addLineSegment ({0.0f, 0.5f, 1.0f, 0.5f}, 0.25f);
        return p;
    }

    // Unlike the other shapes, this one is laid out on a 0..100 grid: an open corner running from
    // (45,100) round the top left to (100,45), plus a square from (45,45) to (145,145).
    juce::Path fullScreenShape ()
    {
        juce::Path p;
        p.startNewSubPath (45.0f, 100.0f);
        p.lineTo (0.0f, 100.0f);
        p.lineTo (0.0f, 0.0f);
        p.lineTo (100.0f, 0.0f);
        p.lineTo (100.0f, 45.0f);
        p.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        juce::Path outline;
        // The lines are turned into their 30-wide stroke outline, so filling the returned path
        // draws them as thick lines.
        juce::PathStrokeType (30.0f).createStrokedPath (outline, p);
        return outline;
    }
} // namespace

// Starts from V4's dark scheme; only the colour ids set below are overridden, and all others keep
// the scheme's values.
VLLookAndFeel::VLLookAndFeel () : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme ())
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff2d343b));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffb8bbbf));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff5c7a91));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff202428));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff313840));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xff8c8c8c));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff5273b6));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffdedede));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff8c8c8c));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff202428));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xff8c8c8c));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff202428));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::buttonColourId, juce::Colour (0xff202428));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff8c8c8c));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff8c8c8c));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff5c5c5c));
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff1c2026));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xffd4ecf3));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xff364250));
    setColour (juce::DocumentWindow::textColourId, juce::Colour (0xffffffff));
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff0e0e0d));
    setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff202428));
    setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff8c8c8c));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xff3d527d));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffe6faff));

    // Calling processTypefaceNames here fixes the language for the process. An empty fallback name
    // leaves JUCE's own fallback font as it was.
    if (const auto& fallback = processTypefaceNames ().fallback; fallback.isNotEmpty ())
        juce::Font::setFallbackFontName (fallback);
}

juce::Typeface::Ptr VLLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& names = processTypefaceNames ();
    const auto& requested = font.getTypefaceName ();
    juce::String name;
    // Only the framework's placeholder default names are replaced by the language's choices; any
    // other requested name goes through platformTypefaceName.
    if (requested == juce::Font::getDefaultSansSerifFontName ())
        name = names.sans;
    else if (requested == juce::Font::getDefaultSerifFontName ())
        name = names.serif;
    else if (requested == juce::Font::getDefaultMonospacedFontName ())
        name = names.mono;
    else
        name = platformTypefaceName (requested);

    juce::Font resolved (font);
    // A chosen name that is empty or not installed is ignored, and JUCE resolves the font under
    // the name that was requested.
    if (name.isNotEmpty () && juce::Font::findAllTypefaceNames ().contains (name))
        resolved.setTypefaceName (name);
    auto typeface = juce::Font::getDefaultTypefaceForFont (resolved);

#if JUCE_LINUX || JUCE_BSD
    // A null typeface is passed on unchanged, since neither a wrapper nor a synthetic bold can be
    // built from it.
    if (typeface == nullptr)
        return typeface;

    // JUCE answers a bold request in a family without a bold face with its regular face, and draws it as it is.
    if (font.isBold () && !isBoldFace (*typeface))
        if (auto bold = syntheticBold (typeface, font); bold != nullptr)
            return bold;

    // FreeType typefaces draw characters they lack as boxes rather than asking the fallback typeface.
    const auto& fallbackName = names.fallback;
    // No wrapper is built when the typeface already is the fallback family, or when its name
    // starts with "IPA".
    if (fallbackName.isNotEmpty () && typeface->getName () != fallbackName && !typeface->getName ().startsWith ("IPA"))
    {
        juce::Font fallbackFont (font);
        fallbackFont.setTypefaceName (fallbackName);
        if (auto fallback = juce::Font::getDefaultTypefaceForFont (fallbackFont); fallback != nullptr)
        {
            // A bold request is emboldened in the fallback family only when that family has no
            // bold face of its own.
            const auto emboldening =
                font.isBold () && !isBoldFace (*fallback) ? FallbackTypeface::boldEmboldening : 0.0f;
            return new FallbackTypeface (typeface->getName (), typeface->getStyle (), typeface->getAscent (),
                                         {typeface}, {fallback, 1.0f, emboldening});
        }
    }
#endif
    return typeface;
}

bool VLLookAndFeel::isBoldFace (juce::Typeface& typeface)
{
    // Judged by the style name alone: any style containing "Bold" in any case, such as "Bold
    // Italic" or "SemiBold", counts.
    return typeface.getStyle ().containsIgnoreCase ("Bold");
}

juce::Typeface::Ptr VLLookAndFeel::syntheticBold (juce::Typeface::Ptr regular, const juce::Font& font)
{
    const auto latinName = boldLatinStandInTypefaceName ();
    if (latinName.isEmpty () || !juce::Font::findAllTypefaceNames ().contains (latinName))
        return nullptr;

    juce::Font latinFont (font);
    latinFont.setTypefaceName (latinName);
    auto latin = juce::Font::getDefaultTypefaceForFont (latinFont);
    if (latin == nullptr || !isBoldFace (*latin))
        return nullptr;

    // The stand-in's capitals are made as tall as the family's own, so bold and regular text match in size.
    const auto capitalHeight = [] (juce::Typeface& t)
    {
        juce::Path h;
        t.getOutlineForGlyph ('H', h);
        return h.getBounds ().getHeight ();
    };
    const auto latinCapitals = capitalHeight (*latin);
    const auto scale = latinCapitals > 0.0f ? capitalHeight (*regular) / latinCapitals : 1.0f;

    // The result keeps the regular face's name and ascent but reports the style "Bold", so
    // isBoldFace accepts it.
    return new FallbackTypeface (regular->getName (), "Bold", regular->getAscent (), {latin, scale},
                                 {regular, 1.0f, FallbackTypeface::boldEmboldening});
}

//==============================================================================
void VLLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                          bool isMouseOverButton, bool isButtonDown)
{
    // One pixel is taken off each size so that the outline, offset by 0.5, lies within the button.
    // A button 1 px wide or high, or smaller, draws nothing.
    const auto width = (float)button.getWidth () - 1.0f;
    const auto height = (float)button.getHeight () - 1.0f;
    if (!(width > 0.0f && height > 0.0f))
        return;

    // A button holding the keyboard focus, itself or through a child, is drawn more saturated
    // (x1.3) than the others (x0.9).
    auto base = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f);
    const auto alphaFactor = enabledWithParent (button) ? 0.9f : 0.5f;
    // For example, an opaque colour's alpha of 255 becomes 230 when the button and its parent are
    // enabled, and 128 otherwise.
    base = base.withAlpha ((juce::uint8)juce::jmin (255, juce::roundToInt ((float)base.getAlpha () * alphaFactor)));

    // A pressed state wins over hovering, and it shifts the colour twice as far.
    if (isButtonDown)
        base = base.contrasting (0.2f);
    else if (isMouseOverButton)
        base = base.contrasting (0.1f);

    const auto left = button.isConnectedOnLeft ();
    const auto right = button.isConnectedOnRight ();
    const auto top = button.isConnectedOnTop ();
    const auto bottom = button.isConnectedOnBottom ();

    juce::Path outline;
    // A corner is rounded only when neither of its two sides joins another button, so a group of
    // connected buttons reads as one shape.
    outline.addRoundedRectangle (0.5f, 0.5f, width, height, 4.0f, 4.0f, !(left || top), !(right || top),
                                 !(left || bottom), !(right || bottom));
    g.setColour (base);
    g.fillPath (outline);
    // Every button outline uses the class's fixed outline colour, whatever its background colour.
    g.setColour (juce::Colour (outlineColour));
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}

void VLLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The font is three quarters of the button height, at most 15. For example, a button 16 px
    // high gets 12, a tick width of 13.2, and text starting at x = 29.
    const auto fontSize = juce::jmin ((float)button.getHeight () * 0.75f, 15.0f);
    const auto tickWidth = fontSize * 1.1f;

    // If the embedded image is missing or invalid, only the text is drawn.
    const auto image = embeddedImage (button.getToggleState () ? "PropRadioBtn_ON_png" : "PropRadioBtn_OFF_png");
    // The image is drawn at half its pixel size, from the top left corner.
    if (image.isValid ())
        g.drawImage (image, 0, 0, image.getWidth () / 2, image.getHeight () / 2, 0, 0, image.getWidth (),
                     image.getHeight ());

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);
    // The opacity is set after the colour, so a button disabled by itself or its parent draws its
    // text at half strength.
    if (!enabledWithParent (button))
        g.setOpacity (0.5f);

    const auto textX = juce::roundToInt (tickWidth) + 16;
    g.drawFittedText (button.getButtonText (), textX, 0, juce::jmax (button.getWidth () - textX, 0) - 2,
                      button.getHeight (), juce::Justification::centredLeft, 10);
}

//==============================================================================
void VLLookAndFeel::drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    juce::Path shape;
    juce::Colour colour;
    juce::String mark;
    // A warning is a triangle with rounded corners and "!". Every other type is a circle, with "i"
    // for the info icon and "?" for anything else.
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        shape.addTriangle (area.getCentreX (), area.getY (), area.getRight (), area.getBottom (), area.getX (),
                           area.getBottom ());
        shape = shape.createPathWithRoundedCorners (4.0f);
        colour = juce::Colour (0xffe8a33d);
        mark = "!";
    }
    else
    {
        shape.addEllipse (area);
        colour = juce::Colour (0xff5c7a91);
        mark = type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
    }
    g.setColour (colour);
    g.fillPath (shape);

    // On a warning, the mark sits in the lower 70% of the area, where the triangle is wide.
    const auto markArea =
        type == juce::MessageBoxIconType::WarningIcon ? area.withTrimmedTop (area.getHeight () * 0.3f) : area;
    g.setColour (juce::Colour (0xff1c2026));
    // The mark's font height is 70% of the area it is centred in.
    g.setFont (juce::Font (markArea.getHeight () * 0.7f, juce::Font::bold));
    g.drawText (mark, markArea, juce::Justification::centred, false);
}

void VLLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                  juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // A 30 px band in the outline colour runs across the top of the alert window.
    g.fillRect (0, 0, alert.getWidth (), 30);

    auto text = textArea;
    const auto type = alert.getAlertType ();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The window reserves 80 px beside the text for the icon; without it an error and a notice look alike.
        constexpr int iconSpace = 80;
        // The icon is a fixed 52 px square at y = 42, 10 px right of the text area's left edge.
        const juce::Rectangle<float> iconArea ((float)textArea.getX () + 10.0f, 42.0f, 52.0f, 52.0f);
        drawAlertIcon (g, type, iconArea);
        // The text is moved right by the space kept for the icon only when an icon is drawn.
        text = text.withTrimmedLeft (iconSpace);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, text.toFloat ());
}

//==============================================================================
VLLookAndFeel::MenuItemLayout::MenuItemLayout (VLLookAndFeel& lookAndFeel, int itemHeight)
    : font (lookAndFeel.getPopupMenuFont ())
{
    // The item is drawn inside a 1 px border: its text is at most 1/1.3 of the height within.
    maxFontHeight = (float)(itemHeight - 2) / 1.3f;
    // For a 29 px item, (29 - 2) / 1.3 is about 20.8, so the 17 px menu font is kept; only larger
    // fonts are shrunk.
    if (font.getHeight () > maxFontHeight)
        font.setHeight (maxFontHeight);
    // The icon column is as wide as the greatest font height: 21 px for a 29 px item.
    iconWidth = juce::roundToInt (maxFontHeight);
    shortcutFont = font;
    // The shortcut is set at three quarters of the item font's height and squeezed to 95% width.
    shortcutFont.setHeight (font.getHeight () * 0.75f);
    shortcutFont.setHorizontalScale (0.95f);
}

int VLLookAndFeel::MenuItemLayout::shortcutReserve (const juce::String& shortcut) const
{
    // An item without a shortcut still keeps a 3 px margin at the right of its text.
    if (shortcut.isEmpty ())
        return 3;
    // At least 50 px, and always the shortcut's own width and a gap: long shortcuts would otherwise run into the text.
    const auto shortcutWidth = (int)std::ceil (shortcutFont.getStringWidthFloat (shortcut));
    // For example, a shortcut 30 px wide reserves 50 px, and one 60 px wide reserves 72 px.
    return juce::jmax (50, shortcutWidth + shortcutGap);
}

juce::Font VLLookAndFeel::getPopupMenuFont ()
{
    return gothicFont (17.0f, juce::Font::plain);
}

void VLLookAndFeel::getIdealPopupMenuItemSize (const juce::String& measuredText, bool isSeparator, int, int& idealWidth,
                                               int& idealHeight)
{
    // Separators are 10 px high and items 29 px. The standard item height the framework passes is
    // ignored.
    idealHeight = isSeparator ? 10 : 29;
    if (isSeparator)
    {
        idealWidth = 50;
        return;
    }

    // The framework measures an item with a shortcut as its text, three spaces and the shortcut; no shortcut
    // description holds three spaces, so the last three split them.
    const juce::String separator ("   ");
    // For example, "Open   Ctrl+O" splits into "Open" and "Ctrl+O". Text with no three spaces is
    // taken whole, with an empty shortcut.
    const auto split = measuredText.lastIndexOf (separator);
    const auto text = split < 0 ? measuredText : measuredText.substring (0, split);
    const auto shortcut = split < 0 ? juce::String () : measuredText.substring (split + separator.length ());

    // The layout is built for the ideal height, so the font it measures with is the one used when
    // an item of that height is drawn.
    const MenuItemLayout layout (*this, idealHeight);
    // The extra pixel guards against rounding, so that fitted text is not squeezed.
    const auto textWidth = (int)std::ceil (layout.font.getStringWidthFloat (text)) + 1;
    const auto needed =
        2 * MenuItemLayout::sidePadding + layout.iconWidth + textWidth + layout.shortcutReserve (shortcut);
    // For example, with 100 px of text and a short shortcut, 12 + 21 + 101 + 50 = 184, which is
    // raised to the 254 px minimum.
    idealWidth = juce::jmax (254, needed);
}

void VLLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        // The separator is a 1 px line across the middle, 5 px in from each side, drawn in the
        // menu text colour at 30% alpha.
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt ((float)r.getHeight () * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // An explicit text colour passed by the caller overrides the palette, but not on a highlighted
    // active item.
    auto colour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    // Only active items are highlighted; an inactive item under the mouse still draws at half
    // alpha.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The earlier 1 px border plus this inset make sidePadding, so the text starts where measuring
    // assumed. Items narrower than 100 px get at most a twentieth of their width.
    r.reduce (juce::jmin (MenuItemLayout::sidePadding - 1, area.getWidth () / 20), 0);

    const MenuItemLayout layout (*this, area.getHeight ());
    const auto& font = layout.font;
    const auto maxFontHeight = layout.maxFontHeight;
    g.setFont (font);

    // The icon column is always taken, even with no icon or tick, so the text of every item in a
    // menu lines up.
    const auto iconArea = r.removeFromLeft (layout.iconWidth).toFloat ();
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        // The extra gap of half the font height follows an icon only, not a tick.
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        // The tick is fitted into the icon column, narrowed by a fifth of its width on each side.
        g.fillPath (tick,
                    tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth () / 5, 0).toFloat (), true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the full menu font's ascent, not from the layout's possibly
        // shrunk font.
        const auto arrowH = 0.6f * getPopupMenuFont ().getAscent ();
        // The arrow's width comes off the right of r, so the text and the shortcut end before it.
        const auto x = (float)r.removeFromRight ((int)arrowH).getX ();
        const auto halfH = (float)r.getCentreY ();
        juce::Path arrow;
        arrow.startNewSubPath (x, halfH - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, halfH);
        arrow.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (arrow, juce::PathStrokeType (2.0f));
    }

    // The item text stays clear of the shortcut, which is right-aligned in the full width.
    g.drawFittedText (text, r.withTrimmedRight (layout.shortcutReserve (shortcutKeyText)),
                      juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty ())
    {
        g.setFont (layout.shortcutFont);
        // The shortcut is right-aligned in the whole of r, which includes the reserve trimmed from
        // the text's copy above.
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

//==============================================================================
void VLLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW,
                                  int buttonH, juce::ComboBox& box)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float)width, (float)height);
    g.setColour (box.findColour (juce::ComboBox::buttonColourId));
    g.fillRoundedRectangle (bounds, 4.0f);

    // Focused or not, the outline keeps one colour: the dark palette has no separate focus colour for boxes.
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, 6.0f, 2.0f);

    juce::Path arrow;
    // A downward triangle: its tip at 70% of the button's height, its base at 40%, spanning 30% to
    // 70% of its width.
    arrow.addTriangle ((float)buttonX + (float)buttonW * 0.5f, (float)buttonY + (float)buttonH * 0.7f,
                       (float)buttonX + (float)buttonW * 0.7f, (float)buttonY + (float)buttonH * 0.4f,
                       (float)buttonX + (float)buttonW * 0.3f, (float)buttonY + (float)buttonH * 0.4f);
    // The arrow fades to 30% when the box or its parent is disabled.
    g.setColour (
        box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (enabledWithParent (box) ? 1.0f : 0.3f));
    g.fillPath (arrow);
}

void VLLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label keeps a 1 px inset and ends 30 px short of the right edge.
    label.setBounds (1, 1, box.getWidth () - 30, box.getHeight () - 2);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void VLLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                bool drawTitleTextOnLeft)
{
    // A bar with zero width or height draws nothing.
    if (w * h == 0)
        return;

    // The whole bar, title area included, is filled with the class's outline colour.
    g.fillAll (juce::Colour (outlineColour));

    const auto font = uiFont (14.0f, juce::Font::bold);
    g.setFont (font);
    auto textW = (int)std::ceil (font.getStringWidthFloat (window.getName ()));

    int iconW = 0, iconH = 0;
    if (icon != nullptr && icon->isValid ())
    {
        iconH = (int)font.getHeight ();
        // The icon is as high as the font and keeps its aspect ratio, plus a 4 px gap. For
        // example, a 32 x 32 icon with a 14 px font takes 18 px.
        iconW = icon->getWidth () * iconH / icon->getHeight () + 4;
    }

    // The icon and text together are limited to the title space; drawText ends a name that still
    // does not fit with an ellipsis.
    textW = juce::jmin (titleSpaceW, textW + iconW);
    // When centred, the block is centred in the whole bar, but never starts left of the title
    // space. The next step moves it left if it would run past the title space's right end.
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr && icon->isValid ())
    {
        g.setOpacity (window.isActiveWindow () ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // A text colour set on the window or on this look-and-feel wins. Otherwise the colour
    // contrasts with the window background, more strongly when the window is active.
    if (window.isColourSpecified (juce::DocumentWindow::textColourId) ||
        isColourSpecified (juce::DocumentWindow::textColourId))
        g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    else
        g.setColour (window.getBackgroundColour ().contrasting (window.isActiveWindow () ? 0.7f : 0.4f));

    g.drawText (window.getName (), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

juce::Button* VLLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // The maximise button is given two different paths, and the other buttons the same path twice.
    // Any other button type returns null.
    if (buttonType == juce::DocumentWindow::closeButton)
        return new CadrelleWindowButton ("close", juce::Colour (0xffdd1100), crossShape (), crossShape ());
    if (buttonType == juce::DocumentWindow::minimiseButton)
        return new CadrelleWindowButton ("minimise", juce::Colour (0xffaa8811), minimiseShape (), minimiseShape ());
    if (buttonType == juce::DocumentWindow::maximiseButton)
        return new CadrelleWindowButton ("maximise", juce::Colour (0xff119911), plusShape (), fullScreenShape ());
    return nullptr;
}
