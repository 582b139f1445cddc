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
    bool correctionFilterApplied = false;           // the recording already carries the correction filter
    int firstChannelIndex = 0;                      // first non-zero iXML CHANNEL_INDEX, 0 when none
    FormatOrigin formatOrigin = FormatOrigin::none; // what decided format
    bool n3d = false;                               // AmbiX with N3D first-order channels: read scaled by 1/sqrt3
    juce::String formatProblem;                     // why a recording that names an ambisonic layout stays Unknown
    juce::String assumed;                           // the FormatAssumption word applied to this recording, "" when none

    /** Whether the originator names the recorder model "Q8-XT" (case-sensitive). */
    bool isFromRecorder () const { return originator.contains ("Q8-XT"); }

    /** Gain that brings the file's first-order channels (X, Y, Z in either order) to the program's
        convention: 1/sqrt3 for N3D, else 1. */
    float firstOrderGain () const noexcept { return n3d ? 0.57735026918962576f : 1.0f; }
};
