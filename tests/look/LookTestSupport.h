#pragma once

#include "look/VLLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

/** Shared helpers of the look tests: components are painted into ARGB images and inspected pixel by pixel. */
namespace looktest
{
    /** The program's look-and-feel, which the test environment makes the default. */
    inline VLLookAndFeel& lookAndFeel ()
    {
        auto* lf = dynamic_cast<VLLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel ());
        if (lf == nullptr)
            throw std::runtime_error ("the program's look-and-feel is not the default");
        return *lf;
    }

    /** Paints the component (and its visible children) into a transparent image of its size. */
    inline juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth ()),
                           juce::jmax (1, component.getHeight ()), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    /** A solid image of one colour. */
    inline juce::Image solidImage (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds (), colour);
        return image;
    }

    /** The smallest rectangle holding every pixel whose alpha exceeds the threshold (empty when none). */
    inline juce::Rectangle<int> opaqueBounds (const juce::Image& image, int alphaThreshold = 128)
    {
        int x0 = image.getWidth (), y0 = image.getHeight (), x1 = -1, y1 = -1;
        for (int y = 0; y < image.getHeight (); ++y)
            for (int x = 0; x < image.getWidth (); ++x)
                if (image.getPixelAt (x, y).getAlpha () > alphaThreshold)
                {
                    x0 = juce::jmin (x0, x);
                    y0 = juce::jmin (y0, y);
                    x1 = juce::jmax (x1, x);
                    y1 = juce::jmax (y1, y);
                }
        return x1 < 0 ? juce::Rectangle<int> () : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    }

    /** Whether two colours agree within a tolerance per channel (anti-aliasing and premultiplication). */
    inline bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getAlpha () - b.getAlpha ()) <= tolerance &&
               std::abs (a.getRed () - b.getRed ()) <= tolerance &&
               std::abs (a.getGreen () - b.getGreen ()) <= tolerance &&
               std::abs (a.getBlue () - b.getBlue ()) <= tolerance;
    }

    /** Counts pixels in the area that match the colour. */
    inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds ());
        for (int y = area.getY (); y < area.getBottom (); ++y)
            for (int x = area.getX (); x < area.getRight (); ++x)
                count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return count;
    }

    /** Whether two images of one size agree in every pixel. */
    inline bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight (); ++y)
            for (int x = 0; x < a.getWidth (); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** Where test artefacts go: $VL_TEST_ARTEFACTS, else the build folder. */
    inline juce::File artefactFolder ()
    {
        const auto env = juce::SystemStats::getEnvironmentVariable ("VL_TEST_ARTEFACTS", {});
        auto folder = env.isNotEmpty () ? juce::File (env) : juce::File (VL_BINARY_DIR).getChildFile ("test-artefacts");
        folder.createDirectory ();
        return folder;
    }
} // namespace looktest
