/*
 * Implements the head-orientation quaternion. The factories build unit quaternions from angles or
 * raw components, and the product and inverse compose and undo rotations. matrix derives the
 * rotation matrix, from which fieldMatrix reads the transpose for the sound field and
 * viewDirection reads the first column.
 */
#include "player/HeadOrientation.h"

#include <cmath>

namespace
{
    constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;

    // Builds a half-angle quaternion about axis index 1, 2 or 3 (x, y, z): 90 degrees about z
    // gives (0.7071, 0, 0, 0.7071).
    std::array<double, 4> aboutAxis (int axis, double degrees) noexcept
    {
        const double half = 0.5 * degrees * radiansPerDegree;
        std::array<double, 4> components{std::cos (half), 0.0, 0.0, 0.0};
        components[(size_t)axis] = std::sin (half);
        return components;
    }
} // namespace

HeadOrientation HeadOrientation::fromYawPitchRoll (double yaw, double pitch, double roll) noexcept
{
    // The rightmost factor acts first on a vector. Roll, then pitch, then yaw in room axes equals
    // yaw, pitch, roll each taken about the axes already turned.
    return HeadOrientation (aboutAxis (3, yaw)) * HeadOrientation (aboutAxis (2, pitch)) *
           HeadOrientation (aboutAxis (1, roll));
}

std::optional<HeadOrientation> HeadOrientation::fromComponents (double w, double x, double y, double z) noexcept
{
    if (!std::isfinite (w) || !std::isfinite (x) || !std::isfinite (y) || !std::isfinite (z))
        return std::nullopt;
    // Components near the float range would overflow the squares: scale first.
    const double largest = std::max ({std::abs (w), std::abs (x), std::abs (y), std::abs (z)});
    if (largest < 1e-6)
        return std::nullopt;
    // After the scale, the largest component is 1 and the length lies between 1 and 2, so largest
    // * length is the original length: (2, 0, 0, 0) becomes the identity.
    w /= largest, x /= largest, y /= largest, z /= largest;
    const double length = std::sqrt (w * w + x * x + y * y + z * z);
    if (largest * length < 1e-6)
        return std::nullopt;
    return HeadOrientation ({w / length, x / length, y / length, z / length});
}

HeadOrientation HeadOrientation::inverse () const noexcept
{
    // The conjugate, which undoes a unit quaternion.
    return HeadOrientation ({q[0], -q[1], -q[2], -q[3]});
}

HeadOrientation HeadOrientation::operator* (const HeadOrientation& o) const noexcept
{
    const auto& a = q;
    const auto& b = o.q;
    return HeadOrientation (
        {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3], a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
         a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1], a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]});
}

std::array<double, 9> HeadOrientation::matrix () const noexcept
{
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    return {1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z),       2.0 * (x * z + w * y),
            2.0 * (x * y + w * z),       1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x),
            2.0 * (x * z - w * y),       2.0 * (y * z + w * x),       1.0 - 2.0 * (x * x + y * y)};
}

RotationState::Matrix HeadOrientation::fieldMatrix () const noexcept
{
    const auto m = matrix ();
    RotationState::Matrix transposed{};
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            transposed[row * 3 + column] = float (m[column * 3 + row]);
    return transposed;
}

std::array<double, 3> HeadOrientation::viewDirection () const noexcept
{
    const auto m = matrix ();
    // The first column is where the head's X axis, the nose, lands: a yaw of 90 gives (0, 1, 0).
    return {m[0], m[3], m[6]};
}
