/*
 * Sweeps a vector perpendicular to the axis around it, emitting one vertex on each side of the
 * band's centre plane at each step, so that consecutive pairs form a triangle strip.
 */
#include "sphere/AxisRing.h"

AxisRing makeAxisRing (sphere::Vec3 axis, float width, float radius)
{
    // Half the width divided by the axis length, so offset steps half the width along the axis
    // whatever the axis's length.
    const auto halfOverLength = width * 0.5f / sphere::length (axis);
    const sphere::Vec3 offset{halfOverLength * axis[0], halfOverLength * axis[1], halfOverLength * axis[2]};

    // Any direction perpendicular to the axis starts the ring; (0, 1, 2) keeps it off the axis for the unit axes.
    auto q = sphere::cross (axis, {axis[0], axis[1] + 1.0f, axis[2] + 2.0f});
    sphere::setVectorLength (q, radius);

    AxisRing ring;
    ring.positions.reserve (3 * AxisRing::vertexCount);
    ring.normals.reserve (3 * AxisRing::vertexCount);
    for (int k = 0; k < AxisRing::vertexCount / 2; ++k)
    {
        // Both vertices of a pair share the outward normal of q.
        const auto n = sphere::normalisedOrSame (q);
        for (const float side : {1.0f, -1.0f})
        {
            for (std::size_t i = 0; i < 3; ++i)
                ring.positions.push_back (q[i] + side * offset[i]);
            ring.normals.insert (ring.normals.end (), n.begin (), n.end ());
        }
        // The step 0.03141593 is 2π/200. The 201st pair therefore lands at a full turn and repeats
        // the first.
        sphere::rotateVector (q, 0.03141593f, axis);
    }
    return ring;
}
