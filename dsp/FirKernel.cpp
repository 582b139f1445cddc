#include "dsp/FirKernel.h"

namespace
{
    // Frames j .. j + width - 1 in registers; two interleaved partial sums give the vector units independent
    // chains to work on.
    template <int width>
    inline void frameGroup (const float* taps, int tapCount, const float* line, float* acc) noexcept
    {
        float even[width] = {}, odd[width] = {};
        int k = 0;
        for (; k + 1 < tapCount; k += 2)
        {
            const float h0 = taps[k], h1 = taps[k + 1];
            const float* x0 = line - k;
            const float* x1 = line - k - 1;
            for (int j = 0; j < width; ++j)
            {
                even[j] += h0 * x0[j];
                odd[j] += h1 * x1[j];
            }
        }
        if (k < tapCount)
        {
            const float h0 = taps[k];
            const float* x0 = line - k;
            for (int j = 0; j < width; ++j)
                even[j] += h0 * x0[j];
        }
        for (int j = 0; j < width; ++j)
            acc[j] += even[j] + odd[j];
    }
} // namespace

// Built for the widest vector units the machine has. Every clone forms each frame's sum in the same order,
// so results do not depend on the block length. The clones' resolvers run before ThreadSanitizer's runtime is
// ready, so sanitised builds (and other architectures) use the one default version.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VL_NO_KERNEL_CLONES 1
#endif
// clang 14 leaves the clones' dispatchers undefined in the instrumented fuzzing build.
#if defined(__clang__) && __has_feature(address_sanitizer)
#define VL_NO_KERNEL_CLONES 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || !defined(__x86_64__)
#define VL_NO_KERNEL_CLONES 1
#endif
#if VL_NO_KERNEL_CLONES
#define VL_KERNEL_CLONES
#else
#define VL_KERNEL_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

VL_KERNEL_CLONES void firAccumulate (const float* taps, int tapCount, const float* line, float* acc,
                                     int frames) noexcept
{
    int j = 0;
    for (; j + 32 <= frames; j += 32)
        frameGroup<32> (taps, tapCount, line + j, acc + j);
    for (; j + 8 <= frames; j += 8)
        frameGroup<8> (taps, tapCount, line + j, acc + j);
    for (; j < frames; ++j)
        frameGroup<1> (taps, tapCount, line + j, acc + j);
}

VL_KERNEL_CLONES void spectrumAccumulate (const float* __restrict hRe, const float* __restrict hIm,
                                          const float* __restrict xRe, const float* __restrict xIm,
                                          float* __restrict accRe, float* __restrict accIm, int count) noexcept
{
    for (int b = 0; b < count; ++b)
    {
        accRe[b] += hRe[b] * xRe[b] - hIm[b] * xIm[b];
        accIm[b] += hRe[b] * xIm[b] + hIm[b] * xRe[b];
    }
}
