#pragma once

#include "media/FileFormat.h"

#include <juce_core/juce_core.h>

class AmbiProcessor;

/** The signal-processing module: B-format conventions, rotation, the four decoders, A-to-B conversion and
    the correction filter.

    Conventions
    - Samples are 32-bit floats, interleaved. Input frames have 4 floats; decoder output frames have 6 floats
      (two-channel decoders write floats 0 and 1 only). n is the frame count, 0 <= n, callers pass at most 64.
    - Working convention FuMa: (W, X, Y, Z), W scaled by 1/sqrt(2); X front, Y left, Z up.
    - AmbiX: (W, Y, Z, X), W unscaled (SN3D).
    - Angles are in degrees.

    State: the free functions below work on one process-wide AmbiProcessor (coefficient sets, filter histories,
    rotation, virtual microphones) shared by playback and the offline renders; see AmbiProcessor.h for the
    details of each function. It is constructed at program start-up, before main, so its FFT plans are never
    made on the audio thread.
    Thread-safety: setRotation, resetRotation and setCustomStereoAngles may be called from any one control
    thread while the audio thread runs the processing functions; the hand-over is lock-free and never torn.
    The processing functions are wait-free, never allocate, and must be called from one thread at a time;
    prepare must not overlap them. */
namespace AmbiDsp
{
    /** The process-wide state the free functions work on. */
    AmbiProcessor& shared () noexcept;

    /** 0 for exactly 44100 Hz, 1 for 48000 Hz, 2 for 96000 Hz, 3 for any other rate. */
    int sampleRateIndex (double sampleRate) noexcept;

    /** Ok when the module serves a rate (Hz): 8000 to 192000 Hz. Otherwise a failure whose message, naming the
        rate and the served range, is meant for the user. */
    juce::Result checkRate (double sampleRate);

    /** Loads the filters made for a rate (built in at 44.1, 48 and 96 kHz, designed on the calling thread the
        first time any other served rate is met: control threads only), clears the filter histories and resets
        the rotation to identity. The virtual microphones are kept. A rate that cannot be served fails with
        checkRate's message and leaves binaural, LFE and correction silent until the next successful call. */
    juce::Result prepareForRate (double sampleRate);
    /** prepareForRate (44100, 48000 or 96000) for index 0, 1 or 2. Index 3 (another rate, unnamed) loads no
        filters, as a refused rate does: callers that know the rate use prepareForRate. */
    void prepare (int rateIndex);

    /** AmbiX (W, Y, Z, X) to FuMa (W * 0.70794576, X, Y, Z). May run in place. */
    void ambixToFuma (const float* in, float* out, int n) noexcept;

    /** New rotation target, reached over a 16 ms ramp. Degrees; rate in Hz. */
    void setRotation (double roll, double vertical, double horizontal, int sampleRate) noexcept;
    /** The same rotation, taking effect at once. */
    void resetRotation (double roll, double vertical, double horizontal) noexcept;
    /** Rotates X, Y, Z of FuMa frames; W passes unchanged. May run in place. */
    void rotate (const float* in, float* out, int n) noexcept;

    /** FuMa in (4 floats a frame), 6-float frames out. Not in place. */
    void decodeStereo (const float* in, float* out, int n) noexcept;
    void decodeBinaural (const float* in, float* out, int n) noexcept;
    void decodeSurround51 (const float* in, float* out, int n) noexcept;
    void decodeCustomStereo (const float* in, float* out, int n) noexcept;

    /** Directions of the two virtual microphones in degrees, reached over a 16 ms ramp. */
    void setCustomStereoAngles (double leftAzimuth, double leftElevation, double rightAzimuth, double rightElevation,
                                int sampleRate) noexcept;

    /** A-format capsules (a, b, c, d) to FuMa / AmbiX. A position outside 0..3 writes nothing. May run in place. */
    void aFormatToFuma (const float* in, float* out, MicPosition position, int n) noexcept;
    void aFormatToAmbix (const float* in, float* out, MicPosition position, int n) noexcept;

    /** 64-tap equalisation of the four channels (W its own filter, the others a shared one) when on;
        a plain copy when off. In place in every use. */
    void correctionFilter (const float* in, float* out, bool on, int n) noexcept;
} // namespace AmbiDsp
