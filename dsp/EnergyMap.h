#pragma once

#include "dsp/DirectionalAnalysis.h"
#include "dsp/EnergyGrid.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Where the sound comes from: an energy map over the sphere, accumulated from a FuMa stream by the directional
    analysis of the parametric binaural decoder (DirectionalAnalysis), never by an analysis of its own.

    Method: the stream is cut into frames of ParametricKernel::frameLengthForRate (rate) frames (about 21 ms, a
    periodic Hann window), a hop of half a frame apart, and transformed; the analysis gives each band (about a
    sixth of an octave) a direction of arrival, a diffuseness psi and an energy E. Every band whose centre lies
    from lowestFrequency to highestFrequency adds E (1 - psi) at its direction to the map, spread over the grid
    by its small kernel (EnergyGrid). A plane wave therefore lands wholly at its direction; a diffuse field adds
    little (1 - psi is small), spread evenly over the sphere.

    Units: energy in FuMa full-scale units squared times seconds (FS^2 s), the pressure's (P = sqrt2 W) mean square
    times the time it lasted: a plane wave whose P has mean square m for T seconds adds about m T times the share
    of its power between lowestFrequency and highestFrequency. (The band energies are the analysis' smoothed
    ones, whose sum over time is the sum of the raw ones: a map lags the stream by the smoothing, 50 to 150 ms.)

    Decay: with a decay time (live), the map is multiplied by exp (-hop / (decay x rate)) at every hop, so it shows
    about the last decay seconds; without (0), it is the sum over everything processed (a file's range).

    Thread-safety: prepare (control thread) allocates. process, reset, values and the azimuth profile from one
    thread at a time (the analysing thread), wait-free and allocation-free. */
class EnergyMap final
{
public:
    static constexpr double lowestFrequency = 100.0, highestFrequency = 10000.0;
    /** Seconds: the live map's decay time. */
    static constexpr double liveDecaySeconds = 0.3;
    /** Columns of the azimuth profile: one per spacingDegrees of azimuth, from +180 downwards. */
    static constexpr int profileColumns = int (360.0 / EnergyGrid::spacingDegrees);

    EnergyMap ();
    ~EnergyMap ();

    /** decaySeconds: 0 for a sum, e.g. liveDecaySeconds for a live map. Clears the map as reset. */
    void prepare (double sampleRate, double decaySeconds);
    /** Clears the map, the profile and the stream. */
    void reset () noexcept;

    /** n interleaved FuMa frames (4 floats each). */
    void process (const float* fuma, int n) noexcept;
    /** Runs drainSeconds of silence through, so that a sum holds all of what was processed: the frames that the
        last hops did not yet reach, and the smoothed band energies' tails. The end of a range. */
    void drain () noexcept;
    static constexpr double drainSeconds = 1.0;

    const EnergyGrid& grid () const noexcept { return points; }
    /** Energy per grid point (FS^2 s), grid ().size () values. */
    const std::vector<float>& values () const noexcept { return map; }
    /** The grid point holding the most energy. */
    int hottest () const noexcept;

    /** Adds what was accumulated since the last call, summed over elevation, into profile (profileColumns values,
        column c covering azimuths 180 - 2c down to 178 - 2c degrees; the energy of each band goes wholly to the
        column of its azimuth) and starts again. */
    void takeAzimuthProfile (float* profile) noexcept;

    /** Frames one hop spans (after prepare). */
    int hopFrames () const noexcept { return hop; }

private:
    void runFrame () noexcept;
    void accumulate () noexcept;

    EnergyGrid points;
    DirectionalAnalysis directions;
    double rate = 0.0;
    int frameLength = 0, hop = 0, fill = 0;
    int firstBand = 0, endBand = 0; // the bands from lowestFrequency to highestFrequency
    float keep = 1.0f;              // the decay per hop
    float scale = 0.0f;             // band energy to FS^2 s
    std::vector<float> map;
    std::vector<float> profile; // profileColumns
    std::vector<float> window;
    std::vector<float> history; // 4 x frameLength, component after component, oldest first
    float* fftTime = nullptr;   // FFTW-aligned, frameLength
    float* fftFreq = nullptr;   // FFTW-aligned, frameLength + 2
    std::vector<float> spectra; // re and im of the four components, 8 x (frameLength / 2 + 1)
    void* forwardPlan = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnergyMap)
};
