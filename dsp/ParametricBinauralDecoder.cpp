#include "dsp/ParametricBinauralDecoder.h"

ParametricBinauralDecoder::ParametricBinauralDecoder () = default;
ParametricBinauralDecoder::~ParametricBinauralDecoder () = default;

void ParametricBinauralDecoder::prepare (std::unique_ptr<ParametricKernel> kernel)
{
    current = std::move (kernel);
}

void ParametricBinauralDecoder::setKernel (std::unique_ptr<ParametricKernel> kernel)
{
    current = std::move (kernel);
}

void ParametricBinauralDecoder::reset () noexcept {}

void ParametricBinauralDecoder::process (const float*, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[6 * i] = out[6 * i + 1] = 0.0f;
}

int ParametricBinauralDecoder::latencyFrames () const noexcept
{
    return current != nullptr ? current->frameLength : 0;
}
