#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Direction of arrival and diffuseness per time-frequency tile of a first-order FuMa stream, from its active
    intensity: the analysis of the parametric binaural decoder, and what an energy map of the sphere reads.

    Input: the spectra of one short-time Fourier frame of W, X, Y and Z (bins 0 .. fftSize / 2). Bins are grouped
    into bands (about a sixth of an octave, never narrower than one bin); per band, with pressure P = sqrt2 W and
    velocity U = (X, Y, Z): intensity I = Re (conj (P) U) and energy E = (|P|^2 + |U|^2) / 2, summed over the
    band's bins and smoothed over time (one pole per band). Per band, then: the direction of arrival (towards the
    source) is I / |I|, the diffuseness 1 - |I| / E (0 for one plane wave, 1 for an isotropic diffuse field).

    A FuMa plane wave of amplitude s from the unit vector u (W = s / sqrt2, (X, Y, Z) = s u) gives P = s, U = s u,
    I = |s|^2 u and E = |s|^2: direction u, diffuseness 0, in every band it reaches, whatever the window.

    Smoothing: the direction and the energy follow sums smoothed with a time constant of timeConstantSeconds
    (frequency) seconds, longer in the low bands (whose few bins give noisy estimates) and shorter above; the
    diffuseness follows sums smoothed diffusenessSmoothing times slower, since the ratio |I| / E of a diffuse field
    only falls towards 0 as more of its fluctuations are averaged. A band whose smoothed energy falls below silentEnergy
   is silent: its sums are cleared (no denormals), it keeps its last direction and diffuseness, and its energy reads 0.
   No division is ever made by a quantity that can be zero, so no tile holds NaN or inf.

    Thread-safety: prepare (control thread) allocates, unless the fftSize is no larger than the largest one this
    object was prepared for: then it neither allocates nor throws (a decoder re-lays out its analysis on the
    processing thread that way). analyse and reset from one thread at a time (e.g. the audio thread), wait-free
    and allocation-free. Results are read on the analysing thread between calls. */
class DirectionalAnalysis final
{
public:
    struct Tile
    {
        float x = 1.0f, y = 0.0f, z = 0.0f; // unit direction of arrival
        float diffuseness = 1.0f;           // 0 .. 1
        float energy = 0.0f;                // smoothed E, summed over the band's bins
    };

    /** Smoothed energy (squared spectrum units, summed over a band) below which a band counts as silent. */
    static constexpr float silentEnergy = 1.0e-20f;

    /** The smoothing time constant (seconds) of the direction and energy of a band centred at `frequency` Hz. */
    static double timeConstantSeconds (double frequency) noexcept;
    /** How many times longer the diffuseness' time constant is. */
    static constexpr double diffusenessSmoothing = 4.0;

    DirectionalAnalysis () = default;

    /** fftSize: of the frames (a power of two, at least 4); hop: frames between them (sets the smoothing per
        frame). timeScale multiplies every smoothing time constant (1: timeConstantSeconds as it stands; a user that
        must follow short bursts, the focus filter, reads faster). Clears the state as reset. */
    void prepare (double sampleRate, int fftSize, int hop, double timeScale = 1.0);
    void reset () noexcept;

    /** re[c], im[c]: component c's spectrum (W, X, Y, Z), fftSize / 2 + 1 bins each. */
    void analyse (const float* const* re, const float* const* im) noexcept;

    int bands () const noexcept { return bandCount; }
    /** The band a bin belongs to. */
    int bandOfBin (int bin) const noexcept { return bandOf[size_t (bin)]; }
    /** The first bin of a band; bandStart (bands ()) is one past the last bin. */
    int bandStart (int band) const noexcept { return firstBin[size_t (band)]; }
    /** Hz: the centre of a band (its bins' mean frequency). */
    double bandFrequency (int band) const noexcept;
    const Tile& tile (int band) const noexcept { return tiles[size_t (band)]; }

private:
    struct Sums
    {
        float ix = 0.0f, iy = 0.0f, iz = 0.0f, e = 0.0f;
    };

    double rate = 0.0;
    int size = 0;
    int bandCount = 0;
    std::vector<int> bandOf;     // per bin
    std::vector<int> firstBin;   // per band, and one more
    std::vector<float> keep;     // per band: the one-pole's weight of the old sums
    std::vector<float> keepSlow; // per band: the same for the diffuseness' sums
    std::vector<Sums> smoothed;  // per band
    std::vector<Sums> slow;      // per band: for the diffuseness
    std::vector<Tile> tiles;     // per band

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectionalAnalysis)
};
