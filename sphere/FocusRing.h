#pragma once

#include "sphere/SphereMath.h"

#include <juce_opengl/juce_opengl.h>

#include <array>

/** The focus on the sphere: a ring around the focus direction at the focus' half width, with a dot at its centre,
    in an amber that no other item uses. It is drawn in the listener's frame (the scene's base matrix), the frame the
    focus acts in, over the sphere so that it shows on either half.

    Threads: set runs on the message thread and writes a small snapshot under a spin lock. createGlObjects,
    releaseGlObjects and draw run with the context current and never at the same time (the render thread, or the
    thread that closes the context); only they touch the vertex buffer, which is written when the snapshot changed
    and never allocates host memory. */
class FocusRing final
{
public:
    /** Points around the ring; the strip repeats the first pair to close it. */
    static constexpr int segments = 96;
    static constexpr int vertexCount = 2 * (segments + 1);
    /** The ring's angular thickness, radians. */
    static constexpr float thickness = 0.045f;

    FocusRing () = default;
    ~FocusRing () = default;

    /** Shows the ring (or hides it) around direction (scene coordinates, any length) at halfWidth radians. Returns
        whether what is drawn changed. Message thread. */
    bool set (bool shown, sphere::Vec3 direction, float halfWidth);

    /** The vertex buffer. Context current. */
    void createGlObjects ();
    void releaseGlObjects ();

    /** Draws the ring for a sphere of radius with the base matrix loaded; leaves lighting, textures and depth test
        off and the client arrays disabled. Context current. */
    void draw (float radius);

private:
    struct Shape
    {
        bool shown = false;
        sphere::Vec3 direction{0.0f, 0.0f, -1.0f};
        float halfWidth = 0.0f;

        bool operator== (const Shape& other) const
        {
            return shown == other.shown && direction == other.direction && halfWidth == other.halfWidth;
        }
    };

    void fillVertices (const Shape& shape, float radius);

    mutable juce::SpinLock shapeLock;
    Shape pending; // message thread, under shapeLock

    // Context current only.
    Shape built;
    float builtRadius = -1.0f;
    GLuint vertexBuffer = 0;
    std::array<float, 3 * vertexCount> vertices{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};
