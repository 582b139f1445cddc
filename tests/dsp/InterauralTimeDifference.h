#pragma once

#include <vector>

// Kept apart from the rest of the DSP test support (which replaces the global operator new) so that tests of
// other programs can link it too.
namespace dsptest
{
    /** Interaural time difference in ms, positive when the left ear leads: lag of the cross-correlation of the
        two ears below cutoffHz (brick-wall band limit by DFT, in steps of rate / 8192). The default, 700 Hz, is
        where a first-order decode carries the time cue; a measured head carries it up to about 1.5 kHz.
        Searched within +-1.5 ms in steps of 5 us. */
    double interauralTimeDifferenceMs (const std::vector<double>& left, const std::vector<double>& right, double rate,
                                       double cutoffHz = 700.0);
} // namespace dsptest
