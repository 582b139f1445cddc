#pragma once

#include "dsp/BinauralDesign.h"

#include <array>
#include <functional>
#include <vector>

/** A head's far-field responses in the compact form the parametric binaural decoder reads: on a regular grid of
    directions, each ear's level in dB at fixed sixth-octave frequencies, and each direction's interaural time
    difference. Independent of any sample rate.

    Directions: x front, y left, z up. Azimuth counter-clockwise seen from above (90 = left), 0, 5 .. 355 degrees;
    elevation -40, -30 .. 90 degrees (a measured head has nothing below -40: lower directions read the -40 row).
    Direction index = elevationIndex * azimuths + azimuthIndex.

    Levels: 20 log10 |H(f)| of the measured response (no equalisation), ear 0 left, 1 right, at
    bandFrequency (b) = 50 * 2^(b / 6) Hz, b = 0 .. bands - 1 (50 Hz .. 20.2 kHz; read as constant outside).
    Each level is the response's power averaged over the sixth-octave around the frequency (so pinna notches
    narrower than that are smoothed, as hearing does).

    Time difference: seconds, positive when the left ear leads (a source on the left); the lag of the
    cross-correlation of the two ears' responses below 1.5 kHz.

    Plain data: made on a control or worker thread, then only read, from any thread. */
class HrtfGrid final
{
public:
    static constexpr int azimuthStep = 5;
    static constexpr int azimuths = 360 / azimuthStep;
    static constexpr int elevationStep = 10;
    static constexpr int lowestElevation = -40;
    static constexpr int elevations = (90 - lowestElevation) / elevationStep + 1;
    static constexpr int directions = azimuths * elevations;
    static constexpr int bands = 53;

    /** Hz. */
    static double bandFrequency (int band);
    /** Unit vector of a grid direction. */
    static std::array<double, 3> direction (int index);
    /** The grid direction that is the mirror image of `index` (azimuth negated, same elevation). */
    static int mirrored (int index);

    /** The four grid directions around a direction, with bilinear weights (azimuth, elevation) that sum to 1. */
    struct Neighbours
    {
        std::array<int, 4> index;
        std::array<float, 4> weight;
    };
    /** x, y, z: any non-zero vector (need not be unit length). Wait-free, no allocation. */
    static Neighbours neighbours (float x, float y, float z) noexcept;

    /** dB at a band, interpolated between the neighbours (in dB). Wait-free. */
    float levelDb (int ear, const Neighbours& n, int band) const noexcept;
    /** Seconds, interpolated between the neighbours. Wait-free. */
    float timeDifference (const Neighbours& n) const noexcept;

    std::vector<float> levels;          // [ear][direction][band]: 2 * directions * bands dB
    std::vector<float> timeDifferences; // [direction]: seconds
    /** [band][real, imaginary]: 2 * bands. The head's interaural coherence in an isotropic diffuse field: the
        left ear's response times the conjugate of the right's, summed over the grid's directions (weighted by
        the area each stands for, cos elevation) and over the DFT bins of the band's sixth-octave, over the root
        of the product of both ears' summed powers. Complex: it keeps the sign of the ears' phase relation, which
        turns as the frequency rises (about 0.9 at 125 Hz, 0.6 at 250 Hz, near 0 from 500 Hz on for KEMAR). */
    std::vector<float> diffuseCoherence;

    /** The built-in head (the KEMAR measurements the built-in binaural filters come from, at 44.1 kHz), from the
        table in HrtfGridTable.cpp, unpacked on the first call: no file is read. Mirrored as the built-in filters
        are: the right ear of a direction is the left ear of its mirror image, and the time difference changes
        sign. */
    static const HrtfGrid& builtIn ();

    /** Measures a grid from impulse responses: `responseAt` gives both ears' responses (one length, at `rate` Hz)
        for a unit direction vector (e.g. the nearest measurement of a file). Control or worker thread.

        Levels: the mean of |H(f)|^2 over each band's sixth-octave (50 * 2^((b -+ 0.5) / 6) Hz) in linear
        frequency, computed exactly from the response's autocorrelation (the value a zero-padded DFT tends to
        as the padding grows); bands above the Nyquist frequency repeat the highest one below it. Time difference:
        the highest peak within +-1.5 ms of the two ears' cross-correlation restricted to the DFT bins below
        1.5 kHz, refined between whole samples. Computed in double precision in a fixed order: the same responses
        give the same grid bit for bit (tools/make_filters.cpp writes the built-in table with it). Diffuse
        coherence: as diffuseCoherence says, from the same transform. */
    static HrtfGrid measure (double rate,
                             const std::function<BinauralDesign::Responses (const std::array<double, 3>&)>& responseAt);
};
