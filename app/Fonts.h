#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's two fonts and the framework's default typeface names.
    Sizes are nominal: every font is drawn 2 units taller than the size asked for (height limited to 0.1 .. 10000).
    Message thread only (the typeface list is the framework's). */

/** The typeface that stands in for a Windows name on this system. On Linux "Yu Gothic" becomes the
    proportional "IPAPGothic" and "MS Gothic" the fixed-pitch "IPAGothic" (fonts-ipafont-gothic); every other
    name is returned unchanged. */
juce::String platformTypefaceName (const juce::String& typefaceName);

/** The family whose bold face draws the Latin text of bold fonts whose own family has no bold face (the IPA
    gothics have only a regular one): "DejaVu Sans" (fonts-dejavu-core) on Linux, empty elsewhere (the system fakes
    bold itself). */
juce::String boldLatinStandInTypefaceName ();

/** "Yu Gothic" (its platform stand-in) when the system lists it, otherwise "MS Gothic" (its stand-in).
    The language does not change this choice. */
juce::String uiFontName ();

/** The UI font: typeface uiFontName(), height nominalSize + 2, the given juce::Font style flags. */
juce::Font uiFont (float nominalSize, int styleFlags);

/** The fixed gothic font: "Yu Gothic" (its platform stand-in) whether installed or not, same height rule. */
juce::Font gothicFont (float nominalSize, int styleFlags);

/** The typefaces behind the framework's generic sans-serif, serif, monospaced and fallback fonts. */
struct DefaultTypefaceNames
{
    juce::String sans, serif, mono, fallback; // fallback empty: not set
};

/** The default typeface names for a language setting ("ja" or anything else, which counts as English). */
DefaultTypefaceNames defaultTypefaceNames (const juce::String& language);

/** The language stored in the user settings, or "<nonexist>" when there is none (or no settings file yet). */
juce::String storedLanguage ();
