// `velorane play --osc-port` run as a separate process, its head tracker played by liblo's oscsend and its
// output captured on the JACK server.
#include "JackRecorder.h"
#include "tests/support/OscSend.h"
#include "tests/support/PlayerTestSupport.h"

#include "player/AudioPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PlayerTestSupport;

namespace
{
    const juce::String velorane = juce::String (VL_BINARY_DIR) + "/bin/velorane";
    constexpr int rate = 48000;

    struct Message
    {
        juce::String address, types;
        juce::StringArray values;
    };

    const Message yaw90{"/ypr", "fff", {"90", "0", "0"}};

    /** Plays file into a recorder of the test's own named device, while a tracker sends message to port every
        30 ms until play ends. Returns play's exit status (-1 when it did not finish) and its output. */
    std::pair<int, juce::String> playTracked (const juce::String& device, const juce::File& file,
                                              const juce::StringArray& extra, int port, const Message& message)
    {
        juce::StringArray command{velorane, "play", "--type", "JACK", "--device", device, "--loops", "1"};
        command.addArray (extra);
        command.add (file.getFullPathName ());
        juce::ChildProcess play;
        if (!play.start (command))
            return {-1, "could not start"};
        const auto deadline = juce::Time::getMillisecondCounter () + 20000;
        while (play.isRunning () && juce::Time::getMillisecondCounter () < deadline)
        {
            OscSend::send (port, message.address, message.types, message.values);
            juce::Thread::sleep (30);
        }
        const auto output = play.readAllProcessOutput ();
        if (!play.waitForProcessToFinish (5000))
            return {-1, output};
        return {(int)play.getExitCode (), output};
    }

    std::unique_ptr<JackRecorder> openRecorder (const juce::String& name)
    {
        AudioPlayer player;
        if (!JackOutput (player, 1).isOpen ())
            return nullptr;
        auto recorder = std::make_unique<JackRecorder> (name, 20);
        return recorder->isOpen () ? std::move (recorder) : nullptr;
    }

    /** The shift (frames, within +-range) that best lines up b (left bl, right br) with a (al, ar): b[i + lag]
        against a[i], judged on 256 frames from the middle of a. */
    int bestLag (const std::vector<float>& al, const std::vector<float>& ar, const std::vector<float>& bl,
                 const std::vector<float>& br, int range)
    {
        const int n = 256, at = (int)al.size () / 2;
        int best = 0;
        double bestError = 1e300;
        for (int lag = -range; lag <= range; ++lag)
        {
            if (at + lag < 0 || at + lag + n > (int)bl.size ())
                continue;
            double error = 0.0;
            for (int i = 0; i < n && error < bestError; ++i)
                error += std::abs (al[(size_t)(at + i)] - bl[(size_t)(at + lag + i)]) +
                         std::abs (ar[(size_t)(at + i)] - br[(size_t)(at + lag + i)]);
            if (error < bestError)
                bestError = error, best = lag;
        }
        return best;
    }

    /** The first frame of the recording with sound on channel 0 or 1, or -1. */
    int startOfSound (const JackRecorder& recorder)
    {
        for (int i = 0; i < recorder.recorded (); ++i)
            if (std::abs (recorder.channel (0)[i]) > 1e-4f || std::abs (recorder.channel (1)[i]) > 1e-4f)
                return i;
        return -1;
    }

    /** One past the last frame of the recording with sound on channel 0 or 1. */
    int endOfSound (const JackRecorder& recorder)
    {
        for (int i = recorder.recorded (); --i >= 0;)
            if (std::abs (recorder.channel (0)[i]) > 1e-4f || std::abs (recorder.channel (1)[i]) > 1e-4f)
                return i + 1;
        return 0;
    }

    struct Levels
    {
        double left, right;
    };

    /** Left and right RMS of the last `frames` of sound. */
    Levels levelsAtTheEnd (const JackRecorder& recorder, int frames)
    {
        const int end = endOfSound (recorder);
        const int from = juce::jmax (0, end - frames);
        return {rms (recorder.channel (0) + from, end - from), rms (recorder.channel (1) + from, end - from)};
    }

    class HeadTrackingPlay : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite ()
        {
            const auto folder = freshFolder ("head-tracking-play");
            frontal = writeFumaPlaneWave (folder.getChildFile ("frontal.wav"), rate, 0.0, rate, 23);
            frontalLong = writeFumaPlaneWave (folder.getChildFile ("frontal-long.wav"), rate, 0.0, 3 * rate, 23);
        }

        static inline juce::File frontal, frontalLong;
    };
} // namespace

TEST_F (HeadTrackingPlay, YawNinetyMovesAFrontalSourceToThePresetsSide)
{
    struct Case
    {
        const char* preset;
        const char* mode;
        bool heardOnTheRight;
    };
    // Yaw 90 turns the head to the left in every preset; the inverted ones read it as the scene's turn.
    const Case cases[] = {{"iem", "stereo", true},
                          {"iem", "binaural", true},
                          {"iem-inverted", "stereo", false},
                          {"iem-inverted", "binaural", false},
                          {"sparta", "stereo", true},
                          {"sparta", "binaural", true},
                          {"sparta-inverted", "stereo", false},
                          {"sparta-inverted", "binaural", false}};
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " " + c.mode);
        const auto recorder = openRecorder ("velorane-head-" + juce::String (index++));
        if (recorder == nullptr)
            GTEST_SKIP () << "no JACK server reachable";
        const int port = OscSend::freePort ();
        const auto [status, output] =
            playTracked ("velorane-head-" + juce::String (index - 1), frontal,
                         {"--mode", c.mode, "--osc-port", juce::String (port), "--osc-preset", c.preset}, port, yaw90);
        ASSERT_EQ (status, 0) << output;
        EXPECT_TRUE (output.contains ("Head tracking on UDP port " + juce::String (port))) << output;

        const auto levels = levelsAtTheEnd (*recorder, rate / 4);
        std::cout << c.preset << " " << c.mode << " left/right RMS: " << levels.left << " / " << levels.right << "\n";
        const auto near = c.heardOnTheRight ? levels.right : levels.left;
        const auto far = c.heardOnTheRight ? levels.left : levels.right;
        EXPECT_GT (near, 0.02);
        // Cardioids at +-45 hear a source at 90 about 5.8 times louder on its side; the head's ears about 1.8.
        EXPECT_GT (near, (juce::String (c.mode) == "stereo" ? 4.0 : 1.5) * far);
    }
}

TEST_F (HeadTrackingPlay, QuaternionGivesTheSameOutputAsYawPitchRollAndComposesWithRotate)
{
    const float h = std::sqrt (0.5f);
    const Message quaternion{"/SceneRotator/quaternions", "ffff", {juce::String (h, 9), "0", "0", juce::String (h, 9)}};
    std::vector<std::vector<float>> heard;
    for (const auto* message : {&yaw90, &quaternion})
    {
        const auto recorder = openRecorder ("velorane-quat");
        if (recorder == nullptr)
            GTEST_SKIP () << "no JACK server reachable";
        const int port = OscSend::freePort ();
        const auto [status, output] =
            playTracked ("velorane-quat", frontal, {"--osc-port", juce::String (port)}, port, *message);
        ASSERT_EQ (status, 0) << output;
        // From 0.6 to 0.95 s into the file, where both hold their orientation: the same frames of the file.
        const int start = startOfSound (*recorder);
        ASSERT_GE (start, 0);
        ASSERT_GE (recorder->recorded (), start + rate);
        for (int c = 0; c < 2; ++c)
            heard.emplace_back (recorder->channel (c) + start + rate * 6 / 10,
                                recorder->channel (c) + start + rate * 95 / 100);
    }
    ASSERT_EQ (heard.size (), 4u);
    // The recorder may join a moment after the program starts playing, so the first sound it hears is not always
    // the file's first frame: the second run is lined up with the first on a short stretch (any other orientation
    // matches nowhere), then the whole window is compared.
    const int lag = bestLag (heard[0], heard[1], heard[2], heard[3], rate / 4);
    const size_t from = (size_t)std::max (0, -lag), to = heard[0].size () - (size_t)std::max (0, lag);
    ASSERT_GT (to, from + (size_t)rate / 10);
    float worst = 0.0f;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = from; i < to; ++i)
            worst = std::max (worst, std::abs (heard[c][i] - heard[c + 2][(size_t)((int)i + lag)]));
    EXPECT_LT (worst, 1e-4f) << "lag " << lag;
    EXPECT_GT (rms (heard[1].data (), (int)heard[1].size ()), 2.0 * rms (heard[0].data (), (int)heard[0].size ()));

    // HORIZONTAL +90 brings the frontal source to the left of the room; the head turned left faces it again.
    const auto recorder = openRecorder ("velorane-compose");
    const int port = OscSend::freePort ();
    const auto [status, output] = playTracked ("velorane-compose", frontal,
                                               {"--rotate", "90,0,0", "--osc-port", juce::String (port)}, port, yaw90);
    ASSERT_EQ (status, 0) << output;
    const auto levels = levelsAtTheEnd (*recorder, rate / 4);
    EXPECT_GT (levels.left, 0.02);
    EXPECT_NEAR (levels.left / levels.right, 1.0, 0.05);
}

TEST_F (HeadTrackingPlay, APortInUseIsToldAndPlaybackGoesOn)
{
    const auto recorder = openRecorder ("velorane-busy");
    if (recorder == nullptr)
        GTEST_SKIP () << "no JACK server reachable";
    const int port = OscSend::freePort ();
    juce::ChildProcess holder; // liblo's own listener holds the port
    ASSERT_TRUE (holder.start (juce::StringArray{"oscdump", juce::String (port)}, 0));
    juce::Thread::sleep (200);

    const auto [status, output] =
        playTracked ("velorane-busy", frontal, {"--osc-port", juce::String (port)}, port, yaw90);
    holder.kill ();
    EXPECT_EQ (status, 0) << output;
    EXPECT_TRUE (output.contains ("velorane play: UDP port " + juce::String (port) +
                                  " is in use by another program: head tracking is off."))
        << output;
    // Played to the end, untracked: the frontal source in the middle.
    EXPECT_GT (endOfSound (*recorder), rate * 9 / 10);
    const auto levels = levelsAtTheEnd (*recorder, rate / 4);
    EXPECT_NEAR (levels.left / levels.right, 1.0, 0.05);
}

TEST_F (HeadTrackingPlay, RKeyRecentersOnTheHeadsPresentOrientation)
{
    const auto recorder = openRecorder ("velorane-recenter");
    if (recorder == nullptr)
        GTEST_SKIP () << "no JACK server reachable";
    const int port = OscSend::freePort ();

    int terminal = -1;
    const auto pid = forkpty (&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        const auto file = frontalLong.getFullPathName ().toStdString ();
        const auto binary = velorane.toStdString ();
        const auto portText = std::to_string (port);
        execl (binary.c_str (), binary.c_str (), "play", "--type", "JACK", "--device", "velorane-recenter", "--loops",
               "1", "--osc-port", portText.c_str (), file.c_str (), (char*)nullptr);
        _exit (127);
    }

    std::string shown;
    const auto readFor = [&] (int ms)
    {
        const auto until = juce::Time::getMillisecondCounter () + (juce::uint32)ms;
        while (juce::Time::getMillisecondCounter () < until)
        {
            OscSend::send (port, yaw90.address, yaw90.types, yaw90.values);
            pollfd pfd{terminal, POLLIN, 0};
            if (poll (&pfd, 1, 20) <= 0)
                continue;
            char buffer[256];
            const auto n = read (terminal, buffer, sizeof (buffer));
            if (n <= 0)
                return;
            shown.append (buffer, (size_t)n);
        }
    };
    readFor (1200);
    EXPECT_NE (shown.find ("r recenter"), std::string::npos) << shown;
    EXPECT_NE (shown.find ("tracking"), std::string::npos) << shown;
    const int beforeRecenter = recorder->recorded ();
    ASSERT_EQ (write (terminal, "r", 1), 1);
    readFor (2500);
    int status = 0;
    waitpid (pid, &status, 0);
    close (terminal);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << shown;

    // Before: the head turned left hears the source on the right (in some tenth of a second once tracking
    // began). After: the head's orientation is the front.
    double clearestRight = 0.0;
    for (int i = 0; i + rate / 10 <= beforeRecenter; i += rate / 10)
        clearestRight = std::max (clearestRight, rms (recorder->channel (1) + i, rate / 10) /
                                                     std::max (1e-9, rms (recorder->channel (0) + i, rate / 10)));
    EXPECT_GT (clearestRight, 4.0);
    const auto after = levelsAtTheEnd (*recorder, rate / 4);
    EXPECT_GT (after.left, 0.02);
    EXPECT_NEAR (after.left / after.right, 1.0, 0.05);
}
