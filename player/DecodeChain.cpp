/*
 * Runs one chunk of four-channel audio through the ambisonic chain. decodeBlock reads the file's
 * format and microphone position and the atomic output mode, then hands them to the static
 * process. process converts the chunk to FuMa in a stack buffer, applies the correction filter,
 * rotation and focus on the given AmbiProcessor, feeds the energy map, and writes the mode's
 * decoder output.
 */
#include "player/DecodeChain.h"

#include "dsp/FumaFeed.h"
#include "media/VLFile.h"

#include <algorithm>

int DecodeChain::decodeBlock (VLFile& file, const float* input, float* output, bool correctionFilterOn, int numFrames)
{
    return process (processor, file.info.format, file.info.micPosition, getOutputMode (), input, output,
                    correctionFilterOn, numFrames);
}

int DecodeChain::process (AmbiProcessor& processor, FileFormat format, MicPosition micPosition, OutputMode mode,
                          const float* input, float* output, bool correctionFilterOn, int numFrames) noexcept
{
    constexpr int maxFrames = VLFile::chunkFrames;
    // Frames beyond the chunk size are dropped rather than overrun the stack buffer, and a
    // negative count becomes 0.
    const int n = juce::jlimit (0, maxFrames, numFrames);

    // A local work buffer keeps the audio thread free of allocation, and each stage below works on
    // it in place.
    float work[maxFrames * 4];
    std::copy (input, input + n * 4, work);

    switch (format)
    {
        case AmbisonicsA:
            AmbiProcessor::aFormatToFuma (work, work, micPosition, n);
            break;
        case AmbiX:
            AmbiProcessor::ambixToFuma (work, work, n);
            break;
        case FuMa:
            break;
        case Binaural:
        case Stereo:
        case Surround:
        case CustomStereo:
        case Unknown:
        default:
            // Returns before the processor is touched, so filter and rotation state are not
            // advanced by chunks that are not ambisonic.
            return 0;
    }

    processor.correctionFilter (work, work, correctionFilterOn, n);

    if (mode != OutputMode::CustomStereo)
        processor.rotate (work, work, n);
    processor.focus (work, n);
    FumaFeed::shared ().push (work, n); // the live energy map, when it is on

    switch (mode)
    {
        case OutputMode::Binaural:
            processor.decodeBinaural (work, output, n);
            break;
        case OutputMode::Surround51:
            processor.decodeSurround51 (work, output, n);
            break;
        case OutputMode::CustomStereo:
            processor.decodeCustomStereo (work, output, n);
            break;
        case OutputMode::Stereo:
        default:
            AmbiProcessor::decodeStereo (work, output, n);
            break;
    }
    return numOutputChannels (mode);
}
