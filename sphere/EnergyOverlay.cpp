/*
 * Colours a fixed fine sphere from the attached energy map and draws it over the sphere view.
 * setMap attaches the map, builds the vertex-to-grid lookup and hooks the map's snapshot callback
 * to a frame request. Each draw, with the context current, makes the GL buffers on first use,
 * recolours when the map hands over a new snapshot and draws the translucent mesh. release frees
 * the buffers, and the next draw makes them again.
 */
#include "sphere/EnergyOverlay.h"

#include "player/LiveEnergyMap.h"

#include <algorithm>
#include <cmath>

using namespace juce::gl;

namespace
{
    constexpr double radiansToDegrees = 57.29577951308232;
} // namespace

EnergyOverlay::EnergyOverlay (std::function<void ()> requestFrameFn) : requestFrame (std::move (requestFrameFn))
{
    // Four bytes per vertex, since vertices hold three floats each. All zero, so the mesh stays
    // transparent until the first recolour.
    colours.assign (mesh.vertices.size () / 3 * 4, 0);
}

EnergyOverlay::~EnergyOverlay ()
{
    // The pending update is dropped and the map's callback cleared, so the map can no longer
    // trigger an update on this object.
    cancelPendingUpdate ();
    if (auto* map = attached.load ())
        map->onSnapshot = nullptr;
}

void EnergyOverlay::setMap (LiveEnergyMap* map)
{
    auto* previous = attached.load ();
    // The same map again changes nothing and asks for no frame.
    if (previous == map)
        return;
    if (previous != nullptr)
        previous->onSnapshot = nullptr;

    // The lookup is built only once, on the first map attached; later maps reuse it.
    if (map != nullptr && nearestPoint.empty ())
    {
        // Scene axes (x left, y up, -z front) to the map's (x front, y left, z up), then to the grid's degrees.
        const auto& grid = map->grid ();
        const auto count = mesh.vertices.size () / 3;
        nearestPoint.resize (count);
        for (size_t v = 0; v < count; ++v)
        {
            // Scene front (0, 0, -1) gives x = 1, so azimuth 0 and elevation 0. Scene left (1, 0,
            // 0) gives y = 1, so azimuth 90. Up (0, 1, 0) gives z = 1, so elevation 90.
            const double x = -mesh.vertices[3 * v + 2], y = mesh.vertices[3 * v], z = mesh.vertices[3 * v + 1];
            nearestPoint[v] = grid.nearest (std::atan2 (y, x) * radiansToDegrees,
                                            std::atan2 (z, std::hypot (x, y)) * radiansToDegrees);
        }
    }
    if (map != nullptr)
        map->onSnapshot = [this] { triggerAsyncUpdate (); };
    attached.store (map);
    // Asking for a frame lets the view show or drop the overlay at once.
    requestFrame ();
}

void EnergyOverlay::handleAsyncUpdate ()
{
    requestFrame ();
}

std::array<std::uint8_t, 4> EnergyOverlay::colourAt (float decibelsBelowLargest) noexcept
{
    // The value 0 dB gives t = 1, -10 dB gives 0.5 and -20 dB gives 0, which is transparent. The
    // negated test also makes NaN transparent.
    const auto t = 1.0f + decibelsBelowLargest / rangeDecibels;
    if (!(t > 0.0f))
        return {0, 0, 0, 0};
    const auto level = std::min (t, 1.0f);
    // With level 1 the bytes are (255, 235, 51, 230). With level 0.5 they are (255, 59, 0, 147).
    const auto byte = [] (float f) { return std::uint8_t (std::lround (255.0f * std::clamp (f, 0.0f, 1.0f))); };
    // Dark red at the bottom of the range, through orange, to a light yellow at the top; fainter where lower.
    return {byte (0.55f + 0.9f * level), byte (0.92f * level * level), byte (0.8f * (level - 0.75f)),
            byte (0.25f + 0.65f * level)};
}

void EnergyOverlay::recolour ()
{
    // This is called only from draw, after draw has checked that a map is attached.
    const auto& snapshot = attached.load ()->latest ();
    // When the snapshot is not live or is all zero, showing turns false and the old colours are
    // kept but not drawn.
    showing = snapshot.live && snapshot.largest > 0.0f;
    if (!showing)
        return;

    const auto largest = snapshot.largest;
    for (size_t v = 0; v < nearestPoint.size (); ++v)
    {
        const auto value = snapshot.values[size_t (nearestPoint[v])];
        // A value a tenth of the largest gives -10 dB. Zero or negative values get -1000 dB, far
        // below the range, so they are transparent.
        const auto below = value > 0.0f ? 10.0f * std::log10 (value / largest) : -1000.0f;
        const auto rgba = colourAt (below);
        std::copy (rgba.begin (), rgba.end (), colours.begin () + long (4 * v));
    }
    glBindBuffer (GL_ARRAY_BUFFER, colourBuffer);
    // Only the colour buffer is uploaded again; positions and indices never change.
    glBufferSubData (GL_ARRAY_BUFFER, 0, GLsizeiptr (colours.size ()), colours.data ());
    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

void EnergyOverlay::makeBuffers ()
{
    GLuint ids[3]{};
    glGenBuffers (3, ids);
    positionBuffer = ids[0], colourBuffer = ids[1], indexBuffer = ids[2];

    glBindBuffer (GL_ARRAY_BUFFER, positionBuffer);
    glBufferData (GL_ARRAY_BUFFER, GLsizeiptr (mesh.vertices.size () * sizeof (float)), mesh.vertices.data (),
                  GL_STATIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, colourBuffer);
    glBufferData (GL_ARRAY_BUFFER, GLsizeiptr (colours.size ()), colours.data (), GL_DYNAMIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr (mesh.indices.size () * sizeof (std::uint32_t)),
                  mesh.indices.data (), GL_STATIC_DRAW);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
}

void EnergyOverlay::draw (const sphere::Matrix4& baseMatrix)
{
    auto* map = attached.load ();
    if (map == nullptr || nearestPoint.empty ())
    {
        showing = false;
        return;
    }
    // A zero handle means the buffers are not yet made or were released, so the first draw after
    // the context reopens remakes them.
    if (positionBuffer == 0)
        makeBuffers ();
    // Recolouring happens only when pickUp reports true; otherwise the colours from the last
    // recolour are drawn again.
    if (map->pickUp ())
        recolour ();
    if (!showing)
        return;

    // Both halves, over what the scene drew: a source behind shows through the sphere as the far arrows do.
    glMatrixMode (GL_MODELVIEW);
    glLoadMatrixf (baseMatrix.data ());
    glDisable (GL_LIGHTING);
    glDisable (GL_TEXTURE_2D);
    glDisable (GL_CULL_FACE);
    glDisable (GL_DEPTH_TEST);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glEnableClientState (GL_VERTEX_ARRAY);
    glEnableClientState (GL_COLOR_ARRAY);
    glBindBuffer (GL_ARRAY_BUFFER, positionBuffer);
    glVertexPointer (3, GL_FLOAT, 0, nullptr);
    glBindBuffer (GL_ARRAY_BUFFER, colourBuffer);
    glColorPointer (4, GL_UNSIGNED_BYTE, 0, nullptr);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    // Indexed triangles from the mesh; blending uses each vertex's alpha from colourAt.
    glDrawElements (GL_TRIANGLES, GLsizei (mesh.indices.size ()), GL_UNSIGNED_INT, nullptr);

    // The buffers are unbound and the client arrays disabled, so drawing that follows does not
    // read from the overlay's buffers.
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glDisableClientState (GL_COLOR_ARRAY);
    glDisableClientState (GL_VERTEX_ARRAY);
    glDisable (GL_BLEND);
    // Frames that returned early, without a map or with a snapshot not showing, are not counted.
    ++mapFrames;
}

void EnergyOverlay::release ()
{
    if (positionBuffer != 0)
    {
        const GLuint ids[3]{positionBuffer, colourBuffer, indexBuffer};
        glDeleteBuffers (3, ids);
    }
    // The handles are zeroed even when none were made, so the next draw recreates them.
    positionBuffer = colourBuffer = indexBuffer = 0;
    showing = false;
}
