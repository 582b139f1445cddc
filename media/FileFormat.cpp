#include "media/FileFormat.h"
#include "media/VLFileDelegate.h"

const juce::StringArray formatNames{"FuMa",   "AmbiX",    "Ambisonics A", "Binaural",
                                    "Stereo", "Surround", "CustomStereo", "Unknown"};

const juce::StringArray micPositionNames{"Upright", "Upside Down", "Endfire", "Endfire Invert", "Unknown"};

std::atomic<VLFileDelegate*> activeFileDelegate{nullptr};
std::atomic<bool> audioOutputEnabled{true};
