#include "dsp/ParametricBinauralDecoder.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>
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

    // acc = h x, per bin (the first term of a sum: nothing to clear first).
    void multiply (const float* __restrict hRe, const float* __restrict hIm, const float* __restrict xRe,
                   const float* __restrict xIm, float* __restrict accRe, float* __restrict accIm, int n) noexcept
    {
        for (int b = 0; b < n; ++b)
        {
            accRe[b] = hRe[b] * xRe[b] - hIm[b] * xIm[b];
            accIm[b] = hRe[b] * xIm[b] + hIm[b] * xRe[b];
        }
    }

    // What removes from (W, X, Y, Z) the plane wave from u that s = (sqrt2 W + 3 u . (X, Y, Z)) / 4 estimates: the
    // component c less weight[c] s. u may be shorter than a unit vector, |u| = c: then c^2 of the plane wave is
    // removed (s's weights scale by c, the subtraction again by c).
    struct PlaneWave
    {
        explicit PlaneWave (const float (&u)[3]) noexcept
            : c (std::sqrt (u[0] * u[0] + u[1] * u[1] + u[2] * u[2])),
              estimate{0.25f * root2 * c, 0.75f * u[0], 0.75f * u[1], 0.75f * u[2]}, weight{c / root2, u[0], u[1], u[2]}
        {
        }
        float c;
        float estimate[4]; // s = sum estimate[c] x_c
        float weight[4];   // x_c - weight[c] s
    };

    // One band's diffuse signal through a mirrored head's filters f_c (W, X, Y, Z; left: W + X + Z + Y, right: the
    // same less Y), from the input less the band's plane wave, times the diffuse share, per bin: the plane wave's
    // removal, the decode and the share in one pass, with nothing stored between them.
    void residualMirrored (const PlaneWave& p, const float* const (&fRe)[4], const float* const (&fIm)[4],
                           const float* const (&xRe)[4], const float* const (&xIm)[4], const float* __restrict share,
                           float* __restrict lRe, float* __restrict lIm, float* __restrict rRe, float* __restrict rIm,
                           int first, int end) noexcept
    {
        const float* __restrict f0r = fRe[0];
        const float* __restrict f1r = fRe[1];
        const float* __restrict f2r = fRe[2];
        const float* __restrict f3r = fRe[3];
        const float* __restrict f0i = fIm[0];
        const float* __restrict f1i = fIm[1];
        const float* __restrict f2i = fIm[2];
        const float* __restrict f3i = fIm[3];
        const float* __restrict x0r = xRe[0];
        const float* __restrict x1r = xRe[1];
        const float* __restrict x2r = xRe[2];
        const float* __restrict x3r = xRe[3];
        const float* __restrict x0i = xIm[0];
        const float* __restrict x1i = xIm[1];
        const float* __restrict x2i = xIm[2];
        const float* __restrict x3i = xIm[3];
        const float e0 = p.estimate[0], e1 = p.estimate[1], e2 = p.estimate[2], e3 = p.estimate[3];
        const float w0 = p.weight[0], w1 = p.weight[1], w2 = p.weight[2], w3 = p.weight[3];
        for (int b = first; b < end; ++b)
        {
            const float sr = e0 * x0r[b] + e1 * x1r[b] + e2 * x2r[b] + e3 * x3r[b];
            const float si = e0 * x0i[b] + e1 * x1i[b] + e2 * x2i[b] + e3 * x3i[b];
            const float r0 = x0r[b] - w0 * sr, i0 = x0i[b] - w0 * si;
            const float r1 = x1r[b] - w1 * sr, i1 = x1i[b] - w1 * si;
            const float r2 = x2r[b] - w2 * sr, i2 = x2i[b] - w2 * si;
            const float r3 = x3r[b] - w3 * sr, i3 = x3i[b] - w3 * si;
            const float sumRe = f0r[b] * r0 - f0i[b] * i0 + f1r[b] * r1 - f1i[b] * i1 + f3r[b] * r3 - f3i[b] * i3;
            const float sumIm = f0r[b] * i0 + f0i[b] * r0 + f1r[b] * i1 + f1i[b] * r1 + f3r[b] * i3 + f3i[b] * r3;
            const float sideRe = f2r[b] * r2 - f2i[b] * i2, sideIm = f2r[b] * i2 + f2i[b] * r2;
            const float g = share[b];
            lRe[b] = g * (sumRe + sideRe);
            lIm[b] = g * (sumIm + sideIm);
            rRe[b] = g * (sumRe - sideRe);
            rIm[b] = g * (sumIm - sideIm);
        }
    }

    // The same for one ear of a head with two measured ears: sum over c of f_c times the component less its share
    // of the plane wave, times the diffuse share.
    void residualEar (const PlaneWave& p, const float* const (&fRe)[4], const float* const (&fIm)[4],
                      const float* const (&xRe)[4], const float* const (&xIm)[4], const float* __restrict share,
                      float* __restrict outRe, float* __restrict outIm, int first, int end) noexcept
    {
        const float* __restrict f0r = fRe[0];
        const float* __restrict f1r = fRe[1];
        const float* __restrict f2r = fRe[2];
        const float* __restrict f3r = fRe[3];
        const float* __restrict f0i = fIm[0];
        const float* __restrict f1i = fIm[1];
        const float* __restrict f2i = fIm[2];
        const float* __restrict f3i = fIm[3];
        const float* __restrict x0r = xRe[0];
        const float* __restrict x1r = xRe[1];
        const float* __restrict x2r = xRe[2];
        const float* __restrict x3r = xRe[3];
        const float* __restrict x0i = xIm[0];
        const float* __restrict x1i = xIm[1];
        const float* __restrict x2i = xIm[2];
        const float* __restrict x3i = xIm[3];
        const float e0 = p.estimate[0], e1 = p.estimate[1], e2 = p.estimate[2], e3 = p.estimate[3];
        const float w0 = p.weight[0], w1 = p.weight[1], w2 = p.weight[2], w3 = p.weight[3];
        for (int b = first; b < end; ++b)
        {
            const float sr = e0 * x0r[b] + e1 * x1r[b] + e2 * x2r[b] + e3 * x3r[b];
            const float si = e0 * x0i[b] + e1 * x1i[b] + e2 * x2i[b] + e3 * x3i[b];
            const float r0 = x0r[b] - w0 * sr, i0 = x0i[b] - w0 * si;
            const float r1 = x1r[b] - w1 * sr, i1 = x1i[b] - w1 * si;
            const float r2 = x2r[b] - w2 * sr, i2 = x2i[b] - w2 * si;
            const float r3 = x3r[b] - w3 * sr, i3 = x3i[b] - w3 * si;
            const float re = f0r[b] * r0 - f0i[b] * i0 + f1r[b] * r1 - f1i[b] * i1 + f2r[b] * r2 - f2i[b] * i2 +
                             f3r[b] * r3 - f3i[b] * i3;
            const float im = f0r[b] * i0 + f0i[b] * r0 + f1r[b] * i1 + f1i[b] * r1 + f2r[b] * i2 + f2i[b] * r2 +
                             f3r[b] * i3 + f3i[b] * r3;
            outRe[b] = share[b] * re;
            outIm[b] = share[b] * im;
        }
    }

    // Sum of x over bins first .. end - 1 (below, with the band sums).
    float sumOf (const float* __restrict x, int first, int end) noexcept;

    // x_b = x_b exp (j step b) for the bins first .. end - 1, by a rotation from bin to bin (a recurrence): four
    // bins apart in four lanes where the band is wide enough, so that it vectorises and its chain of dependent
    // products is a quarter as long.
    void rotate (float* __restrict re, float* __restrict im, int first, int end, float step) noexcept
    {
        float turnRe[4], turnIm[4];
        int b = first;
#if defined(__SSE__)
        if (end - first >= 8)
        {
            for (int i = 0; i < 4; ++i)
            {
                turnRe[i] = std::cos (step * float (first + i));
                turnIm[i] = std::sin (step * float (first + i));
            }
            const __m128 stepRe = _mm_set1_ps (std::cos (4.0f * step)), stepIm = _mm_set1_ps (std::sin (4.0f * step));
            __m128 tRe = _mm_loadu_ps (turnRe), tIm = _mm_loadu_ps (turnIm);
            for (; b + 4 <= end; b += 4)
            {
                const __m128 xRe = _mm_loadu_ps (re + b), xIm = _mm_loadu_ps (im + b);
                _mm_storeu_ps (re + b, _mm_sub_ps (_mm_mul_ps (xRe, tRe), _mm_mul_ps (xIm, tIm)));
                _mm_storeu_ps (im + b, _mm_add_ps (_mm_mul_ps (xRe, tIm), _mm_mul_ps (xIm, tRe)));
                const __m128 r = _mm_sub_ps (_mm_mul_ps (tRe, stepRe), _mm_mul_ps (tIm, stepIm));
                tIm = _mm_add_ps (_mm_mul_ps (tRe, stepIm), _mm_mul_ps (tIm, stepRe));
                tRe = r;
            }
            _mm_storeu_ps (turnRe, tRe);
            _mm_storeu_ps (turnIm, tIm);
            for (int i = 0; b < end; ++b, ++i)
            {
                const float x = re[b] * turnRe[i] - im[b] * turnIm[i];
                im[b] = re[b] * turnIm[i] + im[b] * turnRe[i];
                re[b] = x;
            }
            return;
        }
#endif
        turnRe[0] = std::cos (step * float (first));
        turnIm[0] = std::sin (step * float (first));
        const float stepRe = std::cos (step), stepIm = std::sin (step);
        for (; b < end; ++b)
        {
            const float x = re[b] * turnRe[0] - im[b] * turnIm[0];
            im[b] = re[b] * turnIm[0] + im[b] * turnRe[0];
            re[b] = x;
            const float r = turnRe[0] * stepRe - turnIm[0] * stepIm;
            turnIm[0] = turnRe[0] * stepIm + turnIm[0] * stepRe;
            turnRe[0] = r;
        }
    }

    // One ear's two parts, kept apart: the direct part s P H (s the direct share, H the direct response with its
    // delay) replaces H, and the diffuse part, d times what `ear` holds on entry (d the diffuse share), replaces
    // that; and each part's power per bin.
    void combine (const float* __restrict directShare, const float* __restrict diffuseShare,
                  const float* __restrict wRe, const float* __restrict wIm, float* __restrict hRe,
                  float* __restrict hIm, float* __restrict earRe, float* __restrict earIm,
                  float* __restrict directPower, float* __restrict diffusePower, int n) noexcept
    {
        for (int b = 0; b < n; ++b)
        {
            const float sRe = directShare[b] * root2 * wRe[b], sIm = directShare[b] * root2 * wIm[b];
            const float dRe = sRe * hRe[b] - sIm * hIm[b], dIm = sRe * hIm[b] + sIm * hRe[b];
            const float fRe = diffuseShare[b] * earRe[b], fIm = diffuseShare[b] * earIm[b];
            hRe[b] = dRe;
            hIm[b] = dIm;
            earRe[b] = fRe;
            earIm[b] = fIm;
            directPower[b] = dRe * dRe + dIm * dIm;
            diffusePower[b] = fRe * fRe + fIm * fIm;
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
    layOutInterpolation ();
    for (int b = 0; b < directions.bands (); ++b)
    {
        ratioFloor[b] = diffuseRatioFloor (directions.bandFrequency (b));
        bandKeep[b] = float (
            std::exp (-double (current->hop) /
                      (DirectionalAnalysis::timeConstantSeconds (directions.bandFrequency (b)) * current->rate)));
        double left = 0.0, right = 0.0, re = 0.0, im = 0.0;
        for (int k = directions.bandStart (b); k < directions.bandStart (b + 1); ++k)
        {
            const auto& t = current->diffuseTarget[size_t (k)];
            left += double (t[0]), right += double (t[1]), re += double (t[2]), im += double (t[3]);
        }
        const double p = std::sqrt (left * right);
        bandCoherence[b][0] = p > 0.0 ? float (re / p) : 0.0f;
        bandCoherence[b][1] = p > 0.0 ? float (im / p) : 0.0f;
    }
}

void ParametricBinauralDecoder::layOutInterpolation () noexcept
{
    // Per bin: the band whose centre is at or below it (the last but one at most) and how far it is towards the
    // next band's centre, 0 .. 1 (0 below the first centre, 1 above the last).
    const int count = directions.bands (), bins = directions.bandStart (count);
    auto centre = [this] (int band)
    { return 0.5f * float (directions.bandStart (band) + directions.bandStart (band + 1) - 1); };
    int lower = 0;
    for (int b = 0; b < bins; ++b)
    {
        while (lower + 2 < count && centre (lower + 1) <= float (b))
            ++lower;
        const int upper = std::min (lower + 1, count - 1);
        const float span = centre (upper) - centre (lower);
        binLower[b] = lower;
        binFraction[b] = span > 0.0f ? std::clamp ((float (b) - centre (lower)) / span, 0.0f, 1.0f) : 0.0f;
        if (upper == lower)
            binFraction[b] = 0.0f;
    }
}

void ParametricBinauralDecoder::clearStream () noexcept
{
    std::memset (history, 0, sizeof (history));
    std::memset (overlap, 0, sizeof (overlap));
    std::memset (ready, 0, sizeof (ready));
    std::memset (bandPower, 0, sizeof (bandPower));
    std::memset (bandSmoothed, 0, sizeof (bandSmoothed));
    std::memset (bandGainOf, 0, sizeof (bandGainOf));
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
        // M_e exp (-j w tau_e) replaces M_e.
        for (int e = 0; e < 2; ++e)
            rotate (directRe[e], directIm[e], first, end, -radiansPerSecondPerBin * bandDelay[band][e]);
        std::fill (binShare[0] + first, binShare[0] + end, bandShare[band][0]);
        std::fill (binShare[1] + first, binShare[1] + end, bandShare[band][1]);
    }

    if (k.twoEared)
        diffusePartTwoEared (k, inRe, inIm, earRe, earIm, 0, bins);
    else
        diffusePartMirrored (k, inRe, inIm, earRe, earIm, 0, bins);
    combineParts (bins);

    // The diffuse part's signal: the decode of the field less the plane wave from each band's direction (the
    // projection of (W, X, Y, Z) that takes a plane wave from u wholly away and a quarter of an isotropic field:
    // s = (P + 3 u . U) / 4, whitened by the field's second moments), times the diffuse share.
    // A band without correction removes nothing: its diffuse signal is the diffuse part as combined above (the
    // same products), so only corrected bands are decoded again.
    const float* const xRe[4] = {inRe[0], inRe[1], inRe[2], inRe[3]};
    const float* const xIm[4] = {inIm[0], inIm[1], inIm[2], inIm[3]};
    const float* fRe[2][4];
    const float* fIm[2][4];
    for (int e = 0; e < (k.twoEared ? 2 : 1); ++e)
        for (int c = 0; c < 4; ++c)
        {
            fRe[e][c] = k.filterRe.data () + size_t ((4 * e + c) * bins);
            fIm[e][c] = k.filterIm.data () + size_t ((4 * e + c) * bins);
        }
    for (int band = 0; band < bandCount; ++band)
    {
        const int first = directions.bandStart (band), end = directions.bandStart (band + 1);
        const float share = correctionShare (bandShare[band][0]);
        if (!(share > 0.0f))
        {
            for (int e = 0; e < 2; ++e)
            {
                std::copy (earRe[e] + first, earRe[e] + end, residualRe[e] + first);
                std::copy (earIm[e] + first, earIm[e] + end, residualIm[e] + first);
            }
            continue;
        }
        // Only the band's share of the correction is removed: u shortened to the root of it.
        const DirectionalAnalysis::Tile& t = directions.tile (band);
        const float reach = std::sqrt (share);
        const PlaneWave wave ({reach * t.x, reach * t.y, reach * t.z});
        if (k.twoEared)
            for (int e = 0; e < 2; ++e)
                residualEar (wave, fRe[e], fIm[e], xRe, xIm, binShare[1], residualRe[e], residualIm[e], first, end);
        else
            residualMirrored (wave, fRe[0], fIm[0], xRe, xIm, binShare[1], residualRe[0], residualIm[0], residualRe[1],
                              residualIm[1], first, end);
    }

    for (int band = 0; band < directions.bands (); ++band)
        separateDiffuse (band, directions.bandStart (band), directions.bandStart (band + 1));
    solveMixes ();
    mixInterpolated ();
    for (int band = 0; band < directions.bands (); ++band)
    {
        const int first = directions.bandStart (band), end = directions.bandStart (band + 1);
        float parts[2][3] = {}; // per ear: the band's power of the direct part, the diffuse part, their sum
        for (int e = 0; e < 2; ++e)
            for (int i = 0; i < 3; ++i)
                parts[e][i] = sumOf (binPower[e][i], first, end);
        balance (band, first, end, parts);
    }
}

void ParametricBinauralDecoder::diffusePartMirrored (const ParametricKernel& k, float (&inRe)[4][maxPaddedBins],
                                                     float (&inIm)[4][maxPaddedBins], float (&earRe)[2][maxPaddedBins],
                                                     float (&earIm)[2][maxPaddedBins], int first, int end) noexcept
{
    // Left ear: the filtered W, X and Z plus the filtered Y; right ear: minus it (the head is mirrored left to
    // right).
    const int bins = k.bins, n = end - first;
    const float* const fRe = k.filterRe.data () + first;
    const float* const fIm = k.filterIm.data () + first;
    float* const l[2] = {earRe[0] + first, earIm[0] + first};
    float* const r[2] = {earRe[1] + first, earIm[1] + first};
    multiply (fRe, fIm, inRe[0] + first, inIm[0] + first, l[0], l[1], n);
    multiplyAdd (fRe + bins, fIm + bins, inRe[1] + first, inIm[1] + first, l[0], l[1], n);
    multiplyAdd (fRe + 3 * bins, fIm + 3 * bins, inRe[3] + first, inIm[3] + first, l[0], l[1], n);
    multiply (fRe + 2 * bins, fIm + 2 * bins, inRe[2] + first, inIm[2] + first, r[0], r[1], n);
    sumAndDifference (l[0], l[1], r[0], r[1], n);
}

void ParametricBinauralDecoder::diffusePartTwoEared (const ParametricKernel& k, float (&inRe)[4][maxPaddedBins],
                                                     float (&inIm)[4][maxPaddedBins], float (&earRe)[2][maxPaddedBins],
                                                     float (&earIm)[2][maxPaddedBins], int first, int end) noexcept
{
    const int bins = k.bins, n = end - first;
    for (int e = 0; e < 2; ++e)
    {
        for (int c = 0; c < 4; ++c)
        {
            const size_t f = size_t ((4 * e + c) * bins + first);
            (c == 0 ? multiply : multiplyAdd) (k.filterRe.data () + f, k.filterIm.data () + f, inRe[c] + first,
                                               inIm[c] + first, earRe[e] + first, earIm[e] + first, n);
        }
    }
}

void ParametricBinauralDecoder::combineParts (int bins) noexcept
{
    // earRe / earIm hold the unscaled diffuse part on entry, the ear's spectrum on return.
    for (int e = 0; e < 2; ++e)
        combine (binShare[0], binShare[1], inRe[0], inIm[0], directRe[e], directIm[e], earRe[e], earIm[e],
                 binPower[e][0], binPower[e][1], bins);
}

namespace
{
    // Sums over bins, in four partial sums, four bins at a time: a sum in bin order does not vectorise (the
    // compiler keeps its order of additions).
#if defined(__SSE__)
    float lanes (__m128 v) noexcept
    {
        alignas (16) float l[4];
        _mm_store_ps (l, v);
        return (l[0] + l[1]) + (l[2] + l[3]);
    }
#endif

    // Of the two ears of one part (x0, x1): sum |x0|^2, sum |x1|^2, and sum x0 conj (x1) (real, imaginary).
    void earSums (const float* __restrict x0Re, const float* __restrict x0Im, const float* __restrict x1Re,
                  const float* __restrict x1Im, int first, int end, float (&out)[4]) noexcept
    {
        int b = first;
        float p0 = 0.0f, p1 = 0.0f, re = 0.0f, im = 0.0f;
#if defined(__SSE__)
        __m128 s0 = _mm_setzero_ps (), s1 = _mm_setzero_ps (), sr = _mm_setzero_ps (), si = _mm_setzero_ps ();
        for (; b + 4 <= end; b += 4)
        {
            const __m128 ar = _mm_loadu_ps (x0Re + b), ai = _mm_loadu_ps (x0Im + b);
            const __m128 br = _mm_loadu_ps (x1Re + b), bi = _mm_loadu_ps (x1Im + b);
            s0 = _mm_add_ps (s0, _mm_add_ps (_mm_mul_ps (ar, ar), _mm_mul_ps (ai, ai)));
            s1 = _mm_add_ps (s1, _mm_add_ps (_mm_mul_ps (br, br), _mm_mul_ps (bi, bi)));
            sr = _mm_add_ps (sr, _mm_add_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi)));
            si = _mm_add_ps (si, _mm_sub_ps (_mm_mul_ps (ai, br), _mm_mul_ps (ar, bi)));
        }
        p0 = lanes (s0), p1 = lanes (s1), re = lanes (sr), im = lanes (si);
#endif
        for (; b < end; ++b)
        {
            p0 += x0Re[b] * x0Re[b] + x0Im[b] * x0Im[b];
            p1 += x1Re[b] * x1Re[b] + x1Im[b] * x1Im[b];
            re += x0Re[b] * x1Re[b] + x0Im[b] * x1Im[b];
            im += x0Im[b] * x1Re[b] - x0Re[b] * x1Im[b];
        }
        out[0] = p0, out[1] = p1, out[2] = re, out[3] = im;
    }

    // Of the ears of two parts: sum x_e conj (y_f), out[2 (2 e + f)] real, out[2 (2 e + f) + 1] imaginary.
    void partSums (const float* const (&x)[2][2], const float* const (&y)[2][2], int first, int end,
                   float (&out)[8]) noexcept
    {
        int b = first;
        for (float& v : out)
            v = 0.0f;
#if defined(__SSE__)
        __m128 s[8];
        for (auto& v : s)
            v = _mm_setzero_ps ();
        for (; b + 4 <= end; b += 4)
        {
            const __m128 xr[2] = {_mm_loadu_ps (x[0][0] + b), _mm_loadu_ps (x[1][0] + b)};
            const __m128 xi[2] = {_mm_loadu_ps (x[0][1] + b), _mm_loadu_ps (x[1][1] + b)};
            const __m128 yr[2] = {_mm_loadu_ps (y[0][0] + b), _mm_loadu_ps (y[1][0] + b)};
            const __m128 yi[2] = {_mm_loadu_ps (y[0][1] + b), _mm_loadu_ps (y[1][1] + b)};
            for (int e = 0; e < 2; ++e)
                for (int f = 0; f < 2; ++f)
                {
                    __m128& re = s[2 * (2 * e + f)];
                    __m128& im = s[2 * (2 * e + f) + 1];
                    re = _mm_add_ps (re, _mm_add_ps (_mm_mul_ps (xr[e], yr[f]), _mm_mul_ps (xi[e], yi[f])));
                    im = _mm_add_ps (im, _mm_sub_ps (_mm_mul_ps (xi[e], yr[f]), _mm_mul_ps (xr[e], yi[f])));
                }
        }
        for (int i = 0; i < 8; ++i)
            out[i] = lanes (s[i]);
#endif
        for (; b < end; ++b)
            for (int e = 0; e < 2; ++e)
                for (int f = 0; f < 2; ++f)
                {
                    out[2 * (2 * e + f)] += x[e][0][b] * y[f][0][b] + x[e][1][b] * y[f][1][b];
                    out[2 * (2 * e + f) + 1] += x[e][1][b] * y[f][0][b] - x[e][0][b] * y[f][1][b];
                }
    }

    // Sum of x over bins.
    float sumOf (const float* __restrict x, int first, int end) noexcept
    {
        int b = first;
        float sum = 0.0f;
#if defined(__SSE__)
        __m128 s = _mm_setzero_ps ();
        for (; b + 4 <= end; b += 4)
            s = _mm_add_ps (s, _mm_loadu_ps (x + b));
        sum = lanes (s);
#endif
        for (; b < end; ++b)
            sum += x[b];
        return sum;
    }

    // The mix's 2x2 algebra runs for four bands at once, in float: every band's covariances are scaled by one
    // number first (their sum), so the values stay near 1, and the floors added before each inverse keep the
    // matrices at least 1e-3 of their trace from singular, far above float's rounding.
#if defined(__SSE__)
    struct Lanes
    {
        __m128 v;
    };
    constexpr int laneCount = 4;
    Lanes all (float x) noexcept
    {
        return {_mm_set1_ps (x)};
    }
    Lanes load (const float* x) noexcept
    {
        return {_mm_loadu_ps (x)};
    }
    void store (Lanes a, float* x) noexcept
    {
        _mm_storeu_ps (x, a.v);
    }
    Lanes operator+ (Lanes a, Lanes b) noexcept
    {
        return {_mm_add_ps (a.v, b.v)};
    }
    Lanes operator- (Lanes a, Lanes b) noexcept
    {
        return {_mm_sub_ps (a.v, b.v)};
    }
    Lanes operator* (Lanes a, Lanes b) noexcept
    {
        return {_mm_mul_ps (a.v, b.v)};
    }
    Lanes operator/ (Lanes a, Lanes b) noexcept
    {
        return {_mm_div_ps (a.v, b.v)};
    }
    Lanes operator- (Lanes a) noexcept
    {
        return {_mm_xor_ps (a.v, _mm_set1_ps (-0.0f))};
    }
    Lanes root (Lanes a) noexcept
    {
        return {_mm_sqrt_ps (a.v)};
    }
    Lanes larger (Lanes a, Lanes b) noexcept
    {
        return {_mm_max_ps (a.v, b.v)};
    }
    // All bits set where a > b (false for a NaN), else 0.
    Lanes above (Lanes a, Lanes b) noexcept
    {
        return {_mm_cmpgt_ps (a.v, b.v)};
    }
    // a where the mask is set, else b.
    Lanes choose (Lanes mask, Lanes a, Lanes b) noexcept
    {
        return {_mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v))};
    }
#else
    struct Lanes
    {
        float v;
    };
    constexpr int laneCount = 1;
    Lanes all (float x) noexcept
    {
        return {x};
    }
    Lanes load (const float* x) noexcept
    {
        return {*x};
    }
    void store (Lanes a, float* x) noexcept
    {
        *x = a.v;
    }
    Lanes operator+ (Lanes a, Lanes b) noexcept
    {
        return {a.v + b.v};
    }
    Lanes operator- (Lanes a, Lanes b) noexcept
    {
        return {a.v - b.v};
    }
    Lanes operator* (Lanes a, Lanes b) noexcept
    {
        return {a.v * b.v};
    }
    Lanes operator/ (Lanes a, Lanes b) noexcept
    {
        return {a.v / b.v};
    }
    Lanes operator- (Lanes a) noexcept
    {
        return {-a.v};
    }
    Lanes root (Lanes a) noexcept
    {
        return {std::sqrt (a.v)};
    }
    Lanes larger (Lanes a, Lanes b) noexcept
    {
        return {std::max (a.v, b.v)};
    }
    Lanes above (Lanes a, Lanes b) noexcept
    {
        return {a.v > b.v ? 1.0f : 0.0f};
    }
    Lanes choose (Lanes mask, Lanes a, Lanes b) noexcept
    {
        return mask.v != 0.0f ? a : b;
    }
#endif
    Lanes where (Lanes mask, Lanes a) noexcept
    {
        return choose (mask, a, all (0.0f));
    }

    struct Complex
    {
        Lanes re, im;
    };
    Complex operator+ (const Complex& a, const Complex& b) noexcept
    {
        return {a.re + b.re, a.im + b.im};
    }
    Complex operator- (const Complex& a, const Complex& b) noexcept
    {
        return {a.re - b.re, a.im - b.im};
    }
    Complex operator* (const Complex& a, Lanes x) noexcept
    {
        return {a.re * x, a.im * x};
    }
    Complex times (const Complex& a, const Complex& b) noexcept
    {
        return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    Complex conj (const Complex& a) noexcept
    {
        return {a.re, -a.im};
    }
    Complex where (Lanes mask, const Complex& a) noexcept
    {
        return {where (mask, a.re), where (mask, a.im)};
    }
    Lanes norm (const Complex& a) noexcept
    {
        return a.re * a.re + a.im * a.im;
    }

    using Matrix = std::array<Complex, 4>; // 2x2, row-major

    // A Hermitian 2x2 matrix: real diagonal p, r; q above it, conj (q) below.
    struct Hermitian
    {
        Lanes p, r;
        Complex q;
        Matrix full () const noexcept { return {Complex{p, all (0.0f)}, q, conj (q), Complex{r, all (0.0f)}}; }
    };

    Matrix multiply (const Matrix& a, const Matrix& b) noexcept
    {
        return {times (a[0], b[0]) + times (a[1], b[2]), times (a[0], b[1]) + times (a[1], b[3]),
                times (a[2], b[0]) + times (a[3], b[2]), times (a[2], b[1]) + times (a[3], b[3])};
    }

    // Of a positive semi-definite matrix: its square root (0 where it is 0).
    Hermitian squareRoot (const Hermitian& m) noexcept
    {
        const Lanes zero = all (0.0f);
        const Lanes s = root (larger (zero, m.p * m.r - norm (m.q)));
        const Lanes t = root (larger (zero, m.p + m.r + all (2.0f) * s));
        const Lanes valid = above (t, zero), over = all (1.0f) / t;
        return {where (valid, (m.p + s) * over), where (valid, (m.r + s) * over), where (valid, m.q * over)};
    }

    // Of a positive semi-definite matrix: its inverse (0 where singular). Worked out on the matrix over its trace,
    // whose determinant is 0 .. 1/4 whatever the scale.
    Hermitian inverse (const Hermitian& m) noexcept
    {
        const Lanes zero = all (0.0f), one = all (1.0f);
        const Lanes trace = m.p + m.r, valid = above (trace, zero);
        const Lanes unit = one / trace;
        const Lanes p = m.p * unit, r = m.r * unit;
        const Complex q = m.q * unit;
        const Lanes det = p * r - norm (q);
        const Lanes ok = choose (valid, above (det, zero), zero);
        const Lanes over = one / (det * trace);
        return {where (ok, r * over), where (ok, p * over), where (ok, q * (-over))};
    }

    Lanes magnitude (const Complex& c) noexcept
    {
        return root (norm (c));
    }

    // Of bandInput's rows, in this order, per band: the frame's sums over the band's bins (the parts' covariances
    // and the diffuse part's power per ear), then what the band's mix needs besides. bandSmoothed holds the first
    // smoothedRows of them smoothed over frames.
    enum MixInput
    {
        aaP,
        aaR,
        aaQRe,
        aaQIm, // the direct part with itself (Hermitian)
        da0Re,
        da0Im,
        da1Re,
        da1Im,
        da2Re,
        da2Im,
        da3Re,
        da3Im, // the diffuse part with the direct part
        ddP,
        ddR,
        ddQRe,
        ddQIm, // the diffuse part with itself
        leftOf,
        rightOf, // the diffuse part's power per ear (before it)
        cohRe,
        cohIm,  // the head's diffuse-field coherence
        shareOf // the band's share of the correction, 0 .. 1
    };
    static_assert (shareOf + 1 == ParametricBinauralDecoder::mixInputs);
    static_assert (rightOf + 1 == ParametricBinauralDecoder::smoothedRows);

    Matrix times (const Matrix& m, Lanes x) noexcept
    {
        return {m[0] * x, m[1] * x, m[2] * x, m[3] * x};
    }
} // namespace

namespace
{
    // One ear over a run of bins: the sum of four spectra x_i (two ears of the direct part, two of the diffuse)
    // times complex gains interpolated per bin (g_i = a_i + fraction step_i; [2 i] real, [2 i + 1] imaginary),
    // and its power.
    void mixRun (const float (&a)[8], const float (&step)[8], const float* __restrict fraction,
                 const float* __restrict x0Re, const float* __restrict x0Im, const float* __restrict x1Re,
                 const float* __restrict x1Im, const float* __restrict x2Re, const float* __restrict x2Im,
                 const float* __restrict x3Re, const float* __restrict x3Im, float* __restrict outRe,
                 float* __restrict outIm, float* __restrict power, int n) noexcept
    {
        const float a0r = a[0], a0i = a[1], a1r = a[2], a1i = a[3], a2r = a[4], a2i = a[5], a3r = a[6], a3i = a[7];
        const float s0r = step[0], s0i = step[1], s1r = step[2], s1i = step[3], s2r = step[4], s2i = step[5],
                    s3r = step[6], s3i = step[7];
        for (int b = 0; b < n; ++b)
        {
            const float f = fraction[b];
            const float g0r = a0r + f * s0r, g0i = a0i + f * s0i, g1r = a1r + f * s1r, g1i = a1i + f * s1i;
            const float g2r = a2r + f * s2r, g2i = a2i + f * s2i, g3r = a3r + f * s3r, g3i = a3i + f * s3i;
            const float re = g0r * x0Re[b] - g0i * x0Im[b] + g1r * x1Re[b] - g1i * x1Im[b] + g2r * x2Re[b] -
                             g2i * x2Im[b] + g3r * x3Re[b] - g3i * x3Im[b];
            const float im = g0r * x0Im[b] + g0i * x0Re[b] + g1r * x1Im[b] + g1i * x1Re[b] + g2r * x2Im[b] +
                             g2i * x2Re[b] + g3r * x3Im[b] + g3i * x3Re[b];
            outRe[b] = re;
            outIm[b] = im;
            power[b] = re * re + im * im;
        }
    }

    // One ear as the sum of its two parts (the mix where it is the identity), and its power, per bin.
    void addParts (const float* __restrict aRe, const float* __restrict aIm, const float* __restrict dRe,
                   const float* __restrict dIm, float* __restrict outRe, float* __restrict outIm,
                   float* __restrict power, int n) noexcept
    {
        for (int b = 0; b < n; ++b)
        {
            const float re = aRe[b] + dRe[b], im = aIm[b] + dIm[b];
            outRe[b] = re;
            outIm[b] = im;
            power[b] = re * re + im * im;
        }
    }
} // namespace

void ParametricBinauralDecoder::separateDiffuse (int band, int first, int end) noexcept
{
    // The diffuse part is the decode of the whole field, so where a band has a direct part too it still holds the
    // direct sound, coherent between the ears. Per band: the diffuse part less what the direct part explains of
    // it (B' = B - K A, K = C_BA C_AA^-1, from covariances smoothed over frames), mixed back to the diffuse part's
    // own powers with the head's diffuse-field coherence (B'' = M B', M = C_target^1/2 C_B'B'^-1/2). A band with
    // one part only is left as it is. Here the band's sums over its bins; the smoothing and the algebra run for
    // four bands at once (solveMixes).
    const float* const a[2][2] = {{directRe[0], directIm[0]}, {directRe[1], directIm[1]}};
    const float* const d[2][2] = {{residualRe[0], residualIm[0]}, {residualRe[1], residualIm[1]}};
    float s[4];
    earSums (a[0][0], a[0][1], a[1][0], a[1][1], first, end, s); // a part with itself is Hermitian
    bandInput[aaP][band] = s[0], bandInput[aaR][band] = s[1], bandInput[aaQRe][band] = s[2];
    bandInput[aaQIm][band] = s[3];
    earSums (d[0][0], d[0][1], d[1][0], d[1][1], first, end, s);
    bandInput[ddP][band] = s[0], bandInput[ddR][band] = s[1], bandInput[ddQRe][band] = s[2];
    bandInput[ddQIm][band] = s[3];
    float across[8];
    partSums (d, a, first, end, across);
    for (int i = 0; i < 8; ++i)
        bandInput[da0Re + i][band] = across[i];
    bandInput[leftOf][band] = sumOf (binPower[0][1], first, end);
    bandInput[rightOf][band] = sumOf (binPower[1][1], first, end);
    bandInput[cohRe][band] = bandCoherence[band][0];
    bandInput[cohIm][band] = bandCoherence[band][1];
    // None, and the band keeps the fixed mix (its covariances are still followed, for the frames to come).
    bandInput[shareOf][band] = correctionShare (bandShare[band][0]);
}

namespace
{
    // Of four bands: the mix's gains, [e][f] on the direct part's ear f (f < 2) or the diffuse part's (f - 2).
    void solveMix (const Lanes (&x)[ParametricBinauralDecoder::mixInputs], Lanes solvable, Lanes explained,
                   Complex (&g)[2][4]) noexcept
    {
        const Lanes zero = all (0.0f), one = all (1.0f);
        const Hermitian aa{x[aaP], x[aaR], {x[aaQRe], x[aaQIm]}};
        const Matrix da{Complex{x[da0Re], x[da0Im]}, Complex{x[da1Re], x[da1Im]}, Complex{x[da2Re], x[da2Im]},
                        Complex{x[da3Re], x[da3Im]}};
        const Hermitian dd{x[ddP], x[ddR], {x[ddQRe], x[ddQIm]}};
        const Lanes direct = aa.p + aa.r, diffuse = dd.p + dd.r;
        const Lanes floor = all (1.0e-3f) * direct;
        Matrix k = multiply (da, inverse ({aa.p + floor, aa.r + floor, aa.q}).full ());
        for (auto& v : k)
            v = where (explained, v);
        // C_B'B' = C_BB - K C_AB, C_AB = C_BA^H: Hermitian, so only its diagonal and upper corner are used.
        const Matrix ad{conj (da[0]), conj (da[2]), conj (da[1]), conj (da[3])};
        const Matrix ka = multiply (k, ad);
        const Lanes half = all (0.5f), restFloor = all (1.0e-3f) * diffuse;
        const Hermitian rest{dd.p - ka[0].re + restFloor, dd.r - ka[3].re + restFloor,
                             dd.q - (ka[1] + conj (ka[2])) * half};
        const Lanes p = root (x[leftOf] * x[rightOf]);
        const Hermitian target{x[leftOf], x[rightOf], {x[cohRe] * p, x[cohIm] * p}};
        Matrix m = multiply (squareRoot (target).full (), inverse (squareRoot (rest)).full ());
        // No more than 4 times (12 dB) on either ear: an estimate that is off never blows the band up.
        const Lanes largest = larger (magnitude (m[0]) + magnitude (m[1]), magnitude (m[2]) + magnitude (m[3]));
        const Lanes four = all (4.0f);
        m = times (m, choose (above (largest, four), four / largest, one));
        // Blended with no correction by the band's share: a band the analysis finds wholly diffuse (a click
        // without direction, most of a diffuse field) keeps the fixed mix alone, whose diffuse part has the head's
        // coherence already; there the correction only adds its estimates' errors, spread over the frame.
        const Lanes w = x[shareOf];
        for (size_t i = 0; i < 4; ++i)
        {
            m[i] = where (solvable, m[i]) * w;
            k[i] = where (solvable, k[i]) * w;
        }
        m[0].re = m[0].re + (one - w);
        m[3].re = m[3].re + (one - w);
        const Matrix mk = multiply (m, k);
        // out_e = A_e + sum_e' (M_ee' B_e' - (MK)_ee' A_e'), per bin.
        for (size_t e = 0; e < 2; ++e)
            for (size_t f = 0; f < 2; ++f)
            {
                const Complex identity{e == f ? one : zero, zero};
                g[e][f] = identity - mk[2 * e + f];
                g[e][2 + f] = m[2 * e + f];
            }
    }
} // namespace

void ParametricBinauralDecoder::solveMixes () noexcept
{
    // Not smoothed over frames beyond its covariances: smoothing the gains too made the decoder slower to follow a
    // new kernel (a halved set still 0.5 dB louder than half 64 ms after the switch).
    const int count = directions.bands ();
    for (int band = count; band % laneCount != 0; ++band) // lanes past the last band: nothing, so no correction
    {
        for (auto& row : bandInput)
            row[band] = 0.0f;
        bandKeep[band] = 1.0f;
    }
    const Lanes zero = all (0.0f), one = all (1.0f), tiny = all (1.0e-30f);
    const Lanes largest = all (std::numeric_limits<float>::max ());
    for (int band = 0; band < count; band += laneCount)
    {
        // The covariances smoothed over frames (one pole per band), then over their sum, so that the algebra
        // sees values near 1 whatever the level.
        const Lanes keep = load (bandKeep + band), take = one - keep;
        Lanes x[mixInputs];
        for (int i = 0; i < smoothedRows; ++i)
        {
            x[i] = keep * load (bandSmoothed[i] + band) + take * load (bandInput[i] + band);
            store (x[i], bandSmoothed[i] + band);
        }
        for (int i = smoothedRows; i < mixInputs; ++i)
            x[i] = load (bandInput[i] + band);
        const Lanes direct = x[aaP] + x[aaR], diffuse = x[ddP] + x[ddR], sides = x[leftOf] + x[rightOf];
        const Lanes total = direct + diffuse + sides;
        const Lanes solvable =
            where (where (above (x[shareOf], zero), above (diffuse, tiny)),
                   where (above (sides, tiny), choose (above (total, largest), zero, above (total, zero))));
        // Regularised: a direct part whose ears are nearly one signal (a single direction) is inverted only along
        // the directions it has, and one far weaker than the diffuse part explains nothing of it.
        const Lanes explained = where (solvable, above (direct, all (1.0e-6f) * diffuse));
        const Lanes unit = where (solvable, one / total);
        for (int i = 0; i < smoothedRows; ++i)
            x[i] = x[i] * unit;
        Complex g[2][4];
        solveMix (x, solvable, explained, g);
        for (int e = 0; e < 2; ++e)
            for (int f = 0; f < 4; ++f)
            {
                store (g[e][f].re, bandGainOf[(e * 4 + f) * 2] + band);
                store (g[e][f].im, bandGainOf[(e * 4 + f) * 2 + 1] + band);
            }
    }
}

float ParametricBinauralDecoder::correctionShare (float directShare) noexcept
{
    // A band whose direct part carries a third of its power or more gets the whole correction; less, in proportion.
    // Measured (bench_parametric_binaural, 48 kHz, built-in head): the whole correction everywhere smeared a click
    // without direction (-28.5 dB pre-echo, -14.8 dB post-echo); in proportion to the direct share alone left the
    // half-diffuse field's 250 and 500 Hz octaves 0.25 too coherent; a third or more, whole, met both.
    return std::min (1.0f, 3.0f * directShare * directShare);
}

void ParametricBinauralDecoder::mixInterpolated () noexcept
{
    // Each band's gains hold at its centre bin and are interpolated linearly between centres (binLower,
    // binFraction, laid out with the bands): a mix smooth over frequency is short in time, so it does not spread a
    // frame's sound around the frame. In one pass per ear over each run of bins between two centres, so that it
    // vectorises;
    // a run between two bands without correction (identity gains: most of a diffuse field) only adds the parts.
    const int count = directions.bands (), bins = directions.bandStart (count);
    static constexpr float identity[16] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int band = 0; band < count; ++band)
    {
        bool same = true;
        for (int c = 0; c < 16; ++c)
            same = same && bandGainOf[c][band] == identity[c];
        bandIdentity[band] = same;
    }
    bandIdentity[count] = bandIdentity[count - 1]; // a last run reads one band past the last, with weight 0
    for (int first = 0, end = 0; first < bins; first = end)
    {
        const int lower = binLower[first];
        while (end < bins && binLower[end] == lower)
            ++end;
        const int n = end - first;
        if (bandIdentity[lower] && bandIdentity[lower + 1])
        {
            for (int e = 0; e < 2; ++e)
                addParts (directRe[e] + first, directIm[e] + first, residualRe[e] + first, residualIm[e] + first,
                          earRe[e] + first, earIm[e] + first, binPower[e][2] + first, n);
            continue;
        }
        for (int e = 0; e < 2; ++e)
        {
            float a[8], step[8];
            for (int c = 0; c < 8; ++c)
            {
                a[c] = bandGainOf[8 * e + c][lower];
                step[c] = bandGainOf[8 * e + c][lower + 1] - a[c];
            }
            mixRun (a, step, binFraction + first, directRe[0] + first, directIm[0] + first, directRe[1] + first,
                    directIm[1] + first, residualRe[0] + first, residualIm[0] + first, residualRe[1] + first,
                    residualIm[1] + first, earRe[e] + first, earIm[e] + first, binPower[e][2] + first, n);
        }
    }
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
