#include "dsp/ParametricBinauralDecoder.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
    constexpr float root2 = 1.41421356f;
    constexpr float dbToPowerNeper = 0.23025851f; // ln (10) / 10

    // The per-bin passes below are free functions so that their arrays are restrict parameters: the compiler
    // then vectorises them without run-time overlap checks.

    // acc += h x, per bin.
    void multiplyAdd (const float* __restrict hRe, const float* __restrict hIm, const float* __restrict xRe,
                      const float* __restrict xIm, float* __restrict accRe, float* __restrict accIm, int n) noexcept
    {
        for (int b = 0; b < n; ++b)
        {
            accRe[b] += hRe[b] * xRe[b] - hIm[b] * xIm[b];
            accIm[b] += hRe[b] * xIm[b] + hIm[b] * xRe[b];
        }
    }

    // (sum, side) becomes (sum + side, sum - side), per bin.
    void sumAndDifference (float* __restrict sumRe, float* __restrict sumIm, float* __restrict sideRe,
                           float* __restrict sideIm, int n) noexcept
    {
        for (int b = 0; b < n; ++b)
        {
            const float re = sumRe[b], im = sumIm[b];
            sumRe[b] = re + sideRe[b];
            sumIm[b] = im + sideIm[b];
            sideRe[b] = re - sideRe[b];
            sideIm[b] = im - sideIm[b];
        }
    }

    // x = sqrt (x), per bin (exact: the same as std::sqrt, which does not vectorise where it may set errno).
    void squareRoots (float* x, int n) noexcept
    {
        int b = 0;
#if defined(__SSE__)
        for (; b + 4 <= n; b += 4)
            _mm_storeu_ps (x + b, _mm_sqrt_ps (_mm_loadu_ps (x + b)));
#endif
        for (; b < n; ++b)
            x[b] = std::sqrt (x[b]);
    }

    // x = gain x, per bin.
    void scale (const float* __restrict gain, float* __restrict x, int n) noexcept
    {
        for (int b = 0; b < n; ++b)
            x[b] = gain[b] * x[b];
    }

    // (re, im) = re / mean (common re, common im): an ear's magnitude over the ears' mean (0 where the mean is not
    // above 0) times their common response, per bin. A mean above 0 is at least sqrt (the smallest product of two
    // floats), far above the smallest normal float, so the divisor is the mean wherever the quotient is kept.
    void overMean (const float* __restrict mean, const float* __restrict commonRe, const float* __restrict commonIm,
                   float* __restrict re, float* __restrict im, int n) noexcept
    {
        const float smallest = std::numeric_limits<float>::min ();
        int b = 0;
#if defined(__SSE__)
        // The compiler keeps the quotient behind a branch here; the mask selects it without one.
        for (; b + 4 <= n; b += 4)
        {
            const __m128 m = _mm_loadu_ps (mean + b);
            const __m128 quotient = _mm_div_ps (_mm_loadu_ps (re + b), _mm_max_ps (m, _mm_set1_ps (smallest)));
            const __m128 ratio = _mm_and_ps (quotient, _mm_cmpgt_ps (m, _mm_setzero_ps ()));
            _mm_storeu_ps (re + b, _mm_mul_ps (ratio, _mm_loadu_ps (commonRe + b)));
            _mm_storeu_ps (im + b, _mm_mul_ps (ratio, _mm_loadu_ps (commonIm + b)));
        }
#endif
        for (; b < n; ++b)
        {
            const float ratio = mean[b] > 0.0f ? re[b] / std::max (mean[b], smallest) : 0.0f;
            re[b] = ratio * commonRe[b];
            im[b] = ratio * commonIm[b];
        }
    }

    // One ear's spectrum: the direct part s P H (s the direct share, H the direct response with its delay) plus
    // the diffuse part, d times what `ear` holds on entry (d the diffuse share); and each bin's powers.
    void combine (const float* __restrict directShare, const float* __restrict diffuseShare,
                  const float* __restrict wRe, const float* __restrict wIm, const float* __restrict hRe,
                  const float* __restrict hIm, float* __restrict earRe, float* __restrict earIm,
                  float* __restrict directPower, float* __restrict diffusePower, float* __restrict sumPower,
                  int n) noexcept
    {
        for (int b = 0; b < n; ++b)
        {
            const float sRe = directShare[b] * root2 * wRe[b], sIm = directShare[b] * root2 * wIm[b];
            const float dRe = sRe * hRe[b] - sIm * hIm[b], dIm = sRe * hIm[b] + sIm * hRe[b];
            const float fRe = diffuseShare[b] * earRe[b], fIm = diffuseShare[b] * earIm[b];
            const float re = dRe + fRe, im = dIm + fIm;
            earRe[b] = re;
            earIm[b] = im;
            directPower[b] = dRe * dRe + dIm * dIm;
            diffusePower[b] = fRe * fRe + fIm * fIm;
            sumPower[b] = re * re + im * im;
        }
    }
} // namespace

ParametricBinauralDecoder::ParametricBinauralDecoder ()
{
    jassert (fftwf_alignment_of (fftTime) == 0 && fftwf_alignment_of (fftFreq) == 0);
    ParametricKernel::plansFor (2 * maxFrameLength); // plans every size
    // The largest layout, so that later layouts (on the processing thread) fit without allocating.
    directions.prepare (ParametricKernel::maxFrameLength * 48.0, 2 * maxFrameLength, maxFrameLength / 2);
}

ParametricBinauralDecoder::~ParametricBinauralDecoder () = default;

void ParametricBinauralDecoder::prepare (std::unique_ptr<ParametricKernel> kernel)
{
    handover.drop ();
    deferred.reset ();
    current = std::move (kernel);
    layOut ();
    clearStream ();
}

void ParametricBinauralDecoder::setKernel (std::unique_ptr<ParametricKernel> kernel)
{
    handover.freeRetired ();
    if (kernel == nullptr)
        return;
    handover.hand (std::move (kernel));
}

void ParametricBinauralDecoder::takeWaitingKernel () noexcept
{
    if (!handover.pending ())
        return;
    std::unique_ptr<ParametricKernel> next = handover.take ();
    if (next == nullptr)
        return;
    handover.retire (deferred.release ());
    const bool sameLayout =
        current != nullptr && next->frameLength == current->frameLength && next->rate == current->rate;
    if (sameLayout)
        handover.retire (std::exchange (current, std::move (next)).release ());
    else
        deferred = std::move (next);
}

void ParametricBinauralDecoder::reset () noexcept
{
    takeWaitingKernel ();
    if (deferred != nullptr)
    {
        handover.retire (current.release ());
        current = std::move (deferred);
    }
    layOut ();
    clearStream ();
}

float ParametricBinauralDecoder::diffuseRatioFloor (double frequency) noexcept
{
    // Measured on independent noise from 64 evenly spread directions: from 150 Hz to 2.6 kHz |I| / E averages
    // 0.05 .. 0.09 (standard deviation 0.02 .. 0.04), falling as the bands widen above (0.02 .. 0.04 from 6 kHz);
    // the floor sits about two deviations above the average.
    const double floor = 0.15, corner = 2000.0;
    return float (frequency <= corner ? floor : floor * std::sqrt (corner / frequency));
}

void ParametricBinauralDecoder::layOut () noexcept
{
    // Within the capacity reserved by the constructor: no allocation.
    if (current == nullptr)
        return;
    directions.prepare (current->rate, current->fftSize, current->hop);
    for (int b = 0; b < directions.bands (); ++b)
    {
        ratioFloor[b] = diffuseRatioFloor (directions.bandFrequency (b));
        bandKeep[b] = float (
            std::exp (-double (current->hop) /
                      (DirectionalAnalysis::timeConstantSeconds (directions.bandFrequency (b)) * current->rate)));
    }
}

void ParametricBinauralDecoder::clearStream () noexcept
{
    std::memset (history, 0, sizeof (history));
    std::memset (overlap, 0, sizeof (overlap));
    std::memset (ready, 0, sizeof (ready));
    std::memset (bandPower, 0, sizeof (bandPower));
    directions.reset ();
    fill = 0;
}

int ParametricBinauralDecoder::latencyFrames () const noexcept
{
    return current != nullptr ? current->frameLength : 0;
}

void ParametricBinauralDecoder::process (const float* in, float* out, int n) noexcept
{
    if (current == nullptr)
    {
        // No stream to keep: a kernel handed over starts one at once.
        takeWaitingKernel ();
        if (deferred == nullptr)
        {
            for (int j = 0; j < n; ++j)
                out[6 * j] = out[6 * j + 1] = 0.0f;
            return;
        }
        current = std::move (deferred);
        layOut ();
        clearStream ();
    }
    while (n > 0)
    {
        const int frameLength = current->frameLength, hop = current->hop;
        const int m = std::min (n, hop - fill);
        for (int c = 0; c < 4; ++c)
        {
            float* line = history[c] + frameLength - hop + fill;
            for (int j = 0; j < m; ++j)
                line[j] = in[4 * j + c];
        }
        for (int j = 0; j < m; ++j)
        {
            out[6 * j] = ready[0][fill + j];
            out[6 * j + 1] = ready[1][fill + j];
        }
        in += 4 * m;
        out += 6 * m;
        n -= m;
        fill += m;
        if (fill == hop)
        {
            runFrame ();
            fill = 0;
        }
    }
}

void ParametricBinauralDecoder::runFrame () noexcept
{
    takeWaitingKernel ();
    const ParametricKernel& k = *current;
    const int frameLength = k.frameLength, fftSize = k.fftSize, hop = k.hop, bins = k.bins;
    const ParametricKernel::Plans& plans = k.plans;

    for (int c = 0; c < 4; ++c)
    {
        for (int j = 0; j < frameLength; ++j)
            fftTime[j] = history[c][j] * k.window[size_t (j)];
        std::fill_n (fftTime + frameLength, fftSize - frameLength, 0.0f);
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plans.forward), fftTime,
                               reinterpret_cast<fftwf_complex*> (fftFreq));
        for (int b = 0; b < bins; ++b)
        {
            inRe[c][b] = fftFreq[2 * b];
            inIm[c][b] = fftFreq[2 * b + 1];
        }
        std::memmove (history[c], history[c] + hop, sizeof (float) * size_t (frameLength - hop));
    }

    const float* const re[4] = {inRe[0], inRe[1], inRe[2], inRe[3]};
    const float* const im[4] = {inIm[0], inIm[1], inIm[2], inIm[3]};
    directions.analyse (re, im);
    synthesise (k);

    for (int e = 0; e < 2; ++e)
    {
        for (int b = 0; b < bins; ++b)
        {
            fftFreq[2 * b] = earRe[e][b];
            fftFreq[2 * b + 1] = earIm[e][b];
        }
        fftwf_execute_dft_c2r (static_cast<fftwf_plan> (plans.inverse), reinterpret_cast<fftwf_complex*> (fftFreq),
                               fftTime);
        float* sum = overlap[e];
        for (int j = 0; j < fftSize; ++j)
            sum[j] += fftTime[j];
        std::copy_n (sum, hop, ready[e]);
        std::memmove (sum, sum + hop, sizeof (float) * size_t (fftSize - hop));
        std::fill_n (sum + fftSize - hop, hop, 0.0f);
    }
}

void ParametricBinauralDecoder::synthesise (const ParametricKernel& k) noexcept
{
    const int bins = k.bins;
    const size_t perEar = size_t (HrtfGrid::directions) * HrtfGrid::bands;
    const float radiansPerSecondPerBin = float (2.0 * juce::MathConstants<double>::pi * k.rate / double (k.fftSize));

    // Per band: the shares, the ears' delays and the grid directions around the band's direction. The head's
    // levels of those directions are fetched ahead: the directions differ from band to band and from frame to
    // frame, and the rows of the grid they read are scattered over a table larger than the caches.
    const int bandCount = directions.bands ();
    for (int band = 0; band < bandCount; ++band)
    {
        const DirectionalAnalysis::Tile& t = directions.tile (band);
        const float floor = ratioFloor[band];
        const float ratio = std::clamp ((1.0f - t.diffuseness - floor) / (1.0f - floor), 0.0f, 1.0f);
        bandShare[band][0] = std::sqrt (ratio);
        bandShare[band][1] = std::sqrt (1.0f - ratio);
        const HrtfGrid::Neighbours& near = bandNeighbours[band] = HrtfGrid::neighbours (t.x, t.y, t.z);
        const float difference = k.grid.timeDifference (near);
        bandDelay[band][0] = float (k.lead) + std::max (0.0f, -difference);
        bandDelay[band][1] = float (k.lead) + std::max (0.0f, difference);

        const int first = directions.bandStart (band), end = directions.bandStart (band + 1);
        const int lowest = k.gridBand[size_t (first)], highest = k.gridBand[size_t (end - 1)] + 1;
        for (int e = 0; e < 2; ++e)
            for (size_t q = 0; q < 4; ++q)
            {
                const float* row =
                    k.grid.levels.data () + size_t (e) * perEar + size_t (near.index[q]) * HrtfGrid::bands;
                __builtin_prefetch (row + lowest);
                __builtin_prefetch (row + highest);
            }
    }

    // Per bin: the direct part's magnitude G |H_e|.
    for (int band = 0; band < bandCount; ++band)
    {
        // The head's power at the grid frequencies the band's bins fall between: levels interpolated between
        // directions in dB, as the grid does.
        const HrtfGrid::Neighbours& near = bandNeighbours[band];
        const int first = directions.bandStart (band), end = directions.bandStart (band + 1);
        const int lowest = k.gridBand[size_t (first)], highest = k.gridBand[size_t (end - 1)] + 1;
        float power[HrtfGrid::bands];
        for (int e = 0; e < 2; ++e)
        {
            const float* levels[4];
            for (size_t q = 0; q < 4; ++q)
                levels[q] = k.grid.levels.data () + size_t (e) * perEar + size_t (near.index[q]) * HrtfGrid::bands;
            for (int g = lowest; g <= highest; ++g)
            {
                float db = 0.0f;
                for (size_t q = 0; q < 4; ++q)
                    db += near.weight[q] * levels[q][g];
                power[g] = std::exp (db * dbToPowerNeper);
            }
            // Powers are interpolated linearly between grid frequencies: the grid's levels are band powers, so a
            // band of bins gets about the power the head has there, notches and all.
            for (int b = first; b < end; ++b)
            {
                const int below = k.gridBand[size_t (b)];
                const float fraction = k.gridFraction[size_t (b)];
                directRe[e][b] = power[below] + fraction * (power[below + 1] - power[below]);
            }
        }
    }
    for (int e = 0; e < 2; ++e) // G |H_e| from the power, over the whole spectrum at once
    {
        squareRoots (directRe[e], bins);
        scale (k.gain.data (), directRe[e], bins);
    }

    // Both ears share the minimum phase of their geometric mean magnitude, and each is that response times its
    // own magnitude over the mean (a real gain): the head's level differences stay as they are, and the phase
    // difference between the ears is only the delays below, so the time difference is the grid's.
    for (int b = 0; b < bins; ++b)
        meanMagnitude[b] = directRe[0][b] * directRe[1][b];
    squareRoots (meanMagnitude, bins);
    std::copy_n (meanMagnitude, bins, commonRe);
    minimumPhase (k, commonRe, commonIm);
    for (int e = 0; e < 2; ++e)
    {
        overMean (meanMagnitude, commonRe, commonIm, directRe[e], directIm[e], bins);
    }

    // The per-bin work runs in passes over whole arrays, so that its complex multiplies vectorise: the delays'
    // phase factors by a rotation from bin to bin within each band (a recurrence, so on its own), then both parts
    // and their powers per bin, then the powers summed per band in bin order.
    for (int band = 0; band < directions.bands (); ++band)
    {
        const int first = directions.bandStart (band), end = directions.bandStart (band + 1);
        // exp (-j w tau_e) from the band's first bin on, both ears side by side (two independent recurrences):
        // M_e exp (-j w tau_e) replaces M_e.
        float turnRe[2], turnIm[2], stepRe[2], stepIm[2];
        for (int e = 0; e < 2; ++e)
        {
            const float step = -radiansPerSecondPerBin * bandDelay[band][e];
            turnRe[e] = std::cos (step * float (first));
            turnIm[e] = std::sin (step * float (first));
            stepRe[e] = std::cos (step);
            stepIm[e] = std::sin (step);
        }
        for (int b = first; b < end; ++b)
        {
            for (int e = 0; e < 2; ++e)
            {
                const float re = directRe[e][b] * turnRe[e] - directIm[e][b] * turnIm[e];
                directIm[e][b] = directRe[e][b] * turnIm[e] + directIm[e][b] * turnRe[e];
                directRe[e][b] = re;
                const float r = turnRe[e] * stepRe[e] - turnIm[e] * stepIm[e];
                turnIm[e] = turnRe[e] * stepIm[e] + turnIm[e] * stepRe[e];
                turnRe[e] = r;
            }
        }
        std::fill (binShare[0] + first, binShare[0] + end, bandShare[band][0]);
        std::fill (binShare[1] + first, binShare[1] + end, bandShare[band][1]);
    }

    if (k.twoEared)
        diffusePartTwoEared (k);
    else
        diffusePartMirrored (k);
    combineParts (bins);

    for (int band = 0; band < directions.bands (); ++band)
    {
        const int first = directions.bandStart (band), end = directions.bandStart (band + 1);
        float parts[2][3] = {}; // per ear: the band's power of the direct part, the diffuse part, their sum
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < 3; ++i)
                for (int b = first; b < end; ++b)
                    parts[e][i] += binPower[e][i][b];
        balance (band, first, end, parts);
    }
}

void ParametricBinauralDecoder::diffusePartMirrored (const ParametricKernel& k) noexcept
{
    // Left ear: the filtered W, X and Z plus the filtered Y; right ear: minus it (the head is mirrored left to
    // right).
    const int bins = k.bins;
    const float* const fRe = k.filterRe.data ();
    const float* const fIm = k.filterIm.data ();
    for (int e = 0; e < 2; ++e)
    {
        std::fill_n (earRe[e], bins, 0.0f);
        std::fill_n (earIm[e], bins, 0.0f);
    }
    multiplyAdd (fRe, fIm, inRe[0], inIm[0], earRe[0], earIm[0], bins);
    multiplyAdd (fRe + bins, fIm + bins, inRe[1], inIm[1], earRe[0], earIm[0], bins);
    multiplyAdd (fRe + 3 * bins, fIm + 3 * bins, inRe[3], inIm[3], earRe[0], earIm[0], bins);
    multiplyAdd (fRe + 2 * bins, fIm + 2 * bins, inRe[2], inIm[2], earRe[1], earIm[1], bins);
    sumAndDifference (earRe[0], earIm[0], earRe[1], earIm[1], bins);
}

void ParametricBinauralDecoder::diffusePartTwoEared (const ParametricKernel& k) noexcept
{
    const int bins = k.bins;
    for (int e = 0; e < 2; ++e)
    {
        std::fill_n (earRe[e], bins, 0.0f);
        std::fill_n (earIm[e], bins, 0.0f);
        for (int c = 0; c < 4; ++c)
        {
            const size_t f = size_t ((4 * e + c) * bins);
            multiplyAdd (k.filterRe.data () + f, k.filterIm.data () + f, inRe[c], inIm[c], earRe[e], earIm[e], bins);
        }
    }
}

void ParametricBinauralDecoder::combineParts (int bins) noexcept
{
    // earRe / earIm hold the unscaled diffuse part on entry, the ear's spectrum on return.
    for (int e = 0; e < 2; ++e)
        combine (binShare[0], binShare[1], inRe[0], inIm[0], directRe[e], directIm[e], earRe[e], earIm[e],
                 binPower[e][0], binPower[e][1], binPower[e][2], bins);
}

void ParametricBinauralDecoder::balance (int band, int first, int end, const float (&parts)[2][3]) noexcept
{
    // Both parts come from the same field, so where both are present they add with a phase that depends on the
    // frequency: the band's power is brought back to the sum of the parts' powers (smoothed over frames), as if
    // they were independent. A band with one part only keeps a gain of 1.
    const float keep = bandKeep[band];
    for (int e = 0; e < 2; ++e)
    {
        float* s = bandPower[band][e];
        for (int i = 0; i < 3; ++i)
            s[i] = keep * s[i] + (1.0f - keep) * parts[e][i];
        if (!(s[2] >= 1.0e-30f) || !std::isfinite (s[2]))
        {
            s[0] = s[1] = s[2] = 0.0f;
            continue;
        }
        const float g = std::clamp (std::sqrt ((s[0] + s[1]) / s[2]), 0.5f, 2.0f);
        for (int b = first; b < end; ++b)
        {
            earRe[e][b] *= g;
            earIm[e][b] *= g;
        }
    }
}

void ParametricBinauralDecoder::minimumPhase (const ParametricKernel& k, float* re, float* im) noexcept
{
    // Homomorphic: the real cepstrum of ln |A| folded onto positive quefrencies is the complex cepstrum of the
    // minimum-phase response with magnitude |A|. A magnitude of 0 is taken as -200 dB.
    const int fftSize = k.fftSize, frameLength = k.frameLength, bins = k.bins;
    const ParametricKernel::Plans& plans = k.plans;
    for (int b = 0; b < bins; ++b)
    {
        fftFreq[2 * b] = std::log (std::max (re[b], 1.0e-10f));
        fftFreq[2 * b + 1] = 0.0f;
    }
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (plans.inverse), reinterpret_cast<fftwf_complex*> (fftFreq),
                           fftTime);
    const float scale = 1.0f / float (fftSize);
    fftTime[0] *= scale;
    for (int n = 1; n < frameLength; ++n)
        fftTime[n] *= 2.0f * scale;
    fftTime[frameLength] *= scale;
    std::fill_n (fftTime + frameLength + 1, fftSize - frameLength - 1, 0.0f);
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plans.forward), fftTime,
                           reinterpret_cast<fftwf_complex*> (fftFreq));
    for (int b = 0; b < bins; ++b)
    {
        const float magnitude = std::exp (fftFreq[2 * b]);
        float cosine, sine;
        ::sincosf (fftFreq[2 * b + 1], &sine, &cosine);
        re[b] = magnitude * cosine;
        im[b] = magnitude * sine;
    }
}
