#pragma once

#include <array>
#include <vector>

/** The design of the module's rate-dependent filters, shared by the program (sets for rates without a built-in
    table) and tools/make_filters.cpp (which writes the built-in tables with it).

    Buffers in, buffers out: plain floats, no framework types, so the tool links this file alone. Everything is
    computed in double precision with a fixed order of operations and rounded to float at the end: the same
    arguments give the same floats bit for bit (the built-in tables are checked against it).

    Thread-safety: every function is reentrant. They allocate and take up to some tens of milliseconds: call
    them on a control or worker thread, never on the audio thread. */
class FilterDesign final
{
public:
    /** An impulse response sampled at fromRate, resampled to toRate by band-limited interpolation (a
        Kaiser-windowed sinc): the same frequency response, within 0.01 dB, up to 0.44 x the lower of the two
        rates. Going up, the timing is kept (tap 0 stays at time 0); going down, the output is delayed by the
        kernel's half width (48 output taps) so that the kernel's ringing before the onset is not cut. Trailing
        zeros of the input are ignored; the output runs until the kernel has passed the last non-zero input tap.
        Equal rates return the input unchanged (without its trailing zeros). Rates in Hz, both > 0. */
    static std::vector<float> resampleResponse (const float* response, int length, double fromRate, double toRate);

    /** Which correction filter: the one for W, or the one shared by X, Y and Z. */
    enum class Correction
    {
        w,
        xyz
    };

    /** Taps of the correction filters at a rate: 64 up to 96 kHz, 128 above (a 64-tap filter is too short there
        to hold the response below 16 kHz). */
    static int correctionTaps (double rate);

    /** Linear-phase correction filter for a rate (correctionTaps (rate) long; symmetric about tap
        taps / 2 - 1; the first and the last two taps zero), fitted by weighted least squares to its response:
        W flat to 1 kHz, +0.3 dB at 2 kHz, +1.2 at 4 kHz, +4.7 at 8 kHz, +6.7 from 12 kHz; X, Y, Z flat to 500 Hz,
        -0.8 dB at 2 kHz, -3.2 at 4 kHz, -3.7 at 8 kHz, +1.1 from 12 kHz (in dB, linear over log frequency between
        these points). */
    static std::vector<float> correctionFilter (Correction which, double rate);

    /** The response a correction filter is fitted to, in dB at frequency Hz: linear in dB over log frequency
        between its points (listed with correctionFilter), flat below the first and above the last. */
    static double correctionTargetDb (Correction which, double frequency);

    /** Hz: the frequencies where the correction fit is held to its target more tightly (each weighted 200 times
        the others in the least-squares fit); those at or above half a rate are left out at that rate. */
    static constexpr std::array<double, 10> correctionCheckFrequencies{0,    100,  500,   1000,  2000,
                                                                       4000, 8000, 12000, 16000, 20000};

    /** The LFE low-pass at a rate: second order, 120 Hz, Q 0.7, bilinear transform; (b0, b1, b2, a1, a2) for
        y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2 (feedback signs applied). */
    static std::array<float, 5> lfeLowPass (double rate);

private:
    FilterDesign () = delete;
};
