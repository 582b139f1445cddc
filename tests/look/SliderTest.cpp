/*
 * Paints an image slider and a media trimmer into images with looktest::render and checks the
 * colours at chosen pixels, so each test pins down where and at what size the look draws thumbs,
 * tracks, arcs, handles, frame, bar and cue marks. Each fixture gets colours that appear nowhere
 * else, so every drawn part can be found by colour alone. The image-slider tests share one
 * configure and thumbBounds. The trimmer tests use their own configure, a setRange helper that
 * sets the ends and the position in a fixed order, and columnIs to test vertical runs of pixels.
 */
#include "look/BRImageSlider.h"
#include "look/MediaTrimmerComponent.h"
#include "tests/look/LookTestSupport.h"

using looktest::countNear;
using looktest::render;
using looktest::solidImage;

namespace
{
    // Four distinct opaque colours, so a pixel's colour tells whether the thumb, track, outline
    // arc or value arc painted it.
    const juce::Colour thumbColour (0xffff00ff), trackColour (0xff102030), outlineColour (0xff00ff00),
        fillColour (0xff0000ff);

    // Every image-slider test starts here: range 0..360 in whole steps and a solid thumb image of
    // the given size.
    void configure (BRImageSlider& slider, juce::Slider::SliderStyle style, int w, int h, int thumbW, int thumbH)
    {
        slider.setSliderStyle (style);
        // With a text box, part of the bounds would go to the box and every expected pixel
        // position below would shift.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 360.0, 1.0);
        slider.setSize (w, h);
        // The thumb image is 56 pixels square, yet the expectations below want a 28-pixel thumb,
        // so the look is expected to draw it at half size.
        slider.setThumbImage (solidImage (thumbW, thumbH, thumbColour));
        slider.setColour (juce::Slider::trackColourId, trackColour);
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, outlineColour);
        slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    }

    // Copies only pixels within 8 of the thumb colour into a blank image, so the track and arcs
    // cannot widen the bounds; the result is empty when no thumb shows.
    juce::Rectangle<int> thumbBounds (const juce::Image& image)
    {
        juce::Image onlyThumb (juce::Image::ARGB, image.getWidth (), image.getHeight (), true);
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                if (looktest::near (image.getPixelAt (x, y), thumbColour, 8))
                    onlyThumb.setPixelAt (x, y, thumbColour);
        return looktest::opaqueBounds (onlyThumb);
    }
} // namespace

TEST (ImageSlider, LinearThumbsAtTheEndsOfTheirTravel)
{
    BRImageSlider horizontal;
    configure (horizontal, juce::Slider::LinearHorizontal, 200, 30, 56, 56);
    horizontal.setValue (0.0);
    // At the maximum the thumb's right edge meets the 200-pixel width: 172 + 28 = 200.
    EXPECT_EQ (thumbBounds (render (horizontal)), juce::Rectangle<int> (0, 0, 28, 28));
    horizontal.setValue (360.0);
    EXPECT_EQ (thumbBounds (render (horizontal)), juce::Rectangle<int> (172, 0, 28, 28));

    BRImageSlider vertical;
    configure (vertical, juce::Slider::LinearVertical, 30, 200, 56, 56);
    vertical.setValue (0.0); // the minimum is at the bottom
    // 200 - 28 = 172, the lowest thumb position.
    EXPECT_EQ (thumbBounds (render (vertical)), juce::Rectangle<int> (0, 172, 28, 28));
    vertical.setValue (360.0);
    EXPECT_EQ (thumbBounds (render (vertical)), juce::Rectangle<int> (0, 0, 28, 28));
}

TEST (ImageSlider, LinearTrackOnlyWhenItsColourIsOpaque)
{
    BRImageSlider slider;
    configure (slider, juce::Slider::LinearHorizontal, 200, 30, 56, 56);
    slider.setValue (360.0); // thumb out of the way at the right
    auto image = render (slider);
    // Mid-height of the 30-pixel slider, well left of the thumb, is expected to be track.
    EXPECT_TRUE (looktest::near (image.getPixelAt (50, 15), trackColour));
    EXPECT_EQ (looktest::opaqueBounds (image).getY (), 0);           // thumb
    EXPECT_EQ (countNear (image, {0, 0, 10, 30}, trackColour), 0);   // track starts at x = 10
    EXPECT_EQ (countNear (image, {0, 19, 170, 11}, trackColour), 0); // 5 px high from y = 13

    // Alpha 254 is one step short of opaque, and the expectation is that no track is drawn at all,
    // not a faint one; tolerance 20 also catches blended pixels.
    slider.setColour (juce::Slider::trackColourId, trackColour.withAlpha ((juce::uint8)254));
    image = render (slider);
    EXPECT_EQ (countNear (image, {0, 0, 170, 30}, trackColour.withAlpha ((juce::uint8)254), 20), 0);

    BRImageSlider vertical;
    configure (vertical, juce::Slider::LinearVertical, 30, 200, 56, 56);
    vertical.setValue (360.0);
    image = render (vertical);
    EXPECT_TRUE (looktest::near (image.getPixelAt (15, 100), trackColour));
    // Column 11 is expected to lie outside the vertical track, which is narrower than the slider.
    EXPECT_FALSE (looktest::near (image.getPixelAt (11, 100), trackColour));
}

TEST (ImageSlider, RotaryDrawsArcsAndCentresTheThumbOnTheArc)
{
    BRImageSlider knob;
    configure (knob, juce::Slider::Rotary, 120, 120, 56, 56);
    // A full circle from 12 o'clock with stop-at-end; with the 0..360 range, value 90 is a quarter
    // of the travel.
    knob.setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, true);
    knob.setValue (90.0); // a quarter turn: 3 o'clock

    const auto image = render (knob);
    // w' = 100, radius 50, arc radius 35.5, centre (60, 60): the thumb is centred on (95.5, 60).
    const auto thumb = thumbBounds (image);
    // Centre (60, 60) plus arc radius 35.5 along 3 o'clock gives x = 95.5.
    EXPECT_NEAR (thumb.toFloat ().getCentreX (), 95.5f, 1.0f);
    EXPECT_NEAR (thumb.toFloat ().getCentreY (), 60.0f, 1.0f);
    EXPECT_NEAR (thumb.getWidth (), 28, 1); // half a pixel off the grid
    // The value arc runs from 12 o'clock to 3 o'clock; the rest of the circle is the outline colour.
    EXPECT_GT (countNear (image, {70, 20, 20, 10}, fillColour, 30), 0);
    // This patch sits at 9 o'clock, outside the 12-to-3 value arc, so it must show outline and no
    // fill.
    EXPECT_GT (countNear (image, {20, 50, 10, 20}, outlineColour, 30), 0);
    EXPECT_EQ (countNear (image, {20, 50, 10, 20}, fillColour, 30), 0);

    knob.setEnabled (false); // a disabled knob shows no value arc
    EXPECT_EQ (countNear (render (knob), {70, 20, 20, 10}, fillColour, 30), 0);
}

TEST (ImageSlider, RotaryTooSmallForArcsStillDrawsItsThumb)
{
    BRImageSlider knob;
    // At 49 pixels wide the knob is expected to draw no arcs at all, yet still the 28-pixel thumb.
    configure (knob, juce::Slider::RotaryHorizontalVerticalDrag, 49, 80, 56, 56);
    knob.setValue (0.0);
    const auto image = render (knob);
    EXPECT_EQ (countNear (image, image.getBounds (), outlineColour, 30), 0);
    EXPECT_EQ (countNear (image, image.getBounds (), fillColour, 30), 0);
    EXPECT_EQ (thumbBounds (image).getWidth (), 28);
}

TEST (ImageSlider, WithoutThumbImageOnlyTheTrackIsDrawn)
{
    BRImageSlider slider;
    configure (slider, juce::Slider::LinearHorizontal, 100, 30, 56, 56);
    // An empty image removes the thumb set by configure.
    slider.setThumbImage ({});
    const auto image = render (slider);
    EXPECT_EQ (thumbBounds (image), juce::Rectangle<int> ());
    // The track alone: from x = 10 to the right edge, 5 pixels high from y = 13.
    EXPECT_EQ (looktest::opaqueBounds (image), juce::Rectangle<int> (10, 13, 90, 5));
}

//==============================================================================
namespace
{
    // The played colour is taken from the component's own constant, so the test follows it.
    const juce::Colour handleColour (0xff76c4ee), barColour (0xff2b3541),
        playedColour (MediaTrimmerComponent::playedColour);

    void configure (MediaTrimmerComponent& trimmer, int w, int h)
    {
        // Interval 0 makes the position continuous, so values like 0.25 are not rounded.
        trimmer.setRange (0.0, 1.0, 0.0);
        trimmer.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        trimmer.setColour (juce::Slider::thumbColourId, handleColour);
        trimmer.setColour (juce::Slider::trackColourId, barColour);
        trimmer.setSize (w, h);
    }

    // Widening to 0..1 first keeps ends left by an earlier call from limiting the value; the last
    // setValue applies it again once the requested ends are in place.
    void setRange (MediaTrimmerComponent& trimmer, double minimum, double value, double maximum)
    {
        trimmer.setMinAndMaxValues (0.0, 1.0, juce::dontSendNotification);
        trimmer.setValue (value, juce::dontSendNotification);
        trimmer.setMinAndMaxValues (minimum, maximum, juce::dontSendNotification);
        trimmer.setValue (value, juce::dontSendNotification);
    }

    // True when every pixel of column x in rows y0 to y1 - 1 is within 8 of the colour; an empty
    // row range gives true.
    bool columnIs (const juce::Image& image, int x, int y0, int y1, juce::Colour colour)
    {
        for (int y = y0; y < y1; ++y)
            if (!looktest::near (image.getPixelAt (x, y), colour, 8))
                return false;
        return true;
    }
} // namespace

TEST (TrimSlider, FullRangeHandlesSitAtBothEnds)
{
    MediaTrimmerComponent trimmer;
    configure (trimmer, 440, 30);
    setRange (trimmer, 0.0, 0.5, 1.0);
    const auto image = render (trimmer);

    // Solid handles 0..19 and w-20..w-1 (ignoring the 2 px rounded corners and the letters).
    for (const int x : {1, 3, 18, 19, 420, 421, 436, 438})
        EXPECT_TRUE (looktest::near (image.getPixelAt (x, 4), handleColour)) << x;
    // The frame: 2 px rows at top and bottom across the whole width.
    for (const int x : {20, 100, 300, 419})
    {
        // Rows 0..1 and 28..29 are the frame at each checked column.
        EXPECT_TRUE (columnIs (image, x, 0, 2, handleColour)) << x;
        EXPECT_TRUE (columnIs (image, x, 28, 30, handleColour)) << x;
    }
    // W = 400: played part from the start (x = 20) to the position (x = 220), bar colour beyond.
    EXPECT_TRUE (columnIs (image, 20, 6, 24, playedColour));
    // 0.5 of W = 400 from x = 20 puts the position at 220, so column 219 is the last played one.
    EXPECT_TRUE (columnIs (image, 219, 6, 24, playedColour));
    EXPECT_TRUE (columnIs (image, 220, 6, 24, barColour));
    EXPECT_TRUE (columnIs (image, 419, 6, 24, barColour));
    // Gaps between the frame and the bar stay unpainted.
    EXPECT_EQ (image.getPixelAt (100, 3).getAlpha (), 0);
    // Row 26 lies between the bar's bottom and the lower frame.
    EXPECT_EQ (image.getPixelAt (100, 26).getAlpha (), 0);
}

TEST (TrimSlider, EqualStartAndEndMakeTheHandlesTouch)
{
    MediaTrimmerComponent trimmer;
    configure (trimmer, 440, 30);
    // All three at 0.25: 20 + 0.25 × 400 = 120; the left handle ends there and the right one
    // starts there.
    setRange (trimmer, 0.25, 0.25, 0.25);
    const auto image = render (trimmer);

    // start = end = 100: handles at 100..119 and 120..139, no hole, no played part.
    EXPECT_TRUE (columnIs (image, 119, 2, 28, handleColour) || columnIs (image, 120, 2, 28, handleColour));
    EXPECT_TRUE (looktest::near (image.getPixelAt (102, 15), handleColour));
    EXPECT_TRUE (looktest::near (image.getPixelAt (137, 15), handleColour));
    EXPECT_EQ (countNear (image, image.getBounds (), playedColour), 0);
    EXPECT_TRUE (columnIs (image, 60, 6, 24, barColour));
    EXPECT_TRUE (columnIs (image, 300, 6, 24, barColour));
    // Just right of the right handle, at a row between frame and bar, nothing is painted.
    EXPECT_TRUE (looktest::near (image.getPixelAt (141, 3), juce::Colours::transparentBlack));
}

TEST (TrimSlider, ValueAtStartLeavesNoPlayedPart)
{
    MediaTrimmerComponent trimmer;
    configure (trimmer, 440, 30);
    // The position equals the start, so the played part is zero pixels wide.
    setRange (trimmer, 0.5, 0.5, 0.75);
    const auto image = render (trimmer);
    EXPECT_EQ (countNear (image, image.getBounds (), playedColour), 0);
    // Columns inside the kept span (220..320) and past its end are both expected in the bar
    // colour.
    EXPECT_TRUE (columnIs (image, 230, 6, 24, barColour));
    EXPECT_TRUE (columnIs (image, 360, 6, 24, barColour));
}

TEST (TrimSlider, CueMarksAtTheBarEnds)
{
    MediaTrimmerComponent trimmer;
    // Height 40, so the marks run from y = 6 to 34.
    configure (trimmer, 440, 40);
    setRange (trimmer, 0.1, 0.1, 0.9);
    trimmer.setColour (juce::Slider::thumbColourId, handleColour.withAlpha ((juce::uint8)0)); // see the bar only
    // Cue samples 0, 48000 and 96000 of a 96000-sample length become marks 0, 0.5 and 1, fractions
    // of the whole file; they are drawn at 20, 220 and 420 even though the ends are 0.1 and 0.9.
    trimmer.setCuePoints ({{1, 0, "a"}, {2, 48000, "b"}, {3, 96000, "c"}}, 96000);
    ASSERT_EQ (trimmer.getCueMarks (), (std::vector<double>{0.0, 0.5, 1.0}));

    const auto image = render (trimmer);
    // 2 px black lines centred on x = 20, 220 and 420, from y = 6 to h - 6.
    for (const int x : {19, 20, 219, 220, 419, 420})
        EXPECT_TRUE (columnIs (image, x, 7, 33, juce::Colours::black)) << x;
    EXPECT_FALSE (looktest::near (image.getPixelAt (20, 3), juce::Colours::black));
    // Column 222 is just right of the 2-pixel line at 219..220.
    EXPECT_FALSE (looktest::near (image.getPixelAt (222, 20), juce::Colours::black));

    trimmer.setPlayer (nullptr);
    EXPECT_TRUE (trimmer.getCueMarks ().empty ());
    // A length of 0 is expected to give no marks, not a division by zero.
    trimmer.setCuePoints ({{1, 10, "a"}}, 0); // a file of no length has no marks
    EXPECT_TRUE (trimmer.getCueMarks ().empty ());
}

TEST (TrimSlider, DraggingFollowsTheDrawnBar)
{
    MediaTrimmerComponent trimmer;
    configure (trimmer, 440, 30);
    // Values map onto the drawn bar: 20 + value × 400, leaving 20 pixels for a handle at each end.
    EXPECT_FLOAT_EQ (trimmer.getPositionOfValue (0.0), 20.0f);
    EXPECT_FLOAT_EQ (trimmer.getPositionOfValue (0.5), 220.0f);
    EXPECT_FLOAT_EQ (trimmer.getPositionOfValue (1.0), 420.0f);
}

TEST (TrimSlider, NeverShowsAValueText)
{
    MediaTrimmerComponent trimmer;
    EXPECT_EQ (trimmer.getSliderStyle (), juce::Slider::ThreeValueHorizontal);
    trimmer.setRange (0.0, 1.0, 0.0);
    // The test requests a text box anyway; the value text must still be empty.
    trimmer.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    EXPECT_EQ (trimmer.getTextFromValue (0.5), juce::String ());
    EXPECT_EQ (trimmer.getTextFromValue (0.0), juce::String ());
}
