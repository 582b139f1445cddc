#include "dsp/DirectionalAnalysis.h"

void DirectionalAnalysis::prepare (double, int fftSize, int)
{
    bandOf.assign (size_t (fftSize / 2 + 1), 0);
    tiles.assign (1, Tile{});
}

void DirectionalAnalysis::reset () noexcept {}

void DirectionalAnalysis::analyse (const float* const*, const float* const*) noexcept {}
