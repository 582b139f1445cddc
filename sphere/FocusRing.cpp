/*
 * Draws the focus ring: a band on the sphere around a direction, with a point at its centre. set
 * stores the wanted shape under a spin lock, and draw copies it under the same lock. draw refills
 * the vertex buffer only when the shape or the radius differs from what was last built.
 * createGlObjects and releaseGlObjects bracket the buffer's life, and draw does nothing without a
 * buffer.
 */
#include "sphere/FocusRing.h"

#include <cmath>

using namespace juce::gl;

bool FocusRing::set (bool shown, sphere::Vec3 direction, float halfWidth)
{
    const juce::SpinLock::ScopedLockType lock (shapeLock);
    const auto before = pending;
    pending.shown = shown;
    pending.direction = sphere::normalisedOrSame (direction);
    pending.halfWidth = halfWidth;
    // Returns true only when the stored shape changed and the ring is or was shown. Moving a ring
    // that stays hidden returns false.
    return !(pending == before) && (shown || before.shown);
}

void FocusRing::createGlObjects ()
{
    glGenBuffers (1, &vertexBuffer);
    // A radius of -1 matches no real radius, so the next draw fills the new buffer.
    builtRadius = -1.0f;
}

void FocusRing::releaseGlObjects ()
{
    if (vertexBuffer != 0)
        glDeleteBuffers (1, &vertexBuffer);
    vertexBuffer = 0;
    builtRadius = -1.0f;
}

void FocusRing::fillVertices (const Shape& shape, float radius)
{
    // A band between two cones about the focus axis, so it keeps its angular thickness at any width.
    const auto& d = shape.direction;
    // The helper vector is y unless d lies nearly along y (|d.y| ≥ 0.9), where the cross product
    // would be close to zero; then x is used.
    auto u = sphere::cross (d, std::abs (d[1]) < 0.9f ? sphere::Vec3{0, 1, 0} : sphere::Vec3{1, 0, 0});
    sphere::setVectorLength (u, 1.0f);
    // Since d and u are unit and perpendicular, v is unit too and completes the frame around d.
    const auto v = sphere::cross (d, u);

    // The inner angle is clamped at 0, so a half-width under half the thickness gives a filled cap
    // instead of a negative cone.
    const float angles[2] = {juce::jmax (0.0f, shape.halfWidth - thickness * 0.5f), shape.halfWidth + thickness * 0.5f};
    // k runs to segments inclusive, so the last pair repeats the first and the strip closes.
    for (int k = 0; k <= segments; ++k)
    {
        const auto t = 2.0f * sphere::PI * (float)k / (float)segments;
        const auto ct = std::cos (t), st = std::sin (t);
        for (int side = 0; side < 2; ++side)
        {
            const auto ca = std::cos (angles[side]), sa = std::sin (angles[side]);
            auto* p = vertices.data () + 3 * (2 * k + side);
            for (int i = 0; i < 3; ++i)
                p[i] = radius * (ca * d[(size_t)i] + sa * (ct * u[(size_t)i] + st * v[(size_t)i]));
        }
    }
}

void FocusRing::draw (float radius)
{
    Shape shape;
    {
        const juce::SpinLock::ScopedLockType lock (shapeLock);
        shape = pending;
    }
    if (!shape.shown || vertexBuffer == 0)
        return;

    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    if (!(shape == built) || radius != builtRadius)
    {
        fillVertices (shape, radius);
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr)sizeof (vertices), vertices.data (), GL_DYNAMIC_DRAW);
        built = shape;
        builtRadius = radius;
    }

    glDisable (GL_LIGHTING);
    glDisable (GL_TEXTURE_2D);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glDisableClientState (GL_NORMAL_ARRAY);
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    glEnableClientState (GL_VERTEX_ARRAY);
    glColor4f (1.0f, 0.7f, 0.16f, 1.0f);
    glVertexPointer (3, GL_FLOAT, 0, nullptr);
    glDrawArrays (GL_TRIANGLE_STRIP, 0, vertexCount);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glDisableClientState (GL_VERTEX_ARRAY);

    // A 9-pixel point marks the focus direction itself.
    const auto& d = shape.direction;
    glPointSize (9.0f);
    glBegin (GL_POINTS);
    glVertex3f (radius * d[0], radius * d[1], radius * d[2]);
    glEnd ();
    // Point size and colour are reset so that later drawing is neither enlarged nor tinted.
    glPointSize (1.0f);
    glColor4f (1.0f, 1.0f, 1.0f, 1.0f);
}
