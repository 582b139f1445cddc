/*
 * Draws an energy map as an RGB image and can add a timeline panel of azimuth against time below
 * it. draw fills the background, then the panels write their pixels directly through BitmapData,
 * and only after that does a Graphics context draw grid lines, labels and the colour scale on top.
 * Each panel converts its values to a 0..1 level with levelOf, relative to its own largest value,
 * and colourOf turns that level into a colour. The pixel geometry comes from the constants in
 * MapPicture.h, and xOfAzimuth and yOfElevation share it with the grid lines and labels.
 */
#include "cli/MapPicture.h"

#include "dsp/EnergyMap.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour background (0xff202428); // the palette's dialog background
    const juce::Colour text (0xffb8bbbf);       // secondary text
    const juce::Colour gridLine = juce::Colours::white.withAlpha (0.25f);

    // The negated comparisons also catch NaN, so a NaN, zero or negative value or largest gives
    // level 0 (black). For values as power: value = largest/10 gives -10 dB and 1 - 10/30 ≈ 0.667;
    // largest/1000 gives -30 dB and level 0; anything weaker clamps to 0.
    float levelOf (float value, float largest) noexcept
    {
        if (!(value > 0.0f) || !(largest > 0.0f))
            return 0.0f;
        const float db = 10.0f * std::log10 (value / largest);
        return std::clamp (1.0f + db / MapPicture::dynamicRangeDb, 0.0f, 1.0f);
    }

    // An empty vector gives 0, and levelOf then paints every pixel of that panel black.
    float largestOf (const std::vector<float>& values) noexcept
    {
        return values.empty () ? 0.0f : *std::max_element (values.begin (), values.end ());
    }

    // x of an azimuth (degrees) and y of an elevation in a panel, 2 pixels per degree.
    int xOfAzimuth (double azimuth) noexcept
    {
        // Azimuth +180 maps to panelX, 0 maps to panelX + 360 (the middle of the 720-pixel panel)
        // and -180 maps to panelX + 720.
        return MapPicture::panelX + int (std::lround ((180.0 - azimuth) * 2.0));
    }
    int yOfElevation (double elevation) noexcept
    {
        // Elevation +90 maps to panelY and -90 maps to panelY + 360, the bottom edge of the panel.
        return MapPicture::panelY + int (std::lround ((90.0 - elevation) * 2.0));
    }
} // namespace

juce::Colour MapPicture::colourOf (float t) noexcept
{
    // Black, purple, red, orange, yellow, white: R + G + B rises all along.
    static const juce::Colour stops[] = {juce::Colour (0xff000000), juce::Colour (0xff3c1478),
                                         juce::Colour (0xffb41e50), juce::Colour (0xfffa8c14),
                                         juce::Colour (0xfffae63c), juce::Colour (0xffffffff)};
    // Five segments lie between the six stops. For t = 0.5, position = 2.5, which is halfway from
    // stops[2] to stops[3]. Clamping i to 4 makes t = 1 give i = 4 with fraction 1, which is pure
    // white, and stops[i + 1] never goes past the last stop.
    const float position = std::clamp (t, 0.0f, 1.0f) * 5.0f;
    const int i = std::min (4, int (position));
    return stops[i].interpolatedWith (stops[i + 1], position - float (i));
}

juce::Image MapPicture::draw (const EnergyGrid& grid, const std::vector<float>& values, const juce::String& title,
                              const Timeline* timeline)
{
    // The image is not cleared on creation because fillAll paints every pixel just below.
    juce::Image image (juce::Image::RGB, width, timeline != nullptr ? heightWithTimeline : height, false);
    {
        juce::Graphics g (image);
        g.fillAll (background);
    }
    drawMapPanel (image, grid, values);
    if (timeline != nullptr)
        drawTimelinePanel (image, *timeline);

    juce::Graphics g (image);
    g.setColour (gridLine);
    // There are seven lines, from 135 to -135 every 45 degrees, and none at ±180, which are the
    // panel edges.
    for (int azimuth = 135; azimuth >= -135; azimuth -= 45)
        g.drawVerticalLine (xOfAzimuth (azimuth), float (panelY), float (panelY + panelHeight));
    for (int elevation = 60; elevation >= -60; elevation -= 30)
        g.drawHorizontalLine (yOfElevation (elevation), float (panelX), float (panelX + panelWidth));
    if (timeline != nullptr)
        for (int azimuth = 135; azimuth >= -135; azimuth -= 45)
            g.drawHorizontalLine (timelineY + 180 - azimuth, float (panelX), float (panelX + panelWidth));
    drawLabels (g, title, timeline);
    drawColourScale (g);
    return image;
}

void MapPicture::drawMapPanel (juce::Image& image, const EnergyGrid& grid, const std::vector<float>& values)
{
    // Levels in the map are relative to the largest value of this map only.
    const float largest = largestOf (values);
    juce::Image::BitmapData pixels (image, panelX, panelY, panelWidth, panelHeight, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < panelHeight; ++y)
    {
        // This is the elevation at the pixel centre: y = 0 gives 89.75 and y = 359 gives -89.75.
        const double elevation = 90.0 - (double (y) + 0.5) / 2.0;
        // The clamp keeps the row inside the grid when rounding at the poles would step past the
        // first or last row.
        const int row = std::clamp (int ((90.0 - elevation) / EnergyGrid::spacingDegrees), 0, EnergyGrid::rowCount - 1);
        const int n = grid.rowLength (row), start = grid.rowStart (row);
        for (int x = 0; x < panelWidth; ++x)
        {
            const double azimuth = 180.0 - (double (x) + 0.5) / 2.0;
            // j counts this row's points from azimuth +180 downwards. The modulo wraps a rounding
            // up to n back to point 0, because +180 and -180 are the same direction. The row needs
            // at least one point, and values must hold start + n entries.
            const int j = int (std::lround ((180.0 - azimuth) * double (n) / 360.0)) % n;
            pixels.setPixelColour (x, y, colourOf (levelOf (values[size_t (start + j)], largest)));
        }
    }
}

void MapPicture::drawTimelinePanel (juce::Image& image, const Timeline& timeline)
{
    // One largest value is shared across every column, so all time columns use the same 0 dB
    // reference.
    float largest = 0.0f;
    for (const auto& column : timeline.columns)
        largest = std::max (largest, largestOf (column));
    const int columns = int (timeline.columns.size ());
    juce::Image::BitmapData pixels (image, panelX, timelineY, panelWidth, panelHeight,
                                    juce::Image::BitmapData::writeOnly);
    for (int x = 0; x < panelWidth; ++x)
    {
        // This spreads the columns evenly over the width: with 100 columns, x = 719 gives 99. With
        // no columns, c becomes -1 and the whole panel is drawn black.
        const int c = std::min (columns - 1, x * columns / panelWidth);
        for (int y = 0; y < panelHeight; ++y)
        {
            // Rows map proportionally onto the profileColumns azimuth bins, so each column must
            // hold at least that many values.
            const int a = std::min (EnergyMap::profileColumns - 1, y * EnergyMap::profileColumns / panelHeight);
            const float v = c >= 0 ? timeline.columns[size_t (c)][size_t (a)] : 0.0f;
            pixels.setPixelColour (x, y, colourOf (levelOf (v, largest)));
        }
    }
}

// A vertical axis puts labels left of a panel at 1 pixel per degree from top + 180. A horizontal
// axis centres an 80-pixel label under each mark's x.
void MapPicture::drawAzimuthAxis (juce::Graphics& g, int top, bool vertical)
{
    struct Mark
    {
        int azimuth;
        const char* name;
    };
    static const Mark marks[] = {
        {180, "back 180"}, {90, "left 90"}, {0, "front 0"}, {-90, "right -90"}, {-180, "back -180"}};
    for (const auto& m : marks)
    {
        const auto label = juce::translate (m.name);
        if (vertical)
            g.drawText (label, 0, top + 180 - m.azimuth - 8, panelX - 6, 16, juce::Justification::centredRight);
        else
            g.drawText (label, xOfAzimuth (m.azimuth) - 40, top, 80, 16, juce::Justification::centred);
    }
}

// The title goes above the map, azimuth labels below it and elevation labels to its left. With a
// timeline there is also a caption, a vertical azimuth axis, and start and end times with three
// decimals at its lower corners.
void MapPicture::drawLabels (juce::Graphics& g, const juce::String& title, const Timeline* timeline)
{
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (title, panelX, 12, panelWidth, 30, juce::Justification::centred);

    g.setColour (text);
    g.setFont (juce::Font (13.0f));
    drawAzimuthAxis (g, panelY + panelHeight + 4, false);
    struct Mark
    {
        int elevation;
        const char* name;
    };
    static const Mark marks[] = {{90, "up 90"}, {45, "45"}, {0, "0"}, {-45, "-45"}, {-90, "down -90"}};
    for (const auto& m : marks)
        g.drawText (juce::translate (m.name), 0, yOfElevation (m.elevation) - 8, panelX - 6, 16,
                    juce::Justification::centredRight);

    if (timeline == nullptr)
        return;
    g.drawText (juce::translate ("Azimuth against time"), panelX, timelineY - 22, panelWidth, 18,
                juce::Justification::centred);
    drawAzimuthAxis (g, timelineY, true);
    const int below = timelineY + panelHeight + 4;
    g.drawText (juce::String (timeline->startSeconds, 3) + " s", panelX, below, 120, 16,
                juce::Justification::centredLeft);
    g.drawText (juce::translate ("time"), panelX, below, panelWidth, 16, juce::Justification::centred);
    g.drawText (juce::String (timeline->endSeconds, 3) + " s", panelX + panelWidth - 120, below, 120, 16,
                juce::Justification::centredRight);
}

// Each of the 360 rows is filled with one colour, from level 1 at the top to level 0 at the
// bottom. The labels every 10 dB land at panelY + db/30 × 359, for example db = 10 gives panelY +
// 119.
void MapPicture::drawColourScale (juce::Graphics& g)
{
    const int x = panelX + panelWidth + 16, barWidth = 16;
    for (int y = 0; y < panelHeight; ++y)
    {
        g.setColour (colourOf (1.0f - float (y) / float (panelHeight - 1)));
        g.fillRect (x, panelY + y, barWidth, 1);
    }
    g.setColour (text);
    g.setFont (juce::Font (12.0f));
    for (int db = 0; db <= int (dynamicRangeDb); db += 10)
    {
        const int y = panelY + int (float (db) / dynamicRangeDb * float (panelHeight - 1));
        g.drawText (juce::String (-db) + " dB", x + barWidth + 2, y - 7, 60, 14, juce::Justification::centredLeft);
    }
}
