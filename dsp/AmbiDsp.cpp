/*
 * Gives the DSP module a free-function interface over one lazily built AmbiProcessor. Functions
 * that keep state forward to that shared object. The pure per-frame conversions (ambixToFuma,
 * decodeStereo, the A-format conversions) call AmbiProcessor's static members and touch no shared
 * state. A reference in an anonymous namespace calls shared() during static initialisation, so the
 * processor exists before main.
 */
#include "dsp/AmbiDsp.h"

#include "dsp/AmbiProcessor.h"

namespace
{
    // Built during static initialisation, so the first use on the audio thread finds it ready.
    [[maybe_unused]] AmbiProcessor& sharedAtStartUp = AmbiDsp::shared ();
} // namespace

namespace AmbiDsp
{
    // A function-local static is built on the first call, and C++ makes that construction
    // thread-safe. So the object exists before any use, whatever the order in which translation
    // units are initialised.
    AmbiProcessor& shared () noexcept
    {
        static AmbiProcessor processor;
        return processor;
    }

    // The comparisons are exact. 44100.5, 0 and negative rates all give 3, as does 22050.
    int sampleRateIndex (double sampleRate) noexcept
    {
        if (sampleRate == 44100.0)
            return 0;
        if (sampleRate == 48000.0)
            return 1;
        if (sampleRate == 96000.0)
            return 2;
        return 3;
    }

    juce::Result checkRate (double sampleRate)
    {
        return AmbiProcessor::checkRate (sampleRate);
    }

    // Any result is dropped here: a failed index-3 preparation is not reported to the caller.
    void prepare (int rateIndex)
    {
        shared ().prepare (rateIndex);
    }
    juce::Result prepareForRate (double sampleRate)
    {
        return shared ().prepareForRate (sampleRate);
    }

    // Static member: needs no shared state, so it works before or without prepare.
    void ambixToFuma (const float* in, float* out, int n) noexcept
    {
        AmbiProcessor::ambixToFuma (in, out, n);
    }

    // Only the target changes here; rotate() ramps towards it frame by frame on the audio thread.
    void setRotation (double roll, double vertical, double horizontal, int sampleRate) noexcept
    {
        shared ().setRotation (roll, vertical, horizontal, sampleRate);
    }
    void resetRotation (double roll, double vertical, double horizontal) noexcept
    {
        shared ().resetRotation (roll, vertical, horizontal);
    }
    void rotate (const float* in, float* out, int n) noexcept
    {
        shared ().rotate (in, out, n);
    }

    // Static like ambixToFuma: a fixed matrix with no filter state, unlike the three decoders
    // below.
    void decodeStereo (const float* in, float* out, int n) noexcept
    {
        AmbiProcessor::decodeStereo (in, out, n);
    }
    void decodeBinaural (const float* in, float* out, int n) noexcept
    {
        shared ().decodeBinaural (in, out, n);
    }
    void decodeSurround51 (const float* in, float* out, int n) noexcept
    {
        shared ().decodeSurround51 (in, out, n);
    }
    void decodeCustomStereo (const float* in, float* out, int n) noexcept
    {
        shared ().decodeCustomStereo (in, out, n);
    }

    // Only the two microphone directions change here; the ramp runs inside decodeCustomStereo.
    void setCustomStereoAngles (double leftAzimuth, double leftElevation, double rightAzimuth, double rightElevation,
                                int sampleRate) noexcept
    {
        shared ().setCustomStereoAngles (leftAzimuth, leftElevation, rightAzimuth, rightElevation, sampleRate);
    }

    // Both A-format conversions are static: the position picks a fixed sign table, and there is no
    // history.
    void aFormatToFuma (const float* in, float* out, MicPosition position, int n) noexcept
    {
        AmbiProcessor::aFormatToFuma (in, out, position, n);
    }
    void aFormatToAmbix (const float* in, float* out, MicPosition position, int n) noexcept
    {
        AmbiProcessor::aFormatToAmbix (in, out, position, n);
    }

    // Forwards on as well as off, so the off case is also a call on the shared object.
    void correctionFilter (const float* in, float* out, bool on, int n) noexcept
    {
        shared ().correctionFilter (in, out, on, n);
    }
} // namespace AmbiDsp
