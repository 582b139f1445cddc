#pragma once

#include "dsp/BinauralFilters.h"

#include <array>
#include <complex>
#include <vector>

/** Designs the binaural decoder's filters from a head's measured impulse responses: the method of the built-in
    set (tools/make_filters.cpp writes the built-in tables with it) and of every measured set a user loads
    (SofaFile).

    First-order FuMa is decoded to a left-right symmetric layout of 16 virtual loudspeakers (two rings of eight at
    +-35.26 degrees elevation, azimuths 22.5 + 45 k degrees; its second moment is isotropic, so the plain mode
    matching decode p_i = (sqrt2 W + 3 u_i . (X, Y, Z)) / 16 reproduces pressure and velocity). Each feed passes
    through the measured response of its direction and the feeds are summed into one filter per component and ear.
    Every filter is then diffuse-field equalised (a minimum-phase filter with the inverse of the average power
    response of all the given responses, third-octave smoothed, boost limited to +12 dB over its median in
    200 Hz .. 8 kHz), the common leading delay is removed (a lead of 0.27 ms is kept before the earliest onset),
    the tail is faded out with a half-Hann window, the polarity is chosen so that a frontal click comes out
    positive, and the set is scaled so that a frontal plane wave is about as loud (mean power over
    200 Hz .. 8 kHz) as the stereo decoder makes it.

    Buffers in, buffers out: no files, no framework types, so the tool links this file alone. Computed in double
    precision with a fixed order of operations and rounded to float at the end (compiled without fused
    multiply-adds, as FilterDesign): the same arguments give the same floats bit for bit.

    Thread-safety: reentrant; allocates and takes some milliseconds: call it on a control or worker thread. */
class BinauralDesign final
{
public:
    static constexpr int loudspeakers = 16;

    /** Unit vectors (x front, y left, z up) of the virtual loudspeakers, in the order design () takes their
        responses: the upper ring at azimuths 22.5, 67.5 .. 337.5 degrees (counter-clockwise, seen from above),
        then the lower ring at the same azimuths. */
    static std::array<std::array<double, 3>, loudspeakers> directions ();

    /** The measured impulse responses of one loudspeaker direction at the design rate, both ears, of one length
        (at most 8192 taps). */
    struct Responses
    {
        std::vector<float> left;
        std::vector<float> right;
    };

    /** Where the designed filters are cut: taps lastTap + 1 .. taps - 1 are zero, and a half-Hann fade-out of
        fadeLength taps ends at lastTap. */
    struct Window
    {
        int taps;
        int lastTap;
        int fadeLength;
    };

    /** The built-in set's window at 44.1 kHz: 512 taps, non-zero in 0..405 (9.2 ms). */
    static Window builtInWindow () { return {512, 405, 64}; }

    /** Longest filter a measured set is given at a rate: 21.3 ms (1024 taps at 48 kHz), at most
        BinauralConvolver::maxTaps (2048: from 96 kHz up, 2048 taps). */
    static int maxMeasuredTaps (double rate);

    /** The window of a measured set whose responses are `length` taps long at `rate`: everything the design
        makes, up to maxMeasuredTaps (rate), with a fade over its last eighth. */
    static Window measuredWindow (double rate, int length);

    /** Whether to make a mirrored set (left ear only; the right ear is the left with Y negated) or a two-eared
        one (each ear from its own responses). A mirrored set still equalises with both ears' responses. */
    enum class Ears
    {
        mirrored,
        both
    };

    /** rate: Hz, of the responses and of the filters made. responses: one per direction (), in its order. */
    static BinauralFilters design (double rate, const std::vector<Responses>& responses, Ears ears,
                                   const Window& window);

    /** |H(f)| of an impulse response at `rate` (Hz), by direct summation: what the design's level match measures
        with, and what the table tool prints. */
    static double magnitudeAt (const std::vector<double>& h, double frequency, double rate);

    /** In-place discrete Fourier transform of a power-of-two length (radix 2, double precision, fixed order of
        operations); the inverse is scaled by 1 / size. Also what HrtfGrid::measure analyses responses with. */
    static void fft (std::vector<std::complex<double>>& a, bool inverse);

private:
    BinauralDesign () = delete;
};
