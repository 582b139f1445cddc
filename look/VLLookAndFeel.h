#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's dark, flat look: recoloured standard widgets, flat title bars with CadrelleWindowButtons, and
    its own menu items, alert boxes, button backgrounds, toggle buttons and combo boxes.
    One instance is the default look-and-feel for the whole run; it must outlive every component using it.
    The framework's default typeface names follow the stored language, fixed once per process. Bold fonts draw
    bold even in families without a bold face, and Japanese text draws in every family. Message thread. */
class VLLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    VLLookAndFeel ();

    static constexpr juce::uint32 outlineColour = 0xff313840;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont () override;
    /** Items are 254 x 29 px (separators 50 x 10), wider when their text and shortcut need more room. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;

private:
    /** Where a menu item's parts go, shared by measuring and drawing so that both agree. Pixels. */
    struct MenuItemLayout
    {
        MenuItemLayout (VLLookAndFeel&, int itemHeight);
        /** The room kept free at the right of the item text for the shortcut (3 px when there is none). */
        int shortcutReserve (const juce::String& shortcut) const;

        static constexpr int sidePadding = 6; // the 1 px border and 5 px inside it, on each side
        static constexpr int shortcutGap = 12;
        juce::Font font, shortcutFont;
        float maxFontHeight;
        int iconWidth;
    };

    static bool isBoldFace (juce::Typeface&);
    /** A bold face for a family that has none: Latin from the bold stand-in family scaled to the family's capital
        height, everything else from the family's regular face with thickened strokes. Null when the stand-in is
        missing. */
    static juce::Typeface::Ptr syntheticBold (juce::Typeface::Ptr regular, const juce::Font&);
    static void drawAlertIcon (juce::Graphics&, juce::MessageBoxIconType, juce::Rectangle<float> area);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLLookAndFeel)
};
