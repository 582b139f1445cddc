#pragma once

#include <array>
#include <vector>

/** The binaural decoder's filters at one sample rate: for each ear, the impulse responses that FuMa W, X, Y and
    Z pass through before they are summed into that ear.

    Two shapes:
    - mirrored (right[c] all empty): a left-right symmetric head. The right ear is the left ear with the Y
      contribution negated: four filters, as the built-in set has.
    - two-eared (right[c] all the same length as left[c]): an asymmetric head, e.g. a measured personal set.
      Eight filters.
    All filters of a set have one length, taps (), at most BinauralConvolver::maxTaps (2048). Plain data:
    made on a control or worker thread, then only read. */
struct BinauralFilters
{
    double rate = 0.0;                       // Hz
    std::array<std::vector<float>, 4> left;  // W, X, Y, Z -> left ear
    std::array<std::vector<float>, 4> right; // W, X, Y, Z -> right ear; all empty when mirrored

    bool mirrored () const noexcept { return right[0].empty (); }
    int taps () const noexcept { return int (left[0].size ()); }
};
