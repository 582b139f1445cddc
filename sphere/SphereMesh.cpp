/*
 * Generates a latitude-longitude sphere of stackCount + 1 rows by sectorCount + 1 columns and
 * draws it. buildSmooth fills separate position, normal and texture-coordinate arrays plus a
 * triangle index list, then buildInterleaved packs them into one array that drawMesh hands to GL
 * with a 32-byte stride.
 */
#include "sphere/SphereMesh.h"

#include "sphere/SphereMath.h"

#include <juce_opengl/juce_opengl.h>

#include <cmath>

using namespace juce::gl;

SphereMesh::SphereMesh (float radiusToUse, int sectors, int stacks, bool smoothShading)
    : radius (radiusToUse), sectorCount (sectors), stackCount (stacks), smooth (smoothShading)
{
    buildSmooth ();
}

void SphereMesh::buildSmooth ()
{
    vertices.clear ();
    normals.clear ();
    texCoords.clear ();
    indices.clear ();

    const auto lengthInv = 1.0f / radius;
    const auto sectorStep = 2.0f * sphere::PI / (float)sectorCount;
    const auto stackStep = sphere::PI / (float)stackCount;

    for (int i = 0; i <= stackCount; ++i)
    {
        // Rows run from +pi/2 down to -pi/2: row i sits at height radius * sin(stackAngle) on a
        // circle of radius radius * cos(stackAngle).
        const auto stackAngle = sphere::PI / 2.0f - (float)i * stackStep;
        const auto xy = radius * std::cos (stackAngle);
        const auto z = radius * std::sin (stackAngle);

        // Column sectorCount comes back to column 0's place but with s = 1 instead of 0, so the
        // seam has its own vertices.
        for (int j = 0; j <= sectorCount; ++j)
        {
            const auto sectorAngle = (float)j * sectorStep;
            const auto x = xy * std::cos (sectorAngle);
            const auto y = xy * std::sin (sectorAngle);
            vertices.insert (vertices.end (), {x, y, z});
            normals.insert (normals.end (), {x * lengthInv, y * lengthInv, z * lengthInv});
            texCoords.insert (texCoords.end (), {(float)j / (float)sectorCount, (float)i / (float)stackCount});
        }
    }

    for (int i = 0; i < stackCount; ++i)
    {
        auto k1 = (std::uint32_t) (i * (sectorCount + 1));
        auto k2 = k1 + (std::uint32_t)sectorCount + 1;

        for (int j = 0; j < sectorCount; ++j, ++k1, ++k2)
        {
            // Row 0 lies entirely on the +z pole, where the first triangle of each quad would be
            // degenerate; the last row's second triangle likewise at the -z pole. With 4 sectors
            // and 2 stacks that leaves 8 triangles, 24 indices.
            if (i != 0)
                indices.insert (indices.end (), {k1, k2, k1 + 1});
            if (i != stackCount - 1)
                indices.insert (indices.end (), {k1 + 1, k2, k2 + 1});
        }
    }

    buildInterleaved ();
}

void SphereMesh::buildInterleaved ()
{
    interleavedVertices.clear ();
    for (size_t v = 0; v < vertices.size () / 3; ++v)
    {
        // Eight floats per vertex, 32 bytes, which interleavedStride has to match.
        interleavedVertices.insert (interleavedVertices.end (), vertices.begin () + (long)(3 * v),
                                    vertices.begin () + (long)(3 * v + 3));
        interleavedVertices.insert (interleavedVertices.end (), normals.begin () + (long)(3 * v),
                                    normals.begin () + (long)(3 * v + 3));
        interleavedVertices.insert (interleavedVertices.end (), texCoords.begin () + (long)(2 * v),
                                    texCoords.begin () + (long)(2 * v + 2));
    }
}

void SphereMesh::drawMesh () const
{
    glEnableClientState (GL_VERTEX_ARRAY);
    glEnableClientState (GL_NORMAL_ARRAY);
    glEnableClientState (GL_TEXTURE_COORD_ARRAY);

    const auto* data = interleavedVertices.data ();
    // Normals and texture coordinates start 3 and 6 floats into each interleaved vertex.
    glVertexPointer (3, GL_FLOAT, interleavedStride, data);
    glNormalPointer (GL_FLOAT, interleavedStride, data + 3);
    glTexCoordPointer (2, GL_FLOAT, interleavedStride, data + 6);
    glDrawElements (GL_TRIANGLES, (GLsizei)indices.size (), GL_UNSIGNED_INT, indices.data ());

    // All three arrays end disabled whatever the caller had enabled before.
    glDisableClientState (GL_VERTEX_ARRAY);
    glDisableClientState (GL_NORMAL_ARRAY);
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
}
