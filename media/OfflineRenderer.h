#pragma once

#include "media/VLFile.h"

#include <functional>
#include <memory>
#include <vector>

class AmbiProcessor;
class PcmBlockReader;

/** Renders an open recording into a new WAV file without the audio device: a decoded export of a range
    (2 channels, 6 for 5.1) or a whole-file conversion to four-channel B-format (FuMa or AmbiX). The produced
    file carries the source's metadata rewritten for it (MetadataWriter).

    Processing is the playback chain, 64 frames at a time, on the given signal-processing state: conversion
    to FuMa, correction filter, rotation (not for custom stereo), decoder. The state is used as it is (its
    coefficient set, rotation, microphones and filter histories); callers prepare it.

    Reads the file's samples on a stream of its own (through the source's reader only for sample layouts that
    stream does not handle: the caller then keeps the audio thread away from that reader). The caller keeps
    the audio thread away from the state for the duration, or gives each render its own state. Not for the
    audio thread. */
class OfflineRenderer final
{
public:
    /** Fraction done, 0..1, called on the rendering thread after each block. */
    using Progress = std::function<void (double)>;

    OfflineRenderer (VLFile& source, AmbiProcessor& dsp);
    ~OfflineRenderer ();

    /** mode: Binaural, Stereo, Surround or CustomStereo. range (source frames, end exclusive) is aligned to
        whole 64-frame chunks and written back. The destination is replaced only when the file is complete. */
    juce::Result exportDecoded (const juce::File& dest, FileFormat mode, bool correctionFilterOn,
                                VLFile::SampleRange& range, const Progress& progress = {});

    /** target: FuMa or AmbiX, from A-format, AmbiX or FuMa (not the source's own format). */
    juce::Result convertTo (const juce::File& dest, FileFormat target, bool correctionFilterOn,
                            const Progress& progress = {});

    /** Why the source cannot be converted to target, or "" when it can. */
    static juce::String conversionRefusal (FileFormat source, FileFormat target);

    /** Grows [start, end) to whole 64-frame chunks: the end moves out when the file allows, the start moves
        back otherwise (it may become negative; frames before the file read as silence). */
    static VLFile::SampleRange alignRange (VLFile::SampleRange range, juce::int64 fileLength) noexcept;

    /** FuMa (W, X, Y, Z) to AmbiX (W / 0.70794576, Y, Z, X): the exact inverse of the AmbiX-to-FuMa step.
        May run in place. */
    static void fumaToAmbix (const float* in, float* out, int n) noexcept;

    /** Frames read and written per block; a multiple of the 64-frame processing chunk. */
    static constexpr int blockFrames = 4096;

private:
    int firstAmbisonicChannel (bool forExport) const noexcept;
    int readBlock (juce::AudioBuffer<float>& buffer, juce::int64 position, int count);
    void openPcmReader ();
    bool readFrames (juce::AudioBuffer<float>& scratch, juce::int64 position, int count, int firstChannel);
    void decodeBlock (int count, FileFormat mode, bool correctionFilterOn);
    void convertBlock (int count, FileFormat target, bool correctionFilterOn);

    VLFile& source;
    AmbiProcessor& dsp;
    std::vector<float> interleavedIn;    // blockFrames x 4 floats
    std::vector<float> interleavedOut;   // blockFrames x 6 floats
    std::unique_ptr<PcmBlockReader> pcm; // the fast way to the file's samples, when it can read them

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderer)
};
