/*
 * Turns degree angles into rotation matrices on control threads and applies them to FuMa frames on
 * the audio thread. The control side writes a Command under controlMutex into the mailbox.
 * process() takes the newest Command once per call. apply() then runs a pending reset first and
 * sets the controls' matrix. rampTo() aims current at composed(controls), head x controls, and
 * process() moves current one step per frame until counter reaches 0. followHead() and applyHead()
 * re-ramp to the same composition when the head or its use changes.
 */
#include "dsp/RotationState.h"

#include "dsp/Ramp.h"

#include <cmath>

RotationState::Matrix RotationState::matrixFor (double roll, double vertical, double horizontal) noexcept
{
    // Roll and vertical enter as 360 minus the angle, which turns them the other way; horizontal
    // enters as given.
    const double a = degreesToRadians (360.0 - roll);
    const double b = degreesToRadians (360.0 - vertical);
    const double c = degreesToRadians (horizontal);
    const double sa = std::sin (a), ca = std::cos (a);
    const double sb = std::sin (b), cb = std::cos (b);
    const double sc = std::sin (c), cc = std::cos (c);
    return {float (cc * cb),
            float (-cb * sc),
            float (sb),
            float (cc * sa * sb + sc * ca),
            float (cc * ca - sc * sa * sb),
            float (-sa * cb),
            float (sc * sa - cc * ca * sb),
            float (sc * ca * sb + cc * sa),
            float (cb * ca)};
}

void RotationState::setTarget (double roll, double vertical, double horizontal, int sampleRate) noexcept
{
    // At 48000 Hz this ramps over 768 frames; a rate of 0 or less gives 0 frames, which rampTo
    // treats as immediate.
    publish (matrixFor (roll, vertical, horizontal), rampFrames (sampleRate), false);
}

void RotationState::resetTo (double roll, double vertical, double horizontal) noexcept
{
    publish (matrixFor (roll, vertical, horizontal), 0, true);
}

void RotationState::publish (const Matrix& newTarget, uint32_t frames, bool immediate) noexcept
{
    const std::lock_guard<std::mutex> lock (controlMutex);
    Command& command = mailbox.writeSlot ();
    command.target = newTarget;
    command.frames = frames;
    command.immediate = immediate;
    // Numbering every command lets the control side compare it with consumedSequence and tell
    // which ones the audio thread has taken.
    command.sequence = ++publishedSequence;
    // A reset the audio thread has not taken yet must still happen before this ramp starts.
    command.resetFirst = !immediate && consumedSequence.load (std::memory_order_acquire) < lastResetSequence;
    // Copied on every command but read only when resetFirst is set; resetTo at sequence 5 then
    // setTarget at 6 before pickup: 6 replaces 5 in the mailbox, consumed 4 < 5, so 6 carries the
    // reset.
    command.resetMatrix = lastResetMatrix;
    if (immediate)
    {
        // Updated after resetFirst is computed, so an immediate command never marks a reset on
        // itself.
        lastResetSequence = command.sequence;
        lastResetMatrix = newTarget;
    }
    // Published while the lock is held, so the mailbox sees one producer at a time.
    mailbox.publish ();
}

void RotationState::apply (const Command& command) noexcept
{
    // The release store pairs with the acquire load in publish().
    consumedSequence.store (command.sequence, std::memory_order_release);
    if (command.resetFirst)
    {
        current = composed (command.resetMatrix);
        // Clears any running ramp so the next one starts from the reset matrix.
        counter = 0;
    }
    controls = command.target;
    rampTo (composed (controls), command.immediate ? 0 : command.frames);
}

void RotationState::rampTo (const Matrix& newTarget, uint32_t frames) noexcept
{
    target = newTarget;
    counter = frames;
    if (counter == 0)
    {
        current = target;
        step.fill (0.0f);
        return;
    }
    // An entry moving from 0 to 1 over 768 frames steps by 1/768 per frame.
    const float length = float (counter);
    for (size_t i = 0; i < 9; ++i)
        step[i] = (target[i] - current[i]) / length;
}

RotationState::Matrix RotationState::composed (const Matrix& c) const noexcept
{
    // Without a head the controls' matrix is applied as it is, bit for bit.
    if (!headTurned)
        return c;
    Matrix product{};
    // Entry (row, column) sums head[row][k] times c[k][column] over k.
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            product[row * 3 + column] =
                head[row * 3] * c[column] + head[row * 3 + 1] * c[3 + column] + head[row * 3 + 2] * c[6 + column];
    return product;
}

void RotationState::setHead (const Matrix& newHead) noexcept
{
    const std::lock_guard<std::mutex> lock (headMutex);
    headMailbox.writeSlot () = newHead;
    headMailbox.publish ();
}

void RotationState::followHead (uint32_t frames) noexcept
{
    // With no new head the ramp in progress keeps running.
    if (!headMailbox.pickUp ())
        return;
    head = headMailbox.read ();
    const Matrix identity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // An identity or unused head makes composed() return the controls unchanged.
    headTurned = headApplied && head != identity;
    rampTo (composed (controls), frames);
}

void RotationState::applyHead (bool applied) noexcept
{
    headApplied = applied;
    const Matrix identity{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    headTurned = headApplied && head != identity;
    rampTo (composed (controls), 0);
}

void RotationState::advance () noexcept
{
    // Called only while counter is nonzero; after N calls the last one copies target exactly, so
    // float drift from adding steps never remains.
    if (--counter == 0)
    {
        current = target;
        return;
    }
    for (size_t i = 0; i < 9; ++i)
        current[i] += step[i];
}

void RotationState::process (const float* in, float* out, int n) noexcept
{
    // At most one command per block, the newest published.
    if (mailbox.pickUp ())
        apply (mailbox.read ());

    // While a ramp runs the matrix moves every frame.
    for (; n > 0 && counter != 0; --n, in += 4, out += 4)
    {
        // All four inputs are read before any store, so in and out may be the same buffer.
        const float w = in[0], x = in[1], y = in[2], z = in[3];
        const Matrix& m = current;
        out[0] = w;
        out[1] = m[0] * x + m[1] * y + m[2] * z;
        out[2] = m[3] * x + m[4] * y + m[5] * z;
        out[3] = m[6] * x + m[7] * y + m[8] * z;
        advance ();
    }

    // Then it stands still: the same arithmetic with the matrix in locals, which the stores cannot change.
    const float m0 = current[0], m1 = current[1], m2 = current[2], m3 = current[3], m4 = current[4], m5 = current[5],
                m6 = current[6], m7 = current[7], m8 = current[8];
    for (; n > 0; --n, in += 4, out += 4)
    {
        const float w = in[0], x = in[1], y = in[2], z = in[3];
        out[0] = w;
        out[1] = m0 * x + m1 * y + m2 * z;
        out[2] = m3 * x + m4 * y + m5 * z;
        out[3] = m6 * x + m7 * y + m8 * z;
    }
}
