#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The binaural decoder: each FuMa component through its left-ear filter (up to 2048 taps, the length of the
    loaded set); the left ear hears W + X + Y + Z, the right ear W + X - Y + Z (the head's left-right symmetry),
    both times 1.1220185 (+1 dB).

    Low-latency split convolution: taps 0..63 run in direct form on every frame (any chunk length, no added
    latency); the later taps run as a uniformly partitioned overlap-save FFT convolution (partitions of 64, as
    many as the set needs, FFT size 128, single-precision FFTW) over completed 64-frame blocks, so the later taps
    of a block are ready before its first frame arrives. The two ears share the W, X, Z sum in both parts. The stream
   may be cut into chunks of any length: the result for a frame does not depend on the cut, and it matches the plain
    direct form to within single-precision rounding.

    processLong is the same stream for offline renders, where latency does not matter: all the taps by
    overlap-save FFT convolution (FFT size 4096, hops of 4096 frames less the set's length), several times cheaper
    per frame. Both paths keep one history (the set's length of input frames, rounded up to whole 64-frame
    blocks, and the place in the current block), so
    calls of either kind may follow each other in any order and the stream stays continuous; after a
    processLong call the next process call first rebuilds its spectra from that history.

    Thread-safety: construct on a control thread (the FFT plans are made, once per process and under a lock,
    before any processing); prepare while no decode runs; process from one thread at a time. process never
    allocates, locks or plans. */
class BinauralConvolver final
{
public:
    /** Silent (no filters) until prepare. */
    BinauralConvolver ();

    /** Loads the left-ear filters of W, X, Y and Z, `taps` taps each (0 <= taps <= maxTaps; 0 gives silence),
        and clears every history. */
    void prepare (const std::array<const float*, 4>& filters, int taps) noexcept;

    /** n FuMa frames (4 floats) in, n frames of 6 floats out (floats 0 and 1 written). Not in place. */
    void process (const float* in, float* out, int n) noexcept;

    /** As process (the same output within single-precision rounding), for long blocks: any n, cheapest for
        n of a few thousand frames. Not in place. */
    void processLong (const float* in, float* out, int n) noexcept;

    static constexpr int maxTaps = 2048;
    static constexpr int block = 64;
    static constexpr int fftSize = 2 * block;
    static constexpr int bins = fftSize / 2 + 1;
    static constexpr int maxPartitions = maxTaps / block - 1;
    static constexpr int paddedBins = (bins + 7) / 8 * 8; // spectra padded with zeros for whole vectors
    static constexpr int longFftSize = 4096;
    static constexpr int maxLongHop = longFftSize - block;
    static constexpr int longBins = longFftSize / 2 + 1;
    static constexpr int longPaddedBins = (longBins + 7) / 8 * 8;

private:
    void processSegment (const float* in, float* out, int n) noexcept;
    void completeBlock () noexcept;
    void computeTail () noexcept;
    void rebuildBlockSpectra () noexcept;
    void longHopThrough (float* out, int m, float* const* lineEnds) noexcept;
    void forwardTransform (const float* samples, float* re, float* im) noexcept;
    void inverseTransform (const float* re, const float* im, float* samples) noexcept;

    // FFTW plans (fftwf_plan), shared by all convolvers and kept for the life of the process.
    void* const forwardPlan;
    void* const inversePlan;
    void* const longForwardPlan;
    void* const longInversePlan;

    int partitions = 0;        // later-tap partitions of the loaded set: taps 64 (p + 1) .. 64 (p + 2) - 1
    int historyFrames = block; // completed input frames kept per component: (partitions + 1) blocks
    int longHop = maxLongHop;  // frames per hop of processLong: longFftSize - historyFrames

    alignas (64) float head[4][block]{};                       // taps 0..63 per component
    alignas (64) float tailRe[4][maxPartitions][paddedBins]{}; // spectra of the later taps, scaled 1/fftSize
    alignas (64) float tailIm[4][maxPartitions][paddedBins]{};
    alignas (64) float inputRe[4][maxPartitions][paddedBins]{}; // input spectra, ring of the last blocks
    alignas (64) float inputIm[4][maxPartitions][paddedBins]{};
    // Per component: the last completed blocks (oldest first), then the current one.
    alignas (64) float lines[4][maxTaps + block]{};
    alignas (64) float tail[2][block]{}; // later-tap output of the current block: WXZ, Y
    alignas (64) float fftTime[fftSize]{};
    alignas (64) float fftFreq[2 * bins]{};
    alignas (64) float longRe[4][longPaddedBins]{}; // spectra of all taps, FFT size longFftSize, scaled 1/longFftSize
    alignas (64) float longIm[4][longPaddedBins]{};
    alignas (64) float longLine[4][maxTaps + block + maxLongHop]{}; // processLong's working history
    alignas (64) float longTime[longFftSize]{};
    alignas (64) float longFreq[2 * longBins]{};
    alignas (64) float longXRe[longPaddedBins]{}, longXIm[longPaddedBins]{};
    alignas (64) float longAccRe[2][longPaddedBins]{}, longAccIm[2][longPaddedBins]{};
    int newest = 0;            // ring index of the newest input spectrum
    int position = 0;          // frames of the current block received so far
    bool spectraStale = false; // processLong ran last: inputRe/Im and tail do not follow lines yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralConvolver)
};
