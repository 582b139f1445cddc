#pragma once

#include <vector>

// The one measure of the time difference between two ears, shared by the tests, the benchmarks and the filter
// tool (the velorane_measures library: plain C++ on FFTW, no test framework).
namespace measures
{
    /** How finely the time difference is searched. */
    struct TimeDifferenceSearch
    {
        int spectrumSize = 8192;   // the cross-spectrum's bins lie rate / spectrumSize apart
        double largestLagMs = 1.5; // searched either way
        double lagStepMs = 0.005;
    };

    /** Interaural time difference in ms, positive when the left ear leads: the lag of the cross-correlation of
        the two ears below cutoffHz (brick-wall band limit: the cross-spectrum of the whole signals, zero-padded,
        in bins rate / spectrumSize apart). The default, 700 Hz, is where a first-order decode carries the time
        cue; a measured head carries it up to about 1.5 kHz. Signals of any length, at rate Hz. */
    double interauralTimeDifferenceMs (const std::vector<double>& left, const std::vector<double>& right, double rate,
                                       double cutoffHz = 700.0, const TimeDifferenceSearch& search = {});
} // namespace measures
