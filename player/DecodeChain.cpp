#include "player/DecodeChain.h"

#include "dsp/AmbiDsp.h"
#include "media/VLFile.h"

#include <algorithm>

int DecodeChain::decodeBlock (VLFile& file, const float* input, float* output, bool correctionFilterOn,
                              int numFrames)
{
    return process (file.info.format, file.info.micPosition, getOutputMode(), input, output, correctionFilterOn,
                    numFrames);
}

int DecodeChain::process (FileFormat format, MicPosition micPosition, OutputMode mode, const float* input,
                          float* output, bool correctionFilterOn, int numFrames) noexcept
{
    constexpr int maxFrames = VLFile::chunkFrames;
    const int n = juce::jlimit (0, maxFrames, numFrames);

    float work[maxFrames * 4];
    std::copy (input, input + n * 4, work);

    switch (format)
    {
        case AmbisonicsA: AmbiDsp::aFormatToFuma (work, work, micPosition, n); break;
        case AmbiX: AmbiDsp::ambixToFuma (work, work, n); break;
        case FuMa: break;
        case Binaural:
        case Stereo:
        case Surround:
        case CustomStereo:
        case Unknown:
        default: return 0;
    }

    AmbiDsp::correctionFilter (work, work, correctionFilterOn, n);

    if (mode != OutputMode::CustomStereo)
        AmbiDsp::rotate (work, work, n);

    switch (mode)
    {
        case OutputMode::Binaural: AmbiDsp::decodeBinaural (work, output, n); break;
        case OutputMode::Surround51: AmbiDsp::decodeSurround51 (work, output, n); break;
        case OutputMode::CustomStereo: AmbiDsp::decodeCustomStereo (work, output, n); break;
        case OutputMode::Stereo:
        default: AmbiDsp::decodeStereo (work, output, n); break;
    }
    return numOutputChannels (mode);
}
