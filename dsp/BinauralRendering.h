#pragma once

#include <juce_core/juce_core.h>

/** How the BINAURAL mode renders: the virtual-loudspeaker decode (standard), or the parametric decode that
    estimates the direction and diffuseness of the sound per time-frequency tile and renders the direct part
    through the head's own response of that direction (parametric; "Sharp" in the program). */
enum class BinauralRendering
{
    standard,
    parametric
};

namespace BinauralRenderingNames
{
    /** The name used in the settings file and on the command line: "standard" or "parametric". */
    inline juce::String toString (BinauralRendering r)
    {
        return r == BinauralRendering::parametric ? "parametric" : "standard";
    }

    /** Parses a name of toString; false (and `r` untouched) for anything else. */
    inline bool fromString (const juce::String& name, BinauralRendering& r)
    {
        if (name == "standard")
            r = BinauralRendering::standard;
        else if (name == "parametric")
            r = BinauralRendering::parametric;
        else
            return false;
        return true;
    }
} // namespace BinauralRenderingNames
