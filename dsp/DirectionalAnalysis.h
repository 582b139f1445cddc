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

    Thread-safety: prepare (control thread) allocates; analyse and reset from one thread at a time (e.g. the audio
    thread), wait-free and allocation-free. Results are read on the analysing thread between calls. */
class DirectionalAnalysis final
{
public:
    struct Tile
    {
        float x = 1.0f, y = 0.0f, z = 0.0f; // unit direction of arrival
        float diffuseness = 1.0f;           // 0 .. 1
        float energy = 0.0f;                // smoothed E, summed over the band's bins
    };

    DirectionalAnalysis () = default;

    /** fftSize: of the frames; hop: frames between them (sets the smoothing per frame). */
    void prepare (double sampleRate, int fftSize, int hop);
    void reset () noexcept;

    /** re[c], im[c]: component c's spectrum, fftSize / 2 + 1 bins each. */
    void analyse (const float* const* re, const float* const* im) noexcept;

    int bands () const noexcept { return int (tiles.size ()); }
    /** The band a bin belongs to. */
    int bandOfBin (int bin) const noexcept { return bandOf[size_t (bin)]; }
    const Tile& tile (int band) const noexcept { return tiles[size_t (band)]; }

private:
    std::vector<int> bandOf;
    std::vector<Tile> tiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectionalAnalysis)
};
