#pragma once

#include "dsp/ParametricKernel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The parametric binaural decoder: a short-time Fourier analysis of the FuMa stream estimates, per
    time-frequency tile, the direction the sound arrives from and how diffuse it is (DirectionalAnalysis). The
    direct part is rendered with the head's own response for that direction (the grid's levels interpolated
    between directions, and its interaural time difference); the diffuse part with the standard
    virtual-loudspeaker decode; the two are summed and resynthesised by overlap-add.

    Interface as BinauralConvolver's: n FuMa frames (4 floats) in, n frames of 6 floats out (floats 0 and 1
    written), any n, the result independent of how the stream is cut into chunks. The output lags the input by
    latencyFrames () (one analysis frame, about 21 ms).

    Thread-safety: construct on a control thread (it plans the FFTs, once per process, under a lock). prepare
    (control thread) must not overlap processing; setKernel may run on one control thread at a time while
    processing runs: the processing side picks the new kernel up at its next frame boundary (the overlapping
    frames blend old and new), and the old one is freed on the control side's next call. process and reset
    from one thread at a time: they never allocate, lock, free, wait or plan. */
class ParametricBinauralDecoder final
{
public:
    /** Silent (no kernel) until prepare. */
    ParametricBinauralDecoder ();
    ~ParametricBinauralDecoder ();

    /** Loads a kernel at once and clears the stream. nullptr: silence. */
    void prepare (std::unique_ptr<ParametricKernel> kernel);
    /** Hands a kernel to the running stream. A kernel of another frame length waits for the next reset. */
    void setKernel (std::unique_ptr<ParametricKernel> kernel);

    /** Clears the stream (input history, smoothing, overlap-add), as after prepare. Processing thread. */
    void reset () noexcept;

    /** Not in place. */
    void process (const float* in, float* out, int n) noexcept;

    /** Frames the output lags the input by (0 without a kernel). Processing thread, or a control thread after
        prepare. */
    int latencyFrames () const noexcept;

private:
    std::unique_ptr<ParametricKernel> current;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricBinauralDecoder)
};
