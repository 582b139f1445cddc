#pragma once

#include <juce_graphics/juce_graphics.h>

class ArtworkSet;

/** A review picture of the art where the program puts it: the navigation bar 800 px wide, the rotation sliders
    with their scales and the roll knob, the toolbar's bottom row, at the sizes and offsets the widgets use.
    It only reads the set; for people, not for the build. */
namespace artworkPreview
{
    juce::Image make (const ArtworkSet& set);
}
