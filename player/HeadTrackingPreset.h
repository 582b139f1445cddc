#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The sense of a tracker's messages: how its yaw, pitch and roll and its quaternions turn into the head's
    orientation (HeadOrientation). Presets are constant data; any thread.

    Every preset reads quaternions as (w, x, y, z) in the module's axes (X front, Y left, Z up) and yaw, pitch,
    roll in degrees, applied yaw first, then pitch, then roll. The signs say what a positive angle does, as
    1 for HeadOrientation's right-handed sense (yaw + left, pitch + nose down, roll + right ear down) or -1
    for the opposite. An inverted preset reads the same messages as the scene's rotation, which is the inverse
    of the head's. */
struct HeadTrackingPreset final
{
    const char* name;        // for the command line and the settings, e.g. "iem"
    const char* displayName; // in the Preferences (English; translated where shown)
    double yawSign, pitchSign, rollSign;
    bool inverted;

    /** The presets, the default ("iem") first. */
    static const std::vector<HeadTrackingPreset>& all ();
    /** The preset of that name (case-insensitive), or nullptr. */
    static const HeadTrackingPreset* find (const juce::String& name);
    /** The names, separated by ", ", for messages. */
    static juce::String nameList ();
};
