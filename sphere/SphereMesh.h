#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** A UV sphere around the origin with its pole axis along z, drawn as indexed triangles from client-side arrays.
    Built once on construction (any thread); drawMesh needs the GL context current (render thread).
    Rows run from the +z pole (row 0) to the -z pole; the first and last vertex of each row coincide. */
class SphereMesh final
{
public:
    SphereMesh (float radius, int sectorCount, int stackCount, bool smooth);

    /** Rebuilds every array from the parameters. */
    void buildSmooth ();

    /** Draws the triangles; the caller sets colour, culling, blending and texturing. Enables the vertex, normal and
        texture-coordinate arrays for the draw and disables them afterwards. */
    void drawMesh () const;

    float radius;
    int sectorCount;
    int stackCount;
    bool smooth;

    std::vector<float> vertices;  ///< 3 per vertex
    std::vector<float> normals;   ///< 3 per vertex, unit length
    std::vector<float> texCoords; ///< 2 per vertex (s along the row, t from pole to pole)
    std::vector<std::uint32_t> indices;
    std::vector<float> interleavedVertices; ///< x, y, z, nx, ny, nz, s, t per vertex
    int interleavedStride = 32;             ///< bytes per interleaved vertex

private:
    void buildInterleaved ();

    JUCE_LEAK_DETECTOR (SphereMesh)
};
