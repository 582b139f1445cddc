// The live energy map's hand-over from the audio thread: a plane wave pushed at playback's pace through the FuMa
// feed, with allocations on the pushing thread counted, the analysis thread's snapshots read as a drawing thread
// would, and a feed whose reader lags. Also run under ThreadSanitizer (label tsan).
#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/DspTestSupport.h"

#include "dsp/FumaFeed.h"
#include "player/LiveEnergyMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;

    /** Interleaved FuMa frames of a noise plane wave from (azimuth, elevation) in degrees. */
    std::vector<float> planeWave (double azimuth, double elevation, double seconds)
    {
        const auto s = dsptest::gaussianNoise (size_t (seconds * rate), 0.2, 17);
        const double a = azimuth * M_PI / 180.0, e = elevation * M_PI / 180.0;
        const double gain[4] = {std::sqrt (0.5), std::cos (a) * std::cos (e), std::sin (a) * std::cos (e),
                                std::sin (e)};
        std::vector<float> frames (4 * s.size ());
        for (size_t n = 0; n < s.size (); ++n)
            for (size_t c = 0; c < 4; ++c)
                frames[4 * n + c] = float (gain[c] * s[n]);
        return frames;
    }

    struct Pushed
    {
        long allocations = 0, refused = 0;
    };

    /** Pushes frames in 64-frame blocks from a thread marked as the audio thread, at real-time pace when asked. */
    Pushed pushFromAudioThread (FumaFeed& feed, const std::vector<float>& frames, bool realTime)
    {
        Pushed result;
        std::thread audio (
            [&]
            {
                const AudioThreadAllocations::Scope scope;
                const auto start = std::chrono::steady_clock::now ();
                const int total = int (frames.size () / 4);
                for (int k = 0; k < total; k += 64)
                {
                    if (!feed.push (frames.data () + 4 * k, std::min (64, total - k)))
                        ++result.refused;
                    // A device period of 1024 frames: the audio thread runs in bursts, as it does playing.
                    if (realTime && (k / 64) % 16 == 15)
                        std::this_thread::sleep_until (
                            start + std::chrono::microseconds ((long long)(double (k + 64) / rate * 1.0e6)));
                }
                result.allocations = scope.count ();
            });
        audio.join ();
        return result;
    }

    template <typename Condition> bool waitFor (Condition&& condition, double seconds)
    {
        const auto end = std::chrono::steady_clock::now () + std::chrono::duration<double> (seconds);
        while (!condition ())
        {
            if (std::chrono::steady_clock::now () > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    double angleToPoint (const EnergyGrid& grid, int p, double azimuth, double elevation)
    {
        const double d = M_PI / 180.0;
        const double dot =
            std::cos (elevation * d) * std::cos (grid.elevation (p) * d) * std::cos ((azimuth - grid.azimuth (p)) * d) +
            std::sin (elevation * d) * std::sin (grid.elevation (p) * d);
        return std::acos (std::clamp (dot, -1.0, 1.0)) / d;
    }
} // namespace

TEST (LiveEnergyMap, TheSharedFeedIsMadeBeforeTheAudioThreadFirstPushes)
{
    // Playback's first push may be the first use of the process-wide feed in the program: it must not be the one
    // that builds it. (No other case of this program touches the shared feed.)
    std::thread audio (
        []
        {
            const AudioThreadAllocations::Scope scope;
            const float frames[4 * 64]{};
            FumaFeed::shared ().push (frames, 64);
            EXPECT_EQ (scope.count (), 0);
        });
    audio.join ();
}

TEST (LiveEnergyMap, AudioThreadHandsBlocksOverWithoutAllocatingAndTheMapShowsTheSource)
{
#if !defined(__SANITIZE_THREAD__)
    ASSERT_EQ (AudioThreadAllocations::probe (), 1); // the counter sees this program's allocations
#endif
    FumaFeed feed;
    LiveEnergyMap live (feed, [] { return rate; });
    std::atomic<int> snapshotCalls{0};
    live.onSnapshot = [&] { ++snapshotCalls; };

    // Off: nothing is taken.
    const auto left = planeWave (90.0, 0.0, 1.0);
    EXPECT_FALSE (feed.push (left.data (), 64));

    live.start ();
    const auto pushed = pushFromAudioThread (feed, left, true);
    EXPECT_EQ (pushed.allocations, 0);
    EXPECT_EQ (pushed.refused, 0); // the reader keeps up with playback's pace
    EXPECT_EQ (feed.dropped (), 0);

    // Read as the drawing thread does: the newest snapshot is live and hottest at the source.
    ASSERT_TRUE (live.pickUp ());
    const auto& s = live.latest ();
    ASSERT_TRUE (s.live);
    const int hottest = int (std::max_element (s.values.begin (), s.values.begin () + s.points) - s.values.begin ());
    EXPECT_LT (angleToPoint (live.grid (), hottest, 90.0, 0.0), 5.0);
    // At most 30 snapshots a second of playing (1 s pushed, plus the one that may straddle its end).
    EXPECT_LE (live.published (), LiveEnergyMap::snapshotsPerSecond + 2);
    EXPECT_GE (live.published (), 5);

    // Playback stops: one snapshot that is not live, then nothing while idle.
    ASSERT_TRUE (waitFor ([&] { return live.pickUp () && !live.latest ().live; }, 2.0));
    const long idle = live.published ();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (live.published (), idle);
    EXPECT_EQ (snapshotCalls.load (), idle);
    live.stop ();
}

TEST (LiveEnergyMap, BlocksAreDroppedNotWaitedOnWhenTheReaderLags)
{
    // No reader at all: the ring fills, then every further block is refused at once and counted.
    FumaFeed feed;
    feed.setEnabled (true);
    const auto frames = planeWave (0.0, 0.0, 1.0); // 48000 frames, more than the ring holds
    const auto pushed = pushFromAudioThread (feed, frames, false);
    const long blocks = 48000 / 64;
    const long fitting = (FumaFeed::capacityFrames - 1) / 64;
    EXPECT_EQ (pushed.allocations, 0);
    EXPECT_EQ (pushed.refused, blocks - fitting);
    EXPECT_EQ (feed.dropped (), blocks - fitting);

    // What was taken comes out in order, whole.
    std::vector<float> out (4 * FumaFeed::capacityFrames);
    EXPECT_EQ (feed.pull (out.data (), FumaFeed::capacityFrames), int (fitting * 64));
    EXPECT_TRUE (std::equal (out.begin (), out.begin () + 4 * fitting * 64, frames.begin ()));
}
