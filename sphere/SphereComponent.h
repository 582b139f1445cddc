#pragma once

#include "sphere/EnergyOverlay.h"
#include "sphere/FocusRing.h"
#include "sphere/SphereScene.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

/** The OpenGL sphere of the toolbar: the listening orientation, the output's loudspeaker arrows and, in custom
    stereo, the two microphone pointers. Display only; its owner drives every change.

    A frame is drawn only when something it shows has changed (a control, a pointer, the layout, the size or the
    context), so a software renderer idles while nothing moves. Public operations: message thread. The renderer
    callbacks run on the context's render thread, except that the framework may close the context on the message
    thread after stopping the render thread (when the view is detached or moves to another window). */
class SphereComponent final : public juce::Component, public juce::OpenGLRenderer
{
public:
    using PointerAngles = SphereScene::PointerAngles;

    SphereComponent ();
    ~SphereComponent () override;

    /** Head rotation in radians (the toolbar's HORIZONTAL, VERTICAL and ROLL); the sphere turns the opposite way. */
    void setViewRotation (double horizontal, double vertical, double roll);
    /** The listener's head from a tracker (SphereScene::setHeadRotation). */
    void setHeadRotation (const std::array<float, 9>& fieldMatrix, bool tracking);
    /** Microphone pointers, radians: (0, 0, -1) turned by elevation about +x and then by -turn about +y. */
    void setLeftPointer (double elevation, double turn);
    void setRightPointer (double elevation, double turn);
    /** 0 left, 1 right: that pointer shows its selected image. */
    void setSelectedPointer (int pointer);
    /** 0 stereo or binaural arrows, 1 surround 5.1 arrows, 2 the microphone pointers (custom stereo). */
    void applyMarkerLayout (int layout);

    /** Left elevation, left azimuth, right elevation, right azimuth in radians (-pi .. pi) of the pointers as they
        are drawn; azimuth 0 is the front, positive toward the listener's left. */
    PointerAngles getPointerAngles () const;

    /** Whether the context exists and the scene is built. */
    bool isSceneReady () const noexcept { return sceneReady.load (); }
    /** Frames drawn since construction. Any thread. */
    int getFramesDrawn () const noexcept { return framesDrawn.load (); }

    const SphereScene& getScene () const noexcept { return scene; }

    /** The live energy map drawn over the sphere, or null for none (see EnergyOverlay::setMap). */
    void setEnergyMap (LiveEnergyMap* map) { energy.setMap (map); }
    const EnergyOverlay& getEnergyOverlay () const noexcept { return energy; }
    /** The focus ring (FocusRing::set): direction in scene coordinates, half width in radians. */
    void setFocusRing (bool shown, sphere::Vec3 direction, float halfWidth);
    /** While set, a click or drag on the sphere calls it with the unit direction under the mouse, in scene
        coordinates of the listener's frame (the base view, whatever the head rotation shows). Empty: clicks pass. */
    void setPickHandler (std::function<void (sphere::Vec3)> handler);
    /** The unit direction (scene coordinates, listener's frame) under a point of this component (logical pixels). */
    sphere::Vec3 directionAt (juce::Point<float> position) const;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    void resized () override;
    void newOpenGLContextCreated () override;
    void renderOpenGL () override;
    void openGLContextClosing () override;

private:
    void requestFrame (bool changed);

    SphereScene scene;
    FocusRing focusRing;
    std::function<void (sphere::Vec3)> onPick;
    juce::OpenGLContext openGLContext;
    EnergyOverlay energy{[this] { requestFrame (true); }};
    std::atomic<float> renderWidth{0.0f}, renderHeight{0.0f}; // physical pixels
    std::atomic<bool> sceneReady{false};
    std::atomic<int> framesDrawn{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SphereComponent)
};
