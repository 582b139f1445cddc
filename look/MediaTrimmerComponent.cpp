/*
 * Draws a three-value slider as a trim bar: the minimum and maximum bound the kept range, and the
 * value is the playback position. BarLayout insets the slider's travel by handleWidth on each
 * side, and paint draws the bar between the same margins, so dragging follows the drawn handles.
 * Cue marks come from the player's file through setPlayer, or from setCuePoints, and are stored as
 * proportions of the length.
 */
#include "look/MediaTrimmerComponent.h"
#include "app/Fonts.h"

#include "media/VLFile.h"
#include "player/IMediaPlayer.h"

#include <cmath>

juce::Slider::SliderLayout MediaTrimmerComponent::BarLayout::getSliderLayout (juce::Slider& slider)
{
    // The empty second rectangle gives the text box no room.
    return {slider.getLocalBounds ().reduced (handleWidth, 0), {}};
}

MediaTrimmerComponent::MediaTrimmerComponent ()
{
    setLookAndFeel (&barLayout);
    setSliderStyle (ThreeValueHorizontal);
}

MediaTrimmerComponent::~MediaTrimmerComponent ()
{
    // barLayout is destroyed before the Slider base, so the slider must stop referring to it
    // first.
    setLookAndFeel (nullptr);
}

void MediaTrimmerComponent::setPlayer (IMediaPlayer* newPlayer)
{
    player = newPlayer;
    cueMarks.clear ();
    if (player != nullptr)
        if (auto* file = player->getFile ())
            setCuePoints (file->cuePoints, file->getTotalLength ());
    repaint ();
}

void MediaTrimmerComponent::setCuePoints (const std::vector<CuePoint>& cuePoints, juce::int64 totalLengthInSamples)
{
    cueMarks.clear ();
    // A zero or negative length leaves no marks instead of dividing by it.
    if (totalLengthInSamples > 0)
        for (const auto& cue : cuePoints)
            cueMarks.push_back ((double)cue.offset / (double)totalLengthInSamples);
    repaint ();
}

juce::String MediaTrimmerComponent::getTextFromValue (double)
{
    return {};
}

void MediaTrimmerComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth ();
    const auto h = getHeight ();
    const auto barWidth = w - 2 * handleWidth;
    // For a 240 px component, barWidth is 200; a minimum of 0.25, maximum 0.75 and value 0.5 give
    // start 50, end 150 and pos 100.
    const auto start = (int)std::floor (barWidth * getMinValue ());
    const auto end = (int)std::floor (barWidth * getMaxValue ());
    const auto pos = (int)(barWidth * getValue ());

    g.setColour (juce::Colour (playedColour));
    g.fillRect (start + handleWidth, 6, pos - start, h - 12);

    g.setColour (findColour (trackColourId));
    // The bar is 6 px in from the top and bottom, with the track colour left of START and right of
    // the position.
    g.fillRect (handleWidth, 6, start, h - 12);
    g.fillRect (pos + handleWidth, 6, barWidth - pos, h - 12);

    g.setColour (juce::Colours::black);
    for (const auto cue : cueMarks)
    {
        const auto x = (float)(barWidth * cue + handleWidth);
        g.drawLine (x, 6.0f, x, (float)(h - 6), 2.0f);
    }

    // One even-odd path: the inner rectangle is a hole, leaving a thin frame between two solid handles.
    juce::Path frame;
    // The outer rectangle spans both handles around the kept range; the inner one, filled under
    // even-odd winding, cuts the hole.
    frame.addRoundedRectangle ((float)start, 0.0f, (float)(end - start + 2 * handleWidth), (float)h, 2.0f);
    frame.addRectangle ((float)(start + handleWidth), 2.0f, (float)(end - start), (float)(h - 4));
    frame.setUsingNonZeroWinding (false);
    g.setColour (findColour (thumbColourId));
    g.fillPath (frame);

    g.setColour (juce::Colours::black);
    g.setFont (uiFont (10.0f, juce::Font::bold));
    g.drawText ("S", start, 0, handleWidth, h, juce::Justification::centred, false);
    g.drawText ("E", end + handleWidth, 0, handleWidth, h, juce::Justification::centred, false);
}
