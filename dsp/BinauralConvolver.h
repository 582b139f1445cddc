#pragma once

#include "dsp/BinauralKernel.h"
#include "dsp/KernelHandover.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>

/** The binaural decoder: each FuMa component through its filters (up to 2048 taps, the length of the loaded
    set), both ears times 1.1220185 (+1 dB). A mirrored set (the built-in one) has one filter per component: the
    left ear hears W + X + Y + Z, the right ear W + X - Y + Z (the head's left-right symmetry). A two-eared set
    (a measured head) has one filter per component and ear: eight.

    Low-latency split convolution: taps 0..63 run in direct form on every frame (any chunk length, no added
    latency); the later taps run as a uniformly partitioned overlap-save FFT convolution (partitions of 64, as
    many as the set needs, FFT size 128, single-precision FFTW) over completed 64-frame blocks, so the later taps
    of a block are ready before its first frame arrives. A mirrored set's two ears share the W, X, Z sum in both
    parts. The stream may be cut into chunks of any length: the result for a frame does not depend on the cut,
    and it matches the plain direct form to within single-precision rounding.

    processLong is the same stream for offline renders, where latency does not matter: all the taps by
    overlap-save FFT convolution (FFT size 4096, hops of 4096 frames less the set's length), several times cheaper
    per frame. Both paths keep one history (the last 2048 input frames, and the place in the current block), so
    calls of either kind may follow each other in any order and the stream stays continuous; after a
    processLong call the next process call first rebuilds its spectra from that history.

    The filters live in a BinauralKernel, apart from the stream (input history and input spectra), so a new set
    can take over a running stream: crossfadeTo hands a kernel made on a control thread to the processing side
    through one atomic pointer exchange. Processing picks it up at its next 64-frame block boundary and runs both
    kernels for fadeFrames frames, crossfading from the old output to the new (raised cosine), then parks the old
    kernel in a lock-free list that the control side frees on its next call (or the destructor). A kernel handed
    over while a fade runs waits for it to end; one handed over before the previous was picked up replaces it.

    Thread-safety: construct on a control thread (the FFT plans are made, once per process and under a lock,
    before any processing). prepare (control thread) must not overlap processing; crossfadeTo may run on one
    control thread at a time (callers serialise) while processing runs. process and processLong from one
    thread at a time; they never allocate, lock, free, wait or plan. */
class BinauralConvolver final
{
public:
    /** Silent (no filters) until prepare. */
    BinauralConvolver ();
    ~BinauralConvolver ();

    /** Loads a mirrored set: the left-ear filters of W, X, Y and Z, `taps` taps each (0 <= taps <= maxTaps; 0
        gives silence), and clears every history. */
    void prepare (const std::array<const float*, 4>& filters, int taps);
    /** Loads a kernel at once (no crossfade) and clears every history. */
    void prepare (std::unique_ptr<BinauralKernel> kernel);

    /** Hands a kernel to the running stream, which crossfades to it without a gap. Frees the kernels the
        processing side has let go of. */
    void crossfadeTo (std::unique_ptr<BinauralKernel> kernel);

    /** n FuMa frames (4 floats) in, n frames of 6 floats out (floats 0 and 1 written). Not in place. */
    void process (const float* in, float* out, int n) noexcept;

    /** As process (the same output within single-precision rounding), for long blocks: any n, cheapest for
        n of a few thousand frames. A crossfade that is running or waiting is first played out through the
        64-frame path. Not in place. */
    void processLong (const float* in, float* out, int n) noexcept;

    static constexpr int maxTaps = BinauralKernel::maxTaps;
    static constexpr int block = BinauralKernel::block;
    static constexpr int fadeFrames = 4 * block;

private:
    static constexpr int maxPartitions = BinauralKernel::maxPartitions;
    static constexpr int paddedBins = BinauralKernel::paddedBins;
    static constexpr int fftSize = BinauralKernel::fftSize;
    static constexpr int bins = BinauralKernel::bins;
    static constexpr int longFftSize = BinauralKernel::longFftSize;
    static constexpr int longBins = BinauralKernel::longBins;
    static constexpr int longPaddedBins = BinauralKernel::longPaddedBins;
    static constexpr int maxLongHop = longFftSize - block;
    static constexpr int historyFrames = maxTaps; // completed input frames kept per component

    void clearStream () noexcept;
    void adoptWaitingKernel () noexcept;
    void finishFade () noexcept;
    void processSegment (const float* in, float* out, int n) noexcept;
    void runKernel (const BinauralKernel& k, const float (&kernelTail)[2][block], int n,
                    float (&ears)[2][block]) const noexcept;
    void completeBlock () noexcept;
    void addInputSpectra (int ages) noexcept;
    void computeTail (const BinauralKernel& k, float (&kernelTail)[2][block]) noexcept;
    void rebuildBlockSpectra () noexcept;
    void longHopThrough (const BinauralKernel& k, float* out, int m, float* const* lineEnds) noexcept;
    void forwardTransform (const float* samples, float* re, float* im) noexcept;
    void inverseTransform (const float* re, const float* im, float* samples) noexcept;

    const BinauralKernel::Plans plans;

    // Owned by the processing side (and by prepare, which never overlaps it).
    std::unique_ptr<BinauralKernel> current;  // never null
    std::unique_ptr<BinauralKernel> incoming; // the kernel being faded in, or null
    int fadePosition = 0;                     // frames of the fade done
    int currentTail = 0;                      // which of tails belongs to current

    KernelHandover<BinauralKernel> handover; // kernels handed over, and those processing has let go of

    alignas (64) float inputRe[4][maxPartitions][paddedBins]{}; // input spectra, ring of the last blocks
    alignas (64) float inputIm[4][maxPartitions][paddedBins]{};
    // Per component: the last completed blocks (oldest first), then the current one.
    alignas (64) float lines[4][historyFrames + block]{};
    // Later-tap output of the current block, per kernel: WXZ and Y (mirrored) or left and right (two-eared).
    alignas (64) float tails[2][2][block]{};
    alignas (64) float fadeGain[fadeFrames]{}; // the new kernel's share during a fade, rising from 0 to 1
    alignas (64) float fftTime[fftSize]{};
    alignas (64) float fftFreq[2 * bins]{};
    alignas (64) float longLine[4][historyFrames + block + maxLongHop]{}; // processLong's working history
    alignas (64) float longTime[longFftSize]{};
    alignas (64) float longFreq[2 * longBins]{};
    alignas (64) float longXRe[longPaddedBins]{}, longXIm[longPaddedBins]{};
    alignas (64) float longAccRe[2][longPaddedBins]{}, longAccIm[2][longPaddedBins]{};
    int newest = 0;            // ring index of the newest input spectrum
    int spectraAges = 0;       // how many of the newest blocks have a spectrum in the ring
    int position = 0;          // frames of the current block received so far
    bool spectraStale = false; // processLong ran last: inputRe/Im and tails do not follow lines yet

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralConvolver)
};
