#pragma once

#include <array>

/** Vector and matrix helpers of the sphere view. Pure functions, callable from any thread.
    A vector is (x, y, z); a matrix is 4 x 4 in column-major order (row r, column c at index 4 * c + r), the order
    glLoadMatrixf expects. Angles are radians. Lengths and angles below smallLength count as zero. */
namespace sphere
{
    using Vec3 = std::array<float, 3>;
    using Matrix4 = std::array<float, 16>;

    /** Single-precision pi, one unit in the last place below the float nearest to pi (bit pattern 0x40490FDA). */
    constexpr float PI = 3.1415926f;
    constexpr float smallLength = 1.0e-5f;

    float length (const Vec3& v);
    Vec3 cross (const Vec3& a, const Vec3& b);

    /** Turns v about the axis through the origin, right-handed (counter-clockwise seen from the axis tip). v keeps its
        length; nothing happens when |v| or |angle| is below smallLength. The axis need not be unit length. */
    void rotateVector (Vec3& v, float angle, const Vec3& axis);

    /** Scales v to the given length; false and v unchanged when |v| is below smallLength. */
    bool setVectorLength (Vec3& v, float newLength);

    /** v scaled to unit length, or v itself when shorter than smallLength. */
    Vec3 normalisedOrSame (Vec3 v);

    Matrix4 identityMatrix ();

    /** Right-handed 4 x 4 rotation about the axis; last row and column (0, 0, 0, 1). */
    Matrix4 rotationMatrix (float angle, const Vec3& axis);

    /** a * b (apply b first). Transforms accumulate as m = multiplyMatrix (m, r). */
    Matrix4 multiplyMatrix (const Matrix4& a, const Matrix4& b);

    /** Where point p (scene coordinates) lands through the view's rotation and the identity projection: x right and
        y up, -1 .. 1 across the viewport. */
    std::array<float, 2> viewPointOf (const Matrix4& view, const Vec3& p);

    /** The unit direction (scene coordinates) of the point of a sphere about the origin seen at view point (x, y):
        on the half nearer the viewer (the smaller depth), or on the rim nearest (x, y) when it lies outside the
        sphere. The inverse of viewPointOf for the sphere's near half; view is a rotation. */
    Vec3 directionUnderViewPoint (const Matrix4& view, float x, float y, float radius);
} // namespace sphere
