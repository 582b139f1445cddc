// Geometry of the sphere view, checked without a display against closed forms computed in double precision.
#include "RotationMatrices.h"

#include "sphere/AxisRing.h"
#include "sphere/SceneItem.h"
#include "sphere/SphereMesh.h"
#include "sphere/SphereScene.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace RotationMatrices;
using sphere::Vec3;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // A double-precision vector, so that reference values carry far less rounding than the float
    // data under test.
    struct D3
    {
        double x, y, z;
    };

    // Reads three consecutive floats starting at v; callers pass &array[3 * i] to get element i.
    // Widening float to double is exact.
    D3 toD (const float* v)
    {
        return {v[0], v[1], v[2]};
    }
    D3 sub (D3 a, D3 b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    D3 add (D3 a, D3 b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    D3 scale (D3 a, double s)
    {
        return {a.x * s, a.y * s, a.z * s};
    }
    double dot (D3 a, D3 b)
    {
        return a.x * b.x + a.y * b.y + a.z * b.z;
    }
    double len (D3 a)
    {
        return std::sqrt (dot (a, a));
    }
    // A right-handed cross product. For a, b, c counter-clockwise as seen from one side, (b - a) x
    // (c - a) points toward that side.
    D3 crossD (D3 a, D3 b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    /** The 3 x 3 part of a column-major 4 x 4 matrix equals m, and the rest is (0, 0, 0, 1). */
    void expectMatrix (const sphere::Matrix4& actual, const M3& m, double tolerance)
    {
        // In a column-major 4 x 4 matrix, row r and column c sit at index 4 * c + r; for example,
        // row 1, column 2 is index 9.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR (actual[(size_t)(4 * c + r)], m[r][c], tolerance) << "row " << r << " column " << c;
        // Indices 3, 7 and 11 are the bottom row and 12 to 14 are the translation column. They
        // must be exactly zero, not merely close to it.
        for (const int i : {3, 7, 11, 12, 13, 14})
            EXPECT_EQ (actual[(size_t)i], 0.0f);
        EXPECT_EQ (actual[15], 1.0f);
    }
} // namespace

// With 36 longitude steps and 18 latitude steps there are 19 rings of 37 vertices, 703 in all,
// with the seam column repeated so that u reaches 1. The two pole stacks have one triangle per
// step and the 16 stacks between them have two: 36 * (2 + 2 * 16) = 1224 triangles, or 3672
// indices. Eight floats per vertex give a 32-byte stride.
TEST (SphereMesh, CountsTrianglesAndVerticesMatchTheUvSphere)
{
    const SphereMesh mesh (0.9f, 36, 18, true);
    ASSERT_EQ (mesh.vertices.size (), 703u * 3);
    ASSERT_EQ (mesh.normals.size (), 703u * 3);
    ASSERT_EQ (mesh.texCoords.size (), 703u * 2);
    ASSERT_EQ (mesh.indices.size (), 3672u);
    ASSERT_EQ (mesh.interleavedVertices.size (), 703u * 8);
    EXPECT_EQ (mesh.interleavedStride, 32);

    // The first triangle below the +z pole and the last one above the -z pole.
    EXPECT_EQ ((std::array<std::uint32_t, 3>{mesh.indices[0], mesh.indices[1], mesh.indices[2]}),
               (std::array<std::uint32_t, 3>{1, 37, 38}));
    // Ring 17 starts at 17 * 37 = 629 and ring 18 at 666. The last triangle uses step 35: 629 + 35
    // = 664, the pole-ring vertex 666 + 35 = 701, and 629 + 36 = 665.
    EXPECT_EQ ((std::array<std::uint32_t, 3>{mesh.indices[3669], mesh.indices[3670], mesh.indices[3671]}),
               (std::array<std::uint32_t, 3>{664, 701, 665}));

    for (int i = 0; i <= 18; ++i)
        for (int j = 0; j <= 36; ++j)
        {
            // Vertex index is ring * 37 + column; for example, ring 1, column 0 is 37, which is
            // the second index of the first triangle.
            const auto v = (size_t)(i * 37 + j);
            // Latitude runs from +90 degrees at ring 0 down to -90 degrees at ring 18. Columns 0
            // and 36 share a position but differ in u.
            const double latitude = pi / 2 - i * pi / 18, longitude = j * 2 * pi / 36;
            const D3 expected{0.9 * std::cos (latitude) * std::cos (longitude),
                              0.9 * std::cos (latitude) * std::sin (longitude), 0.9 * std::sin (latitude)};
            const auto p = toD (&mesh.vertices[3 * v]);
            EXPECT_NEAR (len (sub (p, expected)), 0.0, 2e-6) << "vertex " << v;
            // Each normal must be the unit radial direction, which is the expected position
            // divided by the radius 0.9.
            EXPECT_NEAR (len (sub (toD (&mesh.normals[3 * v]), scale (expected, 1 / 0.9))), 0.0, 2e-6);
            // u = j / 36 and v = i / 18, so v grows from the +z pole downward.
            EXPECT_FLOAT_EQ (mesh.texCoords[2 * v], (float)j / 36.0f);
            EXPECT_FLOAT_EQ (mesh.texCoords[2 * v + 1], (float)i / 18.0f);
            // The interleaved copy holds the same vertex, normal and texture coordinate.
            for (size_t k = 0; k < 3; ++k)
            {
                // The per-vertex layout is x, y, z, nx, ny, nz, u, v, matching the 32-byte stride.
                // EXPECT_EQ requires the copies to be bit-identical.
                EXPECT_EQ (mesh.interleavedVertices[8 * v + k], mesh.vertices[3 * v + k]);
                EXPECT_EQ (mesh.interleavedVertices[8 * v + 3 + k], mesh.normals[3 * v + k]);
            }
            EXPECT_EQ (mesh.interleavedVertices[8 * v + 6], mesh.texCoords[2 * v]);
            EXPECT_EQ (mesh.interleavedVertices[8 * v + 7], mesh.texCoords[2 * v + 1]);
        }
}

TEST (SphereMesh, EveryTriangleIsCounterClockwiseSeenFromOutside)
{
    // Culling the front faces shows the inside of the far half only if every front face looks outward.
    const SphereMesh mesh (0.9f, 36, 18, true);
    for (size_t t = 0; t < mesh.indices.size (); t += 3)
    {
        const auto a = toD (&mesh.vertices[3 * mesh.indices[t]]);
        const auto b = toD (&mesh.vertices[3 * mesh.indices[t + 1]]);
        const auto c = toD (&mesh.vertices[3 * mesh.indices[t + 2]]);
        const auto normal = crossD (sub (b, a), sub (c, a));
        EXPECT_GT (len (normal), 1e-6) << "degenerate triangle " << t / 3;
        // The sphere is centred at the origin, so a + b + c points outward from the triangle. A
        // positive dot product therefore means the triangle is counter-clockwise seen from
        // outside.
        EXPECT_GT (dot (normal, add (add (a, b), c)), 0.0) << "triangle " << t / 3 << " faces inward";
    }
}

TEST (SphereMath, RotateVectorMatchesClosedForms)
{
    struct Case
    {
        const char* name;
        Vec3 v;
        float angle;
        Vec3 axis;
        Vec3 expected;
    };
    // Turning (0.3, -0.4, 0.5) about y by 5e-6 would shift x by about 2.5e-6, beyond the 2e-6
    // tolerance, so only skipping tiny angles keeps the second case unchanged. A third turn about
    // (1, 1, 1) maps x to y, y to z and z to x, so (1, 2, 3) becomes (3, 1, 2). The unnormalised
    // axes show that the axis length does not matter.
    const Case cases[] = {
        {"zero angle", {0.3f, -0.4f, 0.5f}, 0.0f, {0, 1, 0}, {0.3f, -0.4f, 0.5f}},
        {"angle below the threshold", {0.3f, -0.4f, 0.5f}, 5e-6f, {0, 1, 0}, {0.3f, -0.4f, 0.5f}},
        {"zero vector", {0, 0, 0}, 1.0f, {0, 1, 0}, {0, 0, 0}},
        {"quarter turn about z", {1, 0, 0}, (float)(pi / 2), {0, 0, 1}, {0, 1, 0}},
        {"unnormalised axis", {2, 0, 0}, (float)(pi / 2), {0, 0, 5}, {0, 2, 0}},
        {"negative turn about x", {0, 1, 0}, (float)(-pi / 2), {1, 0, 0}, {0, 0, -1}},
        {"third turn about the diagonal cycles the axes", {1, 2, 3}, (float)(2 * pi / 3), {1, 1, 1}, {3, 1, 2}},
        {"about its own direction", {0, 0, 3}, 1.0f, {0, 0, 1}, {0, 0, 3}},
    };
    for (const auto& c : cases)
    {
        auto v = c.v;
        sphere::rotateVector (v, c.angle, c.axis);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (v[i], c.expected[i], 2e-6) << c.name << ", component " << i;
    }
}

TEST (SphereMath, SetVectorLengthRefusesTheZeroVector)
{
    // Both the zero vector and a length of 1e-6 are refused with false, and the vector is left
    // untouched.
    Vec3 zero{0, 0, 0}, tiny{1e-6f, 0, 0}, v{3, 4, 0};
    EXPECT_FALSE (sphere::setVectorLength (zero, 2.0f));
    EXPECT_EQ (zero, (Vec3{0, 0, 0}));
    EXPECT_FALSE (sphere::setVectorLength (tiny, 2.0f));
    EXPECT_EQ (tiny, (Vec3{1e-6f, 0, 0}));
    // (3, 4, 0) has length 5, so scaling it to length 10 doubles it to (6, 8, 0).
    EXPECT_TRUE (sphere::setVectorLength (v, 10.0f));
    EXPECT_NEAR (v[0], 6.0f, 1e-6);
    EXPECT_NEAR (v[1], 8.0f, 1e-6);
}

TEST (SphereMath, RotationMatricesAreColumnMajorAndRightHanded)
{
    struct Case
    {
        const char* name;
        float angle;
        Vec3 axis;
        M3 expected;
    };
    const Case cases[] = {
        {"x", 0.7f, {1, 0, 0}, rotX (0.7)},
        {"y", -1.2f, {0, 1, 0}, rotY (-1.2)},
        {"z", 2.5f, {0, 0, 1}, rotZ (2.5)},
        {"unnormalised x", 0.7f, {3, 0, 0}, rotX (0.7)},
        {"diagonal", (float)(2 * pi / 3), {1, 1, 1}, {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectMatrix (sphere::rotationMatrix (c.angle, c.axis), c.expected, 2e-6);
    }

    // The product applies the right-hand factor first.
    const auto product =
        sphere::multiplyMatrix (sphere::rotationMatrix (0.4f, {0, 0, 1}), sphere::rotationMatrix (1.1f, {1, 0, 0}));
    // multiplyMatrix(A, B) must equal A * B, so when the product is applied to a vector, B acts
    // first.
    expectMatrix (product, mul (rotZ (0.4), rotX (1.1)), 2e-6);
}

TEST (SphereScene, BaseAndViewMatricesTurnTheSceneOppositeToTheHead)
{
    // The reference base matrix turns 225 degrees about y first, then tilts -33.3 degrees about x,
    // because the right-hand factor acts first.
    const auto base = mul (rotX (-33.3 * pi / 180), rotY (225 * pi / 180));
    SphereScene scene;
    expectMatrix (scene.getBaseMatrix (), base, 2e-6);
    expectMatrix (scene.getViewMatrix (), base, 2e-6);

    struct Case
    {
        double horizontal, vertical, roll;
    };
    for (const auto& c : {Case{pi / 2, 0, 0}, Case{0.3, -0.2, 0.9}, Case{-2.0, 1.0, -0.5}})
    {
        scene.setViewRotation (c.horizontal, c.vertical, c.roll);
        // The view appends the negated angles to the base, so applied to a vector the roll about z
        // acts first, then the horizontal turn about y, then the vertical turn about x, and the
        // base last. Three more float products justify the looser 1e-5 tolerance.
        expectMatrix (scene.getViewMatrix (),
                      mul (mul (mul (base, rotX (-c.vertical)), rotY (-c.horizontal)), rotZ (-c.roll)), 1e-5);
    }

    // Turning the head 90 degrees (toward the listener's right) brings the front label's direction to the left one's.
    const auto turned = mul (rotY (-pi / 2), M3{{{0.15, 0, 0}, {0.1, 0, 0}, {-1, 0, 0}}});
    EXPECT_NEAR (turned[0][0], 1.0, 1e-12);
    EXPECT_NEAR (turned[1][0], 0.1, 1e-12);
    EXPECT_NEAR (turned[2][0], 0.15, 1e-12);
}

// Points on the vertical axis, one inside the sphere and one off every axis are included. (0, 0.2,
// 0) must be pushed out to (0, 0.9, 0). The half size 0.5 * 0.35 * 0.9 = 0.1575 gives a side of
// 0.315.
TEST (SceneItem, BillboardsAreSquaresFacingOutwardEvenOnTheVerticalAxis)
{
    const Vec3 positions[] = {{0, 1, 0}, {0, -1, 0}, {0, 0.2f, 0}, {1, 0.1f, 0.15f}, {0, 0, -1}, {0.6f, -0.2f, 0.7f}};
    for (const auto& position : positions)
    {
        SCOPED_TRACE (::testing::Message () << position[0] << ", " << position[1] << ", " << position[2]);
        SceneItem item;
        item.halfWidth = item.halfHeight = 0.5f * 0.35f * 0.9f;
        item.position = position;
        item.radius = 0.9f;
        updateBillboard (item);

        ASSERT_EQ (item.vertices.size (), 12u);
        // The expected centre is the given position scaled to length 0.9, which updateBillboard
        // must also write back into item.position.
        const auto centre = scale (toD (position.data ()), 0.9 / len (toD (position.data ())));
        EXPECT_NEAR (len (sub (toD (item.position.data ()), centre)), 0.0, 1e-6);

        const auto v0 = toD (&item.vertices[0]), v1 = toD (&item.vertices[3]);
        const auto v2 = toD (&item.vertices[6]), v3 = toD (&item.vertices[9]);
        const auto side = 2.0 * item.halfWidth;
        EXPECT_NEAR (len (sub (v1, v0)), side, 1e-6);
        EXPECT_NEAR (len (sub (v2, v0)), side, 1e-6);
        // The diagonal of the square is side * sqrt(2), about 0.445 here.
        EXPECT_NEAR (len (sub (v3, v0)), side * std::sqrt (2.0), 1e-6);
        EXPECT_NEAR (dot (sub (v1, v0), sub (v2, v0)), 0.0, 1e-6);
        // A strip: v3 closes the square opposite v0, and the centre is the middle of the corners.
        EXPECT_NEAR (len (sub (add (v0, v3), add (v1, v2))), 0.0, 1e-6);
        EXPECT_NEAR (len (sub (scale (add (v0, v3), 0.5), centre)), 0.0, 1e-6);
        // Tangent to the sphere, and every normal points outward from the centre.
        for (const auto& corner : {v0, v1, v2, v3})
            EXPECT_NEAR (dot (sub (corner, centre), centre), 0.0, 1e-6);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (len (sub (toD (&item.normals[3 * k]), scale (centre, 1 / 0.9))), 0.0, 1e-6);
        // Corners v0 to v3 get (0, 1), (1, 1), (0, 0) and (1, 0).
        EXPECT_EQ (item.texCoords, (std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}));

        // Moving it rewrites the same arrays.
        const auto* before = item.vertices.data ();
        item.position = {0.2f, 0.3f, -0.9f};
        updateBillboard (item);
        // An unchanged data pointer shows the vertex array was overwritten in place rather than
        // reallocated.
        EXPECT_EQ (item.vertices.data (), before);
    }
}

TEST (SceneItem, ArrowPointsFromTheCentreToTheSphere)
{
    // Three triangles give 9 vertices. The colour is the four floats 0.1, 0.2, 0.3 and 1.0, and
    // the arrow has no texture coordinates and texture id 0.
    const auto arrow = makeArrow ({0.3f, 0, -0.5f}, 0.1f, 0.2f, 0.3f, 1.0f, 0.9f);
    ASSERT_EQ (arrow->vertexCount, 9);
    ASSERT_TRUE (arrow->colour.has_value ());
    EXPECT_EQ (*arrow->colour, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_TRUE (arrow->texCoords.empty ());
    EXPECT_EQ (arrow->textureId, 0u);

    // The unit direction is (0.3, 0, -0.5) divided by sqrt(0.34), about 0.583. The tip, vertex 8
    // at float index 24, lies at 0.9 along it.
    const D3 d = scale (D3{0.3, 0, -0.5}, 1 / std::sqrt (0.34));
    const auto tip = toD (&arrow->vertices[24]);
    EXPECT_NEAR (len (sub (tip, scale (d, 0.9))), 0.0, 1e-6);
    // Flat: every vertex lies in the horizontal plane of the direction, with the normal across it.
    for (size_t k = 0; k < 9; ++k)
    {
        EXPECT_NEAR (arrow->vertices[3 * k + 1], 0.0f, 1e-7);
        EXPECT_NEAR (len (sub (toD (&arrow->normals[3 * k]), D3{0, 1, 0})), 0.0, 1e-6);
    }
    // The shaft's half width and the head's.
    EXPECT_NEAR (len (toD (&arrow->vertices[0])), 0.9 * 0.0095, 1e-7);
    EXPECT_NEAR (len (sub (toD (&arrow->vertices[18]), scale (d, 0.9 * 0.85))), 0.9 * 0.08, 1e-6);
}

TEST (AxisRing, BandClosesOnItselfWithRadialNormals)
{
    const Vec3 axes[] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 2, 2}};
    for (const auto& axis : axes)
    {
        SCOPED_TRACE (::testing::Message () << axis[0] << ", " << axis[1] << ", " << axis[2]);
        // The 402 vertices form 201 outer and inner pairs. Pair 200 starts at float 1200 = 6 * 200
        // and repeats pair 0, which closes the band.
        const auto ring = makeAxisRing (axis, 0.035f * 0.9f, 0.9f);
        ASSERT_EQ (ring.positions.size (), 402u * 3);
        ASSERT_EQ (ring.normals.size (), 402u * 3);

        for (size_t k = 0; k < 6; ++k)
            EXPECT_NEAR (ring.positions[1200 + k], ring.positions[k], 1e-5);

        // The axis is normalised for the checks; for example, (1, 2, 2) has length 3 and becomes
        // (1/3, 2/3, 2/3).
        const auto a = scale (toD (axis.data ()), 1 / len (toD (axis.data ())));
        for (size_t k = 0; k < 201; ++k)
        {
            const auto outer = toD (&ring.positions[6 * k]), inner = toD (&ring.positions[6 * k + 3]);
            const auto q = scale (add (outer, inner), 0.5);
            EXPECT_NEAR (len (q), 0.9, 1e-5);
            EXPECT_NEAR (dot (q, a), 0.0, 1e-5);
            // Outer minus inner must equal the unit axis times the width 0.035 * 0.9 = 0.0315, so
            // the band lies across the circle, along the axis.
            EXPECT_NEAR (len (sub (sub (outer, inner), scale (a, 0.035 * 0.9))), 0.0, 1e-6);
            // Consecutive points are 1/200 of a turn apart.
            if (k > 0)
            {
                const auto previous =
                    scale (add (toD (&ring.positions[6 * k - 6]), toD (&ring.positions[6 * k - 3])), 0.5);
                // Points 2 * pi / 200 apart on a circle of radius 0.9 are a chord 2 * 0.9 * sin(pi
                // / 200), about 0.0141, apart.
                EXPECT_NEAR (len (sub (q, previous)), 2 * 0.9 * std::sin (pi / 200), 1e-5);
            }
            // Both vertices of a pair share the radial normal of their midpoint.
            for (const size_t vertex : {2 * k, 2 * k + 1})
                EXPECT_NEAR (len (sub (toD (&ring.normals[3 * vertex]), scale (q, 1 / 0.9))), 0.0, 1e-5);
        }
    }
}

TEST (SphereScene, PointersAndTheirAnglesFollowTheToolbarValues)
{
    SphereScene scene;
    // Fresh: 45 degrees to the front-left and to the front-right.
    auto angles = scene.getPointerAngles ();
    EXPECT_NEAR (angles.leftElevation, 0.0, 1e-6);
    EXPECT_NEAR (angles.leftAzimuth, pi / 4, 1e-6);
    EXPECT_NEAR (angles.rightElevation, 0.0, 1e-6);
    EXPECT_NEAR (angles.rightAzimuth, -pi / 4, 1e-6);

    struct Case
    {
        double elevation, turn, expectedAzimuth;
    };
    // The azimuth is wrapped, so a turn of 2 * pi - 1 reads back as -1. The 2e-3 tolerance allows
    // for the last case: at 1e-3 below the pole the horizontal part is only about 1e-3 long, so
    // float rounding moves the azimuth far more.
    for (const auto& c : {Case{0.3, 2 * pi - 1.0, -1.0}, Case{-0.5, 2.0, 2.0}, Case{pi / 2 - 1e-3, 0.4, 0.4}})
    {
        scene.setLeftPointer (c.elevation, c.turn);
        scene.setRightPointer (-c.elevation, c.turn);
        angles = scene.getPointerAngles ();
        EXPECT_NEAR (angles.leftElevation, c.elevation, 2e-6);
        EXPECT_NEAR (angles.leftAzimuth, c.expectedAzimuth, 2e-3);
        EXPECT_NEAR (angles.rightElevation, -c.elevation, 2e-6);
        EXPECT_NEAR (angles.rightAzimuth, c.expectedAzimuth, 2e-3);
    }
    // Straight up: the azimuth is undefined, the elevation is not.
    scene.setLeftPointer (pi / 2, 1.0);
    // At exactly pi / 2 only the elevation is checked, since no azimuth can be read back there.
    EXPECT_NEAR (scene.getPointerAngles ().leftElevation, pi / 2, 1e-6);
}

TEST (SphereMath, APointOfTheViewPicksTheSphereUnderItOnTheNearHalfOrTheRim)
{
    const auto base = mul (rotX (-33.3 * pi / 180), rotY (225 * pi / 180));
    const SphereScene scene;
    const auto& view = scene.getBaseMatrix ();
    const float r = SphereScene::radius;
    // eyeOf applies the base rotation to a direction. sceneOf applies its transpose, which is the
    // inverse because base is a rotation.
    const auto eyeOf = [&] (const D3& d)
    {
        return D3{base[0][0] * d.x + base[0][1] * d.y + base[0][2] * d.z,
                  base[1][0] * d.x + base[1][1] * d.y + base[1][2] * d.z,
                  base[2][0] * d.x + base[2][1] * d.y + base[2][2] * d.z};
    };
    const auto sceneOf = [&] (const D3& e) // the transpose: eye back to scene
    {
        return D3{base[0][0] * e.x + base[1][0] * e.y + base[2][0] * e.z,
                  base[0][1] * e.x + base[1][1] * e.y + base[2][1] * e.z,
                  base[0][2] * e.x + base[1][2] * e.y + base[2][2] * e.z};
    };

    // Directions on both halves: a near one comes back as itself, a far one as its mirror on the near half.
    for (const auto& [azimuth, elevation] : {std::pair{-135.0, 0.0},
                                             {-90.0, 0.0},
                                             {180.0, 30.0},
                                             {-150.0, -40.0},
                                             {45.0, 0.0},
                                             {0.0, 10.0},
                                             {90.0, 60.0},
                                             {-20.0, -70.0}})
    {
        const auto a = azimuth * pi / 180, e = elevation * pi / 180;
        // Azimuth 0 with elevation 0 gives (0, 0, -1), azimuth 90 gives (1, 0, 0), and elevation
        // 90 gives (0, 1, 0).
        const D3 d{std::sin (a) * std::cos (e), std::sin (e), -std::cos (a) * std::cos (e)};
        const auto eye = eyeOf (d);
        const auto at = sphere::viewPointOf (view, {float (r * d.x), float (r * d.y), float (r * d.z)});
        // The view point is r times the eye-space x and y, so depth is dropped and a point and its
        // mirror through the view plane map to the same point.
        EXPECT_NEAR (at[0], r * eye.x, 1e-5) << azimuth << ", " << elevation;
        EXPECT_NEAR (at[1], r * eye.y, 1e-5) << azimuth << ", " << elevation;

        const auto picked = sphere::directionUnderViewPoint (view, at[0], at[1], r);
        // Negative eye z is the near half, where picking returns the direction itself. A far
        // direction shares its view point with the mirror that has eye z negated, so that mirror
        // is expected instead.
        const auto expected = eye.z < 0 ? d : sceneOf ({eye.x, eye.y, -eye.z});
        // Near the rim, a small error in x or y moves the recovered depth a lot, hence the looser
        // 2e-3 tolerance.
        EXPECT_NEAR (picked[0], expected.x, 2e-3) << azimuth << ", " << elevation;
        EXPECT_NEAR (picked[1], expected.y, 2e-3) << azimuth << ", " << elevation;
        EXPECT_NEAR (picked[2], expected.z, 2e-3) << azimuth << ", " << elevation;
    }

    // Off the sphere: the rim point on the way to the mouse.
    const auto rim = sphere::directionUnderViewPoint (view, 0.0f, -1.0f, r);
    const auto expected = sceneOf ({0, -1, 0});
    EXPECT_NEAR (rim[0], expected.x, 1e-5);
    EXPECT_NEAR (rim[1], expected.y, 1e-5);
    EXPECT_NEAR (rim[2], expected.z, 1e-5);
}
