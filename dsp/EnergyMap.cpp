/*
 * Buffers interleaved four-component FuMa input into per-component sliding frames. Once a hop's
 * worth has arrived, runFrame windows and transforms the four frames and hands the spectra to
 * DirectionalAnalysis. accumulate then folds each in-range band's non-diffuse energy into the grid
 * map and the azimuth-column profile. prepare must run first, because a hop of 0 makes process do
 * nothing. prepare sizes the buffers, picks the band range, sets the decay and scaling, then
 * resets. history, fill, spectra, map and profile are carried from call to call.
 */
#include "dsp/EnergyMap.h"

#include "dsp/ParametricKernel.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// points is declared before map, so the grid exists when map is sized from it.
EnergyMap::EnergyMap () : map (size_t (points.size ()), 0.0f), profile (size_t (profileColumns), 0.0f) {}

EnergyMap::~EnergyMap ()
{
    fftwf_free (fftTime);
    fftwf_free (fftFreq);
}

void EnergyMap::prepare (double sampleRate, double decaySeconds)
{
    jassert (sampleRate > 0.0 && decaySeconds >= 0.0);
    rate = sampleRate;
    frameLength = ParametricKernel::frameLengthForRate (sampleRate);
    hop = frameLength / 2;
    // A real-to-complex transform of N samples yields N / 2 + 1 complex bins.
    const int bins = frameLength / 2 + 1;
    forwardPlan = ParametricKernel::plansFor (frameLength).forward;

    fftwf_free (fftTime);
    fftwf_free (fftFreq);
    fftTime = fftwf_alloc_real (size_t (frameLength));
    // Two more floats than frameLength hold the bins interleaved as re, im.
    fftFreq = fftwf_alloc_real (size_t (frameLength + 2));
    window.resize (size_t (frameLength));
    for (int n = 0; n < frameLength; ++n)
        window[size_t (n)] =
            float (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * double (n) / double (frameLength)));
    history.assign (size_t (4 * frameLength), 0.0f);
    spectra.assign (size_t (8 * bins), 0.0f);

    directions.prepare (sampleRate, frameLength, hop);
    firstBand = 0;
    // The band range starts at the first band not below lowestFrequency and ends before the first
    // band above highestFrequency.
    while (firstBand < directions.bands () && directions.bandFrequency (firstBand) < lowestFrequency)
        ++firstBand;
    endBand = firstBand;
    while (endBand < directions.bands () && directions.bandFrequency (endBand) <= highestFrequency)
        ++endBand;

    // Example: a hop of 512 at 48 kHz with decay 0.3 s gives exp (-512 / 14400), about 0.965 per
    // hop. A decay of 0 gives 1, which means no decay.
    keep = decaySeconds > 0.0 ? float (std::exp (-double (hop) / (decaySeconds * sampleRate))) : 1.0f;
    // Parseval: over a stream, the one-sided spectra of Hann-windowed frames half a frame apart sum to
    // 3 frameLength / 8 times the sum of the squared samples.
    scale = float (8.0 / (3.0 * double (frameLength) * sampleRate));
    reset ();
}

void EnergyMap::reset () noexcept
{
    std::fill (map.begin (), map.end (), 0.0f);
    std::fill (profile.begin (), profile.end (), 0.0f);
    std::fill (history.begin (), history.end (), 0.0f);
    directions.reset ();
    fill = 0;
}

void EnergyMap::process (const float* fuma, int n) noexcept
{
    if (hop == 0)
        return;
    while (n > 0)
    {
        // m never exceeds the room left in the current hop, so a frame runs exactly when a hop
        // fills, whatever the block sizes.
        const int m = std::min (n, hop - fill);
        for (int c = 0; c < 4; ++c)
        {
            // New samples go into the last hop of each component line, after the fill samples
            // already written.
            float* line = history.data () + c * frameLength + frameLength - hop + fill;
            for (int j = 0; j < m; ++j)
                line[j] = fuma[4 * j + c];
        }
        fuma += 4 * m;
        n -= m;
        fill += m;
        if (fill == hop)
        {
            runFrame ();
            fill = 0;
        }
    }
}

void EnergyMap::drain () noexcept
{
    // The silence comes in 64-frame blocks on the stack. Example: at 48 kHz this is 750 calls.
    const float silence[4 * 64]{};
    for (int left = int (drainSeconds * rate); left > 0; left -= 64)
        process (silence, std::min (64, left));
}

void EnergyMap::runFrame () noexcept
{
    const int bins = frameLength / 2 + 1;
    float* re[4];
    float* im[4];
    for (int c = 0; c < 4; ++c)
    {
        float* line = history.data () + c * frameLength;
        for (int j = 0; j < frameLength; ++j)
            fftTime[j] = line[j] * window[size_t (j)];
        // The plan from plansFor is executed on this object's own buffers, which fftwf_alloc_real
        // allocates with the alignment FFTW expects.
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), fftTime,
                               reinterpret_cast<fftwf_complex*> (fftFreq));
        re[c] = spectra.data () + (2 * c) * bins;
        im[c] = spectra.data () + (2 * c + 1) * bins;
        for (int k = 0; k < bins; ++k)
        {
            re[c][k] = fftFreq[2 * k];
            im[c][k] = fftFreq[2 * k + 1];
        }
        // Shifting by one hop leaves the newest frameLength - hop samples at the front, so
        // consecutive frames overlap by half.
        std::memmove (line, line + hop, sizeof (float) * size_t (frameLength - hop));
    }
    const float* const r[4] = {re[0], re[1], re[2], re[3]};
    const float* const i[4] = {im[0], im[1], im[2], im[3]};
    directions.analyse (r, i);
    accumulate ();
}

void EnergyMap::accumulate () noexcept
{
    // The decay comes before this frame is added, so new energy enters at full weight.
    if (keep < 1.0f)
        for (auto& v : map)
            v *= keep;
    constexpr float degree = 180.0f / juce::MathConstants<float>::pi;
    for (int b = firstBand; b < endBand; ++b)
    {
        const DirectionalAnalysis::Tile& t = directions.tile (b);
        const float weight = scale * t.energy * (1.0f - t.diffuseness);
        // The negated test skips zero, negative and NaN weights.
        if (!(weight > 0.0f))
            continue;
        points.spread (t.x, t.y, t.z, weight, map.data ());
        const float azimuth = std::atan2 (t.y, t.x) * degree;
        const int column =
            std::clamp (int ((180.0f - azimuth) / float (EnergyGrid::spacingDegrees)), 0, profileColumns - 1);
        profile[size_t (column)] += weight;
    }
}

int EnergyMap::hottest () const noexcept
{
    // max_element returns the first of equal maxima.
    return int (std::max_element (map.begin (), map.end ()) - map.begin ());
}

void EnergyMap::takeAzimuthProfile (float* out) noexcept
{
    // The profile is added to out rather than written over it, then cleared, so each energy is
    // handed over once.
    for (int c = 0; c < profileColumns; ++c)
        out[c] += profile[size_t (c)];
    std::fill (profile.begin (), profile.end (), 0.0f);
}
