/*
 * Runs the standard convolver at all times and, when parametric rendering is chosen, the
 * parametric one beside it, cross-fading output channels 0 and 1 of six interleaved channels.
 * setRendering stores the choice atomically from any thread, and each process call reads it once.
 * follow () starts the parametric stream with a warm-up of twice its latency; processBlock then
 * moves a per-frame fade position between 0 and fadeFrames. publishLatency () reports the
 * parametric latency once the fade is past half.
 */
#include "dsp/BinauralRenderer.h"

#include <algorithm>
#include <cmath>

BinauralRenderer::BinauralRenderer ()
{
    // Raised-cosine table of fadeFrames + 1 entries: 0 at k = 0, 0.5 halfway and 1 at fadeFrames.
    for (int k = 0; k <= fadeFrames; ++k)
        fadeGain[k] = float (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * k / fadeFrames));
}

void BinauralRenderer::prepare (std::unique_ptr<BinauralKernel> standardKernel,
                                std::unique_ptr<ParametricKernel> parametricKernel)
{
    standard.prepare (std::move (standardKernel));
    parametric.prepare (std::move (parametricKernel));
    // Marking the parametric stream stopped makes settle () reset it when it is wanted, and settle
    // jumps straight to the end of the fade.
    parametricRunning = false;
    settle ();
}

void BinauralRenderer::crossfadeTo (std::unique_ptr<BinauralKernel> standardKernel,
                                    std::unique_ptr<ParametricKernel> parametricKernel)
{
    standard.crossfadeTo (std::move (standardKernel));
    // A null parametric kernel keeps the current one.
    if (parametricKernel != nullptr)
        parametric.setKernel (std::move (parametricKernel));
}

void BinauralRenderer::setRendering (BinauralRendering r) noexcept
{
    // Release here pairs with the acquire in rendering ().
    chosen.store (int (r), std::memory_order_release);
}

BinauralRendering BinauralRenderer::rendering () const noexcept
{
    return BinauralRendering (chosen.load (std::memory_order_acquire));
}

void BinauralRenderer::settle () noexcept
{
    const bool wantParametric = rendering () == BinauralRendering::parametric;
    if (wantParametric && !parametricRunning)
        parametric.reset ();
    parametricRunning = wantParametric;
    warmUpLeft = 0;
    fadePosition = wantParametric ? fadeFrames : 0;
    publishLatency ();
}

void BinauralRenderer::publishLatency () noexcept
{
    // Reports the parametric latency only once its gain is past half.
    outputLatency.store (2 * fadePosition > fadeFrames ? parametric.latencyFrames () : 0, std::memory_order_relaxed);
}

bool BinauralRenderer::switching (bool wantParametric) const noexcept
{
    // True while the mode differs, the warm-up runs or the fade is between its ends.
    return wantParametric != parametricRunning || warmUpLeft > 0 || (fadePosition != 0 && fadePosition != fadeFrames);
}

void BinauralRenderer::follow (bool wantParametric) noexcept
{
    if (wantParametric && !parametricRunning)
    {
        // Its stream starts afresh: it is heard only once its overlap-add is complete.
        parametric.reset ();
        parametricRunning = true;
        // During the warm-up fadePosition stays at 0, so only the standard output is heard.
        warmUpLeft = 2 * parametric.latencyFrames ();
    }
}

void BinauralRenderer::process (const float* in, float* out, int n) noexcept
{
    const bool wantParametric = rendering () == BinauralRendering::parametric;
    follow (wantParametric);
    while (n > 0)
    {
        // Chunks of at most block frames, so the parametric output fits the stack buffer in
        // processBlock.
        const int m = std::min (n, block);
        processBlock (wantParametric, in, out, m);
        in += 4 * m;
        out += 6 * m;
        n -= m;
    }
    publishLatency ();
}

void BinauralRenderer::processBlock (bool wantParametric, const float* in, float* out, int n) noexcept
{
    standard.process (in, out, n);
    if (!parametricRunning)
        return;

    float other[block * 6];
    parametric.process (in, other, n);
    for (int j = 0; j < n; ++j)
    {
        // Turning back to standard fades down at once, even during the warm-up; going to
        // parametric first counts down the warm-up, then fades up.
        if (!wantParametric)
            fadePosition -= fadePosition > 0 ? 1 : 0;
        else if (warmUpLeft > 0)
            --warmUpLeft;
        else
            fadePosition += fadePosition < fadeFrames ? 1 : 0;

        float* o = out + 6 * j;
        const float* p = other + 6 * j;
        // Only channels 0 and 1 are replaced or mixed; the other four keep the standard output.
        // Mid-fade the mix is (1 - g) standard + g parametric.
        if (fadePosition == fadeFrames)
        {
            o[0] = p[0];
            o[1] = p[1];
        }
        else if (fadePosition > 0)
        {
            const float g = fadeGain[fadePosition];
            o[0] += g * (p[0] - o[0]);
            o[1] += g * (p[1] - o[1]);
        }
    }
    if (!wantParametric && fadePosition == 0)
    {
        // Back on standard (or turned back during the warm-up): the parametric stream is no longer needed.
        parametricRunning = false;
        warmUpLeft = 0;
    }
}

void BinauralRenderer::processLong (const float* in, float* out, int n) noexcept
{
    const bool wantParametric = rendering () == BinauralRendering::parametric;
    follow (wantParametric);
    // Works frame by frame only while a switch is under way; the settled rest takes the long path.
    while (n > 0 && switching (wantParametric))
    {
        const int m = std::min (n, block);
        processBlock (wantParametric, in, out, m);
        in += 4 * m;
        out += 6 * m;
        n -= m;
    }
    if (n > 0)
    {
        // The standard convolver keeps running under the parametric output, as in process.
        standard.processLong (in, out, n);
        // Once settled, the parametric stream writes straight into out after the standard
        // convolver, with no mix.
        if (parametricRunning)
            parametric.process (in, out, n);
    }
    publishLatency ();
}
