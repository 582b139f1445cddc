#pragma once

#include "dsp/BinauralFilters.h"
#include "dsp/HrtfGrid.h"

#include <juce_core/juce_core.h>

/** Everything the parametric binaural decoder needs for one head at one rate, made ahead on a control thread:
    the frame layout (frame length, FFT size, hop, window), the standard decoder's filters as spectra for the
    diffuse part, and the head's grid with the equalisation that gives its direct part the standard decoder's
    diffuse-field timbre.

    Nothing here depends on the input stream, so a decoder can take a new kernel over a running stream.
    Immutable once made. Thread-safety: construct on a control or worker thread (it allocates and runs FFTs);
    then only read, from any thread. */
class ParametricKernel final
{
public:
    /** filters: the standard decoder's filters at filters.rate (which sets the kernel's rate); grid: the same
        head's grid. */
    ParametricKernel (const BinauralFilters& filters, const HrtfGrid& grid);

    /** Frames of input one analysis frame spans at a rate (a power of two, about 21 ms): also the decoder's
        latency in frames. */
    static int frameLengthForRate (double rate) noexcept;

    const double rate;
    const int frameLength;

private:
    friend class ParametricBinauralDecoder;
    // The decoder's list of kernels it no longer uses, waiting for a control thread to free them.
    ParametricKernel* retiredNext = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricKernel)
};
