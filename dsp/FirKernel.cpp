#include "dsp/FirKernel.h"

// Built for the widest vector units the machine has; the loop runs along frames, so each frame's sum keeps
// the same order whatever the clone.
__attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void
firAccumulate (const float* taps, int tapCount, const float* line, float* acc, int frames) noexcept
{
    for (int k = 0; k < tapCount; ++k)
    {
        const float h = taps[k];
        const float* x = line - k;
        for (int j = 0; j < frames; ++j)
            acc[j] += h * x[j];
    }
}
