// `velorane play` run as a separate process, as a user runs it.
#include "JackRecorder.h"
#include "tests/support/PlayerTestSupport.h"

#include "dsp/ParametricKernel.h"
#include "player/AudioPlayer.h"
#include "player/JackLibraryMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PlayerTestSupport;

namespace
{
    // VL_BINARY_DIR comes from the build, so the tests run the binary that was just built.
    const juce::String velorane = juce::String (VL_BINARY_DIR) + "/bin/velorane";

    struct Run
    {
        int status = -1;
        juce::String output;
        double seconds = 0.0;
    };

    /** Runs `velorane play args`, with the environment's settings (NAME=VALUE) added when given. The output is
        standard output and error together unless streams says otherwise. */
    Run runPlay (const juce::StringArray& args, int timeoutMs = 15000, const juce::StringArray& environment = {},
                 int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
    {
        juce::StringArray command;
        if (!environment.isEmpty ())
            command.add ("/usr/bin/env"), command.addArray (environment);
        command.addArray ({velorane, "play"});
        command.addArray (args);
        juce::ChildProcess process;
        Run run;
        const auto started = juce::Time::getMillisecondCounterHiRes ();
        // A run that cannot start keeps status -1, empty output and 0 seconds.
        if (!process.start (command, streams))
            return run;
        // Output is read until the child closes it before waiting, so its pipe cannot fill. A
        // child still running after timeoutMs is killed and keeps status -1.
        run.output = process.readAllProcessOutput ();
        if (process.waitForProcessToFinish (timeoutMs))
            run.status = (int)process.getExitCode ();
        else
            process.kill ();
        // The elapsed time includes startup, reading the output and the wait, and the timing tests
        // use it.
        run.seconds = (juce::Time::getMillisecondCounterHiRes () - started) / 1000.0;
        return run;
    }

    bool jackReachable ()
    {
        // Tries the player's own JACK output. Whether it opens decides whether a server is
        // reachable, and both objects go away when the function returns.
        AudioPlayer player;
        JackOutput output (player, 1);
        return output.isOpen ();
    }

    class PlayCommand : public ::testing::Test
    {
    protected:
        // Runs once for the whole suite. Every test shares the files through the static inline
        // members below.
        static void SetUpTestSuite ()
        {
            const auto folder = freshFolder ("play-command");
            const int n = 24000; // 0.5 s
            const auto s = noise (n, 0.2f, 5);
            // Four identical noise channels, with the FuMa mode named in the metadata text.
            fuma = writeWav (folder.getChildFile ("fuma.wav"), 48000.0, {s, s, s, s}, "Rec Mode=FuMa;");
            notWav = folder.getChildFile ("notes.wav");
            notWav.replaceWithText ("plain text");
            // The same data at 384000 Hz, which the player refuses (see the last case of
            // RejectsBadUseAndUnplayableFiles).
            tooFast = writeWav (folder.getChildFile ("fast.wav"), 384000.0, {s, s, s, s}, "Rec Mode=FuMa;");
        }

        static inline juce::File fuma, notWav, tooFast;
    };
} // namespace

TEST_F (PlayCommand, RejectsBadUseAndUnplayableFiles)
{
    const auto path = fuma.getFullPathName ();
    const struct
    {
        juce::StringArray args;
        int status;
        // Status 0 is for --help, 2 for a wrong command line and 1 for a file that cannot be
        // played. The file lasts 0.5 s, so "--start 0.5" leaves an empty range.
        const char* message;
    } cases[] = {
        {{"--help"}, 0, "usage: velorane play"},
        {{}, 2, "no FILE given"},
        {{"--mode", "quad", path}, 2, "--mode must be"},
        {{"--start", "2", "--end", "1", path}, 2, "--start must be before --end"},
        {{"--loops", "0", path}, 2, "--loops must be at least 1"},
        {{"--loops", "2", "--duration", "3", path}, 2, "cannot be combined"},
        {{"--rotate", "10,20", path}, 2, "--rotate needs 3"},
        {{"--focus", "10,-91", path}, 2, "--focus needs AZ,EL[,WIDTH[,DEPTH]]"},
        {{"--correction", "maybe", path}, 2, "--correction must be"},
        {{"--volume", "3", path}, 2, "unknown option"},
        {{"--start", "x", path}, 2, "needs a number"},
        {{"--start", "-", path}, 2, "--start needs a number, got '-'"},
        {{"--end", "nan", path}, 2, "--end needs a number"},
        {{"--end", "inf", path}, 2, "--end needs a number"},
        {{"--end", "1e999", path}, 2, "--end needs a number"},
        {{"--start", "1e300", path}, 2, "--start is out of range"},
        {{"--end", "-1e17", path}, 2, "--end is out of range"},
        {{"--loops", "1.5", path}, 2, "--loops needs a whole number, got '1.5'"},
        {{"--loops", "2x", path}, 2, "--loops needs a whole number"},
        {{"--loops", "99999999999", path}, 2, "--loops needs a whole number"},
        {{"--start", "0.5", path}, 2, "is not before the end of the range"},
        {{fuma.getSiblingFile ("missing.wav").getFullPathName ()}, 1, "no such file"},
        {{notWav.getFullPathName ()}, 1, "Not a WAV file: it has no RIFF or RF64 WAVE header"},
        {{fuma.getParentDirectory ().getFullPathName ()}, 1, "File is a folder"},
        {{tooFast.getFullPathName ()}, 1, "the sample rate of 384000 Hz is not supported"},
    };
    for (const auto& c : cases)
    {
        // Each case is a separate process. A case passes when the expected text appears anywhere
        // in its combined output.
        const auto run = runPlay (c.args);
        EXPECT_EQ (run.status, c.status) << c.args.joinIntoString (" ") << "\n" << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.args.joinIntoString (" ") << "\n" << run.output;
    }
}

TEST_F (PlayCommand, PlaysTheRangeTheGivenNumberOfTimesOnJack)
{
    if (!jackReachable ())
        GTEST_SKIP () << "no JACK server reachable";

    // 0.2 s .. 0.4 s twice, then the whole 0.5 s file (which ends at the end of its data) three times.
    const auto ranged =
        runPlay ({"--type", "JACK", "--device", "system", "--mode", "surround", "--start", "0.2", "--end", "0.4",
                  "--loops", "2", "--rotate", "90,0,0", "--correction", "on", fuma.getFullPathName ()});
    EXPECT_EQ (ranged.status, 0) << ranged.output;
    EXPECT_TRUE (ranged.output.contains ("on JACK \"system\" at 48000 Hz, 6 outputs")) << ranged.output;
    // Two passes of 0.2 s make at least 0.4 s of sound. The upper bound leaves room for startup.
    EXPECT_GT (ranged.seconds, 0.4);
    EXPECT_LT (ranged.seconds, 5.0);

    const auto whole = runPlay ({"--type", "JACK", "--loops", "3", fuma.getFullPathName ()});
    EXPECT_EQ (whole.status, 0) << whole.output;
    // Three passes of the 0.5 s file take at least 1.5 s.
    EXPECT_GT (whole.seconds, 1.5);
    EXPECT_LT (whole.seconds, 8.0);

    const auto noDevice = runPlay ({"--type", "JACK", "--device", "no-such-device", fuma.getFullPathName ()});
    EXPECT_EQ (noDevice.status, 1) << noDevice.output;
    EXPECT_TRUE (noDevice.output.contains ("cannot open the audio device")) << noDevice.output;

    const auto list = runPlay ({"--list-devices"});
    EXPECT_EQ (list.status, 0);
    // The listing puts each type's name on its own line, with its devices indented beneath it.
    EXPECT_TRUE (list.output.contains ("JACK\n    system")) << list.output;
}

TEST_F (PlayCommand, StopSignalsEndPlaybackWithTheirExitStatus)
{
    if (!jackReachable ())
        GTEST_SKIP () << "no JACK server reachable";

    // The expected status is 128 + the signal's number: 2 + 128 = 130 for SIGINT and 15 + 128 =
    // 143 for SIGTERM.
    for (const auto& [signalNumber, expectedStatus] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}})
    {
        SCOPED_TRACE (signalNumber);
        const auto pid = fork ();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            const auto file = fuma.getFullPathName ().toStdString ();
            const auto binary = velorane.toStdString ();
            // Only the child's standard output goes to /dev/null, which keeps its status display
            // out of the test log.
            std::freopen ("/dev/null", "w", stdout);
            execl (binary.c_str (), binary.c_str (), "play", "--type", "JACK", file.c_str (), (char*)nullptr);
            // _exit rather than exit, so a failed exec does not run the test process's atexit
            // handlers in the child. 127 marks that failure.
            _exit (127);
        }

        // Gives the child time to open the device and start playing before the signal arrives.
        juce::Thread::sleep (1500);
        ASSERT_EQ (kill (pid, signalNumber), 0);
        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounter () + 5000;
        pid_t done = 0;
        // Polls without blocking every 10 ms for up to 5 s, so a child that ignores the signal
        // fails the test instead of hanging it.
        while ((done = waitpid (pid, &status, WNOHANG)) == 0 && juce::Time::getMillisecondCounter () < deadline)
            juce::Thread::sleep (10);
        if (done == 0)
        {
            kill (pid, SIGKILL);
            // Kills and reaps the child, so no process is left behind when the test fails.
            waitpid (pid, &status, 0);
            FAIL () << "still playing 5 s after the signal";
        }
        // Exiting normally shows that velorane caught the signal and shut down by itself, rather
        // than being terminated by it.
        ASSERT_TRUE (WIFEXITED (status)) << "ended by the signal instead of stopping";
        EXPECT_EQ (WEXITSTATUS (status), expectedStatus) << "128 + the signal's number";
    }
}

TEST_F (PlayCommand, WithoutAJackServerSaysSoInOneLineOfItsOwn)
{
    // The JACK library prints its own connection errors while the device types are probed; only ours remain.
    const juce::StringArray noServer{"JACK_DEFAULT_SERVER=velorane-no-such-server"};
    // Only standard error is captured, and the message must be its only line.
    const auto errorsOnly = juce::ChildProcess::wantStdErr;
    const auto path = fuma.getFullPathName ();

    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };
    std::vector<Case> cases{
        {{path}, "velorane play: cannot open the audio device: no audio output device exists"},
        {{"--type", "JACK", path}, "velorane play: cannot open the audio device: no JACK output device exists"},
    };

    // Without a sound card (as on the test machines) ALSA offers no output device either.
    JackLibraryMessages::quiet ();
    // A manager in the test process looks at ALSA exactly as velorane would. The ALSA case is
    // added only where ALSA offers no output devices.
    juce::AudioDeviceManager manager;
    for (auto* type : manager.getAvailableDeviceTypes ())
        if (type->getTypeName () == "ALSA" && type->getDeviceNames (false).isEmpty ())
            cases.push_back ({{"--type", "ALSA", path},
                              "velorane play: cannot open the audio device: no ALSA output device exists"});

    for (const auto& c : cases)
    {
        const auto run = runPlay (c.args, 15000, noServer, errorsOnly);
        // Trimming the end keeps a final newline from counting as a second line.
        const auto lines = juce::StringArray::fromLines (run.output.trimEnd ());
        EXPECT_EQ (run.status, 1) << c.args.joinIntoString (" ");
        EXPECT_EQ (lines.size (), 1) << c.args.joinIntoString (" ") << ":\n" << run.output;
        EXPECT_TRUE (lines[0].startsWith (c.message)) << c.args.joinIntoString (" ") << ":\n" << run.output;
    }
}

namespace
{
    /** A JACK server of the test's own (dummy driver), ended with SIGTERM so that it leaves no stale entry in
        JACK's small table of servers. */
    class PrivateJackServer final
    {
    public:
        // The child silences both streams and starts jackd without realtime scheduling, using the
        // dummy driver at 48000 Hz with 512-frame periods. If exec fails, the child ends with 127.
        explicit PrivateJackServer (const juce::String& serverName) : name (serverName)
        {
            pid = fork ();
            if (pid == 0)
            {
                std::freopen ("/dev/null", "w", stdout);
                std::freopen ("/dev/null", "w", stderr);
                // Set in the child only, before exec, so jackd sees it.
                setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
                execlp ("jackd", "jackd", "--no-realtime", "-n", name.toRawUTF8 (), "-d", "dummy", "-r", "48000", "-p",
                        "512", (char*)nullptr);
                _exit (127);
            }
            juce::ChildProcess wait;
            // jack_wait waits up to 10 s for the named server. up is true only if the fork worked,
            // jack_wait started, and it ended with status 0 within 15 s.
            up = pid > 0 && wait.start ({"jack_wait", "-s", name, "-w", "-t", "10"}, 0) &&
                 wait.waitForProcessToFinish (15000) && wait.getExitCode () == 0;
        }

        ~PrivateJackServer ()
        {
            // The server must be gone before the cleanup below runs.
            stop ();
            removeLeftovers ();
        }

        bool isUp () const noexcept { return up; }

        void stop ()
        {
            // pid is set to -1 once the server is stopped, so a second stop(), such as the
            // destructor's after a test's own call, does nothing.
            if (pid <= 0)
                return;
            kill (pid, SIGTERM);
            // Reaps jackd, so when stop() returns the server has fully exited.
            waitpid (pid, nullptr, 0);
            pid = -1;
        }

        /** Clients still connected when the server went away leave their semaphores behind. */
        void removeLeftovers () const
        {
            std::error_code error;
            // Matches names in /dev/shm that hold the server's name between underscores.
            const auto marker = "_" + name.toStdString () + "_";
            // The error_code overloads keep a missing folder or a failed removal from throwing out
            // of the destructor.
            for (const auto& entry : std::filesystem::directory_iterator ("/dev/shm", error))
                if (entry.path ().filename ().string ().find (marker) != std::string::npos)
                    std::filesystem::remove (entry.path (), error);
        }

    private:
        juce::String name;
        pid_t pid = -1;
        bool up = false;
    };
} // namespace

TEST_F (PlayCommand, SaysSoAndFailsWhenTheJackServerGoesAway)
{
    // The process id in the name keeps concurrent test runs from sharing a server.
    const auto server = "velorane-going-" + juce::String (getpid ());
    PrivateJackServer jackd (server);
    if (!jackd.isUp ())
        GTEST_SKIP () << "could not start a JACK server of the test's own";

    juce::ChildProcess play;
    // 1000 passes of 0.5 s keep playback running far longer than the test needs, so only the
    // server's loss can end it.
    ASSERT_TRUE (play.start ({"/usr/bin/env", "JACK_DEFAULT_SERVER=" + server, velorane, "play", "--type", "JACK",
                              "--loops", "1000", fuma.getFullPathName ()}));
    std::string output;
    char c = 0; // a byte at a time: a longer read waits until it is full
    // The loop stops once "Playing" appears, or when a read returns anything other than one byte,
    // as it does at end of output.
    while (output.find ("Playing") == std::string::npos && play.readProcessOutput (&c, 1) == 1)
        output.push_back (c);
    ASSERT_NE (output.find ("Playing"), std::string::npos) << output;

    // The server vanishes mid-playback. velorane must notice, report it and exit with 1 within 10
    // s.
    jackd.stop ();
    ASSERT_TRUE (play.waitForProcessToFinish (10000)) << "still waiting after the server went away";
    output += play.readAllProcessOutput ().toStdString ();
    EXPECT_EQ (play.getExitCode (), 1u) << output;
    EXPECT_NE (output.find ("velorane play: the audio device stopped"), std::string::npos) << output;
}

namespace
{
    /** Whether a JACK server runs and a recorder of the test's own could join it. */
    std::unique_ptr<JackRecorder> openRecorder (const juce::String& name)
    {
        if (!jackReachable ())
            return nullptr;
        // 20 seconds of room gives 960000 frames per channel, enough for several short plays into
        // one recorder.
        auto recorder = std::make_unique<JackRecorder> (name, 20);
        // Returns null if the client cannot open or activate, so callers skip the test.
        return recorder->isOpen () ? std::move (recorder) : nullptr;
    }

    /** The first of x[0 .. count) above 1e-4 in magnitude (where a click's sound begins), or -1. */
    int firstSound (const float* x, int count)
    {
        for (int i = 0; i < count; ++i)
            if (std::abs (x[i]) > 1.0e-4f)
                return i;
        return -1;
    }
} // namespace

// Client names double as device names: --device with the recorder's name sends velorane's output
// into it.
TEST_F (PlayCommand, DefaultMicrophonesHearALeftSourceOnTheLeft)
{
    const auto recorder = openRecorder ("velorane-ears");
    if (recorder == nullptr)
        GTEST_SKIP () << "no JACK server reachable";

    // Noise from azimuth +90 (the left, FuMa Y positive).
    const int n = 24000;
    const auto s = noise (n, 0.3f, 9);
    std::vector<std::vector<float>> channels (4, std::vector<float> ((size_t)n, 0.0f));
    for (size_t i = 0; i < s.size (); ++i)
    {
        // FuMa from azimuth +90: W = s / sqrt 2 and Y = s, with Y in channel 2 (W, X, Y, Z order)
        // and X and Z left at zero.
        channels[0][i] = s[i] * 0.70710678f;
        channels[2][i] = s[i];
    }
    const auto left = writeWav (fuma.getSiblingFile ("left.wav"), 48000.0, channels, "Rec Mode=FuMa;");

    const auto run = runPlay (
        {"--type", "JACK", "--device", "velorane-ears", "--mode", "customlr", "--loops", "1", left.getFullPathName ()});
    ASSERT_EQ (run.status, 0) << run.output;

    // Measured over everything recorded since the recorder opened, silence before playback
    // included.
    const auto heardLeft = rms (recorder->channel (0), recorder->recorded ());
    const auto heardRight = rms (recorder->channel (1), recorder->recorded ());
    std::cout << "customlr with the default microphones, left/right RMS: " << heardLeft << " / " << heardRight << "\n";
    EXPECT_GT (heardLeft, 0.05);
    // Cardioids at 315 and 45 degrees: 0.5 + 0.5 cos 45 against 0.5 + 0.5 cos 135, about 5.8 times.
    EXPECT_GT (heardLeft, 3.0 * heardRight);
}

TEST_F (PlayCommand, LoopsCountPassesOfARangeShorterThanABlock)
{
    const auto recorder = openRecorder ("velorane-counter");
    if (recorder == nullptr)
        GTEST_SKIP () << "no JACK server reachable";

    // A decoded stereo file whose left channel tells the frame it came from: (frame + 1) / length.
    const int n = 96000;
    // The right channel is a constant 0.5. Only the left channel carries the frame number.
    std::vector<std::vector<float>> ramp (2, std::vector<float> ((size_t)n, 0.5f));
    for (int i = 0; i < n; ++i)
        ramp[0][(size_t)i] = (float)(i + 1) / (float)n;
    const auto file = writeWav (fuma.getSiblingFile ("ramp.wav"), 48000.0, ramp);

    for (const int loops : {1, 3, 5})
    {
        SCOPED_TRACE (loops);
        // The recorder keeps running between plays. Counting from here takes only this run's
        // frames.
        const int from = recorder->recorded ();
        const auto run = runPlay ({"--type", "JACK", "--device", "velorane-counter", "--start", "1", "--end", "1.01",
                                   "--loops", juce::String (loops), file.getFullPathName ()});
        ASSERT_EQ (run.status, 0) << run.output;

        // Each pass starts with the frame at 1 s.
        int passes = 0;
        const auto* heard = recorder->channel (0);
        for (int i = from; i < recorder->recorded (); ++i)
            if (heard[i] != 0.0f && std::lround (heard[i] * (float)n) - 1 == 48000)
                ++passes;
        EXPECT_EQ (passes, loops);
    }
}

TEST_F (PlayCommand, ResumingLeavesNothingOfThePausedMark)
{
    if (!jackReachable ())
        GTEST_SKIP () << "no JACK server reachable";

    int terminal = -1;
    // A pseudo-terminal makes velorane see a terminal, so it draws its live status line and reads
    // keys. Bytes written to terminal reach its input.
    const auto pid = forkpty (&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        const auto file = fuma.getFullPathName ().toStdString ();
        const auto binary = velorane.toStdString ();
        execl (binary.c_str (), binary.c_str (), "play", "--type", "JACK", file.c_str (), (char*)nullptr);
        _exit (127);
    }

    std::string shown;
    const auto readUntil = [&] (const std::function<bool ()>& done)
    {
        // Reads in 100 ms polls for up to 10 s. An error or end of output stops early, and the
        // result is done() at the end.
        const auto deadline = juce::Time::getMillisecondCounter () + 10000;
        while (!done () && juce::Time::getMillisecondCounter () < deadline)
        {
            pollfd pfd{terminal, POLLIN, 0};
            if (poll (&pfd, 1, 100) <= 0)
                continue;
            char buffer[256];
            const auto n = read (terminal, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            shown.append (buffer, (size_t)n);
        }
        return done ();
    };
    const auto statusLinesAfter = [&] (size_t from)
    { return (int)std::count (shown.begin () + (std::ptrdiff_t)juce::jmin (from, shown.size ()), shown.end (), '\r'); };

    EXPECT_TRUE (readUntil (
        [&]
        {
            const auto hint = shown.find ("q quit");
            // Waits for the key hint and then more than two updates, so playback is running before
            // the first key.
            return hint != std::string::npos && statusLinesAfter (hint) > 2;
        }));
    // As the next wait shows, a space pauses playback.
    ASSERT_EQ (write (terminal, " ", 1), 1);
    EXPECT_TRUE (readUntil ([&] { return shown.find ("[paused]") != std::string::npos; })) << shown;
    ASSERT_EQ (write (terminal, " ", 1), 1);
    // Remembers where the pause showed, before the second space resumes playback.
    const auto paused = shown.rfind ("[paused]");
    // More than two updates after the last "[paused]" mean playback is running again.
    EXPECT_TRUE (readUntil ([&] { return statusLinesAfter (shown.rfind ("[paused]")) > 2; })) << shown;
    ASSERT_EQ (write (terminal, "q", 1), 1);
    // Keeps reading until the output ends or 10 s pass, so every status update is captured before
    // the final line is rebuilt.
    readUntil ([] { return false; }); // to the end of its output
    int status = 0;
    waitpid (pid, &status, 0);
    close (terminal);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    // The line as the terminal shows it after the last status update: each one starts over with a carriage
    // return and overwrites what is there.
    ASSERT_NE (paused, std::string::npos);
    std::string line, lastStatus;
    size_t column = 0;
    // Replays the output as a terminal would. A carriage return goes back to column 0, later
    // characters overwrite, and a newline ends the line. lastStatus is the last line that a
    // newline completed.
    for (size_t i = 0; i < shown.size (); ++i)
    {
        const char c = shown[i];
        if (c == '\r')
            column = 0;
        else if (c == '\n')
            lastStatus = line, line.clear (), column = 0;
        else
        {
            if (column < line.size ())
                line[column] = c;
            else
                line.push_back (c);
            ++column;
        }
    }
    std::cout << "status line after resuming: '" << lastStatus << "'\n";
    EXPECT_NE (lastStatus.find ("Stereo"), std::string::npos) << lastStatus;
    // A "]" left in the final line would be the remains of "[paused]", not overwritten by the
    // shorter status that followed.
    EXPECT_EQ (lastStatus.find (']'), std::string::npos) << lastStatus;
}

TEST_F (PlayCommand, AMeasuredHeadIsHeardAsTheExportWritesIt)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    const auto recorder = openRecorder ("velorane-head");
    if (recorder == nullptr)
        GTEST_SKIP () << "no JACK server reachable";

    // One click from azimuth +90 (FuMa W = s / sqrt 2, Y = s) a tenth of a second in.
    const int n = 24000;
    std::vector<std::vector<float>> channels (4, std::vector<float> ((size_t)n, 0.0f));
    // One click of amplitude 0.5 at frame 4800, with W scaled by 1 / sqrt 2 as for the left
    // source.
    channels[0][4800] = 0.5f * 0.70710678f;
    channels[2][4800] = 0.5f;
    const auto click = writeWav (fuma.getSiblingFile ("click.wav"), 48000.0, channels, "Rec Mode=FuMa;");
    const auto exported = fuma.getSiblingFile ("click_kemar.wav");
    // Deleted first, so a file left by an earlier run cannot stand in for this export.
    exported.deleteFile ();

    juce::ChildProcess exporter;
    ASSERT_TRUE (exporter.start (juce::StringArray{velorane, "export", "--quiet", "--mode", "binaural", "--hrtf",
                                                   kemar.getFullPathName (), "-o", exported.getFullPathName (),
                                                   click.getFullPathName ()}));
    // Drains the exporter's output until it closes, so the exporter has finished writing before
    // the exit code and file are read.
    exporter.readAllProcessOutput ();
    ASSERT_EQ (exporter.getExitCode (), 0u);
    const auto expected = readWav (exported);

    const auto run = runPlay ({"--type", "JACK", "--device", "velorane-head", "--mode", "binaural", "--hrtf",
                               kemar.getFullPathName (), "--loops", "1", click.getFullPathName ()});
    ASSERT_EQ (run.status, 0) << run.output;

    // The same decode, wherever the device's blocks put it: aligned on the click's first sound.
    const int heard = firstSound (recorder->channel (0), recorder->recorded ());
    // Where the click first sounds in the exported file.
    const int written = firstSound (expected[0].data (), n);
    ASSERT_GE (heard, 0);
    // The exported sound is not expected to start before the click at frame 4800.
    ASSERT_GE (written, 4800);
    // The recording must hold every frame that the comparison below maps onto it.
    ASSERT_GE (recorder->recorded (), heard + n - written);
    double worst = 0;
    // Compares both ears frame by frame, from the click's first sound to the end of the file.
    // Frame i of the export maps to heard + i - written of the recording; for example, with heard
    // = 30000 and written = 4850, frame 4850 maps to 30000.
    for (int c = 0; c < 2; ++c)
        for (int i = written; i < n; ++i)
            worst = std::max (
                worst, double (std::abs (recorder->channel (c)[heard + i - written] - expected[(size_t)c][(size_t)i])));
    EXPECT_LT (worst, 1.0e-5) << "played and exported through the same measured head (24-bit file)";
}

TEST_F (PlayCommand, TheParametricRenderingIsHeardAsTheExportWritesIt)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile ()) << "scripts/install-deps installs it";
    if (!jackReachable ())
        GTEST_SKIP () << "no JACK server reachable";

    // Clicks from the front left and, later, the right; then noise from behind: directions change and a
    // steady source holds.
    const int n = 24000;
    std::vector<std::vector<float>> channels (4, std::vector<float> ((size_t)n, 0.0f));
    // First-order horizontal encoding at azimuth a: W = s / sqrt 2, X = s cos a, Y = s sin a.
    // Values add, so sources can overlap.
    const auto put = [&] (int frame, double azimuth, float s)
    {
        const double a = azimuth * M_PI / 180.0;
        channels[0][(size_t)frame] += s * 0.70710678f;
        channels[1][(size_t)frame] += s * (float)std::cos (a);
        channels[2][(size_t)frame] += s * (float)std::sin (a);
    };
    put (4800, 45, 0.5f);
    put (9600, -90, 0.5f);
    // The noise fills the last n - 14400 = 9600 frames, from behind (180 degrees).
    const auto s = noise (n - 14400, 0.1f, 21);
    for (size_t i = 0; i < s.size (); ++i)
        put (14400 + (int)i, 180, s[i]);
    const auto source = writeWav (fuma.getSiblingFile ("sharp.wav"), 48000.0, channels, "Rec Mode=FuMa;");

    // An empty list plays with the built-in head, and the other with the measured one.
    const juce::StringArray heads[] = {{}, {"--hrtf", kemar.getFullPathName ()}};
    for (const auto& head : heads)
    {
        SCOPED_TRACE (head.isEmpty () ? "built-in head" : "measured head");
        // Each head gets its own recorder client, so the second pass does not read what the first
        // recorded.
        const juce::String device = head.isEmpty () ? "velorane-sharp" : "velorane-sharp-kemar";
        const auto recorder = openRecorder (device);
        // This asserts rather than skips, because the reachability check above already passed.
        ASSERT_NE (recorder, nullptr);
        const auto exported = fuma.getSiblingFile ("sharp_export.wav");
        exported.deleteFile ();
        juce::StringArray exportArgs{velorane, "export", "--quiet", "--mode", "binaural", "--binaural", "parametric"};
        exportArgs.addArray (head);
        exportArgs.addArray ({"-o", exported.getFullPathName (), source.getFullPathName ()});
        juce::ChildProcess exporter;
        ASSERT_TRUE (exporter.start (exportArgs));
        exporter.readAllProcessOutput ();
        ASSERT_EQ (exporter.getExitCode (), 0u);
        const auto expected = readWav (exported);
        ASSERT_EQ (expected.size (), 2u);

        juce::StringArray playArgs{"--type", "JACK",     "--device",   device,
                                   "--mode", "binaural", "--binaural", "parametric"};
        playArgs.addArray (head);
        playArgs.addArray ({"--loops", "1", source.getFullPathName ()});
        const auto run = runPlay (playArgs);
        ASSERT_EQ (run.status, 0) << run.output;

        // Played live the output lags by the decoder's latency and the device's blocks; the export is aligned
        // for it. Both are aligned here on the first click's first sound.
        const int heard = firstSound (recorder->channel (0), recorder->recorded ());
        const int written = firstSound (expected[0].data (), n);
        ASSERT_GE (heard, 0);
        // The export is aligned for latency, so its first sound may come before frame 4800. It
        // must still come from frame 4000 on.
        ASSERT_GE (written, 4000);
        ASSERT_GE (recorder->recorded (), heard + n - written);
        // A pass that ends stops the decoder's input: its last latency frames are never played (the export feeds
        // it silence for them).
        const int played = n - ParametricKernel::frameLengthForRate (48000.0);
        // peak makes sure the comparison is not between two near-silent signals.
        double worst = 0, peak = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = written; i < played; ++i)
            {
                const double e = expected[(size_t)c][(size_t)i];
                worst = std::max (worst, std::abs (recorder->channel (c)[heard + i - written] - e));
                peak = std::max (peak, std::abs (e));
            }
        std::cout << "played against exported: largest difference " << worst << " (peak " << peak << ")\n";
        // The export must hold real sound, above 0.01 at its peak, for the difference bound to
        // mean anything.
        EXPECT_GT (peak, 0.01);
        EXPECT_LT (worst, 1.0e-5) << "the same decode played and exported (24-bit file)";
    }
}
