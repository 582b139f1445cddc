#pragma once

#include "media/CuePoint.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

class IMediaPlayer;

/** The combined trim and position bar: a three-value horizontal slider whose minimum is START, maximum END and
    value the playback position, all proportions 0 .. 1 of the file length. Draws a bar between 20 px margins
    with bracket handles "S" and "E", the played part from START to the position, and the file's cue points.
    Colours: thumbColourId (handles and frame), trackColourId (bar outside the played part). Message thread only. */
class MediaTrimmerComponent final : public juce::Slider
{
public:
    MediaTrimmerComponent ();
    ~MediaTrimmerComponent () override;

    /** Takes the cue marks of the player's current file (none when the player or its file is null). */
    void setPlayer (IMediaPlayer* newPlayer);
    /** Replaces the cue marks by offset / totalLength for each cue point, in order; none when totalLength <= 0. */
    void setCuePoints (const std::vector<CuePoint>& cuePoints, juce::int64 totalLengthInSamples);
    const std::vector<double>& getCueMarks () const noexcept { return cueMarks; }

    /** No value text is ever shown for this slider. */
    juce::String getTextFromValue (double value) override;
    void paint (juce::Graphics& g) override;

    static constexpr juce::uint32 playedColour = 0xff5c7a91;
    /** The "S" and "E" handles' width (pixels): they are drawn in margins this wide on either side of the bar. */
    static constexpr int handleWidth = 20;

private:
    /** Lays the slider's travel over the drawn bar (between the handles' margins), so a handle follows the mouse
        exactly. */
    struct BarLayout final : public juce::LookAndFeel_V4
    {
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    };

    BarLayout barLayout;
    IMediaPlayer* player = nullptr;
    std::vector<double> cueMarks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MediaTrimmerComponent)
};
