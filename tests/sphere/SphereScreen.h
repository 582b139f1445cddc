#pragma once

// Where the sphere view draws its parts on screen, and the colours they show there: for tests that read the view
// back from the X server (the view alone, or inside the main window).
#include "RotationMatrices.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>

namespace SphereScreen
{
    constexpr double pi = 3.14159265358979323846;

    using namespace RotationMatrices;

    /** The fixed viewing orientation: 225 degrees about +y, then -33.3 degrees about +x. */
    inline const M3 base = mul (rotX (-33.3 * pi / 180), rotY (225 * pi / 180));

    /** Where a scene point lands in a square view of the given side (the projection is the identity). */
    inline juce::Point<int> project (const M3& m, std::array<double, 3> p, int side)
    {
        const auto x = m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2];
        const auto y = m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2];
        return {(int)std::lround ((x + 1) * 0.5 * side), (int)std::lround ((1 - y) * 0.5 * side)};
    }

    /** The point at the given distance from the centre along a direction. */
    inline std::array<double, 3> along (std::array<double, 3> d, double distance)
    {
        const auto n = std::sqrt (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return {d[0] * distance / n, d[1] * distance / n, d[2] * distance / n};
    }

    /** Pixels within the square of the given half side around a point that satisfy a test. */
    template <typename Test> int countAround (const juce::Image& image, juce::Point<int> centre, int half, Test&& test)
    {
        int count = 0;
        for (int y = centre.y - half; y <= centre.y + half; ++y)
            for (int x = centre.x - half; x <= centre.x + half; ++x)
                count += image.getBounds ().contains (x, y) && test (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    /** A point inside an arrow's head (from 0.765 to the radius 0.9, 0.072 wide at its base), beside the cross's bars.
     */
    inline std::array<double, 3> arrowHead (std::array<double, 3> d)
    {
        const auto n = std::sqrt (d[0] * d[0] + d[2] * d[2]);
        const auto a = along (d, 0.8);
        const std::array<double, 3> across{-d[2] / n, 0, d[0] / n};
        return {a[0] + 0.02 * across[0], a[1], a[2] + 0.02 * across[2]};
    }

    inline int brightness (juce::Colour c)
    {
        return c.getRed () + c.getGreen () + c.getBlue ();
    }
    /** The teal of the loudspeaker arrows, lit and seen through the sphere: blue and green well above red. */
    inline bool isTeal (juce::Colour c)
    {
        return c.getBlue () > c.getRed () + 25 && c.getGreen () > c.getRed () + 15;
    }
    /** The warm colours of the pointer rings: orange (left) and yellow-green (right). */
    inline bool isPointerRing (juce::Colour c)
    {
        return c.getRed () > 90 && c.getRed () > c.getBlue () + 30 && c.getGreen () > c.getBlue () + 10;
    }
    /** The light grey of a label's letter (lit from behind on the far side). */
    inline bool isLetter (juce::Colour c)
    {
        const auto lo = juce::jmin (c.getRed (), c.getGreen (), c.getBlue ());
        const auto hi = juce::jmax (c.getRed (), c.getGreen (), c.getBlue ());
        return lo > 80 && hi - lo < 20;
    }
} // namespace SphereScreen
