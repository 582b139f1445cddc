#include "media/OfflineRenderer.h"

#include "dsp/AmbiProcessor.h"
#include "media/PcmBlockReader.h"
#include "media/WavOutputFile.h"

#include <cmath>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

namespace
{
    constexpr float fumaWScale = 0.70794576f;

    bool isDecodedMode (FileFormat mode) noexcept
    {
        return mode == Binaural || mode == Stereo || mode == Surround || mode == CustomStereo;
    }

    /** The writer's bit depths; anything else (say 20-bit input) is written as 24-bit. */
    int writableBitDepth (unsigned int bits) noexcept
    {
        return (bits == 8 || bits == 16 || bits == 24 || bits == 32) ? (int)bits : 24;
    }

    /** x rounded to the nearest integer, ties to even; |x| below 2^31. */
    inline int roundToInt32 (double x) noexcept
    {
#if JUCE_USE_SSE_INTRINSICS
        return _mm_cvtsd_si32 (_mm_set_sd (x)); // the default rounding mode: to nearest
#else
        return (int)std::lrint (x);
#endif
    }

    void reportProgress (const OfflineRenderer::Progress& progress, juce::int64 done, juce::int64 total)
    {
        if (progress)
            progress (total > 0 ? (double)done / (double)total : 1.0);
    }
    /** A render nobody hears live turns the field by the controls alone: a listener's head (tracking) stays out
        of exports and maps, and is composed again once the render ends. */
    class ControlsOnlyRotation final
    {
    public:
        explicit ControlsOnlyRotation (AmbiProcessor& processor) : dsp (processor) { dsp.applyHeadRotation (false); }
        ~ControlsOnlyRotation () { dsp.applyHeadRotation (true); }

    private:
        AmbiProcessor& dsp;
        JUCE_DECLARE_NON_COPYABLE (ControlsOnlyRotation)
    };
} // namespace

OfflineRenderer::OfflineRenderer (VLFile& sourceFile, AmbiProcessor& processor)
    : source (sourceFile), dsp (processor), interleavedIn ((size_t)blockFrames * 4),
      interleavedOut ((size_t)blockFrames * 6)
{
}

VLFile::SampleRange OfflineRenderer::alignRange (VLFile::SampleRange range, juce::int64 fileLength) noexcept
{
    constexpr juce::int64 chunk = VLFile::chunkFrames;
    constexpr auto largest = std::numeric_limits<juce::int64>::max ();
    // The length modulo 2^64 is exact in unsigned arithmetic, and 64 divides 2^64: its remainder is right
    // even for ranges whose length a signed number cannot hold.
    const auto length = (juce::uint64)range.end - (juce::uint64)range.start;
    const auto extra = (juce::int64) ((juce::uint64)chunk - length % (juce::uint64)chunk);
    if (extra == chunk)
        return range;

    // Silence after the end of the file is harmless; silence before frame 0 would shift the audio and every
    // cue point of the produced file. The sums are compared before they are formed, so none overflows.
    if (range.end <= juce::jmax<juce::int64> (fileLength, 0) - extra)
        range.end += extra;
    else if (range.start >= extra)
        range.start -= extra;
    else if (range.end <= largest - extra)
        range.end += extra;
    else
        range.end -= chunk - extra; // no room on either side: the nearly 2^63 frames are cut to whole chunks
    return range;
}

void OfflineRenderer::fumaToAmbix (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float w = in[4 * i], x = in[4 * i + 1], y = in[4 * i + 2], z = in[4 * i + 3];
        out[4 * i] = w / fumaWScale;
        out[4 * i + 1] = y;
        out[4 * i + 2] = z;
        out[4 * i + 3] = x;
    }
}

juce::String OfflineRenderer::conversionRefusal (FileFormat from, FileFormat target, MicPosition micPosition, bool n3d)
{
    if (target != FuMa && target != AmbiX)
        return "conversions write FuMa or AmbiX only";
    if (!isAmbisonic (from))
        return "it is not an ambisonic recording (its format is " + formatNames[(int)from] + ")";
    // AmbiX with N3D channels to AmbiX is a real conversion: its first-order channels are brought to SN3D.
    if (from == target && !(n3d && target == AmbiX))
        return "it is already " + formatNames[(int)from];
    // Passed through, the capsule signals would be labelled B-format and decoded as such later on.
    if (from == AmbisonicsA && micPosition == MicPosition::Unknown)
        return "the microphone position of this A-format recording is unknown";
    return {};
}

int OfflineRenderer::firstAmbisonicChannel (bool forExport) const noexcept
{
    // The export needs all four channels after the recorder's stereo pair; the conversion reads a missing
    // sixth channel as silence.
    if (forExport)
        return (source.info.firstChannelIndex == 1 && source.info.numChannels >= 6) ? 2 : 0;
    return source.usesSkippedStereoPair () ? 2 : 0;
}

OfflineRenderer::~OfflineRenderer () = default;

void OfflineRenderer::setCancelFlag (const std::atomic<bool>* flag) noexcept
{
    cancel = flag;
}

bool OfflineRenderer::cancelRequested () const noexcept
{
    return cancel != nullptr && cancel->load (std::memory_order_relaxed);
}

void OfflineRenderer::openPcmReader ()
{
    pcm = std::make_unique<PcmBlockReader> (source.info.path, *source.getReader ());
    if (!pcm->isUsable ())
        pcm.reset ();
}

int OfflineRenderer::readBlock (juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
{
    if (pcm != nullptr)
        return pcm->read (buffer, position, count) ? count : -1;

    auto* reader = source.getReader ();
    buffer.clear (0, count);
    if (!reader->read (&buffer, 0, count, position, true, true))
        return -1;

    // The reader fills channels the file does not have with copies; they must be silent.
    for (int c = (int)reader->numChannels; c < buffer.getNumChannels (); ++c)
        buffer.clear (c, 0, count);
    return count;
}

namespace
{
    void interleave (const juce::AudioBuffer<float>& in, int firstChannel, int count, float* frames) noexcept
    {
        const float* channels[4];
        for (int c = 0; c < 4; ++c)
            channels[c] = in.getReadPointer (firstChannel + c);
        for (int j = 0; j < count; ++j)
            for (int c = 0; c < 4; ++c)
                frames[4 * j + c] = channels[c][j];
    }
} // namespace

bool OfflineRenderer::readFrames (juce::AudioBuffer<float>& scratch, juce::int64 position, int count, int firstChannel)
{
    if (pcm != nullptr)
    {
        if (!pcm->readFrames (interleavedIn.data (), firstChannel, 4, position, count))
            return false;
    }
    else
    {
        if (readBlock (scratch, position, count) < 0)
            return false;
        interleave (scratch, firstChannel, count, interleavedIn.data ());
    }
    source.toProgramConvention (interleavedIn.data (), count);
    return true;
}

void OfflineRenderer::fumaChunk (float* chunk, int n, bool correctionFilterOn, bool rotate) noexcept
{
    const auto format = source.info.format;
    if (format == AmbiX)
        dsp.ambixToFuma (chunk, chunk, n);
    else if (format == AmbisonicsA)
        dsp.aFormatToFuma (chunk, chunk, source.info.micPosition, n);

    dsp.correctionFilter (chunk, chunk, correctionFilterOn, n);
    if (rotate)
        dsp.rotate (chunk, chunk, n);
    dsp.focus (chunk, n);
}

void OfflineRenderer::decodeBlock (int count, FileFormat mode, bool correctionFilterOn)
{
    float* frames = interleavedIn.data ();
    float* decoded = interleavedOut.data ();

    // The chain of playback, one 64-frame chunk at a time. Output floats a decoder leaves untouched are
    // never copied out, so the output chunk needs no clearing.
    for (int k = 0; k < count; k += VLFile::chunkFrames)
    {
        const int n = juce::jmin (VLFile::chunkFrames, count - k);
        float* chunk = frames + 4 * k;
        float* chunkOut = decoded + 6 * k;

        fumaChunk (chunk, n, correctionFilterOn, mode != CustomStereo);

        switch (mode)
        {
            case Binaural:
                break; // below, for the whole block at once
            case Surround:
                dsp.decodeSurround51 (chunk, chunkOut, n);
                break;
            case CustomStereo:
                dsp.decodeCustomStereo (chunk, chunkOut, n);
                break;
            case Stereo:
            case FuMa:
            case AmbiX:
            case AmbisonicsA:
            case Unknown:
            default:
                dsp.decodeStereo (chunk, chunkOut, n);
                break;
        }
    }
    // The same stream as 64-frame chunks would give, through the long-block convolution: latency does not
    // matter here.
    if (mode == Binaural)
        dsp.decodeBinauralLong (frames, decoded, count);
}

void OfflineRenderer::convertBlock (int count, FileFormat target, bool correctionFilterOn, int outputBits)
{
    const auto format = source.info.format;
    const auto micPosition = source.info.micPosition;
    float* frames = interleavedIn.data ();

    // In place, one 64-frame chunk at a time, as playback does.
    for (int k = 0; k < count; k += VLFile::chunkFrames)
    {
        const int n = juce::jmin (VLFile::chunkFrames, count - k);
        float* chunk = frames + 4 * k;

        if (format == AmbisonicsA && target == AmbiX)
            dsp.aFormatToAmbix (chunk, chunk, micPosition, n);
        else if (format == AmbisonicsA)
            dsp.aFormatToFuma (chunk, chunk, micPosition, n);
        else if (format == target)
        {
            // AmbiX from N3D: reading brought it to SN3D already.
        }
        else if (format == AmbiX)
            bFormatGain (chunk, n, (double)fumaWScale, correctionFilterOn ? 0 : outputBits, AmbiProcessor::ambixToFuma);
        else
            bFormatGain (chunk, n, 1.0 / (double)fumaWScale, correctionFilterOn ? 0 : outputBits, fumaToAmbix);

        dsp.correctionFilter (chunk, chunk, correctionFilterOn, n);
    }
}

void OfflineRenderer::bFormatGain (float* frames, int n, double wGain, int outputBits,
                                   void (*reorder) (const float*, float*, int) noexcept) noexcept
{
    // The channels are reordered in float; W's gain is worked out again in double and rounded straight to
    // the file's own steps. In float, W near full scale would carry only half a 24-bit step of precision, and
    // rounding it twice (to float, then to the file) would miss the nearest step now and then: a FuMa ->
    // AmbiX -> FuMa round trip would not come back bit-exact. Not for float files (outputBits 32) or when a
    // filter follows (0).
    float w[VLFile::chunkFrames];
    for (int j = 0; j < n; ++j)
        w[j] = frames[4 * j];
    reorder (frames, frames, n);
    if (outputBits <= 0 || outputBits >= 32)
        return;

    const double steps = std::ldexp (1.0, outputBits - 1);
    for (int j = 0; j < n; ++j)
        frames[4 * j] = (float)((double)roundToInt32 ((double)w[j] * wGain * steps) / steps);
}

juce::Result OfflineRenderer::exportDecoded (const juce::File& dest, FileFormat mode, bool correctionFilterOn,
                                             VLFile::SampleRange& range, const Progress& progress)
{
    correctionFilterOn = source.correctionFilterRuns (correctionFilterOn);
    if (!isDecodedMode (mode))
        return juce::Result::fail (juce::translate ("exports are decoded to Binaural, Stereo, 5.1 or custom stereo"));
    if (range.end <= range.start)
        return juce::Result::fail (juce::translate ("the range to export is empty"));

    auto* reader = source.getReader ();
    if (reader == nullptr)
        return juce::Result::fail (juce::translate ("it is not a readable WAV file"));

    const auto fileLength = reader->lengthInSamples;
    if (range.start < 0 || range.start >= fileLength)
        return juce::Result::fail (
            juce::translate ("the range to export starts outside the recording (0 to <frames> frames)")
                .replace ("<frames>", juce::String (fileLength)));
    // Frames after the end would be silence: the export ends with the recording, as much as alignment allows.
    range.end = juce::jmin (range.end, fileLength);
    range = alignRange (range, fileLength);
    const auto total = range.end - range.start;

    const int outChannels = mode == Surround ? 6 : 2;
    const auto layout = mode == Surround ? juce::AudioChannelSet::create5point1 () : juce::AudioChannelSet::stereo ();

    WavOutputFile output (dest);
    const auto opened = output.open (reader->sampleRate, layout, writableBitDepth (reader->bitsPerSample),
                                     source.makeOutputMetadata (mode, range, correctionFilterOn), total);
    if (opened.failed ())
        return opened;

    openPcmReader ();
    const bool ambisonic = isAmbisonic (source.info.format);
    const int firstChannel = firstAmbisonicChannel (true);
    const int fileChannels = (int)reader->numChannels;
    juce::AudioBuffer<float> in (juce::jmax (fileChannels, firstChannel + 4), blockFrames);
    juce::AudioBuffer<float> out (outChannels, blockFrames);

    const auto readFailure =
        juce::translate ("reading <file> failed").replace ("<file>", source.info.path.getFullPathName ());

    // A decoder whose output lags its input (the parametric binaural rendering, the focus) is fed `latency` frames more
    // (the recording's following frames, silence after its end) and its first `latency` output frames are
    // dropped: the file lines up with the source as a decoder without latency would have it.
    const ControlsOnlyRotation controlsOnly (dsp);
    int latency = 0;
    if (ambisonic && mode == Binaural)
    {
        dsp.settleBinauralRendering ();
        latency = dsp.binauralLatencyFrames ();
    }
    // The focus lags the same way, before any decoder.
    if (ambisonic)
    {
        dsp.settleFocus ();
        latency += dsp.focusLatencyFrames ();
    }
    const auto processed = total + latency;

    // Filter tails decaying towards silence would otherwise run through slow denormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;
    for (juce::int64 pos = 0; pos < processed; pos += blockFrames)
    {
        if (cancelRequested ())
            return juce::Result::fail (cancelledMessage);
        const int count = (int)juce::jmin ((juce::int64)blockFrames, processed - pos);
        if (ambisonic)
        {
            if (!readFrames (in, range.start + pos, count, firstChannel))
                return juce::Result::fail (readFailure);
            decodeBlock (count, mode, correctionFilterOn);
            const int dropped = (int)juce::jlimit<juce::int64> (0, count, latency - pos);
            if (!output.writeFrames (interleavedOut.data () + 6 * dropped, 6, count - dropped))
                return output.writeFailure ();
        }
        else
        {
            if (readBlock (in, range.start + pos, count) < 0)
                return juce::Result::fail (readFailure);
            // Already decoded: the file's own channels, unchanged.
            for (int c = 0; c < outChannels; ++c)
            {
                if (c < fileChannels)
                    out.copyFrom (c, 0, in, c, 0, count);
                else
                    out.clear (c, 0, count);
            }
            if (!output.write (out.getArrayOfReadPointers (), count))
                return output.writeFailure ();
        }
        reportProgress (progress, pos + count, processed);
    }

    return output.commit ();
}

juce::Result OfflineRenderer::convertTo (const juce::File& dest, FileFormat target, bool correctionFilterOn,
                                         const Progress& progress)
{
    correctionFilterOn = source.correctionFilterRuns (correctionFilterOn);
    auto* reader = source.getReader ();
    if (reader == nullptr)
        return juce::Result::fail (juce::translate ("it is not a readable WAV file"));

    const auto refusal = conversionRefusal (source.info.format, target, source.info.micPosition, source.info.n3d);
    if (refusal.isNotEmpty ())
        return juce::Result::fail (refusal);

    const auto total = reader->lengthInSamples;
    const int bits = writableBitDepth (reader->bitsPerSample);
    WavOutputFile output (dest);
    const auto opened = output.open (reader->sampleRate, juce::AudioChannelSet::discreteChannels (4), bits,
                                     source.makeOutputMetadata (target, {0, total}, correctionFilterOn), total);
    if (opened.failed ())
        return opened;

    openPcmReader ();
    const int firstChannel = firstAmbisonicChannel (false);
    juce::AudioBuffer<float> in (juce::jmax ((int)reader->numChannels, firstChannel + 4, 6), blockFrames);

    const juce::ScopedNoDenormals noDenormals; // as in exportDecoded
    for (juce::int64 pos = 0; pos < total; pos += blockFrames)
    {
        if (cancelRequested ())
            return juce::Result::fail (cancelledMessage);
        const int count = (int)juce::jmin ((juce::int64)blockFrames, total - pos);
        if (!readFrames (in, pos, count, firstChannel))
            return juce::Result::fail (
                juce::translate ("reading <file> failed").replace ("<file>", source.info.path.getFullPathName ()));

        convertBlock (count, target, correctionFilterOn, bits);

        if (!output.writeFrames (interleavedIn.data (), 4, count))
            return output.writeFailure ();
        reportProgress (progress, pos + count, total);
    }
    if (total == 0)
        reportProgress (progress, 0, 0);

    return output.commit ();
}

juce::Result OfflineRenderer::streamFuma (bool correctionFilterOn, VLFile::SampleRange range, const FumaSink& sink,
                                          const Progress& progress)
{
    correctionFilterOn = source.correctionFilterRuns (correctionFilterOn);
    auto* reader = source.getReader ();
    if (reader == nullptr)
        return juce::Result::fail (juce::translate ("it is not a readable WAV file"));
    if (!isAmbisonic (source.info.format))
        return juce::Result::fail (juce::translate ("it is not an ambisonic recording (its format is <format>)")
                                       .replace ("<format>", formatNames[(int)source.info.format]));
    const auto fileLength = reader->lengthInSamples;
    if (range.start < 0 || range.start >= fileLength || range.end <= range.start)
        return juce::Result::fail (juce::translate ("the range starts outside the recording (0 to <frames> frames)")
                                       .replace ("<frames>", juce::String (fileLength)));
    range.end = juce::jmin (range.end, fileLength);
    const auto total = range.end - range.start;

    openPcmReader ();
    const int firstChannel = firstAmbisonicChannel (true);
    juce::AudioBuffer<float> in (juce::jmax ((int)reader->numChannels, firstChannel + 4), blockFrames);
    const ControlsOnlyRotation controlsOnly (dsp);
    const juce::ScopedNoDenormals noDenormals; // as in exportDecoded
    for (juce::int64 pos = 0; pos < total; pos += blockFrames)
    {
        if (cancelRequested ())
            return juce::Result::fail (cancelledMessage);
        const int count = (int)juce::jmin ((juce::int64)blockFrames, total - pos);
        if (!readFrames (in, range.start + pos, count, firstChannel))
            return juce::Result::fail (
                juce::translate ("reading <file> failed").replace ("<file>", source.info.path.getFullPathName ()));
        for (int k = 0; k < count; k += VLFile::chunkFrames)
            fumaChunk (interleavedIn.data () + 4 * k, juce::jmin (VLFile::chunkFrames, count - k), correctionFilterOn,
                       true);
        sink (interleavedIn.data (), count);
        reportProgress (progress, pos + count, total);
    }
    return juce::Result::ok ();
}
