#pragma once

#include "dsp/DirectionalAnalysis.h"
#include "dsp/KernelHandover.h"
#include "dsp/ParametricKernel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The parametric binaural decoder: a short-time Fourier analysis of the FuMa stream estimates, per
    time-frequency tile, the direction the sound arrives from and how diffuse it is (DirectionalAnalysis). The
    direct part is rendered with the head's own response for that direction (the grid's levels interpolated
    between directions, and its interaural time difference); the diffuse part with the standard
    virtual-loudspeaker decode, mixed per frequency to the head's own diffuse-field coherence (DiffuseFieldMix);
    the two are summed and resynthesised by overlap-add.

    Per bin of a frame, with the diffuseness psi of the bin's band (the intensity ratio r = 1 - psi stretched so
    that what a diffuse field still shows, diffuseRatioFloor, counts as 0): direct = sqrt (r) P M_e exp (-j w
    tau_e), M_e the minimum-phase response of G |H_e| (both ears with the phase of their geometric mean, so only
    the delays tau_e part them in time), and diffuse = sqrt (1 - r) D_e . (W, X, Y, Z), the kernel holding G, the
    grid and the standard filters' spectra D_e with the mix folded in (ParametricKernel). A plane wave is rendered
    wholly direct; a diffuse field wholly diffuse, with the head's coherence and the standard decode's level. Where a
   band has both parts, which come from one field and add with a phase that varies with frequency, each ear's band is
   scaled to the power the split intends, the sum of the parts' powers (smoothed over frames, limited to +-6 dB).
    Before that, such a band's diffuse part, which still carries the direct sound, is corrected (separateDiffuse):
    the band's plane wave taken out, then mixed 2x2 to the head's diffuse coherence, in proportion to the band's
    direct share (correctionShare), with the mix's gains interpolated between band centres (mixInterpolated).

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
    /** Hands a kernel to the running stream. A kernel of another frame length or rate waits for the next reset
        (a decoder without a kernel takes it up at once). nullptr hands nothing over. Frees the kernels the
        processing side has let go of. */
    void setKernel (std::unique_ptr<ParametricKernel> kernel);

    /** Clears the stream (input history, smoothing, overlap-add), as after prepare, and takes up a kernel that
        waits. Processing thread. */
    void reset () noexcept;

    /** Not in place. */
    void process (const float* in, float* out, int n) noexcept;

    /** Frames the output lags the input by (0 without a kernel). Processing thread, or a control thread after
        prepare. */
    int latencyFrames () const noexcept;

    /** The analysis of the last frame: read on the processing thread between process calls. */
    const DirectionalAnalysis& analysis () const noexcept { return directions; }

private:
    static constexpr int maxFrameLength = ParametricKernel::maxFrameLength;
    static constexpr int maxBins = maxFrameLength + 1;
    static constexpr int maxPaddedBins = (maxBins + 7) / 8 * 8;

public:
    /** Values per band that the mix's algebra reads (covariances, target, share, flags). */
    static constexpr int mixInputs = 21;
    /** Of those, the ones smoothed over frames (the first ones). */
    static constexpr int smoothedRows = 18;

private:
public:
    /** The ratio |I| / E that a diffuse field still shows in a band centred at `frequency` Hz after the
        analysis' smoothing (its estimate never averages the field's fluctuations away): below it a tile is
        rendered as fully diffuse, and the ratios from it to 1 are stretched over the whole range, so a plane wave
        stays fully direct. */
    static float diffuseRatioFloor (double frequency) noexcept;

private:
    void takeWaitingKernel () noexcept;
    void layOut () noexcept;
    void clearStream () noexcept;
    void runFrame () noexcept;
    void synthesise (const ParametricKernel& k) noexcept;
    void minimumPhase (const ParametricKernel& k, float* re, float* im) noexcept;
    // The standard decode (the kernel's mixed filters) of the bins first .. end - 1.
    void diffusePartMirrored (const ParametricKernel& k, float (&inRe)[4][maxPaddedBins],
                              float (&inIm)[4][maxPaddedBins], float (&earRe)[2][maxPaddedBins],
                              float (&earIm)[2][maxPaddedBins], int first, int end) noexcept;
    void diffusePartTwoEared (const ParametricKernel& k, float (&inRe)[4][maxPaddedBins],
                              float (&inIm)[4][maxPaddedBins], float (&earRe)[2][maxPaddedBins],
                              float (&earIm)[2][maxPaddedBins], int first, int end) noexcept;
    void combineParts (int bins) noexcept;
    void balance (int band, int first, int end, const float (&parts)[2][3]) noexcept;
    void separateDiffuse (int band, int first, int end) noexcept;
    void solveMixes () noexcept;
    void mixInterpolated () noexcept;
    void layOutInterpolation () noexcept;
    static float correctionShare (float directShare) noexcept;

    // Owned by the processing side (and by prepare, which never overlaps it).
    std::unique_ptr<ParametricKernel> current;
    std::unique_ptr<ParametricKernel> deferred; // taken over, but of another layout: waits for reset
    DirectionalAnalysis directions;
    int fill = 0;                              // frames of the current hop received
    KernelHandover<ParametricKernel> handover; // kernels handed over, and those processing has let go of

    // The stream's buffers, sized for the largest frame (about 1 MB): on the heap, made with the decoder, so
    // that a processor holding a decoder can live on a thread's stack.
    struct Buffers
    {
        float ratioFloor[maxBins]{};     // per band: diffuseRatioFloor of its centre
        float bandShare[maxBins][2]{};   // per band of the frame: the direct part's amplitude share, the diffuse part's
        float bandDelay[maxBins][2]{};   // per band of the frame: seconds, per ear
        float bandKeep[maxPaddedBins]{}; // per band: the one-pole weight of the old powers
        HrtfGrid::Neighbours bandNeighbours[maxBins]{}; // per band of the frame: the grid directions around it
        float bandPower[maxBins][2][3]{};  // per band and ear: smoothed powers of the direct part, diffuse part, sum
        float bandCoherence[maxBins][2]{}; // per band: the head's diffuse-field coherence (real, imaginary)
        // Per band: the covariances of the two parts' ears (direct with direct, diffuse with direct, diffuse with
        // diffuse: sums of X_e conj (Y_e') over the band's bins) and the diffuse part's power per ear, smoothed
        // over frames; rows as bandInput's first ones (see solveMixes), then per band.
        alignas (64) float bandSmoothed[smoothedRows][maxPaddedBins]{};
        // Per input of the mix's algebra (see solveMixes), then per band, padded to whole sets of lanes.
        alignas (64) float bandInput[mixInputs][maxPaddedBins]{};
        // Per gain of the frame's mix ([ear][gain on A_L, A_R, B_L, B_R][re, im]), then per band.
        alignas (64) float bandGainOf[16][maxPaddedBins]{};
        bool bandIdentity[maxBins + 1]{}; // per band: whether the frame's mix is the identity
        int binLower[maxBins]{};          // per bin: the band centre at or below it (see layOutInterpolation)
        float binFraction[maxBins]{};     // per bin: 0 .. 1 of the way to the next band centre
        // Per ear: the diffuse part's signal, the decode of the input less each band's plane wave.
        alignas (64) float residualRe[2][maxPaddedBins]{};
        alignas (64) float residualIm[2][maxPaddedBins]{};
        // Per component: the last frameLength input frames, oldest first.
        alignas (64) float history[4][maxFrameLength]{};
        // Per ear: the overlap-add sums from the newest frame's start on, and the output of the hop being played.
        alignas (64) float overlap[2][2 * maxFrameLength]{};
        alignas (64) float ready[2][maxFrameLength / 2]{};
        alignas (64) float fftTime[2 * maxFrameLength]{};
        alignas (64) float fftFreq[2 * maxBins + 2]{};
        alignas (64) float inRe[4][maxPaddedBins]{};
        alignas (64) float inIm[4][maxPaddedBins]{};
        alignas (64) float earRe[2][maxPaddedBins]{};
        alignas (64) float earIm[2][maxPaddedBins]{};
        // Per ear: the direct part's response of the frame (G |H_e|, then its spectrum); and the ears' geometric
        // mean magnitude, then its minimum-phase spectrum.
        alignas (64) float directRe[2][maxPaddedBins]{};
        alignas (64) float directIm[2][maxPaddedBins]{};
        alignas (64) float commonRe[maxPaddedBins]{};
        alignas (64) float commonIm[maxPaddedBins]{};
        alignas (64) float meanMagnitude[maxPaddedBins]{}; // the ears' geometric mean magnitude
        // Per bin, from its band: the direct part's amplitude share, the diffuse part's.
        alignas (64) float binShare[2][maxPaddedBins]{};
        // Per ear and bin: the power of the direct part, the diffuse part and their sum.
        alignas (64) float binPower[2][3][maxPaddedBins]{};
    };
    const std::unique_ptr<Buffers> buffers = std::make_unique<Buffers> ();
    // The buffers by their names.
    float (&ratioFloor)[maxBins] = buffers->ratioFloor;
    float (&bandShare)[maxBins][2] = buffers->bandShare;
    float (&bandDelay)[maxBins][2] = buffers->bandDelay;
    float (&bandKeep)[maxPaddedBins] = buffers->bandKeep;
    HrtfGrid::Neighbours (&bandNeighbours)[maxBins] = buffers->bandNeighbours;
    float (&bandPower)[maxBins][2][3] = buffers->bandPower;
    float (&bandCoherence)[maxBins][2] = buffers->bandCoherence;
    float (&bandSmoothed)[smoothedRows][maxPaddedBins] = buffers->bandSmoothed;
    float (&bandInput)[mixInputs][maxPaddedBins] = buffers->bandInput;
    float (&bandGainOf)[16][maxPaddedBins] = buffers->bandGainOf;
    bool (&bandIdentity)[maxBins + 1] = buffers->bandIdentity;
    int (&binLower)[maxBins] = buffers->binLower;
    float (&binFraction)[maxBins] = buffers->binFraction;
    float (&residualRe)[2][maxPaddedBins] = buffers->residualRe;
    float (&residualIm)[2][maxPaddedBins] = buffers->residualIm;
    float (&history)[4][maxFrameLength] = buffers->history;
    float (&overlap)[2][2 * maxFrameLength] = buffers->overlap;
    float (&ready)[2][maxFrameLength / 2] = buffers->ready;
    float (&fftTime)[2 * maxFrameLength] = buffers->fftTime;
    float (&fftFreq)[2 * maxBins + 2] = buffers->fftFreq;
    float (&inRe)[4][maxPaddedBins] = buffers->inRe;
    float (&inIm)[4][maxPaddedBins] = buffers->inIm;
    float (&earRe)[2][maxPaddedBins] = buffers->earRe;
    float (&earIm)[2][maxPaddedBins] = buffers->earIm;
    float (&directRe)[2][maxPaddedBins] = buffers->directRe;
    float (&directIm)[2][maxPaddedBins] = buffers->directIm;
    float (&commonRe)[maxPaddedBins] = buffers->commonRe;
    float (&commonIm)[maxPaddedBins] = buffers->commonIm;
    float (&meanMagnitude)[maxPaddedBins] = buffers->meanMagnitude;
    float (&binShare)[2][maxPaddedBins] = buffers->binShare;
    float (&binPower)[2][3][maxPaddedBins] = buffers->binPower;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricBinauralDecoder)
};
