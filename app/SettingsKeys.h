#pragma once

/** Keys of the user settings file. */
namespace SettingsKeys
{
    inline constexpr const char* notifyNewApp = "notifyNewApp";
    inline constexpr const char* libraryPath = "libraryPath";
    inline constexpr const char* language = "language";
    /** The SOFA file of the binaural head in use (absolute path); missing or empty: the built-in head. */
    inline constexpr const char* binauralHrtfPath = "binauralHrtfPath";
    /** How BINAURAL mode renders: "standard" or "parametric" (BinauralRenderingNames; shown as "Standard" /
        "Sharp"); missing or anything else: standard. */
    inline constexpr const char* binauralRendering = "binauralRendering";
    /** Head tracking: whether the program follows an OSC head tracker (missing: off), the UDP port it listens
        on (missing or outside 1 .. 65535: 7000) and the tracker's preset (HeadTrackingPreset names; missing or
        unknown: "iem"). */
    inline constexpr const char* headTrackingOn = "headTrackingOn";
    inline constexpr const char* headTrackingPort = "headTrackingPort";
    inline constexpr const char* headTrackingPreset = "headTrackingPreset";
    /** The focus' width (degrees, 5 .. 180; missing: 30) and depth (dB, 3 .. 40; missing: 18). The focus itself
        is off at every start. */
    inline constexpr const char* focusWidth = "focusWidth";
    inline constexpr const char* focusDepth = "focusDepth";
    /** Read as the language's default when the key is missing. */
    inline constexpr const char* missingLanguage = "<nonexist>";
    /** Whether the toolbar's ENERGY toggle is on (the live energy map over the sphere); missing: off. */
    inline constexpr const char* energyMapShown = "energyMapShown";
} // namespace SettingsKeys
