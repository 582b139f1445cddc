#pragma once

#include "dsp/BinauralConvolver.h"
#include "dsp/BinauralRendering.h"
#include "dsp/ParametricBinauralDecoder.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The BINAURAL mode's two renderings and the switch between them: the standard virtual-loudspeaker decode
    (BinauralConvolver, no latency) and the parametric one (ParametricBinauralDecoder, whose output lags its input
    by its latencyFrames ()).

    Interface as BinauralConvolver's: n FuMa frames (4 floats) in, n frames of 6 floats out (floats 0 and 1
    written), not in place.

    Switching without a click. The standard convolver runs all the time, so its history is warm whenever the
    output goes back to it. On a switch to parametric the parametric decoder starts from a cleared stream and runs
    beside it, unheard, for warmUpFrames (its latency and one more analysis frame, so its overlap-add is complete);
    then the output crossfades from standard to parametric over fadeFrames frames (raised cosine). On a switch back
    the output crossfades to standard at once, and the parametric decoder stops when the fade ends. A switch
    during a fade turns the fade round where it is. The two outputs are not time-aligned (one lags by the
    latency): the fade, not an alignment, hides the jump.

    Thread-safety: construct on a control thread (FFT plans). prepare (control thread) must not overlap
    processing; crossfadeTo on one control thread at a time while processing runs (callers serialise);
    setRendering from any thread. process, processLong and settle from one processing thread at a time: they
    never allocate, lock, free or wait. */
class BinauralRenderer final
{
public:
    BinauralRenderer ();

    /** Loads both renderings' kernels at once and clears their streams; the output starts on the chosen
        rendering (no fade). A null kernel gives silence for that rendering. */
    void prepare (std::unique_ptr<BinauralKernel> standardKernel, std::unique_ptr<ParametricKernel> parametricKernel);

    /** Hands both renderings new kernels (a new head) while processing runs: each takes its kernel over its
        running stream without a gap (BinauralConvolver::crossfadeTo, ParametricBinauralDecoder::setKernel).
        A null parametric kernel keeps the one in use. */
    void crossfadeTo (std::unique_ptr<BinauralKernel> standardKernel,
                      std::unique_ptr<ParametricKernel> parametricKernel);

    /** The rendering the output moves to, from the processing side's next call on. Any thread, wait-free. */
    void setRendering (BinauralRendering rendering) noexcept;
    BinauralRendering rendering () const noexcept;

    /** Frames the output lags its input by: the parametric decoder's latency while the output comes (more than
        half) from it, otherwise 0. Published by the processing side after each call (and by prepare); any
        thread. */
    int latencyFrames () const noexcept { return outputLatency.load (std::memory_order_relaxed); }

    /** Puts the output on the chosen rendering at once, with no warm-up and no fade, e.g. where an offline render
        starts. Processing thread. */
    void settle () noexcept;

    void process (const float* in, float* out, int n) noexcept;
    /** As process, for long blocks (offline renders): the standard convolver through its long-block path, the
        parametric decoder in any length. A switch that is under way is first played out in 64-frame blocks. */
    void processLong (const float* in, float* out, int n) noexcept;

    /** The crossfade's length in frames. */
    static constexpr int fadeFrames = 1024;

private:
    static constexpr int block = BinauralConvolver::block;

    bool switching (bool wantParametric) const noexcept;
    void follow (bool wantParametric) noexcept;
    void processBlock (bool wantParametric, const float* in, float* out, int n) noexcept;
    void publishLatency () noexcept;

    BinauralConvolver standard;
    ParametricBinauralDecoder parametric;
    std::atomic<int> chosen{int (BinauralRendering::standard)};
    std::atomic<int> outputLatency{0};

    // Processing side (and prepare, which never overlaps it).
    bool parametricRunning = false;
    int warmUpLeft = 0;               // frames the parametric decoder still runs unheard before the fade may start
    int fadePosition = 0;             // 0: all standard .. fadeFrames: all parametric
    float fadeGain[fadeFrames + 1]{}; // the parametric share at each fade position

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralRenderer)
};
