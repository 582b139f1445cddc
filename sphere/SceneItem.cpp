/*
 * Builds the sphere view's drawable items and draws them from client-side arrays. makeBillboard
 * uploads the image but leaves the vertex, normal and texture-coordinate arrays empty while
 * vertexCount is already 4, so updateBillboard must run before its first draw; makeArrow and
 * makeTriangles fill their arrays at once. drawItem binds the item's texture and points GL at its
 * arrays, and releaseItem drops the item together with its texture.
 */
#include "sphere/SceneItem.h"

using namespace juce::gl;

SceneItemPtr makeBillboard (const juce::Image& image, float width, float height, sphere::Vec3 position, float radius)
{
    auto item = std::make_unique<SceneItem> ();
    item->texture.loadImage (image);
    item->textureId = item->texture.getTextureID ();
    item->halfWidth = width * 0.5f;
    item->halfHeight = height * 0.5f;
    item->position = position;
    item->radius = radius;
    item->vertexCount = 4;
    item->primitive = GL_TRIANGLE_STRIP;
    return item;
}

void updateBillboard (SceneItem& item)
{
    // The centre is pushed out to the radius; a position shorter than smallLength stays where it
    // is.
    auto p = item.position;
    sphere::setVectorLength (p, item.radius);
    item.position = p;

    // Seen along the vertical axis the usual up direction is parallel to the view; any horizontal one will do.
    const auto onVerticalAxis = std::abs (p[0]) <= sphere::smallLength && std::abs (p[2]) <= sphere::smallLength;
    const sphere::Vec3 up = onVerticalAxis ? sphere::Vec3{0, 0, 1} : sphere::Vec3{0, 1, 0};
    // u is perpendicular to both the centre direction and the up axis, v to the centre direction
    // and u: with p = (0, 0, -1) and up +y, u = (1, 0, 0) and v = (0, -1, 0).
    const auto u = sphere::normalisedOrSame (sphere::cross (p, up));
    const auto v = sphere::normalisedOrSame (sphere::cross (p, u));

    const auto hW = item.halfWidth, hH = item.halfHeight;
    // The corner order (-,-), (+,-), (-,+), (+,+) zig-zags across the quad, so the four-vertex
    // strip forms its two triangles.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

    // Only the first call allocates; later calls overwrite the same twelve floats, and the texture
    // coordinates, set once, follow the corner order.
    if (item.vertices.empty ())
    {
        item.vertices.resize (12);
        item.normals.resize (12);
        item.texCoords = {0, 1, 1, 1, 0, 0, 1, 0};
    }

    // Every corner shares the outward unit direction of the centre as its normal.
    const auto n = sphere::normalisedOrSame (p);
    for (size_t corner = 0; corner < 4; ++corner)
        for (size_t axis = 0; axis < 3; ++axis)
        {
            item.vertices[3 * corner + axis] =
                p[axis] + signs[corner][0] * hH * u[axis] + signs[corner][1] * hW * v[axis];
            item.normals[3 * corner + axis] = n[axis];
        }
}

SceneItemPtr makeArrow (sphere::Vec3 direction, float r, float g, float b, float a, float radius)
{
    const auto d = sphere::normalisedOrSame (direction);
    const auto p = sphere::normalisedOrSame (sphere::cross (d, {0, 1, 0}));
    // Half the shaft's width, the shaft's length and half the head's width: for radius 1 the shaft
    // runs 0 .. 0.85 and is 0.019 wide, and the head is 0.16 wide at its base with its tip at 1.
    const auto s = (float)((double)radius * 0.0095);
    const auto L = radius - radius * 0.15f;
    const auto h = radius * 0.08f;

    const auto at = [&] (float along, float across) {
        return sphere::Vec3{along * d[0] + across * p[0], along * d[1] + across * p[1], along * d[2] + across * p[2]};
    };
    const sphere::Vec3 corners[9] = {at (0, s), at (0, -s), at (L, -s), at (0, s),     at (L, -s),
                                     at (L, s), at (L, -h), at (L, h),  at (radius, 0)};

    auto item = std::make_unique<SceneItem> ();
    // When d is not vertical, p is a unit vector perpendicular to d, so p x d is the unit normal
    // of the arrow's plane, shared by all nine vertices.
    const auto normal = sphere::cross (p, d);
    for (const auto& corner : corners)
    {
        item->vertices.insert (item->vertices.end (), corner.begin (), corner.end ());
        item->normals.insert (item->normals.end (), normal.begin (), normal.end ());
    }
    item->colour = std::array<float, 4>{r, g, b, a};
    item->vertexCount = 9;
    item->primitive = GL_TRIANGLES;
    return item;
}

SceneItemPtr makeTriangles (int count, std::vector<float> vertices, std::vector<float> normals)
{
    auto item = std::make_unique<SceneItem> ();
    item->vertices = std::move (vertices);
    item->normals = std::move (normals);
    item->vertexCount = count;
    item->primitive = GL_TRIANGLES;
    return item;
}

void drawItem (const SceneItem& item)
{
    if (item.colour)
        glColor4fv (item.colour->data ());
    glBindTexture (GL_TEXTURE_2D, item.textureId);
    glVertexPointer (3, GL_FLOAT, 0, item.vertices.data ());
    glNormalPointer (GL_FLOAT, 0, item.normals.data ());

    if (!item.texCoords.empty ())
    {
        glTexCoordPointer (2, GL_FLOAT, 0, item.texCoords.data ());
        glDrawArrays (item.primitive, 0, item.vertexCount);
        return;
    }

    // An enabled texture-coordinate array would still be read through the previous item's shorter array.
    const auto texCoordsEnabled = glIsEnabled (GL_TEXTURE_COORD_ARRAY) == GL_TRUE;
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    glDrawArrays (item.primitive, 0, item.vertexCount);
    if (texCoordsEnabled)
        glEnableClientState (GL_TEXTURE_COORD_ARRAY);
}

void releaseItem (SceneItemPtr& item)
{
    // The texture deletes its GL name only when the context that made it is current on this thread (the scene
    // releases its items while its context closes); elsewhere the context's teardown reclaims it.
    item.reset ();
}
