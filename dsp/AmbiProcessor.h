#pragma once

#include "dsp/BinauralRenderer.h"
#include "dsp/BinauralRendering.h"
#include "dsp/CorrectionFilter.h"
#include "dsp/CustomStereoDecoder.h"
#include "dsp/FocusFilter.h"
#include "dsp/FilterSet.h"
#include "dsp/HrtfSet.h"
#include "dsp/RotationState.h"
#include "dsp/Surround51Decoder.h"
#include "media/FileFormat.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

/** All state of the signal-processing module for one stream: coefficient sets, filter histories, rotation and
    the two custom-stereo microphones. The program uses one process-wide instance (AmbiDsp::shared());
    the command line may give each parallel render its own.

    Frames are interleaved 32-bit floats: 4 per input frame (FuMa W, X, Y, Z unless stated), 6 per decoder output
    frame; n is the frame count (0 <= n; any n works, callers pass at most 64). Angles are degrees.

    Threads:
    - Control (any thread, e.g. the message thread): setRotation, resetRotation, setCustomStereoAngles. They
      compute coefficients and hand them over through lock-free triple buffers: the audio side takes the newest
      complete value at the start of its next rotate / decodeCustomStereo call, never a torn one, and never
      waits. Control calls from several threads are serialised among themselves by control-side mutexes.
    - Processing (one thread at a time, e.g. the audio thread): rotate, the decoders, correctionFilter. Wait-free:
      no lock, no allocation, no FFT planning.
    - setHrtfSet (any control or worker thread) hands a new binaural set to the processing side, which
      crossfades to it (BinauralConvolver); it may run while processing runs. setBinauralRendering (any thread)
      is one atomic store; the processing side makes the switch without a click (BinauralRenderer).
      settleBinauralRendering is a processing call.
    - prepare and prepareForRate (control thread) must not overlap processing (the player keeps the audio thread
      out while it opens a file). They may allocate and, for a rate met for the first time in the process,
      design its filters (FilterSet): the processing only ever sees a finished set.
    Construction plans the FFTs (once per process, under a lock): never construct on the audio thread. */
class AmbiProcessor final
{
public:
    /** Ready to use with the 48 kHz set; rotation and microphones silent until prepare / setCustomStereoAngles. */
    AmbiProcessor ();

    /** Ok when a rate (Hz) can be served (FilterSet::checkRate: 8 to 192 kHz); otherwise a failure with a
        message for the user. */
    static juce::Result checkRate (double sampleRate);

    /** Loads the filters made for sampleRate (built in at 44.1, 48 and 96 kHz, designed for any other served
        rate the first time it is met; the binaural decoder's from the chosen set, see setHrtfSet), clears the binaural,
       LFE and correction histories and resets the rotation to identity. Microphones are kept. A rate that cannot be
       served fails with checkRate's message and leaves the processor without filters: binaural, LFE and correction
       output silence until the next successful prepare; another rate's filters are never used. */
    juce::Result prepareForRate (double sampleRate);
    /** prepareForRate for a sample-rate index: 0 44.1 kHz, 1 48 kHz, 2 96 kHz. Any other index (3: "another
        rate", which it does not name) loads no filters, as a refused rate does. */
    void prepare (int rateIndex);
    /** The rate of the filters loaded by the last prepare, Hz; 0 when it loaded none. */
    double preparedRate () const noexcept { return loadedRate.load (std::memory_order_relaxed); }

    /** The head the binaural decoder uses from now on: a measured set, or nullptr for the built-in one. Call from
        any control or worker thread (not the audio thread; calls are serialised with each other and with
        prepare): it makes the set's filters and parametric kernel for the prepared rate on the calling thread (a
        rate the set does not serve gets the built-in head), then hands them to the processing side in atomic
        exchanges; a running standard decode crossfades to them over
        BinauralConvolver::fadeFrames frames, from its next 64-frame block on, a running parametric one from its
        next analysis frame, without a click or a gap. With no filters prepared it only remembers the choice.
        Later prepares use the set too. */
    void setHrtfSet (std::shared_ptr<const HrtfSet> set);
    /** The set in use; nullptr for the built-in one. Control threads. */
    std::shared_ptr<const HrtfSet> hrtfSet () const;

    /** How decodeBinaural renders from now on. Any thread, wait-free (one atomic store): a running decode
        switches over without a click (BinauralRenderer: to parametric after its warm-up, either way through a
        crossfade); prepare starts on the chosen rendering at once. Both renderings' kernels are made by prepare
        and setHrtfSet whichever is chosen (the parametric one, ParametricKernel, in one or two milliseconds). */
    void setBinauralRendering (BinauralRendering rendering) noexcept;
    BinauralRendering binauralRendering () const noexcept;
    /** Frames the binaural output lags its input by, for the rendering the output currently comes from (0 for
        standard). Any thread; follows a switch once the processing side has made it. */
    int binauralLatencyFrames () const noexcept;
    /** Puts the binaural output on the chosen rendering at once, without a warm-up or a fade: for an offline
        render about to start, which then knows its latency (binauralLatencyFrames). Processing side. */
    void settleBinauralRendering () noexcept;

    static void ambixToFuma (const float* in, float* out, int n) noexcept;

    void setRotation (double roll, double vertical, double horizontal, int sampleRate) noexcept;
    void resetRotation (double roll, double vertical, double horizontal) noexcept;
    void rotate (const float* in, float* out, int n) noexcept;
    /** The listener's head, composed after the rotation (RotationState::setHead). Any control thread. */
    void setHeadRotation (const RotationState::Matrix& fieldMatrix) noexcept;
    /** Processing side, once per device block: ramps to the newest head rotation over 16 ms at sampleRate. */
    void followHeadRotation (int sampleRate) noexcept;
    /** Processing side: offline renders turn the field by the controls alone (RotationState::applyHead). */
    void applyHeadRotation (bool applied) noexcept;

    static void decodeStereo (const float* in, float* out, int n) noexcept;
    void decodeBinaural (const float* in, float* out, int n) noexcept;
    /** decodeBinaural for long blocks (offline renders), any n: the same stream and result within
        single-precision rounding, several times cheaper per frame for n in the thousands with the standard
        rendering. Calls of the two may be mixed. */
    void decodeBinauralLong (const float* in, float* out, int n) noexcept;
    void decodeSurround51 (const float* in, float* out, int n) noexcept;
    void decodeCustomStereo (const float* in, float* out, int n) noexcept;
    void setCustomStereoAngles (double leftAzimuth, double leftElevation, double rightAzimuth, double rightElevation,
                                int sampleRate) noexcept;

    static void aFormatToFuma (const float* in, float* out, MicPosition position, int n) noexcept;
    static void aFormatToAmbix (const float* in, float* out, MicPosition position, int n) noexcept;

    void correctionFilter (const float* in, float* out, bool on, int n) noexcept;

    /** The focus (FocusFilter) on FuMa frames in place, between the rotation and the decoders, so that every
        decoder and export hears the focused field. Processing side. Off, it leaves the frames untouched. */
    void focus (float* frames, int n) noexcept { focusFilter.process (frames, n); }
    /** The focus' switch and parameters: setEnabled, setFocus, setWidth, setDepth from any thread. prepare lays
        it out for the rate. */
    FocusFilter& focusControls () noexcept { return focusFilter; }
    /** Puts the focus where its switch says at once, for an offline render about to start (processing side);
        it then knows its latency (focusLatencyFrames). */
    void settleFocus () noexcept { focusFilter.settle (); }
    /** Frames the focused output lags its input by (0 while the focus is off). Any thread. */
    int focusLatencyFrames () const noexcept { return focusFilter.latencyFrames (); }

private:
    BinauralRenderer binaural;
    Surround51Decoder surround;
    CorrectionFilter correction;
    RotationState rotation;
    CustomStereoDecoder customStereo;
    FocusFilter focusFilter;
    std::atomic<double> loadedRate{0.0};
    mutable std::mutex controlMutex;          // serialises prepare, prepareForRate and setHrtfSet
    std::shared_ptr<const HrtfSet> chosenSet; // guarded by controlMutex

    /** The standard decoder's filters at the set's rate: the head's when it serves the rate, else the
        built-in ones. */
    static std::shared_ptr<const BinauralFilters> binauralFilters (const HrtfSet* head, const FilterSet& set);
    static std::unique_ptr<ParametricKernel> makeParametricKernel (const HrtfSet* head, const BinauralFilters& filters);
    void load (const FilterSet* set);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AmbiProcessor)
};
