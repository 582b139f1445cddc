#pragma once

#include "dsp/EnergyMap.h"
#include "dsp/FumaFeed.h"
#include "dsp/TripleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>

/** The live energy map: a thread of its own ("Energy map": not the audio thread, not the GL thread) pulls the FuMa
    frames that playback pushes into a FumaFeed, runs them through an EnergyMap (decay time
    EnergyMap::liveDecaySeconds) and publishes a snapshot at most snapshotsPerSecond times a second while frames
    arrive. When they stop arriving (playback stopped) for quietSeconds, it publishes one snapshot marked not live
    and then nothing more, so a view that draws on each snapshot stops drawing and idle stays idle.

    The rate is the processing's prepared rate (the file's, at which playback decodes), read through rateOf; the
    map is prepared again on the analysis thread when it changes.

    Thread-safety: construct, start, stop and destroy on one control thread (the message thread). pickUp and latest
    from one drawing thread at a time (e.g. the GL thread). onSnapshot is called on the analysis thread after each
    publish; set it before start. */
class LiveEnergyMap final : private juce::Thread
{
public:
    static constexpr int snapshotsPerSecond = 30;
    static constexpr double quietSeconds = 0.25;
    static constexpr int maxPoints = 10400;

    struct Snapshot
    {
        std::array<float, maxPoints> values{}; // energy per grid point (EnergyGrid order)
        int points = 0;
        float largest = 0.0f;
        bool live = false; // false: nothing is playing, draw nothing
    };

    explicit LiveEnergyMap (FumaFeed& feed = FumaFeed::shared (), std::function<double ()> rateOf = {});
    ~LiveEnergyMap () override;

    /** Turns the feed on and starts the thread. */
    void start ();
    /** Turns the feed off, stops the thread and leaves a snapshot that is not live. */
    void stop ();
    bool isRunning () const noexcept { return isThreadRunning (); }

    /** Drawing thread: true when a newer snapshot was taken; latest () then holds it. */
    bool pickUp () noexcept { return snapshots.pickUp (); }
    const Snapshot& latest () const noexcept { return snapshots.read (); }
    /** The grid the snapshots' values belong to. Any thread. */
    const EnergyGrid& grid () const noexcept { return map.grid (); }

    std::function<void ()> onSnapshot;

    /** Snapshots published since start (any thread). */
    long published () const noexcept { return publishedCount.load (std::memory_order_relaxed); }

private:
    void run () override;
    void publish (bool live) noexcept;

    FumaFeed& feed;
    std::function<double ()> rateOf;
    EnergyMap map;
    TripleBuffer<Snapshot> snapshots;
    std::atomic<long> publishedCount{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveEnergyMap)
};
