/*
 * Holds the sphere scene: the controls that the setters change and the GL items the render thread
 * builds and draws. Each setter writes the pending Controls under controlsLock and reports whether
 * anything changed; drawFrame copies them into current at the start of a frame, rebuilds the
 * arrows when the layout changed and moves the pointer billboards, then draws in fixed passes.
 * buildScene must run with the context current before frames are drawn, and releaseScene while it
 * still is; initialised gates drawFrame between them.
 */
#include "sphere/SphereScene.h"
#include "sphere/ViewDirectionMarker.h"

#include "look/EmbeddedImage.h"

#include <cmath>

using namespace juce::gl;

namespace
{
    constexpr std::array<float, 4> teal{0.18235f, 0.38625f, 0.47625f, 1.0f};
    constexpr std::array<float, 4> black{0.0f, 0.0f, 0.0f, 1.0f};

    sphere::Matrix4 makeBaseMatrix ()
    {
        // An oblique view from above, so that every axis and label shows: the identity's columns turned 225 degrees
        // about +y, then -33.3 degrees about +x.
        auto m = sphere::identityMatrix ();
        // Each column of the identity is a basis vector, so turning the columns turns the matrix's
        // axes; the translation column stays (0, 0, 0, 1).
        for (size_t column = 0; column < 3; ++column)
        {
            sphere::Vec3 v{m[4 * column], m[4 * column + 1], m[4 * column + 2]};
            sphere::rotateVector (v, 3.9269907f, {0, 1, 0});
            sphere::rotateVector (v, -0.58119464f, {1, 0, 0});
            std::copy (v.begin (), v.end (), m.begin () + (long)(4 * column));
        }
        return m;
    }

    /** Four thin rectangles through the centre along x and z, two triangles each. */
    SceneItemPtr makeCross (float radius)
    {
        // X is half a bar's length and W half its width; each bar is two triangles of six
        // vertices, 24 in all, drawn with culling off so their winding does not matter.
        const auto X = 0.98f * radius, W = 0.0095f * radius;
        const std::vector<float> vertices{
            -X, 0, W,  X, 0, W, X,  0,  -W, -X, 0, W,  X,  0,  -W, -X, 0,  -W, // y = 0, along x
            -X, W, 0,  X, W, 0, X,  -W, 0,  -X, W, 0,  X,  -W, 0,  -X, -W, 0,  // z = 0, along x
            W,  0, -X, W, 0, X, -W, 0,  X,  W,  0, -X, -W, 0,  X,  -W, 0,  -X, // y = 0, along z
            0,  W, -X, 0, W, X, 0,  -W, X,  0,  W, -X, 0,  -W, X,  0,  -W, -X, // x = 0, along z
        };
        std::vector<float> normals;
        for (const sphere::Vec3 n : {sphere::Vec3{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}})
            for (int corner = 0; corner < 6; ++corner)
                normals.insert (normals.end (), n.begin (), n.end ());
        return makeTriangles (24, vertices, std::move (normals));
    }

    void anglesOf (const sphere::Vec3& p, float& elevation, float& azimuth)
    {
        // Elevation is the angle above the horizontal plane (-pi/2 .. pi/2); azimuth is 0 at (0,
        // 0, -1) and pi/2 at (1, 0, 0).
        elevation = std::atan2 (p[1], std::sqrt (p[0] * p[0] + p[2] * p[2]));
        azimuth = std::atan2 (p[0], -p[2]);
    }
} // namespace

bool SphereScene::Controls::operator== (const Controls& other) const
{
    return viewMatrix == other.viewMatrix && leftPointer == other.leftPointer && rightPointer == other.rightPointer &&
           selectedPointer == other.selectedPointer && markerLayout == other.markerLayout && tracking == other.tracking;
}

SphereScene::SphereScene ()
    : baseMatrix (makeBaseMatrix ()), rings{makeAxisRing ({0, 1, 0}, 0.035f * radius, radius),
                                            makeAxisRing ({1, 0, 0}, 0.035f * radius, radius),
                                            makeAxisRing ({0, 0, 1}, 0.035f * radius, radius)},
      cross (makeCross (radius))
{
    pending.viewMatrix = baseMatrix;
    pending.leftPointer = pointerDirection (0.0, 0.7853981633974483);
    pending.rightPointer = pointerDirection (0.0, 5.497787143782138);
    // current starts equal to pending, so a frame drawn before any setter shows the base view and
    // the default pointers.
    current = pending;
}

SphereScene::~SphereScene () = default;

sphere::Vec3 SphereScene::pointerDirection (double elevation, double turn)
{
    // The elevation about +x lifts (0, 0, -1) toward +y, then -turn about +y swings it sideways:
    // elevation 0 with turn pi/2 gives (1, 0, 0).
    sphere::Vec3 v{0, 0, -1};
    sphere::rotateVector (v, (float)elevation, {1, 0, 0});
    sphere::rotateVector (v, (float)-turn, {0, 1, 0});
    return v;
}

template <typename Change> bool SphereScene::changeControls (Change&& change)
{
    const juce::SpinLock::ScopedLockType lock (controlsLock);
    // Copy, change and compare under one lock: takeControls, which takes the same lock, never
    // copies a half-applied change, and an unchanged value returns false so no frame is asked for.
    const auto before = pending;
    change (pending);
    return !(pending == before);
}

bool SphereScene::setViewRotation (double horizontal, double vertical, double roll)
{
    // Built as Rx * Ry * Rz, so a vertex is rolled first, then turned about y, then about x.
    auto m = sphere::rotationMatrix ((float)-vertical, {1, 0, 0});
    m = sphere::multiplyMatrix (m, sphere::rotationMatrix ((float)-horizontal, {0, 1, 0}));
    // controlsRotation and headRotation are kept outside the lock; only the composed view reaches
    // pending.
    controlsRotation = sphere::multiplyMatrix (m, sphere::rotationMatrix ((float)-roll, {0, 0, 1}));
    return composeView (pending.tracking);
}

bool SphereScene::setHeadRotation (const std::array<float, 9>& fieldMatrix, bool tracking)
{
    headRotation = ViewDirectionMarker::headMatrix (fieldMatrix);
    return composeView (tracking);
}

bool SphereScene::composeView (bool tracking)
{
    // The view applies controlsRotation first, then headRotation, then the fixed base view.
    const auto m = sphere::multiplyMatrix (sphere::multiplyMatrix (baseMatrix, headRotation), controlsRotation);
    return changeControls (
        [&] (Controls& c)
        {
            c.viewMatrix = m;
            c.tracking = tracking;
        });
}

bool SphereScene::setLeftPointer (double elevation, double turn)
{
    const auto direction = pointerDirection (elevation, turn);
    return changeControls ([&] (Controls& c) { c.leftPointer = direction; });
}

bool SphereScene::setRightPointer (double elevation, double turn)
{
    const auto direction = pointerDirection (elevation, turn);
    return changeControls ([&] (Controls& c) { c.rightPointer = direction; });
}

bool SphereScene::setSelectedPointer (int pointer)
{
    return changeControls ([&] (Controls& c) { c.selectedPointer = pointer; });
}

bool SphereScene::setMarkerLayout (int layout)
{
    return changeControls ([&] (Controls& c) { c.markerLayout = layout; });
}

SphereScene::PointerAngles SphereScene::getPointerAngles () const
{
    // Reads the pending pointers, the latest set, which the render thread may not have drawn yet;
    // the trigonometry runs after the lock is let go.
    sphere::Vec3 left, right;
    {
        const juce::SpinLock::ScopedLockType lock (controlsLock);
        left = pending.leftPointer;
        right = pending.rightPointer;
    }
    PointerAngles angles;
    anglesOf (left, angles.leftElevation, angles.leftAzimuth);
    anglesOf (right, angles.rightElevation, angles.rightAzimuth);
    return angles;
}

sphere::Matrix4 SphereScene::getViewMatrix () const
{
    const juce::SpinLock::ScopedLockType lock (controlsLock);
    return pending.viewMatrix;
}

int SphereScene::getMarkerLayout () const
{
    const juce::SpinLock::ScopedLockType lock (controlsLock);
    return pending.markerLayout;
}

//==============================================================================
void SphereScene::buildScene ()
{
    // Sizes are fractions of radius, and each billboard gets its corners at once, so no item is
    // left with empty arrays.
    const auto billboard = [] (const char* image, float size, sphere::Vec3 direction, float distance)
    {
        auto item = makeBillboard (embeddedImage (image), size * radius, size * radius, direction, distance);
        updateBillboard (*item);
        return item;
    };

    labels[0] = billboard ("tex_l_png", 0.175f, {1, 0.1f, 0.15f}, radius);
    labels[1] = billboard ("tex_r_png", 0.175f, {-1, 0.1f, -0.15f}, radius);
    labels[2] = billboard ("tex_b_png", 0.175f, {-0.15f, 0.1f, 1}, radius);
    labels[3] = billboard ("tex_f_png", 0.175f, {0.15f, 0.1f, -1}, radius);

    axisMarkers[0] = billboard ("point_mark_png", 0.15f, {0, 1, 0}, radius);
    const sphere::Vec3 axes[5] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (size_t i = 0; i < 5; ++i)
        axisMarkers[i + 1] = billboard ("circle_png", 0.12f, axes[i], radius);

    // Each side has an OFF and an ON billboard at the same direction; drawMarkers picks one by
    // selectedPointer, and placePointers moves both together.
    pointers[0] = billboard ("Custom_LR_L_Pointer_OFF2x_png", 0.35f, current.leftPointer, radius);
    pointers[1] = billboard ("Custom_LR_R_Pointer_OFF2x_png", 0.35f, current.rightPointer, radius);
    pointers[2] = billboard ("Custom_LR_L_Pointer_ON2x_png", 0.35f, current.leftPointer, radius);
    pointers[3] = billboard ("Custom_LR_R_Pointer_ON2x_png", 0.35f, current.rightPointer, radius);
    placedLeft = current.leftPointer;
    placedRight = current.rightPointer;

    // At distance 0.01 the disc sits practically at the centre; its own colour tints it teal when
    // drawn.
    centreDisc = billboard ("circle_png", 0.2f, {0, 1, 0}, 0.01f);
    centreDisc->colour = teal;

    rebuildArrows (current.markerLayout);
    // Set last, so drawFrame never draws a half-built scene.
    initialised = true;
}

void SphereScene::releaseScene ()
{
    // Cleared first: drawFrame returns at once until buildScene sets it again.
    initialised = false;
    for (auto& item : labels)
        releaseItem (item);
    for (auto& item : axisMarkers)
        releaseItem (item);
    for (auto& item : pointers)
        releaseItem (item);
    for (auto& item : arrows)
        releaseItem (item);
    releaseItem (centreDisc);
    // -1 marks that no arrows exist; it matches no layout, so a later takeControls would rebuild
    // them.
    builtLayout = -1;
}

void SphereScene::rebuildArrows (int layout)
{
    // Every slot is emptied first, so slots beyond the new layout's count stay null, and drawFrame
    // stops at the first null one.
    for (auto& item : arrows)
        releaseItem (item);

    // Layout 0 gives three arrows (the front one black, two teal), 1 gives five teal ones, and any
    // other value, such as 2, leaves none.
    if (layout == 0)
    {
        arrows[0] = makeArrow ({0, 0, -1}, black[0], black[1], black[2], black[3], radius);
        arrows[1] = makeArrow ({0.3f, 0, -0.5f}, teal[0], teal[1], teal[2], teal[3], radius);
        arrows[2] = makeArrow ({-0.3f, 0, -0.5f}, teal[0], teal[1], teal[2], teal[3], radius);
    }
    else if (layout == 1)
    {
        const sphere::Vec3 directions[5] = {
            {0, 0, -1}, {0.3f, 0, -0.5f}, {-0.3f, 0, -0.5f}, {1, 0, 0.2f}, {-1, 0, 0.2f}};
        for (size_t i = 0; i < 5; ++i)
            arrows[i] = makeArrow (directions[i], teal[0], teal[1], teal[2], teal[3], radius);
    }
    builtLayout = layout;
}

void SphereScene::takeControls ()
{
    {
        // Only the copy is locked, so the setters' side waits neither for arrow rebuilding nor for
        // pointer placement.
        const juce::SpinLock::ScopedLockType lock (controlsLock);
        current = pending;
    }
    if (current.markerLayout != builtLayout)
        rebuildArrows (current.markerLayout);
    placePointers ();
}

void SphereScene::placePointers ()
{
    // A pointer move rewrites the corners of existing billboards in place: nothing is allocated.
    if (current.leftPointer != placedLeft)
        for (auto* item : {pointers[0].get (), pointers[2].get ()})
        {
            // The ON and OFF billboards of a side move together, so changing the selection needs
            // no rewrite.
            item->position = current.leftPointer;
            updateBillboard (*item);
        }
    if (current.rightPointer != placedRight)
        for (auto* item : {pointers[1].get (), pointers[3].get ()})
        {
            item->position = current.rightPointer;
            updateBillboard (*item);
        }
    placedLeft = current.leftPointer;
    placedRight = current.rightPointer;
}

//==============================================================================
void SphereScene::setupGlState () const
{
    // The framework paints components with shaders, buffers and its own blending between our frames.
    glUseProgram (0);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray (0);
    glActiveTexture (GL_TEXTURE0);
    for (GLuint attribute = 0; attribute < 4; ++attribute)
        glDisableVertexAttribArray (attribute);

    // An identity projection makes the view orthographic, with x, y and depth each -1 .. 1 across
    // the square viewport.
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glMatrixMode (GL_MODELVIEW);

    glEnable (GL_DEPTH_TEST);
    glDepthMask (GL_TRUE);
    glEnable (GL_LIGHTING);
    glEnable (GL_TEXTURE_2D);
    glEnable (GL_CULL_FACE);
    glDisable (GL_SCISSOR_TEST);
    glDisable (GL_STENCIL_TEST);
    glClearStencil (0);
    glClearDepth (1.0);
    // LEQUAL lets the second ring pass in drawFrame draw at the same depths the first pass wrote.
    glDepthFunc (GL_LEQUAL);
    // With colour material, glColor sets the ambient and diffuse material, and GL_MODULATE
    // multiplies each texture by that lit colour; this is how drawMarkers' grey and the items' own
    // colours tint them.
    glColorMaterial (GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable (GL_COLOR_MATERIAL);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // Lights are given in eye coordinates: load the identity first.
    glLoadIdentity ();
    const GLfloat diffuse[] = {0.7f, 0.7f, 0.7f, 0.1f};
    // w = 0 makes light 0 directional, shining along +z from the -z side, the viewer's side under
    // the identity projection; light 1 adds only ambient light.
    const GLfloat position[] = {0.0f, 0.0f, -1.0f, 0.0f};
    const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 0.1f};
    glLightfv (GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv (GL_LIGHT0, GL_POSITION, position);
    glLightfv (GL_LIGHT1, GL_AMBIENT, ambient);
    glEnable (GL_LIGHT0);
    glEnable (GL_LIGHT1);
}

void SphereScene::drawAxisRings () const
{
    static constexpr GLfloat colours[3][4] = {{0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0.5f, 1}};

    glDisable (GL_TEXTURE_2D);
    glEnableClientState (GL_VERTEX_ARRAY);
    glEnableClientState (GL_NORMAL_ARRAY);
    // The rings carry no texture coordinates, so texturing and that array stay off while they
    // draw.
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    for (size_t i = 0; i < 3; ++i)
    {
        glColor4fv (colours[i]);
        glVertexPointer (3, GL_FLOAT, 0, rings[i].positions.data ());
        glNormalPointer (GL_FLOAT, 0, rings[i].normals.data ());
        glDrawArrays (GL_TRIANGLE_STRIP, 0, AxisRing::vertexCount);
    }
    glDisableClientState (GL_VERTEX_ARRAY);
    glDisableClientState (GL_NORMAL_ARRAY);
    glEnable (GL_TEXTURE_2D);
    glEnable (GL_LIGHTING);
    glColor4f (1, 1, 1, 1);
}

void SphereScene::drawMarkers () const
{
    glEnable (GL_BLEND);
    glEnableClientState (GL_VERTEX_ARRAY);
    glEnableClientState (GL_NORMAL_ARRAY);
    glEnableClientState (GL_TEXTURE_COORD_ARRAY);
    glEnable (GL_TEXTURE_2D);
    glColor4f (0.88f, 0.88f, 0.88f, 1.0f);

    for (const auto& item : labels)
        drawItem (*item);
    for (const auto& item : axisMarkers)
        drawItem (*item);
    if (current.markerLayout == 2)
    {
        // selectedPointer 0 draws the left ON (2) and the right OFF (1); 1 draws the left OFF (0)
        // and the right ON (3); any other value draws both OFF.
        drawItem (*pointers[current.selectedPointer == 0 ? 2 : 0]);
        drawItem (*pointers[current.selectedPointer == 1 ? 3 : 1]);
    }
}

void SphereScene::drawFrame (int x, int y, int side)
{
    if (!initialised)
        return;

    setupGlState ();
    // Controls are taken before the view matrix is loaded, so the frame uses the latest ones and
    // the arrows already match the layout.
    takeControls ();

    glViewport (x, y, side, side);
    glClearColor (14.0f / 255.0f, 14.0f / 255.0f, 13.0f / 255.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadMatrixf (current.viewMatrix.data ());

    glEnable (GL_CULL_FACE);
    glEnable (GL_DEPTH_TEST);
    glDisable (GL_BLEND);
    glCullFace (GL_BACK);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    drawAxisRings ();

    drawMarkers ();

    glDisable (GL_CULL_FACE);
    glColor4f (0.4f, 0.4f, 0.4f, 1.0f);
    drawItem (*cross);

    // Arrows and the centre disc stay with the listener's outputs: they ignore the head rotation.
    glLoadMatrixf (baseMatrix.data ());
    for (const auto& arrow : arrows)
    {
        // Slots past the layout's arrow count are null; layout 2 has none, so nothing is drawn
        // here.
        if (arrow == nullptr)
            break;
        drawItem (*arrow);
    }
    // With the depth test off, the disc and the view-direction marker draw over whatever is
    // already there.
    glDisable (GL_DEPTH_TEST);
    drawItem (*centreDisc);
    if (current.tracking)
        ViewDirectionMarker::draw (radius);

    // The translucent inside of the far half of the sphere.
    glLoadMatrixf (current.viewMatrix.data ());
    glEnable (GL_DEPTH_TEST);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    glEnable (GL_CULL_FACE);
    glDisable (GL_BLEND);
    glColor4f (0.4f, 0.5f, 0.55f, 0.3f);
    glEnable (GL_BLEND);
    // Culling front faces leaves only the inside of the far half; blending with alpha 0.3 makes it
    // translucent.
    glCullFace (GL_FRONT);
    mesh.drawMesh ();

    glDisable (GL_BLEND);
    // The rings are drawn again over the translucent mesh, at the same depths as before.
    drawAxisRings ();

    // Labels, markers and pointers once more, over everything.
    glDisable (GL_DEPTH_TEST);
    drawMarkers ();

    // The client arrays end disabled, so whatever draws after the frame starts with none enabled.
    glDisableClientState (GL_VERTEX_ARRAY);
    glDisableClientState (GL_NORMAL_ARRAY);
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
}
