#include "app/Fonts.h"
#include "app/AppServices.h"
#include "app/SettingsKeys.h"

#if JUCE_WINDOWS
#include <windows.h>
#endif

namespace
{
    juce::Font makeFont (const juce::String& typefaceName, float nominalSize, int styleFlags)
    {
        return juce::Font (typefaceName, juce::jlimit (0.1f, 10000.0f, nominalSize + 2.0f), styleFlags);
    }

#if JUCE_WINDOWS
    bool runningUnderWine ()
    {
        if (auto* ntdll = GetModuleHandleA ("ntdll.dll"))
            return GetProcAddress (ntdll, "wine_get_version") != nullptr;
        return false;
    }
#endif
} // namespace

juce::String platformTypefaceName (const juce::String& typefaceName)
{
#if JUCE_LINUX || JUCE_BSD
    // The Windows gothics are not installed here; the IPA families cover the same Japanese and Latin text.
    if (typefaceName == "Yu Gothic")
        return "IPAPGothic";
    if (typefaceName == "MS Gothic")
        return "IPAGothic";
#endif
    return typefaceName;
}

juce::String boldLatinStandInTypefaceName ()
{
#if JUCE_LINUX || JUCE_BSD
    return "DejaVu Sans";
#else
    return {};
#endif
}

juce::String uiFontName ()
{
    // Painting asks for the UI font all the time; the installed families do not change while the program runs.
    static const juce::String name = []
    {
        const auto preferred = platformTypefaceName ("Yu Gothic");
        if (juce::Font::findAllTypefaceNames ().contains (preferred))
            return preferred;
        return platformTypefaceName ("MS Gothic");
    }();
    return name;
}

juce::Font uiFont (float nominalSize, int styleFlags)
{
    return makeFont (uiFontName (), nominalSize, styleFlags);
}

juce::Font gothicFont (float nominalSize, int styleFlags)
{
    return makeFont (platformTypefaceName ("Yu Gothic"), nominalSize, styleFlags);
}

DefaultTypefaceNames defaultTypefaceNames (const juce::String& language)
{
#if JUCE_WINDOWS
    if (runningUnderWine ())
        return {"Bitstream Vera Sans", "Bitstream Vera Serif", "Bitstream Vera Sans Mono", {}};
#endif
    if (language == "ja")
    {
        const auto gothic = platformTypefaceName ("Yu Gothic");
        return {gothic, gothic, gothic, gothic};
    }
#if JUCE_LINUX || JUCE_BSD
    // JUCE on Linux draws no glyph from a fallback typeface, so the fallback only names the Japanese gothic
    // for code that asks for it; the generic families are the installed DejaVu ones.
    return {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", platformTypefaceName ("Yu Gothic")};
#else
    return {"Verdana", "Times New Roman", "Lucida Console", "Tahoma"};
#endif
}

juce::String storedLanguage ()
{
    auto* properties = getAppProperties ();
    if (properties == nullptr || properties->getStorageParameters ().applicationName.isEmpty ())
        return SettingsKeys::missingLanguage;
    if (auto* settings = properties->getUserSettings ())
        return settings->getValue (SettingsKeys::language, SettingsKeys::missingLanguage);
    return SettingsKeys::missingLanguage;
}
