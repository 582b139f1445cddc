#include "dsp/ParametricBinauralDecoder.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float root2 = 1.41421356f;
    constexpr float dbToPowerNeper = 0.23025851f; // ln (10) / 10
} // namespace

ParametricBinauralDecoder::ParametricBinauralDecoder ()
{
    jassert (fftwf_alignment_of (fftTime) == 0 && fftwf_alignment_of (fftFreq) == 0);
    ParametricKernel::plansFor (2 * maxFrameLength); // plans every size
    // The largest layout, so that later layouts (on the processing thread) fit without allocating.
    directions.prepare (ParametricKernel::maxFrameLength * 48.0, 2 * maxFrameLength, maxFrameLength / 2);
}

ParametricBinauralDecoder::~ParametricBinauralDecoder ()
{
    freeRetired ();
    delete waiting.exchange (nullptr, std::memory_order_acquire);
}

void ParametricBinauralDecoder::prepare (std::unique_ptr<ParametricKernel> kernel)
{
    freeRetired ();
    delete waiting.exchange (nullptr, std::memory_order_acq_rel);
    deferred.reset ();
    current = std::move (kernel);
    layOut ();
    clearStream ();
}

void ParametricBinauralDecoder::setKernel (std::unique_ptr<ParametricKernel> kernel)
{
    freeRetired ();
    if (kernel == nullptr)
        return;
    // A kernel still waiting was never seen by the processing side: it is ours to free.
    delete waiting.exchange (kernel.release (), std::memory_order_acq_rel);
}

void ParametricBinauralDecoder::freeRetired () noexcept
{
    for (ParametricKernel* k = retired.exchange (nullptr, std::memory_order_acquire); k != nullptr;)
    {
        ParametricKernel* next = k->retiredNext;
        delete k;
        k = next;
    }
}

void ParametricBinauralDecoder::retire (ParametricKernel* kernel) noexcept
{
    if (kernel == nullptr)
        return;
    // Lock-free push: the only other party is freeRetired, which takes the whole list at once.
    ParametricKernel* head = retired.load (std::memory_order_relaxed);
    do
        kernel->retiredNext = head;
    while (!retired.compare_exchange_weak (head, kernel, std::memory_order_release, std::memory_order_relaxed));
}

void ParametricBinauralDecoder::takeWaitingKernel () noexcept
{
    if (waiting.load (std::memory_order_relaxed) == nullptr)
        return;
    std::unique_ptr<ParametricKernel> next (waiting.exchange (nullptr, std::memory_order_acquire));
    if (next == nullptr)
        return;
    retire (deferred.release ());
    const bool sameLayout =
        current != nullptr && next->frameLength == current->frameLength && next->rate == current->rate;
    if (sameLayout)
        retire (std::exchange (current, std::move (next)).release ());
    else
        deferred = std::move (next);
}

void ParametricBinauralDecoder::reset () noexcept
{
    takeWaitingKernel ();
    if (deferred != nullptr)
    {
        retire (current.release ());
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

    // Per band: the shares and the ears' delays; per bin: the direct part's magnitude G |H_e|.
    for (int band = 0; band < directions.bands (); ++band)
    {
        const DirectionalAnalysis::Tile& t = directions.tile (band);
        const float floor = ratioFloor[band];
        const float ratio = std::clamp ((1.0f - t.diffuseness - floor) / (1.0f - floor), 0.0f, 1.0f);
        bandShare[band][0] = std::sqrt (ratio);
        bandShare[band][1] = std::sqrt (1.0f - ratio);
        const HrtfGrid::Neighbours near = HrtfGrid::neighbours (t.x, t.y, t.z);
        const float difference = k.grid.timeDifference (near);
        bandDelay[band][0] = float (k.lead) + std::max (0.0f, -difference);
        bandDelay[band][1] = float (k.lead) + std::max (0.0f, difference);

        // The head's power at the grid frequencies the band's bins fall between: levels interpolated between
        // directions in dB, as the grid does.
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
                directRe[e][b] =
                    k.gain[size_t (b)] * std::sqrt (power[below] + fraction * (power[below + 1] - power[below]));
            }
        }
    }

    // Both ears share the minimum phase of their geometric mean magnitude, and each is that response times its
    // own magnitude over the mean (a real gain): the head's level differences stay as they are, and the phase
    // difference between the ears is only the delays below, so the time difference is the grid's.
    for (int b = 0; b < bins; ++b)
        commonRe[b] = std::sqrt (directRe[0][b] * directRe[1][b]);
    minimumPhase (k, commonRe, commonIm);
    for (int b = 0; b < bins; ++b)
    {
        const float mean = std::sqrt (directRe[0][b] * directRe[1][b]);
        for (int e = 0; e < 2; ++e)
        {
            const float ratio = mean > 0.0f ? directRe[e][b] / mean : 0.0f;
            directRe[e][b] = ratio * commonRe[b];
            directIm[e][b] = ratio * commonIm[b];
        }
    }

    const float* dRe = k.filterRe.data ();
    const float* dIm = k.filterIm.data ();
    for (int band = 0; band < directions.bands (); ++band)
    {
        const int first = directions.bandStart (band), end = directions.bandStart (band + 1);
        const float direct = bandShare[band][0], diffuse = bandShare[band][1];

        // exp (-j w tau) from the band's first bin on, by rotation from bin to bin.
        float turnRe[2], turnIm[2], stepRe[2], stepIm[2];
        for (int e = 0; e < 2; ++e)
        {
            const float step = -radiansPerSecondPerBin * bandDelay[band][e];
            turnRe[e] = std::cos (step * float (first));
            turnIm[e] = std::sin (step * float (first));
            stepRe[e] = std::cos (step);
            stepIm[e] = std::sin (step);
        }

        float parts[2][3] = {}; // per ear: the band's power of the direct part, the diffuse part, their sum
        for (int b = first; b < end; ++b)
        {
            const float wRe = inRe[0][b], wIm = inIm[0][b], xRe = inRe[1][b], xIm = inIm[1][b];
            const float yRe = inRe[2][b], yIm = inIm[2][b], zRe = inRe[3][b], zIm = inIm[3][b];

            // Diffuse part: the standard filters, D_e . (W, X, Y, Z).
            float diffRe[2], diffIm[2];
            auto through = [&] (int f, float re, float im, float& accRe, float& accIm)
            {
                const float hr = dRe[f * bins + b], hi = dIm[f * bins + b];
                accRe += hr * re - hi * im;
                accIm += hr * im + hi * re;
            };
            if (k.twoEared)
            {
                for (int e = 0; e < 2; ++e)
                {
                    diffRe[e] = diffIm[e] = 0.0f;
                    through (4 * e, wRe, wIm, diffRe[e], diffIm[e]);
                    through (4 * e + 1, xRe, xIm, diffRe[e], diffIm[e]);
                    through (4 * e + 2, yRe, yIm, diffRe[e], diffIm[e]);
                    through (4 * e + 3, zRe, zIm, diffRe[e], diffIm[e]);
                }
            }
            else
            {
                float sumRe = 0.0f, sumIm = 0.0f, sideRe = 0.0f, sideIm = 0.0f;
                through (0, wRe, wIm, sumRe, sumIm);
                through (1, xRe, xIm, sumRe, sumIm);
                through (3, zRe, zIm, sumRe, sumIm);
                through (2, yRe, yIm, sideRe, sideIm);
                diffRe[0] = sumRe + sideRe;
                diffIm[0] = sumIm + sideIm;
                diffRe[1] = sumRe - sideRe;
                diffIm[1] = sumIm - sideIm;
            }

            const float pRe = direct * root2 * wRe, pIm = direct * root2 * wIm;
            for (int e = 0; e < 2; ++e)
            {
                // P M_e exp (-j w tau_e), M_e the minimum-phase response of G |H_e|.
                const float hRe = directRe[e][b] * turnRe[e] - directIm[e][b] * turnIm[e];
                const float hIm = directRe[e][b] * turnIm[e] + directIm[e][b] * turnRe[e];
                const float dRe0 = pRe * hRe - pIm * hIm, dIm0 = pRe * hIm + pIm * hRe;
                const float fRe = diffuse * diffRe[e], fIm = diffuse * diffIm[e];
                earRe[e][b] = dRe0 + fRe;
                earIm[e][b] = dIm0 + fIm;
                parts[e][0] += dRe0 * dRe0 + dIm0 * dIm0;
                parts[e][1] += fRe * fRe + fIm * fIm;
                parts[e][2] += earRe[e][b] * earRe[e][b] + earIm[e][b] * earIm[e][b];

                const float r = turnRe[e] * stepRe[e] - turnIm[e] * stepIm[e];
                turnIm[e] = turnRe[e] * stepIm[e] + turnIm[e] * stepRe[e];
                turnRe[e] = r;
            }
        }
        balance (band, first, end, parts);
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
        re[b] = magnitude * std::cos (fftFreq[2 * b + 1]);
        im[b] = magnitude * std::sin (fftFreq[2 * b + 1]);
    }
}
