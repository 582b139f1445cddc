/*
 * Keeps the fixed table of head-tracking presets in a function-local static, built once on first
 * use, and looks presets up by name or joins their names for messages.
 */
#include "player/HeadTrackingPreset.h"

const std::vector<HeadTrackingPreset>& HeadTrackingPreset::all ()
{
    static const std::vector<HeadTrackingPreset> presets{
        {"iem", "IEM (yaw left, pitch down, roll right)", 1.0, 1.0, 1.0, false},
        {"iem-inverted", "IEM inverted", 1.0, 1.0, 1.0, true},
        {"sparta", "SPARTA (yaw left, pitch up, roll left)", 1.0, -1.0, -1.0, false},
        {"sparta-inverted", "SPARTA inverted", 1.0, -1.0, -1.0, true},
    };
    return presets;
}

const HeadTrackingPreset* HeadTrackingPreset::find (const juce::String& name)
{
    // A linear scan in table order; the pointer returned points into the static vector, so it
    // stays valid for the rest of the program.
    for (const auto& preset : all ())
        if (name.equalsIgnoreCase (preset.name))
            return &preset;
    return nullptr;
}

juce::String HeadTrackingPreset::nameList ()
{
    juce::StringArray names;
    for (const auto& preset : all ())
        names.add (preset.name);
    return names.joinIntoString (", ");
}
