#pragma once

#include "sphere/SphereMath.h"

#include <array>

/** The listener's view direction while a head tracker turns the sphere: a line from the centre to the front of
    the sphere ending in a dot, in the accent colour. It is drawn in the listener's frame (the scene's base
    matrix), where the nose always points to the front, while the sphere around it turns with the head.

    headMatrix turns the module's field matrix (rows X', Y', Z'; X front, Y left, Z up) into the view's axes
    (x right, y up, z towards the viewer). Any thread; draw on the render thread with the context current. */
class ViewDirectionMarker final
{
public:
    /** The field matrix as a GL rotation (column-major 4 x 4). */
    static sphere::Matrix4 headMatrix (const std::array<float, 9>& fieldMatrix);

    /** Draws the marker for a sphere of radius; leaves lighting and textures off. */
    static void draw (float radius);

    ViewDirectionMarker () = delete;
};
