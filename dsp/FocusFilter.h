#pragma once

#include "dsp/DirectionalAnalysis.h"
#include "dsp/ParametricKernel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** Focus: a parametric spatial filter on a first-order FuMa stream. It lifts the sound that arrives from one
    direction and pushes back everything else, B-format in and B-format out, so every decoder, export and energy
    map after it hears the focused field.

    Frames of the parametric binaural decoder's length and hop (ParametricKernel::frameLengthForRate: N about
    21 ms, hops of N / 2), transformed without zero padding: FFTs of N between a square-root periodic Hann window
    and the same window again after the inverse FFT (the pair makes a Hann window, whose copies at hops of N / 2 add
    up to 1; a real, smooth gain per bin needs no padding). Per frame, DirectionalAnalysis gives each band (about a
    sixth of an octave) a direction u and a diffuseness psi. Per band, with the direct ratio r (1 - psi stretched so
    that what a diffuse field still shows counts as 0), the angular window w (1 within width / 2 of the focus, a
    raised cosine down to 0 at the width, 0 beyond) and floor = 10^(-depth / 20), the lift

        L = (1 - floor) w sqrt (r)

    is smoothed over frames (rising with gainTimeConstant, falling with gainRelease) and over neighbouring bands,
    and interpolated between band centres over the bins. Per bin, out = floor x + L B x, B a hypercardioid towards
    the band's direction re-encoded as a plane wave from there: a plane wave in the focus passes at 1 and in place,
    a plane wave outside it and a diffuse field at the floor, and a focused source brings a quarter of the diffuse
    power of its tile along rather than all of it.

    Units: azimuth and elevation in degrees (the module's conventions: azimuth from the front towards the left,
    elevation upwards), width in degrees (the full angle of the cone passed whole, 1 .. 180), depth in dB (0 .. 60,
    how far sound outside the focus and diffuse sound are pushed back).

    Off is free and exact: a filter that is off and faded out returns the frames untouched (no latency). Turned
    on while running, it first fills one frame (the dry sound still plays), then crossfades from the dry sound to
    the focused one over fadeFrames; turned off, it crossfades back and then stands aside. While the focused sound
    plays, it lags the input by latencyFrames (N). An offline render calls settle first, which puts the filter at
    once where its switch says (no fade) and so fixes the latency it adds.

    Threads: construct, prepare and setTuning on a control thread, not while processing runs (prepare allocates
    nothing after the first construction but lays out the stream). setEnabled, setFocus, setWidth and setDepth
    from any thread at any time: atomic stores, picked up at the next frame and reached through the gains'
    smoothing, so a change never clicks. process, settle and reset on one processing thread at a time: they never
    allocate, lock, wait or plan. latencyFrames from any thread. */
class FocusFilter final
{
public:
    /** Choices measured by bench/bench_focus.cpp (docs/focus.md); a bench may try others. */
    struct Tuning
    {
        double analysisTimeScale = 0.06; // times DirectionalAnalysis' own time constants
        float ratioFloorScale = 2.5f;    // times the parametric decoder's diffuse ratio floor
        double gainTimeConstant = 0.003; // s, of the gains' smoothing over frames while a gain rises
        float bandSpread = 0.25f;        // weight of each neighbouring band in the gains' smoothing over bands
        bool beam = true;                // lift a beam towards each band's direction (false: the whole band)
        float ratioExponent = 0.5f;      // of the direct ratio in the lift
        int lookahead = 0;               // hops (0 .. maxLookahead) the gains see ahead of the frame they apply to
        bool padded = false;             // FFTs of 2N, no synthesis window (false: FFTs of N, square-root Hann pair)
        double gainRelease = 0.01;       // s, of the smoothing while a gain falls (0: gainTimeConstant both ways)
        float wienerDiffuse = 0.0f;      // > 0: share r / (r + (1 - r) wienerDiffuse) instead of r^ratioExponent
        float rollOff = 1.0f;            // the window reaches 0 at (1 + rollOff) half widths
    };

    FocusFilter ();
    ~FocusFilter ();

    /** Lays out the frames for a rate (Hz, 8 .. 192 kHz) and clears the stream. Control thread. */
    void prepare (double sampleRate);
    void setTuning (const Tuning& t) noexcept { tuning = t; }

    void setEnabled (bool on) noexcept { enabled.store (on, std::memory_order_relaxed); }
    bool isEnabled () const noexcept { return enabled.load (std::memory_order_relaxed); }
    void setFocus (float azimuthDegrees, float elevationDegrees) noexcept;
    void setWidth (float degrees) noexcept;
    void setDepth (float decibels) noexcept;
    float width () const noexcept { return widthDegrees.load (std::memory_order_relaxed); }
    float depth () const noexcept { return depthDecibels.load (std::memory_order_relaxed); }

    /** n FuMa frames (4 floats each) in place, any n. */
    void process (float* frames, int n) noexcept;
    /** Ends any fade and stands where the switch says: off (untouched frames) or on with a cleared stream. */
    void settle () noexcept;
    /** Clears the stream and stands aside until the switch is seen on again. */
    void reset () noexcept;

    /** Frames the output lags the input by: N + lookahead hops while the focused sound is heard, 0 otherwise. */
    int latencyFrames () const noexcept { return latency.load (std::memory_order_relaxed); }

    /** Frames a switch's crossfade takes (about 21 ms at 48 kHz, as one analysis frame). */
    int fadeFrames () const noexcept { return frameLength; }
    /** The lag of the focused sound, frames (what latencyFrames reads while it is heard). */
    int focusedLatency () const noexcept { return frameLength + lookahead * hop; }

    /** The gain law per tile (amplitude): cosine of the angle to the focus, direct ratio 0 .. 1, the half
        width's cosine and the floor (amplitude). For benches and tests. */
    static float tileGain (float cosAngle, float directRatio, float halfWidthRadians, float floor) noexcept;

private:
    enum class Stage
    {
        aside,   // untouched frames
        priming, // the dry sound plays while the first frame fills
        fadingIn,
        on,
        fadingOut
    };

    static constexpr int maxFrameLength = ParametricKernel::maxFrameLength;
    static constexpr int maxBins = maxFrameLength + 1;

public:
    static constexpr int maxLookahead = 2;

private:
    void clearStream () noexcept;
    void runFrame () noexcept;
    void updateGains () noexcept;
    void synthesise () noexcept;
    void mix (float* frames, const float* dry, int n) noexcept;
    float fadeShape (int position) const noexcept;

    Tuning tuning;
    std::atomic<bool> enabled{false};
    std::atomic<float> focusX{1.0f}, focusY{0.0f}, focusZ{0.0f};
    std::atomic<float> widthDegrees{30.0f};
    std::atomic<float> depthDecibels{18.0f};
    std::atomic<int> latency{0};

    double rate = 0.0;
    int frameLength = 0, fftSize = 0, hop = 0, bins = 0;
    ParametricKernel::Plans plans;
    DirectionalAnalysis directions;
    Stage stage = Stage::aside;
    int fill = 0;             // frames of the current hop received
    int stagePosition = 0;    // frames into priming or a fade
    float gainKeep = 0.0f;    // one-pole weight of the old gain per frame
    float releaseKeep = 0.0f; // the same while a gain falls
    float floorGain = 1.0f;   // this frame's floor, amplitude
    int lookahead = 0;        // hops
    int frameCount = 0;       // frames since the stream was cleared

    // Sized for the largest frame, made with the filter: the stream never allocates.
    struct Buffers
    {
        float window[maxFrameLength]{};
        float synthesisWindow[maxFrameLength]{};
        float ratioFloor[maxBins]{};       // per band
        float bandCentre[maxBins]{};       // per band: its centre, in bins
        float target[maxBins]{};           // per band: this frame's gain before smoothing
        float lift[maxBins]{};             // per band: smoothed over frames
        float spread[maxBins]{};           // per band: smoothed over bands too
        float binLift[maxBins]{};          // per bin
        float bandDirection[maxBins][3]{}; // per band: the unit direction its beam points to
        alignas (64) float history[4][maxFrameLength]{};
        alignas (64) float overlap[4][2 * maxFrameLength]{};
        alignas (64) float ready[4][maxFrameLength / 2]{};
        alignas (64) float fftTime[2 * maxFrameLength]{};
        alignas (64) float fftFreq[2 * maxBins + 2]{};
        alignas (64) float spectrumRe[4][maxBins]{};
        alignas (64) float spectrumIm[4][maxBins]{};
        // The spectra of the last lookahead + 1 frames, and the lifts of the last 2 lookahead + 1 (per band).
        alignas (64) float pastRe[maxLookahead + 1][4][maxBins]{};
        alignas (64) float pastIm[maxLookahead + 1][4][maxBins]{};
        float pastLift[2 * maxLookahead + 1][maxBins]{};
        float dry[64 * 4]{};
    };
    const std::unique_ptr<Buffers> buffers = std::make_unique<Buffers> ();
    Buffers& b = *buffers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusFilter)
};
