#include "sphere/SphereComponent.h"

using namespace juce::gl;

SphereComponent::SphereComponent ()
{
    openGLContext.setRenderer (this);
    openGLContext.setComponentPaintingEnabled (true);
    // Frames are asked for when something changes (see requestFrame), not drawn all the time: software renderers
    // would otherwise keep a core busy.
    openGLContext.setContinuousRepainting (false);
    openGLContext.attachTo (*this);
}

SphereComponent::~SphereComponent ()
{
    // Stops the render thread (closing the context on it) before the scene goes.
    openGLContext.detach ();
}

void SphereComponent::requestFrame (bool changed)
{
    if (changed)
        openGLContext.triggerRepaint ();
}

void SphereComponent::setViewRotation (double horizontal, double vertical, double roll)
{
    requestFrame (scene.setViewRotation (horizontal, vertical, roll));
}

void SphereComponent::setHeadRotation (const std::array<float, 9>& fieldMatrix, bool tracking)
{
    requestFrame (scene.setHeadRotation (fieldMatrix, tracking));
}

void SphereComponent::setLeftPointer (double elevation, double turn)
{
    requestFrame (scene.setLeftPointer (elevation, turn));
}

void SphereComponent::setRightPointer (double elevation, double turn)
{
    requestFrame (scene.setRightPointer (elevation, turn));
}

void SphereComponent::setSelectedPointer (int pointer)
{
    requestFrame (scene.setSelectedPointer (pointer));
}

void SphereComponent::applyMarkerLayout (int layout)
{
    // The render thread rebuilds the arrows itself before its next frame, so no frame draws a half-built set.
    requestFrame (scene.setMarkerLayout (layout));
}

SphereComponent::PointerAngles SphereComponent::getPointerAngles () const
{
    return scene.getPointerAngles ();
}

void SphereComponent::resized ()
{
    const auto& displays = juce::Desktop::getInstance ().getDisplays ();
    const auto* display = displays.getDisplayForPoint (getScreenBounds ().getCentre ());
    const auto scale = display != nullptr ? display->scale : 1.0;
    renderWidth = (float)(getWidth () * scale);
    renderHeight = (float)(getHeight () * scale);
    requestFrame (true);
}

void SphereComponent::newOpenGLContextCreated ()
{
    sceneReady = false;
    scene.buildScene ();
    focusRing.createGlObjects ();
    sceneReady = true;
    openGLContext.triggerRepaint ();
}

void SphereComponent::renderOpenGL ()
{
    if (!sceneReady.load () || !scene.isInitialised ())
        return;

    const auto w = renderWidth.load (), h = renderHeight.load ();
    if (w > h)
        scene.drawFrame ((int)((w - h) * 0.5f), 0, (int)h);
    else
        scene.drawFrame (0, (int)((h - w) * 0.5f), (int)w);
    energy.draw (scene.getBaseMatrix ());
    glLoadMatrixf (scene.getBaseMatrix ().data ());
    focusRing.draw (SphereScene::radius);
    ++framesDrawn;
}

void SphereComponent::openGLContextClosing ()
{
    // The textures belong to this context: free them while it is still current.
    sceneReady = false;
    scene.releaseScene ();
    energy.release ();
    focusRing.releaseGlObjects ();
}

void SphereComponent::setFocusRing (bool shown, sphere::Vec3 direction, float halfWidth)
{
    requestFrame (focusRing.set (shown, direction, halfWidth));
}

void SphereComponent::setPickHandler (std::function<void (sphere::Vec3)> handler)
{
    onPick = std::move (handler);
}

sphere::Vec3 SphereComponent::directionAt (juce::Point<float> position) const
{
    // The square viewport renderOpenGL draws into, centred in the component.
    const auto side = (float)juce::jmin (getWidth (), getHeight ());
    if (side <= 0.0f)
        return {0.0f, 0.0f, -1.0f};
    const auto x = (position.x - 0.5f * (float)getWidth ()) * 2.0f / side;
    const auto y = (0.5f * (float)getHeight () - position.y) * 2.0f / side;
    return sphere::directionUnderViewPoint (scene.getBaseMatrix (), x, y, SphereScene::radius);
}

void SphereComponent::mouseDown (const juce::MouseEvent& event)
{
    if (onPick)
        onPick (directionAt (event.position));
}

void SphereComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (onPick)
        onPick (directionAt (event.position));
}
