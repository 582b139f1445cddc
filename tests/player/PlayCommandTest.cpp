// `velorane play` run as a separate process, as a user runs it.
#include "PlayerTestSupport.h"

#include "player/AudioPlayer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace PlayerTestSupport;

namespace
{
    // Every run launches the built program as a child process, so these tests need it built under
    // the binary directory.
    const juce::String velorane = juce::String (VL_BINARY_DIR) + "/bin/velorane";

    // status stays -1 when the process fails to start or outlasts the timeout; seconds is the wall
    // time from start to finish or kill.
    struct Run
    {
        int status = -1;
        juce::String output;
        double seconds = 0.0;
    };

    Run runPlay (const juce::StringArray& args, int timeoutMs = 15000)
    {
        juce::StringArray command { velorane, "play" };
        command.addArray (args);
        juce::ChildProcess process;
        Run run;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (! process.start (command))
            return run;
        run.output = process.readAllProcessOutput();
        // A run that outlasts the timeout is killed and keeps status -1, so a hang fails the
        // status check instead of blocking the suite.
        if (process.waitForProcessToFinish (timeoutMs))
            run.status = (int) process.getExitCode();
        else
            process.kill();
        run.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        return run;
    }

    // Opening a real JACK output decides whether the JACK tests run; without a reachable server
    // they skip rather than fail.
    bool jackReachable()
    {
        AudioPlayer player;
        JackOutput output (player, 1);
        return output.isOpen();
    }

    class PlayCommand : public ::testing::Test
    {
    protected:
        // Runs once per suite: every test uses the same 0.5 s four-channel recording and the same
        // fake WAV.
        static void SetUpTestSuite()
        {
            const auto folder = freshFolder ("play-command");
            const int n = 24000; // 0.5 s
            const auto s = noise (n, 0.2f, 5);
            fuma = writeWav (folder.getChildFile ("fuma.wav"), 48000.0, { s, s, s, s }, "Rec Mode=FuMa;");
            // The name ends in .wav but the contents are text, so the program must judge the file
            // by its contents.
            notWav = folder.getChildFile ("notes.wav");
            notWav.replaceWithText ("plain text");
        }

        static inline juce::File fuma, notWav;
    };
}

TEST_F (PlayCommand, RejectsBadUseAndUnplayableFiles)
{
    const auto path = fuma.getFullPathName();
    // Each case gives arguments, the expected exit status (0 for help, 2 for bad usage, 1 for a
    // file that cannot be played) and a piece of the expected output. The "--start 0.5" case
    // starts exactly at the 0.5 s end of the file, so no range remains.
    const struct
    {
        juce::StringArray args;
        int status;
        const char* message;
    } cases[] = {
        { { "--help" }, 0, "usage: velorane play" },
        { {}, 2, "no FILE given" },
        { { "--mode", "quad", path }, 2, "--mode must be" },
        { { "--start", "2", "--end", "1", path }, 2, "--start must be before --end" },
        { { "--loops", "0", path }, 2, "--loops must be at least 1" },
        { { "--loops", "2", "--duration", "3", path }, 2, "cannot be combined" },
        { { "--rotate", "10,20", path }, 2, "--rotate needs 3" },
        { { "--correction", "maybe", path }, 2, "--correction must be" },
        { { "--volume", "3", path }, 2, "unknown option" },
        { { "--start", "x", path }, 2, "needs a number" },
        { { "--start", "0.5", path }, 2, "is not before the end of the range" },
        { { fuma.getSiblingFile ("missing.wav").getFullPathName() }, 1, "no such file" },
        { { notWav.getFullPathName() }, 1, "not a readable WAV recording" },
        { { fuma.getParentDirectory().getFullPathName() }, 1, "no such file" },
    };
    for (const auto& c : cases)
    {
        const auto run = runPlay (c.args);
        // The failure messages show the joined arguments and the full output of the run.
        EXPECT_EQ (run.status, c.status) << c.args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
    }
}

TEST_F (PlayCommand, PlaysTheRangeTheGivenNumberOfTimesOnJack)
{
    if (! jackReachable())
        GTEST_SKIP() << "no JACK server reachable";

    // 0.2 s .. 0.4 s twice, then the whole 0.5 s file (which ends at the end of its data) three times.
    const auto ranged = runPlay ({ "--type", "JACK", "--device", "system", "--mode", "surround", "--start", "0.2",
                                   "--end", "0.4", "--loops", "2", "--rotate", "90,0,0", "--correction", "on",
                                   fuma.getFullPathName() });
    EXPECT_EQ (ranged.status, 0) << ranged.output;
    EXPECT_TRUE (ranged.output.contains ("on JACK \"system\" at 48000 Hz, 6 outputs")) << ranged.output;
    // Two loops of 0.2 s make 0.4 s of sound, so a shorter run did not play both; the 5 s bound
    // catches a hang or extra loops.
    EXPECT_GT (ranged.seconds, 0.4);
    EXPECT_LT (ranged.seconds, 5.0);

    const auto whole = runPlay ({ "--type", "JACK", "--loops", "3", fuma.getFullPathName() });
    EXPECT_EQ (whole.status, 0) << whole.output;
    // Three loops of the whole 0.5 s file take at least 1.5 s.
    EXPECT_GT (whole.seconds, 1.5);
    EXPECT_LT (whole.seconds, 8.0);

    const auto noDevice = runPlay ({ "--type", "JACK", "--device", "no-such-device", fuma.getFullPathName() });
    EXPECT_EQ (noDevice.status, 1) << noDevice.output;
    EXPECT_TRUE (noDevice.output.contains ("cannot open the audio device")) << noDevice.output;

    const auto list = runPlay ({ "--list-devices" });
    EXPECT_EQ (list.status, 0);
    // The listing must show the type name, then the device on the next line indented by four
    // spaces.
    EXPECT_TRUE (list.output.contains ("JACK\n    system")) << list.output;
}

TEST_F (PlayCommand, CtrlCStopsCleanly)
{
    if (! jackReachable())
        GTEST_SKIP() << "no JACK server reachable";

    // fork and exec start the program directly, so the test holds its pid and can send SIGINT as a
    // terminal's Ctrl-C does.
    const auto pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        const auto file = fuma.getFullPathName().toStdString();
        const auto binary = velorane.toStdString();
        // The child's output goes to /dev/null so it does not mix with the test's output.
        std::freopen ("/dev/null", "w", stdout);
        execl (binary.c_str(), binary.c_str(), "play", "--type", "JACK", file.c_str(), (char*) nullptr);
        // Reached only if exec fails; _exit skips the forked copy's exit handlers, and status 127
        // then fails the 130 check.
        _exit (127);
    }

    // Gives the program time to open the device and start playing before the signal arrives.
    juce::Thread::sleep (1500);
    ASSERT_EQ (kill (pid, SIGINT), 0);
    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    pid_t done = 0;
    // Polls every 10 ms for up to 5 s without blocking, so a child that ignores the signal cannot
    // hang the test.
    while ((done = waitpid (pid, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);
    if (done == 0)
    {
        // Kills and reaps the child so no stray process keeps playing after the failure.
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        FAIL() << "still playing 5 s after Ctrl-C";
    }
    // The program must catch SIGINT and exit by itself; being ended by the signal fails here.
    ASSERT_TRUE (WIFEXITED (status)) << "ended by a signal instead of stopping";
    // 130 is 128 plus SIGINT's number 2, the usual shell status for a run stopped with Ctrl-C.
    EXPECT_EQ (WEXITSTATUS (status), 130);
}
