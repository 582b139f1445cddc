#include "dsp/FocusFilter.h"

#include "dsp/ParametricBinauralDecoder.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;

    // 1 within the half width of the focus, a raised cosine down to 0 at twice the half width, 0 beyond.
    float angularWindow (float cosAngle, float halfWidth, float rollOff = 1.0f) noexcept
    {
        const float angle = std::acos (std::clamp (cosAngle, -1.0f, 1.0f));
        if (angle <= halfWidth)
            return 1.0f;
        if (angle >= (1.0f + rollOff) * halfWidth)
            return 0.0f;
        return 0.5f + 0.5f * std::cos (pi * (angle - halfWidth) / (rollOff * halfWidth));
    }

    // Bins [0, n) of one band: x = floor x + lift (k) B x, B the beam with weights beam[4] re-encoded with
    // encode[4] (see synthesise). A free function, so that the arrays are restrict parameters and the loop
    // vectorises.
    void liftBeam (const float* __restrict lift, float floor, const float (&beam)[4], const float (&encode)[4],
                   float* __restrict wRe, float* __restrict wIm, float* __restrict xRe, float* __restrict xIm,
                   float* __restrict yRe, float* __restrict yIm, float* __restrict zRe, float* __restrict zIm,
                   int n) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            const float bRe = lift[k] * (beam[0] * wRe[k] + beam[1] * xRe[k] + beam[2] * yRe[k] + beam[3] * zRe[k]);
            const float bIm = lift[k] * (beam[0] * wIm[k] + beam[1] * xIm[k] + beam[2] * yIm[k] + beam[3] * zIm[k]);
            wRe[k] = floor * wRe[k] + encode[0] * bRe;
            wIm[k] = floor * wIm[k] + encode[0] * bIm;
            xRe[k] = floor * xRe[k] + encode[1] * bRe;
            xIm[k] = floor * xIm[k] + encode[1] * bIm;
            yRe[k] = floor * yRe[k] + encode[2] * bRe;
            yIm[k] = floor * yIm[k] + encode[2] * bIm;
            zRe[k] = floor * zRe[k] + encode[3] * bRe;
            zIm[k] = floor * zIm[k] + encode[3] * bIm;
        }
    }
} // namespace

FocusFilter::FocusFilter ()
{
    ParametricKernel::plansFor (2 * maxFrameLength); // plans every size
    // The largest layout first, so that any later one fits without allocating.
    directions.prepare (maxFrameLength * 48.0, 2 * maxFrameLength, maxFrameLength / 2);
    prepare (48000.0);
}

FocusFilter::~FocusFilter () = default;

void FocusFilter::prepare (double sampleRate)
{
    rate = sampleRate;
    frameLength = ParametricKernel::frameLengthForRate (sampleRate);
    fftSize = tuning.padded ? 2 * frameLength : frameLength;
    hop = frameLength / 2;
    bins = fftSize / 2 + 1;
    plans = ParametricKernel::plansFor (fftSize);
    for (int n = 0; n < frameLength; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / frameLength);
        b.window[n] = float (tuning.padded ? hann : std::sqrt (hann));
        b.synthesisWindow[n] = float (tuning.padded ? 1.0 : std::sqrt (hann));
    }
    directions.prepare (sampleRate, fftSize, hop, tuning.analysisTimeScale);
    lookahead = std::clamp (tuning.lookahead, 0, maxLookahead);
    for (int band = 0; band < directions.bands (); ++band)
    {
        // The analysis reads faster than the parametric decoder's, so a diffuse field keeps a larger residual
        // ratio |I| / E: the decoder's floor, scaled (measured by bench/bench_focus.cpp).
        b.ratioFloor[band] = std::min (0.9f, tuning.ratioFloorScale * ParametricBinauralDecoder::diffuseRatioFloor (
                                                                          directions.bandFrequency (band)));
        b.bandCentre[band] = 0.5f * float (directions.bandStart (band) + directions.bandStart (band + 1) - 1);
    }
    gainKeep = float (std::exp (-double (hop) / (tuning.gainTimeConstant * sampleRate)));
    releaseKeep =
        tuning.gainRelease > 0.0 ? float (std::exp (-double (hop) / (tuning.gainRelease * sampleRate))) : gainKeep;
    clearStream ();
    stage = Stage::aside;
    latency.store (0, std::memory_order_relaxed);
}

void FocusFilter::setFocus (float azimuthDegrees, float elevationDegrees) noexcept
{
    const float a = juce::degreesToRadians (azimuthDegrees), e = juce::degreesToRadians (elevationDegrees);
    focusX.store (std::cos (a) * std::cos (e), std::memory_order_relaxed);
    focusY.store (std::sin (a) * std::cos (e), std::memory_order_relaxed);
    focusZ.store (std::sin (e), std::memory_order_relaxed);
}

void FocusFilter::setWidth (float degrees) noexcept
{
    widthDegrees.store (std::isfinite (degrees) ? std::clamp (degrees, 1.0f, 180.0f) : 30.0f,
                        std::memory_order_relaxed);
}

void FocusFilter::setDepth (float decibels) noexcept
{
    depthDecibels.store (std::isfinite (decibels) ? std::clamp (decibels, 0.0f, 60.0f) : 18.0f,
                         std::memory_order_relaxed);
}

float FocusFilter::tileGain (float cosAngle, float directRatio, float halfWidthRadians, float floor) noexcept
{
    const float w = angularWindow (cosAngle, halfWidthRadians);
    const float f2 = floor * floor;
    return std::sqrt (f2 + (1.0f - f2) * std::clamp (directRatio, 0.0f, 1.0f) * w * w);
}

void FocusFilter::clearStream () noexcept
{
    std::memset (b.history, 0, sizeof (b.history));
    std::memset (b.overlap, 0, sizeof (b.overlap));
    std::memset (b.ready, 0, sizeof (b.ready));
    // The gains start from the floor: the analysis has not seen anything yet (the dry sound plays meanwhile).
    std::fill_n (b.lift, maxBins, 0.0f);
    std::memset (b.pastRe, 0, sizeof (b.pastRe));
    std::memset (b.pastIm, 0, sizeof (b.pastIm));
    std::memset (b.pastLift, 0, sizeof (b.pastLift));
    frameCount = 0;
    directions.reset ();
    fill = 0;
    stagePosition = 0;
}

void FocusFilter::reset () noexcept
{
    clearStream ();
    stage = Stage::aside;
    latency.store (0, std::memory_order_relaxed);
}

void FocusFilter::settle () noexcept
{
    reset ();
    if (isEnabled ())
    {
        stage = Stage::on;
        latency.store (focusedLatency (), std::memory_order_relaxed);
    }
}

float FocusFilter::fadeShape (int position) const noexcept
{
    return 0.5f - 0.5f * std::cos (pi * (float (position) + 0.5f) / float (frameLength));
}

void FocusFilter::process (float* frames, int n) noexcept
{
    if (stage == Stage::aside)
    {
        if (!isEnabled ())
            return;
        clearStream ();
        stage = Stage::priming;
    }
    while (n > 0 && stage != Stage::aside)
    {
        const int m = std::min ({n, hop - fill, 64});
        std::copy_n (frames, 4 * m, b.dry);
        for (int c = 0; c < 4; ++c)
        {
            float* line = b.history[c] + frameLength - hop + fill;
            const float* wet = b.ready[c] + fill;
            for (int j = 0; j < m; ++j)
            {
                line[j] = frames[4 * j + c];
                frames[4 * j + c] = wet[j];
            }
        }
        mix (frames, b.dry, m);
        frames += 4 * m;
        n -= m;
        fill += m;
        if (fill == hop)
        {
            runFrame ();
            fill = 0;
        }
    }
}

void FocusFilter::mix (float* frames, const float* dry, int n) noexcept
{
    // frames hold the focused sound on entry; the stage decides what is heard.
    const bool on = isEnabled ();
    for (int j = 0; j < n; ++j)
    {
        float a = 1.0f; // share of the dry sound
        switch (stage)
        {
            case Stage::priming:
                if (!on)
                    stage = Stage::aside;
                else if (++stagePosition >= focusedLatency ())
                {
                    stage = Stage::fadingIn;
                    stagePosition = 0;
                    latency.store (focusedLatency (), std::memory_order_relaxed);
                }
                break;
            case Stage::fadingIn:
                if (!on)
                {
                    stage = Stage::fadingOut;
                    stagePosition = frameLength - stagePosition;
                    a = fadeShape (stagePosition);
                    break;
                }
                a = 1.0f - fadeShape (stagePosition);
                if (++stagePosition >= frameLength)
                    stage = Stage::on;
                break;
            case Stage::on:
                a = 0.0f;
                if (on)
                    break;
                stage = Stage::fadingOut;
                stagePosition = 0;
                [[fallthrough]];
            case Stage::fadingOut:
                a = fadeShape (stagePosition);
                if (++stagePosition >= frameLength)
                {
                    stage = Stage::aside;
                    latency.store (0, std::memory_order_relaxed);
                }
                break;
            case Stage::aside:
            default:
                break;
        }
        float* f = frames + 4 * j;
        const float* d = dry + 4 * j;
        for (int c = 0; c < 4; ++c)
            f[c] += a * (d[c] - f[c]);
    }
}

void FocusFilter::runFrame () noexcept
{
    const int slot = frameCount % (lookahead + 1);
    for (int c = 0; c < 4; ++c)
    {
        for (int j = 0; j < frameLength; ++j)
            b.fftTime[j] = b.history[c][j] * b.window[j];
        std::fill_n (b.fftTime + frameLength, fftSize - frameLength, 0.0f);
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plans.forward), b.fftTime,
                               reinterpret_cast<fftwf_complex*> (b.fftFreq));
        for (int k = 0; k < bins; ++k)
        {
            b.pastRe[slot][c][k] = b.fftFreq[2 * k];
            b.pastIm[slot][c][k] = b.fftFreq[2 * k + 1];
        }
        std::memmove (b.history[c], b.history[c] + hop, sizeof (float) * size_t (frameLength - hop));
    }
    const float* const re[4] = {b.pastRe[slot][0], b.pastRe[slot][1], b.pastRe[slot][2], b.pastRe[slot][3]};
    const float* const im[4] = {b.pastIm[slot][0], b.pastIm[slot][1], b.pastIm[slot][2], b.pastIm[slot][3]};
    directions.analyse (re, im);
    updateGains ();
    // The frame `lookahead` hops back is the one heard now: its gains have seen as far ahead as behind.
    const int heard = (frameCount + 1) % (lookahead + 1);
    for (int c = 0; c < 4; ++c)
    {
        std::copy_n (b.pastRe[heard][c], bins, b.spectrumRe[c]);
        std::copy_n (b.pastIm[heard][c], bins, b.spectrumIm[c]);
    }
    ++frameCount;
    synthesise ();

    for (int c = 0; c < 4; ++c)
    {
        for (int k = 0; k < bins; ++k)
        {
            b.fftFreq[2 * k] = b.spectrumRe[c][k];
            b.fftFreq[2 * k + 1] = b.spectrumIm[c][k];
        }
        fftwf_execute_dft_c2r (static_cast<fftwf_plan> (plans.inverse), reinterpret_cast<fftwf_complex*> (b.fftFreq),
                               b.fftTime);
        if (!tuning.padded)
            for (int j = 0; j < frameLength; ++j)
                b.fftTime[j] *= b.synthesisWindow[j];
        float* sum = b.overlap[c];
        for (int j = 0; j < fftSize; ++j)
            sum[j] += b.fftTime[j];
        std::copy_n (sum, hop, b.ready[c]);
        std::memmove (sum, sum + hop, sizeof (float) * size_t (fftSize - hop));
        std::fill_n (sum + fftSize - hop, hop, 0.0f);
    }
}

void FocusFilter::updateGains () noexcept
{
    float fx = focusX.load (std::memory_order_relaxed), fy = focusY.load (std::memory_order_relaxed),
          fz = focusZ.load (std::memory_order_relaxed);
    const float length = std::sqrt (fx * fx + fy * fy + fz * fz);
    if (!(length > 0.0f) || !std::isfinite (length))
        fx = 1.0f, fy = fz = 0.0f;
    else
        fx /= length, fy /= length, fz /= length;
    const float halfWidth = juce::degreesToRadians (0.5f * width ());
    floorGain = std::pow (10.0f, -depth () / 20.0f);

    // Per band: how far above the floor its direct sound is lifted, (1 - floor) w sqrt (r).
    const int bandCount = directions.bands ();
    for (int band = 0; band < bandCount; ++band)
    {
        const DirectionalAnalysis::Tile& t = directions.tile (band);
        const float f = b.ratioFloor[band];
        const float ratio = std::clamp ((1.0f - t.diffuseness - f) / (1.0f - f), 0.0f, 1.0f);
        const float w = angularWindow (t.x * fx + t.y * fy + t.z * fz, halfWidth, tuning.rollOff);
        const float share = tuning.wienerDiffuse > 0.0f
                                ? ratio / std::max (ratio + (1.0f - ratio) * tuning.wienerDiffuse, 1.0e-6f)
                            : tuning.ratioExponent == 0.5f ? std::sqrt (ratio)
                                                           : std::pow (ratio, tuning.ratioExponent);
        const float goal = (1.0f - floorGain) * w * share;
        const float keep = goal < b.lift[band] ? releaseKeep : gainKeep;
        b.lift[band] = keep * b.lift[band] + (1.0f - keep) * goal;
        b.bandDirection[band][0] = t.x;
        b.bandDirection[band][1] = t.y;
        b.bandDirection[band][2] = t.z;
    }
    // Over frames: the largest lift of the frames from lookahead hops before the heard one to as many after, so
    // that a source starting or stopping is lifted whole.
    const int span = 2 * lookahead + 1;
    std::copy_n (b.lift, bandCount, b.pastLift[frameCount % span]);
    for (int band = 0; band < bandCount; ++band)
    {
        float largest = 0.0f;
        for (int i = 0; i < span; ++i)
            largest = std::max (largest, b.pastLift[i][band]);
        b.spread[band] = largest;
    }
    // Over bands: neighbours share, so that a gain never jumps from one band to the next (no musical noise, and
    // a short response within the frame).
    const float s = tuning.bandSpread;
    float previous = b.spread[0];
    for (int band = 0; band < bandCount; ++band)
    {
        const float here = b.spread[band], above = b.spread[std::min (band + 1, bandCount - 1)];
        b.spread[band] = (1.0f - 2.0f * s) * here + s * (previous + above);
        previous = here;
    }
    // Over bins: straight lines between band centres.
    for (int band = 0; band < bandCount; ++band)
    {
        const float centre = b.bandCentre[band];
        for (int k = directions.bandStart (band); k < directions.bandStart (band + 1); ++k)
        {
            const int other = float (k) < centre ? std::max (band - 1, 0) : std::min (band + 1, bandCount - 1);
            const float distance = b.bandCentre[other] - centre;
            const float t = other == band || distance == 0.0f ? 0.0f : (float (k) - centre) / distance;
            b.binLift[k] = b.spread[band] + t * (b.spread[other] - b.spread[band]);
        }
    }
}

void FocusFilter::synthesise () noexcept
{
    // Per bin: floor x + lift B x, scaled for the inverse transform. B: a hypercardioid (1/4 + 3/4 cos, the
    // first-order beam of the highest directivity) towards the band's direction, encoded again as a plane wave
    // from there. A plane wave from that direction is B's own: it passes at floor + lift. A diffuse field in the
    // same band passes B at a quarter of its power (6 dB less than the whole band would), so a focused source
    // brings less of the diffuse sound around it along. Without the beam, B is the band as it stands.
    const float scale = 1.0f / float (fftSize);
    const float root2 = 1.41421356f;
    for (int k = 0; k < bins; ++k)
        b.binLift[k] *= scale;
    const float floor = scale * floorGain;
    const int bandCount = directions.bands ();
    for (int band = 0; band < bandCount; ++band)
    {
        const int first = directions.bandStart (band), n = directions.bandStart (band + 1) - first;
        if (!tuning.beam)
        {
            for (int c = 0; c < 4; ++c)
                for (int k = first; k < first + n; ++k)
                {
                    b.spectrumRe[c][k] *= floor + b.binLift[k];
                    b.spectrumIm[c][k] *= floor + b.binLift[k];
                }
            continue;
        }
        const float ux = b.bandDirection[band][0], uy = b.bandDirection[band][1], uz = b.bandDirection[band][2];
        const float beam[4] = {0.25f * root2, 0.75f * ux, 0.75f * uy, 0.75f * uz};
        const float encode[4] = {1.0f / root2, ux, uy, uz};
        liftBeam (b.binLift + first, floor, beam, encode, b.spectrumRe[0] + first, b.spectrumIm[0] + first,
                  b.spectrumRe[1] + first, b.spectrumIm[1] + first, b.spectrumRe[2] + first, b.spectrumIm[2] + first,
                  b.spectrumRe[3] + first, b.spectrumIm[3] + first, n);
    }
}
