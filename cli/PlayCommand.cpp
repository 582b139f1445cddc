#include "cli/CliCommands.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/BinauralRendering.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"
#include "player/JackLibraryMessages.h"
#include "player/PlayerDeviceCallback.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace
{
    const char* playUsage =
        "usage: velorane play [OPTIONS] FILE\n"
        "       velorane play --list-devices\n"
        "\n"
        "Plays a recording through an audio device, decoded live as the program's player does.\n"
        "The range between --start and --end repeats until you quit (or until --loops/--duration).\n"
        "\n"
        "  --mode stereo|binaural|surround|customlr   output of an ambisonic recording (default stereo)\n"
        "  --start S, --end S          trim range in seconds (default: the whole file)\n"
        "  --loops N                   stop after N (a whole number) passes through the range\n"
        "  --duration S                stop after S seconds of playback\n"
        "  --rotate H,V,R              sound-field rotation in degrees: horizontal, vertical, roll\n"
        "  --mics LAZ,LEL,RAZ,REL      customlr microphones in degrees: left azimuth, left elevation,\n"
        "                              right azimuth, right elevation (default 315,0,45,0)\n"
        "  --correction on|off         the correction filter (default off)\n"
        "  --hrtf FILE.sofa            binaural only: the head measured in this SOFA file (a personal\n"
        "                              head-related transfer function set) instead of the built-in head\n"
        "  --binaural standard|parametric  binaural only: standard (default) decodes to virtual\n"
        "                              loudspeakers; parametric renders the direction of the sound in\n"
        "                              each frequency band through the head's own response, for sharper\n"
        "                              sources (with --hrtf, the SOFA file's head)\n"
        "  --type ALSA|JACK            audio device type (default: the system's default)\n"
        "  --device NAME               output device of that type (default: the type's default)\n"
        "  --list-devices              list device types and their output devices, then exit\n"
        "  --help                      this text\n"
        "\n"
        "Keys while playing: space pause/resume, left/right arrow -5 s/+5 s, q quit. Ctrl-C stops too.\n"
        "Exit status: 0 after playing, 1 when the file or the device cannot be used (or the device stops),\n"
        "2 for a usage error, 128 + the signal's number when stopped by a signal (130 for Ctrl-C).\n";

    /** The signal that asked playback to stop, 0 while none did. */
    volatile std::sig_atomic_t stopSignal = 0;

    extern "C" void onStopSignal (int signalNumber)
    {
        stopSignal = signalNumber;
    }

    struct PlayOptions
    {
        OutputMode mode = OutputMode::Stereo;
        std::optional<double> start, end, duration;
        std::optional<int> loops;
        std::optional<std::array<double, 3>> rotate; // horizontal, vertical, roll
        std::array<double, 4> mics = defaultCustomStereoAngles;
        bool correction = false;
        juce::String type, device, file;
        juce::String hrtf; // --hrtf: a SOFA file
        std::optional<BinauralRendering> binaural;
        bool listDevices = false;
    };

    struct UsageError
    {
        juce::String text;
    };

    /** A finite decimal number, the whole of text. */
    double parseNumber (const juce::String& option, const juce::String& text)
    {
        const auto trimmed = text.trim ();
        const auto utf8 = trimmed.toStdString ();
        char* end = nullptr;
        const double value = std::strtod (utf8.c_str (), &end);
        const bool whole = !utf8.empty () && end == utf8.c_str () + utf8.size ();
        if (!whole || !trimmed.containsOnly ("0123456789.-+eE") || !std::isfinite (value))
            throw UsageError{option + " needs a number, got '" + text + "'"};
        return value;
    }

    /** Seconds whose frame count fits in 64 bits at any sample rate a device or recording may have. */
    double parseSeconds (const juce::String& option, const juce::String& text)
    {
        constexpr double highestRate = 768000.0;
        constexpr double longest = 9.2e18 / highestRate;
        const auto seconds = parseNumber (option, text);
        if (std::abs (seconds) > longest)
            throw UsageError{option + " is out of range: " + text + " s"};
        return seconds;
    }

    int parseCount (const juce::String& option, const juce::String& text)
    {
        const auto trimmed = text.trim ();
        if (trimmed.isEmpty () || trimmed.length () > 9 || !trimmed.containsOnly ("0123456789"))
            throw UsageError{option + " needs a whole number, got '" + text + "'"};
        return trimmed.getIntValue ();
    }

    template <size_t N> std::array<double, N> parseList (const juce::String& option, const juce::String& text)
    {
        const auto parts = juce::StringArray::fromTokens (text, ",", "");
        if ((size_t)parts.size () != N)
            throw UsageError{option + " needs " + juce::String ((int)N) + " comma-separated numbers"};
        std::array<double, N> values{};
        for (size_t i = 0; i < N; ++i)
            values[i] = parseNumber (option, parts[(int)i]);
        return values;
    }

    OutputMode parseMode (const juce::String& text)
    {
        if (text == "stereo")
            return OutputMode::Stereo;
        if (text == "binaural")
            return OutputMode::Binaural;
        if (text == "surround")
            return OutputMode::Surround51;
        if (text == "customlr")
            return OutputMode::CustomStereo;
        throw UsageError{"--mode must be stereo, binaural, surround or customlr"};
    }

    PlayOptions parseOptions (const juce::StringArray& args)
    {
        PlayOptions o;
        for (int i = 0; i < args.size (); ++i)
        {
            const auto& a = args[i];
            const auto value = [&] () -> juce::String
            {
                if (i + 1 >= args.size ())
                    throw UsageError{a + " needs a value"};
                return args[++i];
            };

            if (a == "--list-devices")
                o.listDevices = true;
            else if (a == "--mode")
                o.mode = parseMode (value ());
            else if (a == "--start")
                o.start = parseSeconds (a, value ());
            else if (a == "--end")
                o.end = parseSeconds (a, value ());
            else if (a == "--duration")
                o.duration = parseSeconds (a, value ());
            else if (a == "--loops")
                o.loops = parseCount (a, value ());
            else if (a == "--rotate")
                o.rotate = parseList<3> (a, value ());
            else if (a == "--mics")
                o.mics = parseList<4> (a, value ());
            else if (a == "--correction")
            {
                const auto v = value ();
                if (v != "on" && v != "off")
                    throw UsageError{"--correction must be on or off"};
                o.correction = v == "on";
            }
            else if (a == "--hrtf")
            {
                o.hrtf = value ();
                if (o.hrtf.isEmpty ())
                    throw UsageError{"--hrtf needs a SOFA file"};
            }
            else if (a == "--binaural")
            {
                BinauralRendering rendering = BinauralRendering::standard;
                if (!BinauralRenderingNames::fromString (value (), rendering))
                    throw UsageError{"--binaural must be standard or parametric"};
                o.binaural = rendering;
            }
            else if (a == "--type")
                o.type = value ();
            else if (a == "--device")
                o.device = value ();
            else if (a.startsWith ("-") && a != "-")
                throw UsageError{"unknown option '" + a + "'"};
            else if (o.file.isNotEmpty ())
                throw UsageError{"play takes one FILE"};
            else
                o.file = a;
        }

        if (o.listDevices)
            return o;
        if (o.file.isEmpty ())
            throw UsageError{"no FILE given"};
        if (o.hrtf.isNotEmpty () && o.mode != OutputMode::Binaural)
            throw UsageError{"--hrtf is for --mode binaural only: the other modes use no head-related filters"};
        if (o.binaural && o.mode != OutputMode::Binaural)
            throw UsageError{"--binaural is for --mode binaural only: it chooses how binaural output is rendered"};
        if (o.loops && o.duration)
            throw UsageError{"--loops and --duration cannot be combined"};
        if (o.loops && *o.loops < 1)
            throw UsageError{"--loops must be at least 1"};
        if (o.duration && *o.duration <= 0.0)
            throw UsageError{"--duration must be positive"};
        if ((o.start && *o.start < 0.0) || (o.end && *o.end < 0.0))
            throw UsageError{"--start and --end cannot be negative"};
        if (o.start && o.end && *o.start >= *o.end)
            throw UsageError{"--start must be before --end"};
        return o;
    }

    int listDevices ()
    {
        juce::AudioDeviceManager manager;
        for (auto* type : manager.getAvailableDeviceTypes ())
        {
            type->scanForDevices ();
            std::cout << type->getTypeName () << "\n";
            const auto names = type->getDeviceNames (false);
            const int defaultIndex = type->getDefaultDeviceIndex (false);
            if (names.isEmpty ())
                std::cout << "    (no output devices)\n";
            for (int i = 0; i < names.size (); ++i)
                std::cout << "    " << names[i] << (i == defaultIndex ? "  (default)" : "") << "\n";
        }
        return 0;
    }

    juce::String formatMinutes (double seconds)
    {
        const int total = juce::jmax (0, (int)seconds);
        return juce::String (total / 60).paddedLeft ('0', 2) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
    }

    juce::String modeName (OutputMode mode)
    {
        switch (mode)
        {
            case OutputMode::Binaural:
                return "Binaural";
            case OutputMode::Surround51:
                return "5.1 Surround";
            case OutputMode::CustomStereo:
                return "Custom stereo";
            case OutputMode::Stereo:
            default:
                return "Stereo";
        }
    }

    /** Raw, unechoed single-key input on an interactive terminal; the previous settings come back on
        destruction. Ctrl-C keeps raising SIGINT. */
    class RawTerminal final
    {
    public:
        RawTerminal ()
        {
            if (!isatty (STDIN_FILENO) || tcgetattr (STDIN_FILENO, &saved) != 0)
                return;
            auto raw = saved;
            raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO);
            raw.c_cc[VMIN] = 0;
            raw.c_cc[VTIME] = 0;
            active = tcsetattr (STDIN_FILENO, TCSANOW, &raw) == 0;
        }

        ~RawTerminal ()
        {
            if (active)
                tcsetattr (STDIN_FILENO, TCSANOW, &saved);
        }

        /** The keys typed since the last call, without waiting. */
        std::string readKeys () const
        {
            std::string keys;
            if (!active)
                return keys;
            pollfd pfd{STDIN_FILENO, POLLIN, 0};
            while (poll (&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0)
            {
                char buffer[32];
                const auto n = read (STDIN_FILENO, buffer, sizeof (buffer));
                if (n <= 0)
                    break;
                keys.append (buffer, (size_t)n);
            }
            return keys;
        }

    private:
        termios saved{};
        bool active = false;
    };

    enum class Key
    {
        none,
        pause,
        back,
        forward,
        quit
    };

    /** Splits typed input into keys; arrow keys arrive as ESC [ D / ESC [ C (or ESC O D / ESC O C). */
    std::vector<Key> decodeKeys (const std::string& typed)
    {
        std::vector<Key> keys;
        for (size_t i = 0; i < typed.size (); ++i)
        {
            const char c = typed[i];
            if (c == ' ')
                keys.push_back (Key::pause);
            else if (c == 'q' || c == 'Q')
                keys.push_back (Key::quit);
            else if (c == '\x1b' && i + 2 < typed.size () && (typed[i + 1] == '[' || typed[i + 1] == 'O'))
            {
                if (typed[i + 2] == 'D')
                    keys.push_back (Key::back);
                else if (typed[i + 2] == 'C')
                    keys.push_back (Key::forward);
                i += 2;
            }
        }
        return keys;
    }

    /** Why the player refused path: the media file's own reason, or the rate it has no filters for. */
    juce::String whyNotPlayable (const juce::String& path)
    {
        try
        {
            const VLFile file (juce::File::getCurrentWorkingDirectory ().getChildFile (path), false);
            if (!file.hasReader ())
                return file.getReadProblem ();
            return AmbiProcessor::checkRate (file.getReader ()->sampleRate).getErrorMessage ();
        }
        catch (const std::exception& e)
        {
            const juce::String what (e.what ());
            return what == "File does not exist" ? juce::String ("no such file") : what;
        }
    }

    /** One playback session: device, player and decode chain, and the terminal loop. */
    class PlaySession final
    {
    public:
        explicit PlaySession (const PlayOptions& o) : options (o) {}

        ~PlaySession ()
        {
            deviceManager.removeAudioCallback (&deviceCallback);
            deviceManager.closeAudioDevice ();
            if (activeFileDelegate == &chain)
                activeFileDelegate = nullptr;
        }

        int run ()
        {
            if (options.hrtf.isNotEmpty ())
            {
                juce::String error;
                const auto set = loadHrtfOption (options.hrtf, error);
                if (set == nullptr)
                {
                    std::cerr << "velorane play: " << error << "\n";
                    return 1;
                }
                // Before the file is opened: its prepare loads the set for the recording's rate.
                AmbiDsp::shared ().setHrtfSet (set);
            }
            // Before the file is opened too: its prepare starts on the chosen rendering.
            AmbiDsp::shared ().setBinauralRendering (options.binaural.value_or (BinauralRendering::standard));
            chain.setOutputMode (options.mode);
            activeFileDelegate = &chain;

            if (!player.loadFile (options.file))
            {
                std::cerr << "velorane play: cannot play '" << options.file << "': " << whyNotPlayable (options.file)
                          << "\n";
                return 1;
            }
            if (player.getLengthInSeconds () <= 0.0)
            {
                std::cerr << "velorane play: cannot play '" << options.file << "': the recording holds no audio\n";
                return 1;
            }

            if (options.start &&
                *options.start >= juce::jmin (options.end.value_or (1.0e300), player.getLengthInSeconds ()))
            {
                std::cerr << "velorane play: --start " << *options.start << " is not before the end of the range ("
                          << player.getLengthInSeconds () << " s recording)\n";
                return 2;
            }

            const auto error = PlayerDeviceCallback::openOutputDevice (deviceManager, options.type, options.device, 6);
            if (error.isNotEmpty () || deviceManager.getCurrentAudioDevice () == nullptr)
            {
                std::cerr << "velorane play: cannot open the audio device: "
                          << (error.isNotEmpty () ? error : juce::String ("no output device")) << "\n";
                return 1;
            }

            applyOptions ();
            player.setPassLimit (options.loops.value_or (0));
            deviceManager.addAudioCallback (&deviceCallback);
            describeDevice ();
            return playLoop ();
        }

    private:
        void applyOptions ()
        {
            if (options.end)
                player.setEnd (juce::jmin (*options.end, player.getLengthInSeconds ()));
            if (options.start)
                player.setStart (*options.start);
            player.setCorrectionFilter (options.correction);
            // As the toolbar does: through the ramps, after the load's reset of the signal processing.
            if (options.rotate)
                player.setRotation ((*options.rotate)[2], (*options.rotate)[1], (*options.rotate)[0]);
            const auto& m = options.mics;
            player.setCustomStereo (m[0], m[1], m[2], m[3]);
        }

        void describeDevice ()
        {
            auto* device = deviceManager.getCurrentAudioDevice ();
            std::cout << "Playing " << options.file << " on " << device->getTypeName () << " \"" << device->getName ()
                      << "\" at " << device->getCurrentSampleRate () << " Hz, "
                      << device->getActiveOutputChannels ().countNumberOfSetBits () << " outputs\n";
            if (interactive)
                std::cout << "space pause/resume, left/right -5/+5 s, q quit\n";
            std::cout.flush ();
        }

        juce::String displayedMode ()
        {
            const auto format = player.getFileInfo ().format;
            return isAmbisonic (format) ? modeName (options.mode) : formatNames[(int)format];
        }

        bool handleKeys ()
        {
            for (const auto key : decodeKeys (terminal.readKeys ()))
            {
                switch (key)
                {
                    case Key::quit:
                        return false;
                    case Key::pause:
                        paused = !paused;
                        paused ? player.stop () : player.start ();
                        break;
                    case Key::back:
                    case Key::forward:
                    {
                        const double step = key == Key::back ? -5.0 : 5.0;
                        player.setPosition (
                            juce::jlimit (player.getStart (), player.getEnd (), player.getPosition () + step));
                        break;
                    }
                    case Key::none:
                        break;
                }
            }
            return true;
        }

        /** The transport stops by itself where the data ends; the player then returns to START (and counts
            the pass) on its own, so playing on only needs a restart. */
        void followPlayback ()
        {
            if (!paused && !player.isPlaying () && !finished ())
                player.start ();
        }

        /** The player counts the passes on the audio thread and holds silent at END after the last one, so
            no pass is missed or added however short the range is against a block or a tick of this loop. */
        bool finished ()
        {
            if (options.loops)
                return player.getPassesCompleted () >= *options.loops;
            if (options.duration)
                return playedSeconds >= *options.duration;
            return false;
        }

        /** Empty while the device plays; otherwise why it does not. */
        juce::String deviceTrouble ()
        {
            if (deviceCallback.hasDeviceFailed ())
            {
                auto* device = deviceManager.getCurrentAudioDevice ();
                const auto error = device != nullptr ? device->getLastError () : juce::String ();
                return "the audio device failed" + (error.isNotEmpty () ? ": " + error : juce::String ());
            }
            if (!deviceCallback.isDeviceRunning ())
                return "the audio device stopped";
            return {};
        }

        void showStatus ()
        {
            if (!interactive)
                return;
            std::cout << "\r" << formatMinutes (player.getPosition ()) << " / "
                      << formatMinutes (player.getLengthInSeconds ()) << "  " << displayedMode ()
                      << (paused ? "  [paused]" : "          ") << std::flush;
        }

        int playLoop ()
        {
            constexpr int tickMs = 50;
            player.setPosition (player.getStart ());
            player.start ();

            juce::String trouble;
            while (stopSignal == 0 && !finished ())
            {
                juce::MessageManager::getInstance ()->runDispatchLoopUntil (tickMs);
                trouble = deviceTrouble ();
                if (trouble.isNotEmpty () || !handleKeys ())
                    break;
                if (!paused)
                    playedSeconds += tickMs / 1000.0;
                followPlayback ();
                showStatus ();
            }

            player.stop ();
            if (interactive)
                std::cout << "\n";
            if (trouble.isNotEmpty ())
            {
                std::cout.flush ();
                std::cerr << "velorane play: " << trouble << "\n";
                return 1;
            }
            return stopSignal != 0 ? 128 + (int)stopSignal : 0;
        }

        const PlayOptions& options;
        const bool interactive = isatty (STDOUT_FILENO) != 0;
        DecodeChain chain;
        AudioPlayer player;
        PlayerDeviceCallback deviceCallback{player};
        juce::AudioDeviceManager deviceManager;
        RawTerminal terminal;
        bool paused = false;
        double playedSeconds = 0.0;
    };

    /** The message manager's lifetime around a session, on this (the main) thread. */
    struct MessageThreadScope final
    {
        MessageThreadScope () { juce::MessageManager::getInstance (); }
        ~MessageThreadScope ()
        {
            juce::DeletedAtShutdown::deleteAll ();
            juce::MessageManager::deleteInstance ();
        }
    };
} // namespace

int runPlayCommand (const juce::StringArray& args)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << playUsage;
        return 0;
    }

    PlayOptions options;
    try
    {
        options = parseOptions (args);
    }
    catch (const UsageError& e)
    {
        std::cerr << "velorane play: " << e.text << "\n\n" << playUsage;
        return 2;
    }

    // Before any device manager probes for JACK: a missing server is reported in one line of ours.
    JackLibraryMessages::quiet ();
    MessageThreadScope messageThread;
    if (options.listDevices)
        return listDevices ();

    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);
    int status = 1;
    {
        PlaySession session (options);
        status = session.run ();
    }
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    return status;
}
