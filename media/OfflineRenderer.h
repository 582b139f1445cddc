#pragma once

#include "media/VLFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AmbiProcessor;
class PcmBlockReader;

/** Renders an open recording into a new WAV file without the audio device: a decoded export of a range
    (2 channels, 6 for 5.1) or a whole-file conversion to four-channel B-format (FuMa or AmbiX). The produced
    file carries the source's metadata rewritten for it (MetadataWriter).

    Processing is the playback chain, 64 frames at a time, on the given signal-processing state: conversion
    to FuMa, correction filter, rotation (not for custom stereo), focus (when on), decoder. The state is used as it is
   (its coefficient set, rotation, microphones and filter histories); callers prepare it.

    Reads the file's samples on a stream of its own (through the source's reader only for sample layouts that
    stream does not handle: the caller then keeps the audio thread away from that reader). The caller keeps
    the audio thread away from the state for the duration, or gives each render its own state. Not for the
    audio thread.

    A failed render says why in a phrase that reads after a file name ("the folder ... does not exist"), passed
    through juce::translate: a program with a translation installed shows it in the user's language. */
class OfflineRenderer final
{
public:
    /** Fraction done, 0..1, called on the rendering thread after each block. */
    using Progress = std::function<void (double)>;

    OfflineRenderer (VLFile& source, AmbiProcessor& dsp);
    ~OfflineRenderer ();

    /** What a render that was stopped by the cancel flag fails with. */
    static constexpr const char* cancelledMessage = "cancelled";

    /** A flag that stops the renders between blocks once set (from any thread, e.g. a signal's watcher):
        the render fails with cancelledMessage, its temporary file is removed and the destination stays as
        it was. Null (the default): never stopped. The flag must outlive the renders. */
    void setCancelFlag (const std::atomic<bool>* flag) noexcept;

    /** mode: Binaural, Stereo, Surround or CustomStereo. range (source frames, end exclusive) must start
        inside the recording; an end past the recording is taken as its end. The range is then aligned to
        whole 64-frame chunks (alignRange) and written back. The destination is replaced only when the file
        is complete. Binaural renders with the state's chosen rendering, started on it at once
        (AmbiProcessor::settleBinauralRendering); a rendering whose output lags (the parametric one) is fed as
        many frames past the range (the recording's, silence after its end) and its first frames are dropped,
        so the file lines up with the source and has the range's length, as a standard export does. The focus
        (when on) is settled the same way and its latency added to the decoder's. */
    juce::Result exportDecoded (const juce::File& dest, FileFormat mode, bool correctionFilterOn,
                                VLFile::SampleRange& range, const Progress& progress = {});

    /** target: FuMa or AmbiX, from A-format of a known microphone position, AmbiX or FuMa (not the source's
        own format). The position is the source's info.micPosition, which the caller may set beforehand. */
    juce::Result convertTo (const juce::File& dest, FileFormat target, bool correctionFilterOn,
                            const Progress& progress = {});

    /** The signal of a range (source frames, end exclusive; it must start inside the recording, an end past it is
        taken as its end) after conversion to FuMa, the correction filter and the state's rotation, as playback
        hears it before the decoder: handed to sink in order, at most blockFrames interleaved FuMa frames (4 floats)
        a call, on the rendering thread. Fails for a recording that is not ambisonic. Nothing is written. */
    using FumaSink = std::function<void (const float* frames, int count)>;
    juce::Result streamFuma (bool correctionFilterOn, VLFile::SampleRange range, const FumaSink& sink,
                             const Progress& progress = {});

    /** Why a source of this format and microphone position cannot be converted to target, or "" when it can.
        A-format needs a known position: its capsule signals cannot be turned into B-format without it.
        n3d: the source is AmbiX with N3D first-order channels, which converts to AmbiX (SN3D) as well. */
    static juce::String conversionRefusal (FileFormat source, FileFormat target, MicPosition micPosition,
                                           bool n3d = false);

    /** Grows [start, end) (start < end) to whole 64-frame chunks: the end moves out when the file allows,
        otherwise the start moves back as long as it stays at frame 0 or later, otherwise the end moves out
        past the end of the file (read as silence). A range with room on neither side (it starts before
        frame 64 and ends within 63 frames of the largest 64-bit position) is cut to whole chunks instead.
        No arithmetic overflows, whatever the values, as long as end - start fits in 64 bits. */
    static VLFile::SampleRange alignRange (VLFile::SampleRange range, juce::int64 fileLength) noexcept;

    /** FuMa (W, X, Y, Z) to AmbiX (W / 0.70794576, Y, Z, X): the exact inverse of the AmbiX-to-FuMa step.
        May run in place. */
    static void fumaToAmbix (const float* in, float* out, int n) noexcept;

    /** Frames read and written per block; a multiple of the 64-frame processing chunk. */
    static constexpr int blockFrames = 4096;

private:
    int firstAmbisonicChannel (bool forExport) const noexcept;
    bool cancelRequested () const noexcept;
    int readBlock (juce::AudioBuffer<float>& buffer, juce::int64 position, int count);
    void openPcmReader ();
    bool readFrames (juce::AudioBuffer<float>& scratch, juce::int64 position, int count, int firstChannel);
    void decodeBlock (int count, FileFormat mode, bool correctionFilterOn);
    /** One chunk of at most 64 frames of the source in place: to FuMa, correction filter, rotation when asked. */
    void fumaChunk (float* chunk, int n, bool correctionFilterOn, bool rotate) noexcept;
    /** outputBits: the produced file's bits per sample. */
    void convertBlock (int count, FileFormat target, bool correctionFilterOn, int outputBits);
    /** FuMa <-> AmbiX on n frames in place: reorder (which also scales W in float), then W = W x wGain in
        double, rounded to the steps of an outputBits-bit integer file (kept as reorder left it when
        outputBits is 0 or 32). */
    static void bFormatGain (float* frames, int n, double wGain, int outputBits,
                             void (*reorder) (const float*, float*, int) noexcept) noexcept;

    VLFile& source;
    AmbiProcessor& dsp;
    std::vector<float> interleavedIn;    // blockFrames x 4 floats
    std::vector<float> interleavedOut;   // blockFrames x 6 floats
    std::unique_ptr<PcmBlockReader> pcm; // the fast way to the file's samples, when it can read them
    const std::atomic<bool>* cancel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OfflineRenderer)
};
