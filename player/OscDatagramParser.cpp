// The framework's OSC module has to come first and alone in its file (its rule for module sources); this file
// replaces the module's source in velorane_juce_osc so that the module's internal reader is in reach below.
#include <juce_osc/juce_osc.cpp>

#include "player/OscDatagramParser.h"

static_assert (JUCE_MAJOR_VERSION == 7, "OscDatagramParser reaches the framework's OSC reader of JUCE 7");

std::optional<juce::OSCBundle::Element> OscDatagramParser::parse (const void* data, std::size_t size)
{
    try
    {
        juce::OSCInputStream stream (data, size);
        return stream.readElementWithKnownSize (size);
    }
    catch (const juce::OSCException&)
    {
        return std::nullopt;
    }
}
