#pragma once

#include "dsp/TripleBuffer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

/** The sound-field rotation: target matrix T, current matrix M, step D and a ramp counter.

    A new target is computed on the control thread (setTarget/resetTo) and handed to the audio thread
    through a TripleBuffer, so rotate() never sees half of an update and never waits. The audio thread takes
    it at the start of its next process() call: a ramp sets D = (T - M) / N from the M reached at that moment
    and runs N frames; after exactly N frames M == T bit for bit. A reset published before the audio thread
    picked it up is carried into any later target, so "reset, then ramp" is never lost.

    Matrices are 3 x 3 floats, row-major: rows give X', Y', Z', columns multiply X, Y, Z.
    Thread-safety: setTarget/resetTo from any control thread (serialised by a control-side mutex, never
    taken by the audio thread); process() from one audio thread, wait-free, no allocation.
    At construction every matrix is zero (X, Y, Z silent) until the first reset. */
class RotationState final
{
public:
    using Matrix = std::array<float, 9>;

    RotationState () = default;

    /** Rotation for (roll, vertical, horizontal) in degrees, computed in double and stored as float. */
    static Matrix matrixFor (double roll, double vertical, double horizontal) noexcept;

    /** Control thread: ramp to a new rotation over rampFrames(sampleRate) frames. */
    void setTarget (double roll, double vertical, double horizontal, int sampleRate) noexcept;
    /** Control thread: the rotation takes effect at once. */
    void resetTo (double roll, double vertical, double horizontal) noexcept;

    /** Audio thread: n FuMa frames (4 floats each); W passes unchanged. May run in place. */
    void process (const float* in, float* out, int n) noexcept;

    /** A rotation of its own after the controls' one: the field turned against the listener's head, as a
        rotation matrix (HeadOrientation::fieldMatrix). The applied rotation is head x controls. Any control
        thread (serialised by a mutex of its own, never taken by the audio thread); values published faster
        than the audio thread follows are replaced by the newest. Identity until the first call. */
    void setHead (const Matrix& head) noexcept;
    /** Audio thread, once per device block: takes the newest head rotation, if a new one came, and ramps the
        applied rotation to it over rampFrames from where it is (0: at once). So a burst of head updates gives
        at most one new target per block. */
    void followHead (uint32_t rampFrames) noexcept;
    /** Processing side: whether the head is composed at all. A render that nobody hears live (an export)
        turns the field by the controls alone: false before it, true after it; each takes effect at once, and
        the head's newest rotation is kept meanwhile. */
    void applyHead (bool applied) noexcept;

private:
    struct Command
    {
        Matrix target{};
        uint32_t frames = 0;
        bool immediate = false;
        bool resetFirst = false;
        Matrix resetMatrix{};
        uint64_t sequence = 0;
    };

    void publish (const Matrix& target, uint32_t frames, bool immediate) noexcept;
    void apply (const Command& command) noexcept;
    void advance () noexcept;
    /** The applied rotation for a rotation of the controls: head x controls. */
    Matrix composed (const Matrix& controls) const noexcept;
    void rampTo (const Matrix& newTarget, uint32_t frames) noexcept;

    // Control side.
    std::mutex controlMutex;
    uint64_t publishedSequence = 0;
    uint64_t lastResetSequence = 0;
    Matrix lastResetMatrix{};
    TripleBuffer<Command> mailbox;
    std::atomic<uint64_t> consumedSequence{0};

    std::mutex headMutex;
    TripleBuffer<Matrix> headMailbox;

    // Audio side.
    Matrix target{}, current{}, step{};
    uint32_t counter = 0;
    Matrix controls{};
    Matrix head{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    bool headApplied = true;
    bool headTurned = false; // head is applied and not the identity

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotationState)
};
