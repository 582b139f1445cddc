/*
 * Checks VLLookAndFeel's palette and drawing by rendering framework components through looktest
 * helpers and sampling pixels, opaque bounds and counts of near-coloured pixels. The components
 * are text, toggle and combo buttons, popup menu items, title bars, window buttons and alert
 * windows. paintInto gives a transparent canvas for calling look-and-feel draw methods directly.
 * lookAndFeel () supplies a shared instance, while the palette and typeface tests build their own
 * VLLookAndFeel. Expected colours are literal ARGB values, compared with tolerances that absorb
 * antialiasing.
 */
#include "app/Fonts.h"
#include "look/CadrelleWindowButton.h"
#include "look/EmbeddedImage.h"
#include "look/VLLookAndFeel.h"
#include "tests/look/LookTestSupport.h"

using looktest::countNear;
using looktest::render;

namespace
{
    using looktest::lookAndFeel;

    // Runs the callback on a fresh transparent w x h image, so every opaque pixel comes from that
    // callback.
    juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }
} // namespace

TEST (LookAndFeel, SetsEveryColourOfThePalette)
{
    // Pairs of a colour id and the exact ARGB value the look and feel must return for it.
    const std::pair<int, juce::uint32> table[] = {
        {juce::PopupMenu::backgroundColourId, 0xff2d343b},
        {juce::PopupMenu::textColourId, 0xffb8bbbf},
        {juce::PopupMenu::highlightedTextColourId, 0xffffffff},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff5c7a91},
        {juce::TextEditor::backgroundColourId, 0xff202428},
        {juce::TextEditor::outlineColourId, 0xff313840},
        {juce::TextEditor::textColourId, 0xff8c8c8c},
        {juce::TextEditor::highlightColourId, 0xff5273b6},
        {juce::TextEditor::highlightedTextColourId, 0xffdedede},
        {juce::TextEditor::focusedOutlineColourId, 0xff8c8c8c},
        {juce::ListBox::backgroundColourId, 0xff202428},
        {juce::CaretComponent::caretColourId, 0xff8c8c8c},
        {juce::TextButton::buttonColourId, 0xff202428},
        {juce::TextButton::textColourOffId, 0xffffffff},
        {juce::ComboBox::buttonColourId, 0xff202428},
        {juce::ComboBox::textColourId, 0xff8c8c8c},
        {juce::ComboBox::arrowColourId, 0xff8c8c8c},
        {juce::ComboBox::outlineColourId, 0xff5c5c5c},
        {juce::AlertWindow::backgroundColourId, 0xff1c2026},
        {juce::AlertWindow::textColourId, 0xffd4ecf3},
        {juce::AlertWindow::outlineColourId, 0xff364250},
        {juce::DocumentWindow::textColourId, 0xffffffff},
        {juce::ResizableWindow::backgroundColourId, 0xff0e0e0d},
        {juce::ProgressBar::backgroundColourId, 0xff202428},
        {juce::ProgressBar::foregroundColourId, 0xff8c8c8c},
        {juce::BubbleComponent::backgroundColourId, 0xff3d527d},
        {juce::TooltipWindow::textColourId, 0xffe6faff},
    };
    VLLookAndFeel lf;
    // A failing id is printed in hex.
    for (const auto& [id, argb] : table)
        EXPECT_EQ (lf.findColour (id).getARGB (), argb) << std::hex << id;
    // Colours the program does not set keep the dark scheme's.
    juce::LookAndFeel_V4 dark (juce::LookAndFeel_V4::getDarkColourScheme ());
    EXPECT_EQ (lf.findColour (juce::Slider::thumbColourId), dark.findColour (juce::Slider::thumbColourId));
    EXPECT_EQ (lf.findColour (juce::ScrollBar::thumbColourId), dark.findColour (juce::ScrollBar::thumbColourId));
}

// Over and down must each be brighter than the state before them, and a disabled button draws its
// background at half alpha.
TEST (LookAndFeel, ButtonBackgroundAlphaAndContrastFollowTheState)
{
    juce::TextButton button ("");
    button.setSize (100, 30);
    auto centre = [&button] { return render (button).getPixelAt (50, 15); };

    const auto normal = centre ();
    EXPECT_NEAR (normal.getAlpha (), 230, 1); // 0.9 of opaque

    button.setState (juce::Button::buttonOver);
    const auto over = centre ();
    button.setState (juce::Button::buttonDown);
    const auto down = centre ();
    EXPECT_GT (over.getPerceivedBrightness (), normal.getPerceivedBrightness ());
    EXPECT_GT (down.getPerceivedBrightness (), over.getPerceivedBrightness ());

    button.setState (juce::Button::buttonNormal);
    button.setEnabled (false);
    EXPECT_NEAR (centre ().getAlpha (), 128, 1); // half of opaque

    // Rounded corners, square where the button is connected to a neighbour.
    button.setEnabled (true);
    // A corner alpha under half shows a rounded corner.
    EXPECT_LT (render (button).getPixelAt (0, 0).getAlpha (), 128);
    // With ConnectedOnLeft, the top-left corner becomes square and takes the outline colour, while
    // the top-right corner stays rounded.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    auto image = render (button);
    EXPECT_TRUE (looktest::near (image.getPixelAt (0, 0), juce::Colour (VLLookAndFeel::outlineColour), 40));
    EXPECT_LT (image.getPixelAt (99, 0).getAlpha (), 128);
}

TEST (LookAndFeel, ToggleButtonAtSixteenPixels)
{
    juce::ToggleButton toggle ("Toggle text");
    toggle.setSize (200, 16);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto image = render (toggle);

    // 12 px text starting at x = round(13.2) + 16 = 29.
    juce::Image textOnly (juce::Image::ARGB, 200, 16, true);
    // Keeps only the near-white pixels from x = 24 on, leaving out the ring, so the bounds of the
    // text can be measured alone.
    for (int y = 0; y < 16; ++y)
        for (int x = 24; x < 200; ++x)
            if (looktest::near (image.getPixelAt (x, y), juce::Colours::white, 120))
                textOnly.setPixelAt (x, y, juce::Colours::white);
    const auto text = looktest::opaqueBounds (textOnly, 0);
    EXPECT_GE (text.getX (), 29);
    EXPECT_LE (text.getX (), 31);
    EXPECT_LE (text.getHeight (), 12);

    // The test is skipped only after the text checks above have run, when the build has no
    // embedded ring artwork.
    const auto ring = embeddedImage ("PropRadioBtn_ON_png");
    if (!ring.isValid ())
        GTEST_SKIP () << "the radio ring artwork is not embedded in this build";
    // 48 px artwork drawn at half size covers 24 px.
    EXPECT_EQ (ring.getWidth (), 48);
    // The ring is drawn at half size at the top-left: nothing of it right of x = 24 or below y = 24.
    juce::Image ringOnly (juce::Image::ARGB, 200, 16, true);
    // Copies only the pixels left of the text start at x = 29, so that only the ring is measured.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 29; ++x)
            ringOnly.setPixelAt (x, y, image.getPixelAt (x, y));
    const auto ringBounds = looktest::opaqueBounds (ringOnly, 16);
    EXPECT_GE (ringBounds.getX (), 0);
    EXPECT_LE (ringBounds.getRight (), 24);
}

// Normal items are 254 x 29 whatever their text, and separators are 50 x 10, ignoring the standard
// height passed in (-1 or 40).
TEST (LookAndFeel, PopupMenuItemsHaveFixedSizesUnlessTheirTextNeedsMore)
{
    auto& lf = lookAndFeel ();
    const juce::PopupMenu::Options options;
    for (const auto* text : {"", "a", "Open   ctrl + O"})
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSizeWithOptions (text, false, -1, w, h, options);
        EXPECT_EQ (w, 254) << text;
        EXPECT_EQ (h, 29) << text;
        lf.getIdealPopupMenuItemSizeWithOptions (text, true, 40, w, h, options);
        EXPECT_EQ (w, 50);
        EXPECT_EQ (h, 10);
    }

    // A text wider than the fixed width widens the item: the text and both 6 px margins fit.
    const juce::String longText ("A very long menu item text that would normally need far more room than this");
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSizeWithOptions (longText, false, -1, w, h, options);
    // The width must cover the string plus two 6 px margins.
    EXPECT_GE ((float)w, lf.getPopupMenuFont ().getStringWidthFloat (longText) + 12.0f);
    EXPECT_EQ (h, 29);
    lf.getIdealPopupMenuItemSizeWithOptions (longText, true, 40, w, h, options);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);

    const auto font = lf.getPopupMenuFont ();
    // This is the same height that gothicFont (17) gives.
    EXPECT_FLOAT_EQ (font.getHeight (), 19.0f);
    EXPECT_EQ (font.getTypefaceName (), platformTypefaceName ("Yu Gothic"));
}

TEST (LookAndFeel, PopupMenuItemKeepsTextClearOfTheShortcut)
{
    auto& lf = lookAndFeel ();
    const juce::String text ("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    const auto textColour = lf.findColour (juce::PopupMenu::textColourId);
    auto draw = [&] (const juce::String& shortcut, bool highlighted)
    {
        return paintInto (254, 29,
                          [&] (juce::Graphics& g)
                          {
                              lf.drawPopupMenuItem (g, {0, 0, 254, 29}, false, true, highlighted, false, false, text,
                                                    shortcut, nullptr, nullptr);
                          });
    };

    // r spans x = 6 .. 247; without shortcut the text may reach 244, with one it stops at 197.
    EXPECT_GT (countNear (draw ({}, false), {200, 0, 44, 29}, textColour, 100), 0);
    // Even a single-space shortcut reserves the shortcut column, so the text's right edge stays at
    // or before x = 198.
    EXPECT_EQ (looktest::opaqueBounds (draw (" ", false), 0).getRight () <= 198, true);

    const auto highlighted = draw ({}, true);
    // The highlight is filled in the palette's highlighted background colour.
    EXPECT_TRUE (looktest::near (highlighted.getPixelAt (2, 2), juce::Colour (0xff5c7a91)));
    EXPECT_EQ (highlighted.getPixelAt (0, 0).getAlpha (), 0); // the area is reduced by 1 on every side
    // Highlighted text is drawn white.
    EXPECT_GT (countNear (highlighted, {6, 0, 200, 29}, juce::Colours::white, 60), 0);

    const auto separator = paintInto (
        50, 10,
        [&] (juce::Graphics& g) {
            lf.drawPopupMenuItem (g, {0, 0, 50, 10}, true, true, false, false, false, {}, {}, nullptr, nullptr);
        });
    const auto line = looktest::opaqueBounds (separator, 0);
    EXPECT_EQ (line.getHeight (), 1);
    EXPECT_EQ (line.getX (), 5);
    EXPECT_EQ (line.getRight (), 45);
    // 0.3 of 255 is 76.5, hence 77 within 2.
    EXPECT_NEAR (separator.getPixelAt (20, line.getY ()).getAlpha (), 77, 2); // 0.3 alpha
}

TEST (LookAndFeel, ComboBoxDrawingAndTextPlacement)
{
    juce::ComboBox box;
    box.setSize (150, 30);
    // resized () is called directly so that the label child is laid out without a parent or a
    // peer.
    box.resized ();
    const auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The label takes the width minus the 30 px arrow button (150 - 30 = 120), inset by 1 px.
    EXPECT_EQ (label->getBounds (), juce::Rectangle<int> (1, 1, 120, 28));

    auto image = render (box);
    EXPECT_TRUE (looktest::near (image.getPixelAt (60, 15), juce::Colour (0xff202428)));
    // The outline colour shows on the left edge.
    EXPECT_GT (countNear (image, {0, 10, 2, 10}, juce::Colour (0xff5c5c5c), 30), 0);
    // The arrow sits in the button area at the right.
    EXPECT_GT (countNear (image, {120, 0, 30, 30}, juce::Colour (0xff8c8c8c), 10), 0);

    box.setEnabled (false);
    image = render (box);
    // When the box is disabled, the arrow is no longer drawn in that colour.
    EXPECT_EQ (countNear (image, {120, 0, 30, 30}, juce::Colour (0xff8c8c8c), 10), 0);
}

TEST (LookAndFeel, TitleBarIsFlatWithAWhiteTitle)
{
    auto& lf = lookAndFeel ();
    // The window is not on screen and so is inactive; the false passed to the draw call centres
    // the title.
    juce::DocumentWindow window ("File Info", juce::Colour (0xff202428), juce::DocumentWindow::allButtons, false);
    ASSERT_FALSE (window.isActiveWindow ());
    const auto image = paintInto (300, 26,
                                  [&] (juce::Graphics& g)
                                  { lf.drawDocumentWindowTitleBar (window, g, 300, 26, 0, 300, nullptr, false); });
    // A flat fill in the outline colour, with no gradient at the corner.
    EXPECT_TRUE (looktest::near (image.getPixelAt (1, 1), juce::Colour (VLLookAndFeel::outlineColour)));
    const auto white = countNear (image, image.getBounds (), juce::Colours::white, 40);
    EXPECT_GT (white, 20);
    // Centred title: the white pixels stay away from both ends.
    EXPECT_EQ (countNear (image, {0, 0, 80, 26}, juce::Colours::white, 40), 0);
    EXPECT_EQ (countNear (image, {220, 0, 80, 26}, juce::Colours::white, 40), 0);
}

TEST (LookAndFeel, WindowButtons)
{
    auto& lf = lookAndFeel ();
    struct Case
    {
        int type;
        const char* name;
        juce::uint32 colour;
        bool centreFilledWhenToggled;
    };
    // The close and minimise centres fill when toggled; the maximise centre does not.
    const Case cases[] = {
        {juce::DocumentWindow::closeButton, "close", 0xffdd1100, true},
        {juce::DocumentWindow::minimiseButton, "minimise", 0xffaa8811, true},
        {juce::DocumentWindow::maximiseButton, "maximise", 0xff119911, false}, // the full-screen outline
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::Button> button (lf.createDocumentWindowButton (c.type));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName (), c.name);
        button->setSize (30, 30);
        EXPECT_TRUE (looktest::near (render (*button).getPixelAt (15, 15), juce::Colour (c.colour), 10));
        // The button leaves its corner transparent.
        EXPECT_EQ (render (*button).getPixelAt (1, 1).getAlpha (), 0); // no background
        button->setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (looktest::near (render (*button).getPixelAt (15, 15), juce::Colour (c.colour), 10),
                   c.centreFilledWhenToggled);
    }
    // 3 matches none of the three button types handled, so no button is created.
    EXPECT_EQ (lf.createDocumentWindowButton (3), nullptr);

    CadrelleWindowButton button ("close", juce::Colour (0xffdd1100), {}, {});
    EXPECT_EQ (button.getShapeColour (false).getARGB (), 0xffdd1100u);
    const auto over = button.getShapeColour (true);
    // Over moves each channel towards 255, keeping 0.71428573 of its distance; e.g. red 0xdd = 221
    // gives 255 - 34 * 0.714 = 230.7, truncated to 230.
    EXPECT_EQ (over.getRed (), (int)(255 - (255 - 0xdd) * 0.71428573f));
    EXPECT_EQ (over.getGreen (), (int)(255 - (255 - 0x11) * 0.71428573f));
    button.setEnabled (false);
    // A disabled shape is drawn at alpha 153, which is 0.6 of 255.
    EXPECT_EQ (button.getShapeColour (true).getAlpha (), 153);
}

TEST (LookAndFeel, AlertBoxesShowWhetherTheyWarnOrInform)
{
    // Icon colours: warning orange, and the highlight blue used by the popup menu.
    const juce::Colour warningColour (0xffe8a33d), infoColour (0xff5c7a91);
    auto renderAlert = [] (juce::MessageBoxIconType type)
    {
        juce::AlertWindow alert ("Unable to export", "File in use. Please save the file with a different name.", type);
        alert.addButton ("OK", 1);
        return render (alert);
    };

    const auto warning = renderAlert (juce::MessageBoxIconType::WarningIcon);
    // A warning draws more than 300 pixels in the warning colour.
    EXPECT_GT (countNear (warning, warning.getBounds (), warningColour, 10), 300);
    // The top right shows a header band in the alert outline colour at y = 2 and the alert
    // background at y = 31.
    EXPECT_TRUE (looktest::near (warning.getPixelAt (warning.getWidth () - 2, 2), juce::Colour (0xff364250)));
    EXPECT_TRUE (looktest::near (warning.getPixelAt (warning.getWidth () - 2, 31), juce::Colour (0xff1c2026)));

    const auto info = renderAlert (juce::MessageBoxIconType::InfoIcon);
    // The info colour appears in the left 80 px below the header, and there is no warning colour
    // anywhere.
    EXPECT_GT (countNear (info, {0, 30, 80, info.getHeight () - 30}, infoColour, 10), 300);
    EXPECT_EQ (countNear (info, info.getBounds (), warningColour, 10), 0);

    // With no icon, neither icon colour is drawn.
    const auto plain = renderAlert (juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (countNear (plain, plain.getBounds (), warningColour, 10), 0);
    EXPECT_EQ (countNear (plain, {0, 30, 80, plain.getHeight () - 30}, infoColour, 10), 0);
}
