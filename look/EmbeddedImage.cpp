/*
 * Decodes a named BinaryData resource through the image cache when that header is present; a
 * missing or empty resource, or no header, gives an invalid image.
 */
#include "look/EmbeddedImage.h"

#if __has_include("BinaryData.h")
#include "BinaryData.h"
#define VL_HAS_EMBEDDED_IMAGES 1
#else
#define VL_HAS_EMBEDDED_IMAGES 0
#endif

juce::Image embeddedImage (const char* resourceName)
{
#if VL_HAS_EMBEDDED_IMAGES
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
#else
    juce::ignoreUnused (resourceName);
#endif
    return {};
}
