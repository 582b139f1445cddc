#pragma once

#include "sphere/SphereMath.h"
#include "sphere/SphereMesh.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class LiveEnergyMap;

/** The live energy map drawn over the sphere view as a translucent heat map: each vertex of a fine sphere just
    outside the view's sphere takes the colour of the map's grid point nearest its direction, on a scale of
    rangeDecibels below the map's largest value (transparent below it, dark red rising to a light yellow at the
    top). The map is of the field as the listener hears it (after the rotation), so it is drawn with the view's
    base matrix, as the output arrows are.

    It draws only while the map's latest snapshot is live (something is playing); each snapshot asks the view for a
    frame (at most LiveEnergyMap::snapshotsPerSecond a second), and when playback stops the map's last snapshot,
    not live, asks for one more frame that draws nothing. Without a map or snapshots nothing is asked for, so an
    idle view stays idle.

    Threads: the constructor and setMap run on the message thread. draw and release run with the view's context
    current (its render thread, or the thread that closes the context); the GL buffers are made by the first draw
    and freed by release (in the view's openGLContextClosing). requestFrame is called on the message thread. */
class EnergyOverlay final : private juce::AsyncUpdater
{
public:
    /** Decibels below the largest value that still show. */
    static constexpr float rangeDecibels = 20.0f;
    /** Scene units: the overlay's radius, just outside the view's sphere (SphereScene::radius). */
    static constexpr float overlayRadius = 0.905f;

    explicit EnergyOverlay (std::function<void ()> requestFrame);
    ~EnergyOverlay () override;

    /** The map to draw, or null for none. Call it while the map's thread is stopped (it sets the map's
        onSnapshot); keep the map alive until it is detached here. Asks for a frame. */
    void setMap (LiveEnergyMap* map);
    LiveEnergyMap* getMap () const noexcept { return attached.load (); }

    /** Draws the latest live snapshot, if any, into the current viewport with baseMatrix loaded. Context current. */
    void draw (const sphere::Matrix4& baseMatrix);
    /** Frees the GL buffers. Context current. */
    void release ();

    /** RGBA (0 .. 255) of a value at this many decibels below the largest (0 or negative); alpha 0 below the
        range. Any thread. */
    static std::array<std::uint8_t, 4> colourAt (float decibelsBelowLargest) noexcept;

    /** Whether the latest snapshot the view picked up was live: its frames draw the map. Any thread. */
    bool isShowing () const noexcept { return showing.load (); }
    /** Frames that drew a map, since construction. Any thread. */
    int mapFramesDrawn () const noexcept { return mapFrames.load (); }

private:
    void handleAsyncUpdate () override;
    void makeBuffers ();
    void recolour ();

    std::function<void ()> requestFrame;
    const SphereMesh mesh{overlayRadius, 180, 90, true};
    std::vector<int> nearestPoint;     // per mesh vertex: its direction's nearest grid point
    std::vector<std::uint8_t> colours; // RGBA per mesh vertex, render thread
    std::atomic<LiveEnergyMap*> attached{nullptr};
    std::atomic<int> mapFrames{0};

    // Context current only.
    unsigned int positionBuffer = 0, colourBuffer = 0, indexBuffer = 0;
    std::atomic<bool> showing{false}; // written with the context current

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnergyOverlay)
};
