#pragma once

#include "dsp/BinauralFilters.h"
#include "dsp/DiffuseFieldMix.h"
#include "dsp/HrtfGrid.h"
#include "dsp/KernelHandover.h"
#include "dsp/ParametricHead.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** Everything the parametric binaural decoder needs for one head at one rate, made ahead on a control thread:
    the frame layout (frame length, FFT size, hop, window), the standard decoder's filters as spectra for the
    diffuse part, mixed per bin so that a diffuse field gets the head's own interaural coherence and the level
    of the direct part's equalisation (DiffuseFieldMix; the head's side of it is measured once per head and rate,
    ParametricHead, and shared), and the head's grid with the equalisation that gives its direct part the standard
    decoder's diffuse-field timbre.

    Frame layout: a periodic Hann window of frameLength frames, hops of frameLength / 2 (the windows sum to 1),
    each frame zero-padded to an FFT of fftSize = 2 frameLength, and all fftSize output frames overlap-added
    without a synthesis window. A fixed filter of up to frameLength + 1 taps is then an exact linear convolution:
    the diffuse part, the standard filters' spectra (cut to frameLength + 1 taps with a short fade when longer), is
    the standard decode, and a steady source is not modulated by the frames.

    Direct part of a bin: P G |H_e (direction, f)| with a minimum phase, delayed by tau_e. |H_e| is the grid's level
    interpolated between directions in dB and between the grid's frequencies in power (the grid's levels are band
    powers, so a band of bins gets the head's power there, notches and all). The decoder gives both ears the
    minimum phase of their geometric mean magnitude, so the phase difference between the ears is the delays'
    alone: tau_e is lead for the near ear and lead + |time difference| for the far one (lead: where the standard
    decode of a plane wave from the left peaks in the left ear, so the two parts line up). G, one for both ears so
    the head's level differences stay as measured, makes the direct part's power, averaged over the grid's
    directions (weighted by the area they stand for), equal the standard decode's for plane waves from the same
    directions: G^2 = sum_e mean_dirs |D_e . b (dir)|^2 / sum_e mean_dirs |H_e (dir)|^2, b the FuMa encoding of a
    unit plane wave and D_e an ear's filter spectra.

    Spectra and G are scaled by the inverse transform's 1 / fftSize and the standard decoder's output gain.

    Nothing here depends on the input stream, so a decoder can take a new kernel over a running stream.
    Immutable once made. Thread-safety: construct on a control or worker thread (it allocates and runs FFTs);
    then only read, from any thread. */
class ParametricKernel final
{
public:
    /** filters: the standard decoder's filters at filters.rate (which sets the kernel's rate); head: the same
        head at that rate (HrtfSet::parametricHeadForRate, ParametricHead::builtIn), not null, kept. */
    ParametricKernel (const BinauralFilters& filters, std::shared_ptr<const ParametricHead> head);

    /** Frames of input one analysis frame spans at a rate (a power of two, about 21 ms): also the decoder's
        latency in frames. */
    static int frameLengthForRate (double rate) noexcept;

    /** The largest frame length of any rate (192 kHz). */
    static constexpr int maxFrameLength = 4096;

    const double rate;
    const int frameLength;
    const int fftSize; // 2 frameLength
    const int hop;     // frameLength / 2
    const int bins;    // fftSize / 2 + 1
    const bool twoEared;

    /** Seconds the near ear's direct part is delayed by (the standard filters' lead). */
    const double lead;

    /** Single-precision FFTW plans (fftwf_plan) of one FFT size, r2c and c2r, shared by all kernels and decoders
        and kept for the life of the process. */
    struct Plans
    {
        void* forward = nullptr;
        void* inverse = nullptr;
    };
    /** The plans of every fftSize a kernel can have (2 frameLengthForRate of any rate), indexed by log2 of the
        size. The first call plans them all under a lock: make it on a control thread. Executing a plan on other
        arrays of FFTW's alignment (fftwf_execute_dft_*) is thread-safe and allocation-free. */
    static const Plans& plansFor (int fftSize);

private:
    friend class ParametricBinauralDecoder;
    friend class KernelHandover<ParametricKernel>;
    // The decoder's list of kernels it no longer uses, waiting for a control thread to free them.
    ParametricKernel* retiredNext = nullptr;

    const Plans plans; // of fftSize, looked up once here: the decoder's frames never take the planner's lock
    const std::shared_ptr<const ParametricHead> head; // shared: the kernel outlives whatever set it was made from
    const HrtfGrid& grid;                             // the head's
    std::vector<float> window;                        // frameLength
    std::vector<float> filterRe; // [filter][bin]: 4 (mirrored: left ear) or 8 (left W X Y Z, right W X Y Z)
    std::vector<float> filterIm;
    std::vector<float> gain;         // [bin]: G, with the scaling
    std::vector<int> gridBand;       // [bin]: the grid frequency at or below the bin's (0 .. HrtfGrid::bands - 2)
    std::vector<float> gridFraction; // [bin]: 0 .. 1 of the way to the next one
    // [bin][left power, right power, cross real, cross imaginary]: the head's diffuse-field covariance with G, the
    // diffuse part's target (DiffuseFieldMix).
    std::vector<std::array<float, 4>> diffuseTarget;

    void designFilterSpectra (const BinauralFilters& filters);
    void designGridMapping ();
    void designEqualisation ();
    void designDiffuseMix ();
    static double leadOf (const BinauralFilters& filters);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricKernel)
};
