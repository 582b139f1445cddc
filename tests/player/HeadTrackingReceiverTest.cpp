#include "dsp/AmbiProcessor.h"
#include "tests/support/AudioThreadAllocations.h"
#include "tests/support/OscSend.h"
#include "player/HeadOrientation.h"
#include "player/HeadTrackingReceiver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    using Frame = std::array<float, 4>;
    constexpr int rate = 48000;
    constexpr int rampLength = 768; // 16 ms at 48 kHz

    bool waitFor (const std::function<bool ()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (!condition ())
        {
            if (juce::Time::getMillisecondCounter () > end)
                return false;
            juce::Thread::sleep (2);
        }
        return true;
    }

    /** Runs frames through the rotation stage as the player does: one head follow per block of blockFrames,
        then 64-frame chunks. Returns the last frame's output for a steady input frame. */
    Frame play (AmbiProcessor& dsp, Frame in, int frames, int blockFrames = 512)
    {
        Frame out{};
        std::array<float, 64 * 4> chunk{};
        for (int done = 0; done < frames;)
        {
            dsp.followHeadRotation (rate);
            for (int inBlock = 0; inBlock < blockFrames && done < frames;)
            {
                const int n = std::min ({64, blockFrames - inBlock, frames - done});
                for (int i = 0; i < n; ++i)
                    std::copy (in.begin (), in.end (), chunk.begin () + i * 4);
                dsp.rotate (chunk.data (), chunk.data (), n);
                std::copy (chunk.begin () + (n - 1) * 4, chunk.begin () + n * 4, out.begin ());
                inBlock += n;
                done += n;
            }
        }
        return out;
    }

    const Frame frontal{0.70710677f, 1, 0, 0};

    void expectFrame (const Frame& actual, const Frame& expected, float tolerance = 1e-5f)
    {
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (actual[i], expected[i], tolerance) << "component " << i;
    }

    struct Tracked
    {
        std::unique_ptr<AmbiProcessor> dsp = std::make_unique<AmbiProcessor> ();
        std::unique_ptr<HeadTrackingReceiver> receiver = std::make_unique<HeadTrackingReceiver> (*dsp);
        int port = OscSend::freePort ();

        Tracked (const char* presetName = "iem")
        {
            dsp->prepare (1);
            const auto started = receiver->start (port, *HeadTrackingPreset::find (presetName));
            EXPECT_TRUE (started.wasOk ()) << started.getErrorMessage ();
        }

        /** Sends with oscsend and waits until the receiver took accepted messages in all. */
        bool send (const juce::String& address, const juce::String& types, const juce::StringArray& values,
                   juce::uint64 acceptedAfter)
        {
            return OscSend::send (port, address, types, values) &&
                   waitFor ([&] { return receiver->acceptedMessages () >= acceptedAfter; });
        }
    };
} // namespace

TEST (HeadTrackingReceiver, TrackerMessagesTurnTheFieldAgainstTheHeadAfterTheControls)
{
    Tracked t;
    ASSERT_TRUE (t.send ("/SceneRotator/ypr", "fff", {"90", "0", "0"}, 1));
    // The head turned left: a frontal source is heard on the right once the 16 ms ramp has run.
    expectFrame (play (*t.dsp, frontal, rampLength + 512), {0.70710677f, 0, -1, 0});

    // The head's rotation comes after the controls': VERTICAL +90 lifts the frontal source above the room's
    // listener, and the head turned left still hears it above (the other order would hear it on the right).
    t.dsp->setRotation (0, 90, 0, rate);
    expectFrame (play (*t.dsp, frontal, rampLength + 512), {0.70710677f, 0, 0, 1});

    // HORIZONTAL +90 moves the frontal source to the left of the room; the head looking left faces it.
    t.dsp->setRotation (0, 0, 90, rate);
    expectFrame (play (*t.dsp, frontal, rampLength + 512), frontal);

    // Recenter: the present orientation is the front; the controls alone act.
    t.receiver->recenter ();
    expectFrame (play (*t.dsp, frontal, rampLength + 512), {0.70710677f, 0, 1, 0});
    const auto centred = t.receiver->orientation ().viewDirection ();
    EXPECT_NEAR (centred[0], 1.0, 1e-9);

    // After recentering, yaw 120 is 30 degrees to the left of the new front.
    ASSERT_TRUE (t.send ("/ypr", "fff", {"120", "0", "0"}, 2));
    const auto view = t.receiver->orientation ().viewDirection ();
    EXPECT_NEAR (view[0], std::cos (juce::MathConstants<double>::pi / 6), 1e-6);
    EXPECT_NEAR (view[1], std::sin (juce::MathConstants<double>::pi / 6), 1e-6);

    // Stopping leaves the controls alone again.
    t.receiver->stop ();
    expectFrame (play (*t.dsp, frontal, rampLength + 512), {0.70710677f, 0, 1, 0});
}

TEST (HeadTrackingReceiver, HeadUpdatesRampOverSixteenMillisecondsAndABurstGivesOneTarget)
{
    Tracked t;
    play (*t.dsp, frontal, 64); // the audio side has taken the preparation's reset
    for (int yaw : {10, 40, -90})
        ASSERT_TRUE (t.send ("/yaw", "f", {juce::String (yaw)}, juce::uint64 (yaw == 10 ? 1 : yaw == 40 ? 2 : 3)));

    // One follow takes only the newest (-90: the frontal source goes left); the first frame still has the old
    // rotation and frame 768 is one step short of the target, which frame 769 reaches.
    t.dsp->followHeadRotation (rate);
    Frame out{};
    Frame in = frontal;
    t.dsp->rotate (in.data (), out.data (), 1);
    expectFrame (out, frontal);
    for (int i = 1; i < rampLength; ++i)
        t.dsp->rotate (in.data (), out.data (), 1);
    EXPECT_GT (std::abs (out[1] - 0.0f), 1e-4f); // still on the way
    t.dsp->rotate (in.data (), out.data (), 1);
    expectFrame (out, {0.70710677f, 0, 1, 0}, 1e-6f);

    // A follow without a new message does not restart a running ramp of the controls.
    t.dsp->setRotation (0, 0, 90, rate); // frontal -> left, then the head's -90 turns it further to the back
    t.dsp->rotate (in.data (), out.data (), 1);
    for (int i = 0; i < 100; ++i)
        t.dsp->rotate (in.data (), out.data (), 1);
    t.dsp->followHeadRotation (rate);
    for (int i = 0; i < rampLength - 100; ++i)
        t.dsp->rotate (in.data (), out.data (), 1);
    expectFrame (out, {0.70710677f, -1, 0, 0}, 1e-5f);
}

TEST (HeadTrackingReceiver, MalformedPacketsAreIgnoredAndTheAudioSideNeverAllocates)
{
    Tracked t;
    ASSERT_TRUE (t.send ("/ypr", "fff", {"90", "0", "0"}, 1));

    EXPECT_TRUE (OscSend::send (t.port, "/ypr", "s", {"ninety"}));
    EXPECT_TRUE (OscSend::send (t.port, "/ypr", "ff", {"1", "2"}));
    EXPECT_TRUE (OscSend::send (t.port, "/ypr", "fff", {"nan", "0", "0"}));
    EXPECT_TRUE (OscSend::send (t.port, "/quaternion", "ffff", {"0", "0", "0", "0"}));
    EXPECT_TRUE (OscSend::send (t.port, "/somewhere/else", "fff", {"1", "2", "3"}));
    {
        juce::DatagramSocket raw;
        const char garbage[] = "\x01\x02\x03 not an OSC packet at all";
        const char truncated[] = "/ypr\0\0\0\0,fff\0\0\0\0\x42";
        raw.write ("127.0.0.1", t.port, garbage, sizeof (garbage));
        raw.write ("127.0.0.1", t.port, truncated, sizeof (truncated) - 1);
    }
    // A good message after the bad ones arrives; the bad ones left no trace.
    ASSERT_TRUE (t.send ("/ypr", "fff", {"-90", "0", "0"}, 2));
    EXPECT_EQ (t.receiver->acceptedMessages (), 2u);
    const auto view = t.receiver->orientation ().viewDirection ();
    EXPECT_NEAR (view[1], -1.0, 1e-6);

    ASSERT_EQ (AudioThreadAllocations::probe (), 1) << "the allocation counter is not in use";
    long allocations = 0;
    {
        AudioThreadAllocations::Scope scope;
        play (*t.dsp, frontal, rampLength + 1024);
        allocations = scope.count ();
    }
    EXPECT_EQ (allocations, 0);
}

TEST (HeadTrackingReceiver, APortInUseIsReportedAndAnotherPortStillWorks)
{
    // Held by another program (liblo's oscdump) and by a framework socket, which shares ports when allowed.
    const int busy = OscSend::freePort ();
    juce::ChildProcess dump;
    ASSERT_TRUE (dump.start (juce::StringArray{"oscdump", juce::String (busy)}, 0));
    juce::DatagramSocket held;
    const int busyToo = OscSend::freePort ();
    ASSERT_TRUE (held.bindToPort (busyToo));

    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepare (1);
    HeadTrackingReceiver receiver (*dsp);
    for (int port : {busy, busyToo})
    {
        bool refused = false;
        // oscdump binds a moment after it starts.
        waitFor (
            [&]
            {
                const auto result = receiver.start (port, HeadTrackingPreset::all ().front ());
                refused = result.failed ();
                if (refused)
                {
                    EXPECT_TRUE (result.getErrorMessage ().contains ("UDP port " + juce::String (port) + " is in use"))
                        << result.getErrorMessage ();
                }
                return refused;
            });
        EXPECT_TRUE (refused) << port;
        EXPECT_FALSE (receiver.isListening ());
    }
    EXPECT_TRUE (receiver.start (0, HeadTrackingPreset::all ().front ()).failed ());
    EXPECT_TRUE (receiver.start (65536, HeadTrackingPreset::all ().front ()).failed ());
    dump.kill ();

    const int port = OscSend::freePort ();
    ASSERT_TRUE (receiver.start (port, HeadTrackingPreset::all ().front ()).wasOk ());
    EXPECT_TRUE (receiver.isListening ());
    ASSERT_TRUE (OscSend::send (port, "/ypr", "fff", {"90", "0", "0"}));
    EXPECT_TRUE (waitFor ([&] { return receiver.acceptedMessages () == 1; }));
}

TEST (HeadTrackingReceiver, DatagramsTheFrameworkCannotParseNeverReachItAndTheNextGoodMessageStillTurns)
{
    const auto finding = juce::File (VL_SOURCE_DIR).getChildFile ("fuzz/findings/juce-osc-address-invalid-utf8.bin");
    juce::MemoryBlock crash;
    ASSERT_TRUE (finding.loadFileAsData (crash));

    using namespace std::string_literals;
    const std::string blobPastTheEnd = "/a\0\0,b\0\0\x7f\xff\xff\xf0"s;
    const std::string blobNegative = "/a\0\0,b\0\0\xff\xff\xff\xfc"s;
    const std::string bundleElementPastTheEnd = "#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x40/ypr\0\0\0\0,f\0\0"s;
    std::string deep = "/ypr\0\0\0\0,f\0\0\0\0\0\0"s;
    for (int i = 0; i < 64; ++i)
    {
        const auto size = (std::uint32_t)deep.size ();
        deep = "#bundle\0\0\0\0\0\0\0\0\1"s +
               std::string{(char)(size >> 24), (char)(size >> 16), (char)(size >> 8), (char)size} + deep;
    }
    const std::vector<std::pair<const char*, std::string>> packets = {
        {"address not UTF-8 (found by fuzzing)",
         std::string (static_cast<const char*> (crash.getData ()), crash.getSize ())},
        {"address not UTF-8, type tags fine", "/\xc3\x28\xff\0,f\0\0\0\0\0\0"s},
        {"string argument not UTF-8", "/ypr\0\0\0\0,s\0\0\xff\xfe\xfd\0"s},
        {"truncated string", "/ypr"s},
        {"unpadded", "/ypr\0,fff\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s},
        {"blob size past the end", blobPastTheEnd},
        {"blob size negative", blobNegative},
        {"bundle element past the end", bundleElementPastTheEnd},
        {"bundles 64 deep", deep},
    };

    Tracked t;
    ASSERT_TRUE (t.send ("/ypr", "fff", {"90", "0", "0"}, 1));
    juce::DatagramSocket raw;
    for (const auto& [what, packet] : packets)
        ASSERT_EQ (raw.write ("127.0.0.1", t.port, packet.data (), (int)packet.size ()), (int)packet.size ()) << what;

    // Still listening after all of them: a good message turns the head the other way.
    ASSERT_TRUE (t.send ("/ypr", "fff", {"-90", "0", "0"}, 2));
    EXPECT_EQ (t.receiver->acceptedMessages (), 2u);
    EXPECT_NEAR (t.receiver->orientation ().viewDirection ()[1], -1.0, 1e-6);
    expectFrame (play (*t.dsp, frontal, rampLength + 512), {0.70710677f, 0, 1, 0});
}

namespace
{
    /** An OSC message of float32 arguments as a sender frames it. */
    std::string oscMessage (const std::string& address, const std::vector<float>& values)
    {
        const auto padded = [] (std::string text)
        {
            text += '\0';
            while (text.size () % 4 != 0)
                text += '\0';
            return text;
        };
        std::string packet = padded (address) + padded ("," + std::string (values.size (), 'f'));
        for (float value : values)
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &value, 4);
            packet += {(char)(bits >> 24), (char)(bits >> 16), (char)(bits >> 8), (char)bits};
        }
        return packet;
    }

    std::string oscBundle (const std::vector<std::string>& elements)
    {
        std::string packet ("#bundle\0\0\0\0\0\0\0\0\1", 16);
        for (const auto& element : elements)
        {
            const auto size = (std::uint32_t)element.size ();
            packet += std::string{(char)(size >> 24), (char)(size >> 16), (char)(size >> 8), (char)size} + element;
        }
        return packet;
    }
} // namespace

TEST (HeadTrackingReceiver, ABurstReadAtOnceEndsWhereItsMessagesOneByOneWouldEnd)
{
    // Each burst leaves the socket in one go, so the receiver reads it at once and passes over messages a newer
    // one of the same form overwrites; where the burst ends must not change. iem: yaw + left, pitch + nose down.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN ();
    const float s15 = (float)std::sin (juce::MathConstants<double>::pi / 12),
                c15 = (float)std::cos (juce::MathConstants<double>::pi / 12);
    struct Burst
    {
        const char* what;
        std::vector<std::string> packets;
        double yaw, pitch; // where the head ends, degrees
    };
    const Burst bursts[] = {
        {"a newest message that says nothing does not hide the one before it",
         {oscMessage ("/ypr", {10, 20, 0}), oscMessage ("/yaw", {50}), oscMessage ("/ypr", {nan, 0, 0})},
         50,
         20},
        {"a zero quaternion does not hide the good one before it",
         {oscMessage ("/quaternion", {c15, 0, 0, s15}), oscMessage ("/quaternion", {0, 0, 0, 0})},
         30,
         0},
        {"a single angle after a newer full orientation",
         {oscMessage ("/pitch", {40}), oscMessage ("/ypr", {70, 0, 0}), oscMessage ("/pitch", {-10})},
         70,
         -10},
        {"the newest of a form wins",
         {oscMessage ("/ypr", {10, 0, 0}), oscMessage ("/ypr", {20, 0, 0}), oscMessage ("/ypr", {30, 10, 0})},
         30,
         10},
        {"a bundle among them",
         {oscMessage ("/ypr", {5, 5, 0}), oscBundle ({oscMessage ("/yaw", {80})}), oscMessage ("/pitch", {15})},
         80,
         15},
    };

    Tracked t;
    juce::DatagramSocket raw;
    for (const auto& burst : bursts)
    {
        for (const auto& packet : burst.packets)
            ASSERT_EQ (raw.write ("127.0.0.1", t.port, packet.data (), (int)packet.size ()), (int)packet.size ());
        const double y = juce::degreesToRadians (burst.yaw), p = juce::degreesToRadians (burst.pitch);
        const std::array<double, 3> expected{std::cos (p) * std::cos (y), std::cos (p) * std::sin (y), -std::sin (p)};
        const bool arrived = waitFor (
            [&]
            {
                const auto view = t.receiver->orientation ().viewDirection ();
                return std::abs (view[0] - expected[0]) < 1e-5 && std::abs (view[1] - expected[1]) < 1e-5 &&
                       std::abs (view[2] - expected[2]) < 1e-5;
            },
            3000);
        const auto view = t.receiver->orientation ().viewDirection ();
        EXPECT_TRUE (arrived) << burst.what << ": view " << view[0] << " " << view[1] << " " << view[2];
    }
}
