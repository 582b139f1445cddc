/*
 * Runs an analysis thread that pulls FuMa frames from a shared feed, feeds them through an
 * EnergyMap and hands snapshots to a drawing thread through a triple buffer. start must enable the
 * feed before the thread runs; stop disables it first, and the thread leaves one snapshot that is
 * not live before it ends. The thread throttles publishing to about one snapshot per 33 ms,
 * reading the prepared rate on each pass.
 */
#include "player/LiveEnergyMap.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"

#include <algorithm>
#include <vector>

LiveEnergyMap::LiveEnergyMap (FumaFeed& feedToRead, std::function<double ()> rate)
    : juce::Thread ("Energy map"), feed (feedToRead),
      rateOf (rate ? std::move (rate) : [] { return AmbiDsp::shared ().preparedRate (); })
{
    // Snapshot::values holds maxPoints floats; publish clamps to that count, so a larger grid
    // would silently lose its last points.
    jassert (map.grid ().size () <= maxPoints);
}

LiveEnergyMap::~LiveEnergyMap ()
{
    stop ();
}

void LiveEnergyMap::start ()
{
    if (isThreadRunning ())
        return;
    // Clearing before enabling drops frames left over from an earlier run.
    feed.clear ();
    feed.setEnabled (true);
    publishedCount = 0;
    startThread ();
}

void LiveEnergyMap::stop ()
{
    feed.setEnabled (false);
    stopThread (2000);
}

void LiveEnergyMap::publish (bool live) noexcept
{
    Snapshot& s = snapshots.writeSlot ();
    const auto& v = map.values ();
    s.points = std::min (maxPoints, int (v.size ()));
    std::copy_n (v.begin (), s.points, s.values.begin ());
    s.largest = s.points > 0 ? *std::max_element (s.values.begin (), s.values.begin () + s.points) : 0.0f;
    s.live = live;
    snapshots.publish ();
    publishedCount.fetch_add (1, std::memory_order_relaxed);
    if (onSnapshot)
        onSnapshot ();
}

void LiveEnergyMap::run ()
{
    const juce::ScopedNoDenormals noDenormals;
    std::vector<float> frames (size_t (4 * 2048));
    double preparedRate = 0.0;
    const double interval = 1000.0 / snapshotsPerSecond;
    // lastFrames starts far in the past, so the loop begins not live and publishes nothing until
    // the first frames arrive.
    double lastPublish = 0.0, lastFrames = -1.0e9;
    bool shownLive = false;

    while (!threadShouldExit ())
    {
        const double rate = rateOf ();
        // A rate of 0 means nothing is prepared yet; frames are still pulled but not processed, so
        // the feed does not back up.
        if (rate > 0.0 && rate != preparedRate)
        {
            map.prepare (rate, EnergyMap::liveDecaySeconds); // on this thread: it may allocate
            preparedRate = rate;
        }
        const int n = feed.pull (frames.data (), 2048);
        const double now = juce::Time::getMillisecondCounterHiRes ();
        if (n > 0)
        {
            if (preparedRate > 0.0)
                map.process (frames.data (), n);
            lastFrames = now;
        }

        // quietSeconds is 0.25, so with the last frames at 1000 ms, a pass at 1240 ms is still
        // live and a pass at 1260 ms resets the map and publishes once not live.
        const bool live = now - lastFrames < quietSeconds * 1000.0;
        if (live && now - lastPublish >= interval)
        {
            publish (true);
            lastPublish = now;
            shownLive = true;
        }
        else if (!live && shownLive)
        {
            map.reset ();
            publish (false);
            shownLive = false;
        }
        if (n == 0)
            wait (live ? 5 : 50); // idle: a few wake-ups a second, nothing drawn
    }
    // On exit, a view that was drawing gets a final snapshot that is not live, so it stops.
    if (shownLive)
    {
        map.reset ();
        publish (false);
    }
}
