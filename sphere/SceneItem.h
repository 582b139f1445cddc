#pragma once

#include "sphere/SphereMath.h"

#include <juce_opengl/juce_opengl.h>

#include <memory>
#include <optional>
#include <vector>

/** One drawable thing of the sphere view: a textured billboard, an arrow or a plain triangle list, drawn from
    client-side arrays (3 floats per vertex and normal, 2 per texture coordinate). Owned by the scene and touched
    only on the render thread once drawn; geometry without a texture may be built on any thread. */
struct SceneItem final
{
    SceneItem () = default;

    juce::OpenGLTexture texture;                ///< owns the GL texture of a textured item
    unsigned int textureId = 0;                 ///< bound when drawn; 0 for untextured items (texturing off)
    float halfWidth = 0.0f;                     ///< half the billboard's side across its up direction
    float halfHeight = 0.0f;                    ///< half the billboard's side along its up direction
    sphere::Vec3 position{};                    ///< billboard centre (direction, then scaled to radius)
    float radius = 0.0f;                        ///< distance of the billboard centre from the origin
    std::vector<float> vertices;                ///< 3 per vertex
    std::vector<float> normals;                 ///< 3 per vertex
    std::vector<float> texCoords;               ///< 2 per vertex; empty when the item has none
    std::optional<std::array<float, 4>> colour; ///< RGBA set before drawing; none keeps the current colour
    int vertexCount = 0;
    unsigned int primitive = juce::gl::GL_TRIANGLES;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneItem)
};

using SceneItemPtr = std::unique_ptr<SceneItem>;

/** A billboard of the given full size showing the image, centred on position at distance radius and facing
    outward. Uploads the image: render thread with the context current. */
SceneItemPtr makeBillboard (const juce::Image& image, float width, float height, sphere::Vec3 position, float radius);

/** Recomputes a billboard's centre, corners (strip order), texture coordinates and normals from its position, radius
    and half sizes. Allocates the arrays on the first call only and rewrites them in place afterwards. */
void updateBillboard (SceneItem& item);

/** A flat arrow from the origin towards direction, its tip at distance radius, in its own RGBA colour. */
SceneItemPtr makeArrow (sphere::Vec3 direction, float r, float g, float b, float a, float radius);

/** An untextured, uncoloured triangle list of count vertices that takes over both arrays. */
SceneItemPtr makeTriangles (int count, std::vector<float> vertices, std::vector<float> normals);

/** Draws the item. The caller has enabled the vertex, normal and texture-coordinate client arrays; an item without
    texture coordinates draws with texture 0 bound and the texture-coordinate array off. Render thread. */
void drawItem (const SceneItem& item);

/** Frees the item. Its texture is deleted only when the context current on this thread is the one that made it;
    otherwise the context's own teardown reclaims it. */
void releaseItem (SceneItemPtr& item);
