#pragma once

#include <juce_core/juce_core.h>
#include <string>

/** One cue point of a recording. */
struct CuePoint
{
    int identifier = 0;
    juce::uint32 offset = 0; // sample frames from the start of the file
    std::string label;       // UTF-8
};
