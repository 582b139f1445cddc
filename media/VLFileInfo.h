#pragma once

#include "media/FileFormat.h"

/** The copyable facts of one recording. Defaults describe "no file". */
struct VLFileInfo
{
    juce::File path;
    juce::String originationDate;
    juce::String originationTime;
    juce::String originator;
    double sampleRate = 0.0;  // Hz
    juce::uint8 bitDepth = 0; // bits per sample of the file
    FileFormat format = FileFormat::Unknown;
    MicPosition micPosition = MicPosition::Unknown;
    juce::String note;
    double lengthSeconds = 0.0; // length in samples / sample rate
    juce::uint32 numChannels = 0;
    bool correctionFilterApplied = false; // the recording already carries the correction filter
    int firstChannelIndex = 0;            // first non-zero iXML CHANNEL_INDEX, 0 when none

    /** Whether the originator names the recorder model "Q8-XT" (case-sensitive). */
    bool isFromRecorder () const { return originator.contains ("Q8-XT"); }
};
