#pragma once

#include "dsp/RotationState.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** An orientation of the listener's head as a unit quaternion (w, x, y, z) in the module's axes: X to the front,
    Y to the left, Z up, right-handed. It turns the head's own axes into the room's: the head facing the room's
    front is the identity, a head turned 90 degrees to the left maps (1, 0, 0) to (0, 1, 0).

    Kept as a quaternion from message to matrix, never as angles, so no orientation (pitch +-90 included) loses
    an axis. A plain value; any thread. */
class HeadOrientation final
{
public:
    HeadOrientation () = default;

    /** Yaw about Z, then pitch about the turned Y, then roll about the turned X, degrees, each right-handed:
        yaw + turns the head to the left, pitch + tilts the nose down, roll + lowers the right ear. */
    static HeadOrientation fromYawPitchRoll (double yaw, double pitch, double roll) noexcept;
    /** The unit quaternion in the direction of (w, x, y, z); nothing when a component is not finite or the
        length is too small (below 1e-6) to give a direction. */
    static std::optional<HeadOrientation> fromComponents (double w, double x, double y, double z) noexcept;

    double w () const noexcept { return q[0]; }
    double x () const noexcept { return q[1]; }
    double y () const noexcept { return q[2]; }
    double z () const noexcept { return q[3]; }

    /** The rotation back: this * inverse() is the identity. */
    HeadOrientation inverse () const noexcept;
    /** This rotation after other (other is applied first). */
    HeadOrientation operator* (const HeadOrientation& other) const noexcept;

    /** The 3 x 3 rotation matrix of the head, row-major, in double. */
    std::array<double, 9> matrix () const noexcept;
    /** What the sound field must undergo for the scene to stay put: the inverse rotation as the module's
        row-major float matrix (rows give X', Y', Z'), for RotationState::setHead. */
    RotationState::Matrix fieldMatrix () const noexcept;
    /** The direction the nose points in, in room axes (a unit vector). */
    std::array<double, 3> viewDirection () const noexcept;

private:
    explicit HeadOrientation (const std::array<double, 4>& components) noexcept : q (components) {}

    std::array<double, 4> q{1.0, 0.0, 0.0, 0.0};
};
