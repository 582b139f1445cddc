#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded PNG named by its resource identifier (for example "PropRadioBtn_ON_png"), decoded once and
    kept in the framework's image cache. An invalid image when no such resource is embedded. Message thread. */
juce::Image embeddedImage (const char* resourceName);
