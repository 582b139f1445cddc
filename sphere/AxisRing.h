#pragma once

#include "sphere/SphereMath.h"

#include <cstddef>
#include <vector>

/** A band of the given width lying on a sphere of the given radius around an axis through the origin: 402 positions
    and 402 normals (3 floats each), drawn as one GL_TRIANGLE_STRIP. The last two vertices repeat the first two, so
    the band closes on itself. Any thread. */
struct AxisRing final
{
    static constexpr int vertexCount = 402;

    std::vector<float> positions;
    std::vector<float> normals;
};

AxisRing makeAxisRing (sphere::Vec3 axis, float width, float radius);
