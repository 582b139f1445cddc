#pragma once

#include <array>
#include <cmath>

/** Rotations in double precision, written out from their closed forms, that the sphere tests check the
    view's float matrices and projections against. Angles in radians, right-handed. */
namespace RotationMatrices
{
    /** A 3 x 3 matrix, row-major. */
    using M3 = std::array<std::array<double, 3>, 3>;

    inline M3 mul (const M3& a, const M3& b)
    {
        M3 m{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    m[r][c] += a[r][k] * b[k][c];
        return m;
    }
    inline M3 rotX (double a)
    {
        return {{{1, 0, 0}, {0, std::cos (a), -std::sin (a)}, {0, std::sin (a), std::cos (a)}}};
    }
    inline M3 rotY (double a)
    {
        return {{{std::cos (a), 0, std::sin (a)}, {0, 1, 0}, {-std::sin (a), 0, std::cos (a)}}};
    }
    inline M3 rotZ (double a)
    {
        return {{{std::cos (a), -std::sin (a), 0}, {std::sin (a), std::cos (a), 0}, {0, 0, 1}}};
    }
} // namespace RotationMatrices
