#include "dsp/ParametricKernel.h"

#include <cmath>

ParametricKernel::ParametricKernel (const BinauralFilters& filters, const HrtfGrid&)
    : rate (filters.rate), frameLength (frameLengthForRate (filters.rate))
{
}

int ParametricKernel::frameLengthForRate (double r) noexcept
{
    int n = 64;
    while (n < 4096 && double (n) < r * 0.0213)
        n *= 2;
    return n;
}
