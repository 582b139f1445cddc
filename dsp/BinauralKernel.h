#pragma once

#include "dsp/BinauralFilters.h"
#include "dsp/KernelHandover.h"

#include <juce_core/juce_core.h>

#include <array>

/** One set of binaural filters at one rate in the forms BinauralConvolver runs them: the first 64 taps of each
    filter for the direct form, the later taps as spectra of 64-tap partitions (FFT size 128) for the low-latency
    path, and all the taps as one spectrum (FFT size 4096) for the offline path. Spectra are split into real and
    imaginary arrays, padded with zeros to whole vectors and scaled by 1 / FFT size.

    Filter index f: 0..3 the left ear's W, X, Y, Z; 4..7 the right ear's (two-eared sets only; a mirrored set's
    right ear is its left ear with Y negated).

    Nothing here depends on the input stream, so a convolver can take a new kernel over a running stream at once.
    Immutable once made (about 280 kB). Thread-safety: construct on a control or worker thread (it allocates and
    runs some hundred FFTs); then only read, from any thread. */
class BinauralKernel final
{
public:
    static constexpr int maxTaps = 2048;
    static constexpr int block = 64;
    static constexpr int fftSize = 2 * block;
    static constexpr int bins = fftSize / 2 + 1;
    static constexpr int maxPartitions = maxTaps / block - 1;
    static constexpr int paddedBins = (bins + 7) / 8 * 8;
    static constexpr int longFftSize = 4096;
    static constexpr int longBins = longFftSize / 2 + 1;
    static constexpr int longPaddedBins = (longBins + 7) / 8 * 8;

    /** A mirrored set: the left-ear filters of W, X, Y and Z, `taps` taps each (0 <= taps <= maxTaps; 0, with
        null pointers allowed, gives silence). */
    BinauralKernel (const std::array<const float*, 4>& left, int taps);
    /** A set of either shape (BinauralFilters); taps beyond maxTaps are ignored. */
    explicit BinauralKernel (const BinauralFilters& filters);

    /** The FFT plans (fftwf_plan) of both sizes, shared by all kernels and convolvers and kept for the life of
        the process. The first call plans them under a lock: make it on a control thread. Executing a plan on
        other arrays of the same alignment (fftwf_execute_dft_*) is thread-safe and allocation-free. */
    struct Plans
    {
        void* forward = nullptr; // r2c, fftSize
        void* inverse = nullptr; // c2r, fftSize
        void* longForward = nullptr;
        void* longInverse = nullptr;
    };
    static const Plans& plans ();

    const bool twoEared;
    const int taps;
    const int filters;       // 4 mirrored, 8 two-eared
    const int partitions;    // later-tap partitions: partition p holds taps 64 (p + 1) .. 64 (p + 2) - 1
    const int historyFrames; // completed input frames the filters reach back over: (partitions + 1) blocks
    const int longHop;       // frames per offline hop: longFftSize - historyFrames

    alignas (64) float head[8][block]{};
    alignas (64) float tailRe[8][maxPartitions][paddedBins]{};
    alignas (64) float tailIm[8][maxPartitions][paddedBins]{};
    alignas (64) float longRe[8][longPaddedBins]{};
    alignas (64) float longIm[8][longPaddedBins]{};

private:
    friend class KernelHandover<BinauralKernel>;
    // The convolver's list of kernels it no longer uses, waiting for a control thread to free them.
    BinauralKernel* retiredNext = nullptr;

    BinauralKernel (const std::array<const float*, 8>& responses, int taps, bool twoEared);
    void design (int f, const float* response);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralKernel)
};
