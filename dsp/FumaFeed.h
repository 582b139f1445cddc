#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** Hands FuMa frames from the audio thread to an analysis thread (the live energy map) without a lock: a
    single-producer, single-consumer ring of capacityFrames frames (4 floats each).

    The producer never waits and never allocates: while the feed is off, push returns at once; when the ring has
    no room for a whole block (the reader lags), the block is dropped and counted. The consumer pulls what has
    arrived.

    Thread-safety: push from one thread at a time (the audio thread); pull and clear from one other thread at a
    time (the analysis thread); setEnabled, enabled and dropped from any thread. The process-wide feed (shared) is
    what live playback writes into. Construct off the audio thread (it allocates). */
class FumaFeed final
{
public:
    /** About 0.7 s at 48 kHz: room for an analysis thread that is late by a few scheduling periods. */
    static constexpr int capacityFrames = 32768;

    FumaFeed ();

    /** The feed live playback writes its FuMa frames into (after correction and rotation). Made during static
        initialisation, never first on the audio thread. */
    static FumaFeed& shared ();

    void setEnabled (bool on) noexcept { on_.store (on, std::memory_order_release); }
    bool enabled () const noexcept { return on_.load (std::memory_order_acquire); }

    /** Producer: n frames (4 interleaved floats each), all or none. Returns false when dropped or off. */
    bool push (const float* frames, int n) noexcept;

    /** Consumer: up to maxFrames frames into dest (4 floats each); the number taken. */
    int pull (float* dest, int maxFrames) noexcept;
    /** Consumer: drops whatever waits. */
    void clear () noexcept;

    /** Blocks dropped since construction. */
    long dropped () const noexcept { return droppedBlocks.load (std::memory_order_relaxed); }

private:
    std::atomic<bool> on_{false};
    std::atomic<long> droppedBlocks{0};
    juce::AbstractFifo fifo{capacityFrames};
    std::vector<float> ring; // capacityFrames x 4

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FumaFeed)
};
