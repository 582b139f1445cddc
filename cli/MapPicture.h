#pragma once

#include "dsp/EnergyGrid.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The picture `velorane map` writes: an equirectangular energy map with a colour scale, a labelled grid and a
    title, and optionally a timeline panel below it (azimuth against time).

    Geometry (pixels; documented in docs/energy-map.md and the command's help, which the tests rely on):
    - the picture is width x height (without timeline) or width x heightWithTimeline;
    - the map panel's top-left corner is (panelX, panelY), panelWidth x panelHeight, 2 pixels per degree:
      azimuth +180 at the left edge, the front (0) in the middle, -180 at the right edge; elevation +90 at the top,
      -90 at the bottom. Each pixel shows the grid point nearest its centre;
    - the timeline panel, the same width, starts at timelineY: time runs from left to right over the range,
      azimuth from +180 at the top to -180 at the bottom, 1 pixel per degree.
    Colours: the level in dB below the panel's largest value, from 0 dB (white) through yellow, orange, red and
    purple to black at dynamicRangeDb and below; brightness (R + G + B) rises with the level, so the hottest
    point is the brightest pixel of the panel.

    Thread-safety: draw and writePng may run on several threads at once, each on its own image. */
class MapPicture final
{
public:
    static constexpr int width = 900, height = 480, heightWithTimeline = 900;
    static constexpr int panelX = 90, panelY = 60, panelWidth = 720, panelHeight = 360, timelineY = 480;
    static constexpr float dynamicRangeDb = 30.0f;

    struct Timeline
    {
        /** Per time column (left to right), EnergyMap::profileColumns values: energy per 2 degrees of azimuth from
            +180 down. */
        std::vector<std::vector<float>> columns;
        double startSeconds = 0.0, endSeconds = 0.0;
    };

    /** values: energy per point of grid. timeline: nullptr for the map alone. */
    static juce::Image draw (const EnergyGrid& grid, const std::vector<float>& values, const juce::String& title,
                             const Timeline* timeline);

    /** The colour of a level of t (0: dynamicRangeDb or more below the largest value, 1: the largest). */
    static juce::Colour colourOf (float t) noexcept;

private:
    static void drawMapPanel (juce::Image& image, const EnergyGrid& grid, const std::vector<float>& values);
    static void drawTimelinePanel (juce::Image& image, const Timeline& timeline);
    static void drawAzimuthAxis (juce::Graphics& g, int top, bool vertical);
    static void drawLabels (juce::Graphics& g, const juce::String& title, const Timeline* timeline);
    static void drawColourScale (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapPicture)
};
