/*
 * Holds the display-name tables indexed by the FileFormat, MicPosition and FormatOrigin values,
 * and two process-wide atomics that are shared across threads.
 */
#include "media/FileFormat.h"
#include "media/VLFileDelegate.h"

// The entries follow the enum values, so formatNames[(int)Stereo] is "Stereo".
const juce::StringArray formatNames{"FuMa",   "AmbiX",    "Ambisonics A", "Binaural",
                                    "Stereo", "Surround", "CustomStereo", "Unknown"};

const juce::StringArray micPositionNames{"Upright", "Upside Down", "Endfire", "Endfire Invert", "Unknown"};

const juce::StringArray formatOriginNames{"none", "recorder metadata", "B-format sub-format", "ASWG iXML fields",
                                          "user choice"};

std::atomic<VLFileDelegate*> activeFileDelegate{nullptr};
std::atomic<bool> audioOutputEnabled{true};
