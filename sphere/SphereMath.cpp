/*
 * Implements the single-precision vector and matrix arithmetic of the sphere view on plain arrays.
 * rotateVector and rotationMatrix both use the right-handed rotation about a normalised axis, one
 * applying it to a vector, the other storing it as a column-major matrix that multiplyMatrix
 * composes. viewPointOf and directionUnderViewPoint map between scene directions and the square
 * viewport under a pure rotation and the identity projection.
 */
#include "sphere/SphereMath.h"

#include <cmath>

namespace sphere
{
    float length (const Vec3& v)
    {
        return std::sqrt (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }

    Vec3 cross (const Vec3& a, const Vec3& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }

    void rotateVector (Vec3& v, float angle, const Vec3& axis)
    {
        const auto len = length (v);
        if (len < smallLength || std::abs (angle) < smallLength)
            return;

        const auto k = normalisedOrSame (axis);
        // Rotating the unit vector and scaling back by len keeps the length as it was. Example: v
        // = (0, 0, -1) turned by pi/2 about (0, 1, 0) gives c = 0, s = 1, t = 1 and the result
        // (-1, 0, 0).
        const Vec3 u{v[0] / len, v[1] / len, v[2] / len};
        const auto c = std::cos (angle), s = std::sin (angle), t = 1.0f - c;

        const auto x =
            (k[0] * k[0] * t + c) * u[0] + (k[0] * k[1] * t - k[2] * s) * u[1] + (k[0] * k[2] * t + k[1] * s) * u[2];
        const auto y =
            (k[0] * k[1] * t + k[2] * s) * u[0] + (k[1] * k[1] * t + c) * u[1] + (k[1] * k[2] * t - k[0] * s) * u[2];
        const auto z =
            (k[0] * k[2] * t - k[1] * s) * u[0] + (k[1] * k[2] * t + k[0] * s) * u[1] + (k[2] * k[2] * t + c) * u[2];
        v = {len * x, len * y, len * z};
    }

    bool setVectorLength (Vec3& v, float newLength)
    {
        const auto len = length (v);
        if (len < smallLength)
            return false;
        const auto scale = newLength / len;
        v = {v[0] * scale, v[1] * scale, v[2] * scale};
        return true;
    }

    Vec3 normalisedOrSame (Vec3 v)
    {
        setVectorLength (v, 1.0f);
        return v;
    }

    Matrix4 identityMatrix ()
    {
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    Matrix4 rotationMatrix (float angle, const Vec3& axis)
    {
        const auto c = std::cos (angle), s = std::sin (angle);
        auto m = identityMatrix ();

        // Exact unit axes take a shortcut that sets only the four changed entries; any other axis,
        // (2, 0, 0) included, goes through the general formula below.
        if (axis == Vec3{1, 0, 0})
        {
            m[5] = c, m[10] = c, m[6] = s, m[9] = -s;
            return m;
        }
        if (axis == Vec3{0, 1, 0})
        {
            m[0] = c, m[10] = c, m[8] = s, m[2] = -s;
            return m;
        }
        if (axis == Vec3{0, 0, 1})
        {
            m[0] = c, m[5] = c, m[1] = s, m[4] = -s;
            return m;
        }

        auto a = axis;
        if (length (a) != 1.0f)
            setVectorLength (a, 1.0f);
        const auto x = a[0], y = a[1], z = a[2], t = 1.0f - c;
        m[0] = x * x * t + c;
        m[1] = x * y * t + z * s;
        m[2] = x * z * t - y * s;
        m[4] = x * y * t - z * s;
        m[5] = y * y * t + c;
        m[6] = y * z * t + x * s;
        m[8] = x * z * t + y * s;
        m[9] = y * z * t - x * s;
        m[10] = z * z * t + c;
        return m;
    }

    Matrix4 multiplyMatrix (const Matrix4& a, const Matrix4& b)
    {
        Matrix4 m{};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += a[(size_t)(4 * k + r)] * b[(size_t)(4 * c + k)];
                m[(size_t)(4 * c + r)] = sum;
            }
        return m;
    }

    std::array<float, 2> viewPointOf (const Matrix4& view, const Vec3& p)
    {
        // Only the first two rows of the upper-left 3 x 3 are used, so translation and depth drop
        // out.
        return {view[0] * p[0] + view[4] * p[1] + view[8] * p[2], view[1] * p[0] + view[5] * p[1] + view[9] * p[2]};
    }

    Vec3 directionUnderViewPoint (const Matrix4& view, float x, float y, float radius)
    {
        Vec3 eye{x, y, 0.0f};
        const auto across = x * x + y * y;
        // Outside the disc the point is pulled onto the rim with depth 0: radius 1 and (3, 4) give
        // (0.6, 0.8, 0). Inside it, (0.6, 0) gets depth -0.8.
        if (across >= radius * radius)
            setVectorLength (eye, radius);
        else
            // The identity projection keeps eye z as depth, so the nearer half has z < 0.
            eye[2] = -std::sqrt (radius * radius - across);

        // The view is a rotation: its transpose turns eye coordinates back into the scene's.
        Vec3 p{view[0] * eye[0] + view[1] * eye[1] + view[2] * eye[2],
               view[4] * eye[0] + view[5] * eye[1] + view[6] * eye[2],
               view[8] * eye[0] + view[9] * eye[1] + view[10] * eye[2]};
        return normalisedOrSame (p);
    }
} // namespace sphere
