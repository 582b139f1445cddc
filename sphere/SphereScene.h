#pragma once

#include "sphere/AxisRing.h"
#include "sphere/SceneItem.h"
#include "sphere/SphereMesh.h"

#include <juce_opengl/juce_opengl.h>

/** Everything the sphere view draws, and the hand-over of its controls from the message thread to the render thread.

    Scene coordinates: -z is the listener's front, +z the back, +x the listener's left, -x the right, +y up. The
    projection is the identity, so the scene is seen orthographically through the cube from -1 to 1.

    Threads: the setters and getters run on the message thread and only write or read a small snapshot of the
    controls under a spin lock held for a copy. buildScene, releaseScene and drawFrame run with the context current
    and never at the same time: on the render thread, or for releaseScene on the thread that closes the context once
    the render thread has stopped drawing. Only they touch the items, so a frame never draws an item that is being
    released or rebuilt (a layout change rebuilds the arrows on the render thread before the next frame). */
class SphereScene final
{
public:
    /** Elevation and azimuth of the two microphone pointers, radians in -pi .. pi. Azimuth 0 is the front, positive
        toward the listener's left (+x). */
    struct PointerAngles
    {
        float leftElevation = 0.0f, leftAzimuth = 0.0f, rightElevation = 0.0f, rightAzimuth = 0.0f;
    };

    static constexpr float radius = 0.9f;
    static constexpr int maxArrows = 10;

    /** Matrices, mesh, rings and cross; the textured items wait for buildScene. Layout 0, left pointer selected,
        the pointers 45 degrees to the front-left and front-right. Any thread. */
    SphereScene ();
    ~SphereScene ();

    //==============================================================================
    // Message thread.

    // Each setter returns whether what the view shows has changed, so the view asks for a frame only then.

    /** Head rotation in radians; the sphere turns the opposite way. */
    bool setViewRotation (double horizontal, double vertical, double roll);
    /** The listener's head from a tracker, as the module's field matrix (HeadOrientation::fieldMatrix): the sphere
        turns as the field does, after the controls, and shows the view direction while tracking. */
    bool setHeadRotation (const std::array<float, 9>& fieldMatrix, bool tracking);
    /** Direction of both left pointer images: (0, 0, -1) turned by elevation about +x, then by -turn about +y. */
    bool setLeftPointer (double elevation, double turn);
    bool setRightPointer (double elevation, double turn);
    /** 0 left, 1 right: that pointer shows its selected image. */
    bool setSelectedPointer (int pointer);
    /** 0: stereo arrows, 1: 5.1 arrows, 2: no arrows but the microphone pointers. Other values show neither. */
    bool setMarkerLayout (int layout);

    PointerAngles getPointerAngles () const;
    sphere::Matrix4 getViewMatrix () const;
    const sphere::Matrix4& getBaseMatrix () const noexcept { return baseMatrix; }
    int getMarkerLayout () const;

    //==============================================================================
    // Context current (see above).

    /** Creates the textured items and the arrows of the current layout. */
    void buildScene ();
    /** Frees every item that holds GL objects. The geometry that needs no context stays. */
    void releaseScene ();
    bool isInitialised () const noexcept { return initialised; }

    /** Sets the GL state the frame relies on (the framework's own painting changes it between frames), takes the
        latest controls and draws one frame into the square viewport (x, y, side) in physical pixels. */
    void drawFrame (int x, int y, int side);

private:
    struct Controls
    {
        sphere::Matrix4 viewMatrix{};
        sphere::Vec3 leftPointer{}, rightPointer{};
        int selectedPointer = 0;
        int markerLayout = 0;
        bool tracking = false;

        bool operator== (const Controls& other) const;
    };

    static sphere::Vec3 pointerDirection (double elevation, double turn);
    void setupGlState () const;
    void takeControls ();
    void rebuildArrows (int layout);
    void placePointers ();
    void drawAxisRings () const;
    void drawMarkers () const;

    const sphere::Matrix4 baseMatrix;
    const SphereMesh mesh{radius, 36, 18, true};
    const AxisRing rings[3];
    SceneItemPtr cross;

    template <typename Change> bool changeControls (Change&& change);
    bool composeView (bool tracking);

    // Message thread: the two rotations the view is made of.
    sphere::Matrix4 controlsRotation = sphere::identityMatrix (), headRotation = sphere::identityMatrix ();

    mutable juce::SpinLock controlsLock;
    Controls pending; // written by the message thread under controlsLock

    // Render thread only.
    Controls current;
    int builtLayout = -1;
    sphere::Vec3 placedLeft{}, placedRight{};
    bool initialised = false;
    SceneItemPtr labels[4], axisMarkers[6], pointers[4], centreDisc, arrows[maxArrows];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SphereScene)
};
