/*
 * Checks how BRImageButton places its artwork, picks an image and a text colour for each state,
 * draws its text only on request and passes keys and double-clicks on. Each test builds a button
 * from solid-colour images made by looktest::solidImage and renders it with looktest::render. It
 * then reads single pixels, opaque bounds or counts of near-coloured pixels. A sampled colour
 * tells which of the normal, over, down and disabled images was drawn.
 */
#include "look/BRImageButton.h"
#include "tests/look/LookTestSupport.h"

using looktest::render;
using looktest::solidImage;

namespace
{
    // Four distinct pure colours, so a sampled pixel names the image it came from.
    const juce::Colour normalColour (0xffff0000), overColour (0xff00ff00), downColour (0xff0000ff),
        disabledColour (0xffffff00);

    struct PlacementCase
    {
        int buttonW, buttonH;
        juce::Rectangle<int> expected;
    };
} // namespace

// Artwork of 268 x 76 is drawn at half size, 134 x 38 at most. E.g. a 134 x 60 button leaves 60 -
// 38 = 22 px above the art, and a 200 x 38 button centres it at (200 - 134) / 2 = 33.
TEST (ImageButton, DoubleResolutionArtworkIsScaledKeepingProportionsAndBottomAligned)
{
    const PlacementCase cases[] = {
        {134, 38, {0, 0, 134, 38}},  // exactly half size
        {134, 60, {0, 22, 134, 38}}, // taller button: touches the bottom edge
        {200, 38, {33, 0, 134, 38}}, // wider button: centred horizontally
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.buttonW) + "x" + juce::String (c.buttonH));
        BRImageButton button ("b");
        const auto art = solidImage (268, 76, normalColour);
        button.setImages (art, art, art, art);
        button.setSize (c.buttonW, c.buttonH);

        const auto image = render (button);
        // The bounds the button reports must match where pixels were actually drawn.
        EXPECT_EQ (button.getImageBounds (), c.expected);
        EXPECT_EQ (looktest::opaqueBounds (image), c.expected);
        EXPECT_TRUE (
            looktest::near (image.getPixelAt (c.expected.getCentreX (), c.expected.getCentreY ()), normalColour));
    }
}

// With scaleImage off, the 20 x 10 art keeps its own size and is centred: (50 - 20) / 2 = 15 and
// (31 - 10) / 2 = 10 after rounding down.
TEST (ImageButton, UnscaledAndStretchedPlacements)
{
    BRImageButton button ("b");
    button.setImages (solidImage (20, 10, normalColour), {}, {}, {});
    button.setSize (50, 31);

    button.scaleImage = false;
    EXPECT_EQ (looktest::opaqueBounds (render (button)), juce::Rectangle<int> (15, 10, 20, 10));

    // With scaling on and keepProportions off, the art stretches over the whole 50 x 31 button.
    button.scaleImage = true;
    button.keepProportions = false;
    EXPECT_EQ (looktest::opaqueBounds (render (button)), juce::Rectangle<int> (0, 0, 50, 31));
}

namespace
{
    // The has flags choose which optional images are supplied; the other flags set the enabled
    // state, the toggle and the mouse state before rendering.
    struct StateCase
    {
        const char* name;
        bool hasOver, hasDown, hasDisabled;
        bool selfDisabled, parentDisabled, toggled, down, over;
        juce::Colour expectedImage; // transparent: nothing drawn
        int expectedTextColourId;
    };
} // namespace

// The cases trace the fallbacks when an image is missing. Over falls back to normal; down or
// toggled uses the down image, then the over image, then normal. Disabled without a disabled image
// draws nothing, and a disabled parent counts as disabled even under the mouse.
TEST (ImageButton, StateChoosesImageAndTextColour)
{
    const auto none = juce::Colours::transparentBlack;
    const StateCase cases[] = {
        {"normal", true, true, true, false, false, false, false, false, normalColour, BRImageButton::textColourId},
        {"over", true, true, true, false, false, false, false, true, overColour, BRImageButton::textColourOverId},
        {"over without over image", false, true, true, false, false, false, false, true, normalColour,
         BRImageButton::textColourOverId},
        {"down", true, true, true, false, false, false, true, false, downColour, BRImageButton::textColourDownId},
        {"toggled", true, true, true, false, false, true, false, false, downColour, BRImageButton::textColourDownId},
        {"toggled without down image", true, false, true, false, false, true, false, false, overColour,
         BRImageButton::textColourDownId},
        {"toggled without down or over image", false, false, true, false, false, true, false, false, normalColour,
         BRImageButton::textColourDownId},
        {"disabled itself", true, true, true, true, false, true, false, false, disabledColour,
         BRImageButton::textColourDisabledId},
        {"inside a disabled parent", true, true, true, false, true, false, false, true, disabledColour,
         BRImageButton::textColourDisabledId},
        {"disabled without disabled image", true, true, false, true, false, false, false, false, none,
         BRImageButton::textColourDisabledId},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        parent.setSize (100, 40);
        BRImageButton button ("text");
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, 100, 40);
        button.setImages (solidImage (200, 80, normalColour),
                          c.hasOver ? solidImage (200, 80, overColour) : juce::Image (),
                          c.hasDown ? solidImage (200, 80, downColour) : juce::Image (),
                          c.hasDisabled ? solidImage (200, 80, disabledColour) : juce::Image ());
        // Four distinct text colours, so getTextColour's result can be matched to the id it came
        // from.
        button.setColour (BRImageButton::textColourId, juce::Colour (0xff000001));
        button.setColour (BRImageButton::textColourOverId, juce::Colour (0xff000002));
        button.setColour (BRImageButton::textColourDownId, juce::Colour (0xff000003));
        button.setColour (BRImageButton::textColourDisabledId, juce::Colour (0xff000004));
        button.setEnabled (!c.selfDisabled);
        parent.setEnabled (!c.parentDisabled);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // Down is set instead of over when both flags are true.
        if (c.down)
            button.setState (juce::Button::buttonDown);
        else if (c.over)
            button.setState (juce::Button::buttonOver);

        // The centre of the 100 x 40 button lies inside the drawn image in every placement.
        const auto pixel = render (button).getPixelAt (50, 20);
        EXPECT_TRUE (looktest::near (pixel, c.expectedImage)) << pixel.toDisplayString (true).toStdString ();
        EXPECT_EQ (button.getTextColour (), button.findColour (c.expectedTextColourId));
    }
}

TEST (ImageButton, DrawsItsTextOnlyWhenAskedAndOnlyWithAnImage)
{
    // A name far wider than the button makes any text drawn outside the text rectangle show up as
    // white.
    BRImageButton button ("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    button.setSize (200, 30);
    button.setImages (solidImage (400, 60, juce::Colours::black), {}, {}, {});
    button.setColour (BRImageButton::textColourId, juce::Colours::white);

    // drawsText starts false, so the first render has no white at all.
    EXPECT_EQ (looktest::countNear (render (button), button.getLocalBounds (), juce::Colours::white, 60), 0);

    button.drawsText = true;
    const auto image = render (button);
    EXPECT_GT (looktest::countNear (image, {40, 0, 104, 30}, juce::Colours::white, 60), 0);
    // The text rectangle is (40, 0, w - 96, h): nothing left of it or right of it.
    EXPECT_EQ (looktest::countNear (image, {0, 0, 40, 30}, juce::Colours::white, 60), 0);
    EXPECT_EQ (looktest::countNear (image, {144, 0, 56, 30}, juce::Colours::white, 60), 0);

    // With no images, nothing opaque is drawn, even with drawsText on.
    button.setImages ({}, {}, {}, {});
    EXPECT_EQ (looktest::opaqueBounds (render (button), 0), juce::Rectangle<int> ());
}

namespace
{
    struct DoubleClickRecorder final : public juce::Component
    {
        void mouseDoubleClick (const juce::MouseEvent& e) override { positions.push_back (e.position); }
        std::vector<juce::Point<float>> positions;
    };
} // namespace

// keyPressed returns false for space and return, so these keys go on to other handlers instead of
// being consumed by the button.
TEST (ImageButton, KeysAndDoubleClicksPassToTheParent)
{
    DoubleClickRecorder parent;
    parent.setSize (200, 100);
    BRImageButton button ("b");
    parent.addAndMakeVisible (button);
    button.setBounds (10, 20, 100, 40);

    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    const auto now = juce::Time::getCurrentTime ();
    // A hand-built event with click count 2 whose source component and origin are both the button,
    // at (5, 5) in button space.
    const juce::MouseEvent doubleClick (juce::Desktop::getInstance ().getMainMouseSource (), {5.0f, 5.0f}, {},
                                        juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &button,
                                        &button, now, {5.0f, 5.0f}, now, 2, false);
    button.mouseDoubleClick (doubleClick);
    ASSERT_EQ (parent.positions.size (), 1u);
    // The parent receives the position in its own space: (5, 5) plus the button's offset (10, 20).
    EXPECT_EQ (parent.positions[0], juce::Point<float> (15.0f, 25.0f));
}
