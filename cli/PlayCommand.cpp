/*
 * Runs the `play` command. It turns the words into PlaySession::Options through CommandLine
 * callbacks that each validate and store one option, then checks that the options make sense
 * together. A help request is answered before any parse, and a usage error prints its message with
 * the usage text and returns 2. After parsing, a MessageThreadScope keeps the message manager
 * alive while it either lists devices or runs a PlaySession. SIGINT and SIGTERM handlers record
 * the stopping signal during the session and are reset to the default once the session has been
 * destroyed.
 */
#include "cli/AssumeOption.h"
#include "cli/CliCommands.h"
#include "cli/CommandLine.h"
#include "cli/CompletionWords.h"
#include "cli/PlaySession.h"
#include "cli/RenderBatch.h"

#include "player/JackLibraryMessages.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>

namespace
{
    // Offers every HeadTrackingPreset name as a completion for --osc-preset.
    CommandLine::Completion oscPresetWords ()
    {
        CommandLine::Completion completion;
        for (const auto& preset : HeadTrackingPreset::all ())
            completion.words.add (preset.name);
        return completion;
    }

    // VL_ASSUME_OPTION_HELP sits between two string literals, so it must expand to string literals
    // for the concatenation to compile.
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
        "  --focus AZ,EL[,WIDTH[,DEPTH]]  lifts the sound from one direction (degrees) and pushes back the\n"
        "                              rest by DEPTH dB (default 18); WIDTH: the angle passed whole "
        "(30)\n" VL_ASSUME_OPTION_HELP
        "  --hrtf FILE.sofa            binaural only: the head measured in this SOFA file (a personal\n"
        "                              head-related transfer function set) instead of the built-in head\n"
        "  --binaural standard|parametric  binaural only: standard (default) decodes to virtual\n"
        "                              loudspeakers; parametric renders the direction of the sound in\n"
        "                              each frequency band through the head's own response, for sharper\n"
        "                              sources (with --hrtf, the SOFA file's head)\n"
        "  --osc-port N                head tracking: turn the scene against the head of an OSC head\n"
        "                              tracker sending to this UDP port (e.g. 7000); r recenters\n"
        "  --osc-preset NAME           the tracker's sense of its angles: iem (default), iem-inverted,\n"
        "                              sparta, sparta-inverted (see docs/conventions.md)\n"
        "  --osc-address /PATH         an address of the tracker's own besides /ypr, /quaternion and the\n"
        "                              others: 1 number is a yaw, 3 yaw pitch roll, 4 a quaternion w x y z\n"
        "  --type ALSA|JACK            audio device type (default: the system's default)\n"
        "  --device NAME               output device of that type (default: the type's default)\n"
        "  --list-devices              list device types and their output devices, then exit\n"
        "  -h, --help                  this text\n"
        "\n"
        "Keys while playing: space pause/resume, left/right arrow -5 s/+5 s, q quit, r recenter the head\n"
        "tracking. Ctrl-C stops too.\n"
        "Exit status: 0 after playing, 1 when the file or the device cannot be used (or the device stops),\n"
        "2 for a usage error, 128 + the signal's number when stopped by a signal (130 for Ctrl-C).\n";

    /** The signal that asked playback to stop, 0 while none did. */
    volatile std::sig_atomic_t stopSignal = 0;

    // The handler only stores the signal number into the volatile sig_atomic_t, which is the kind
    // of write a signal handler may portably do. stopSignal is passed to PlaySession.
    extern "C" void onStopSignal (int signalNumber)
    {
        stopSignal = signalNumber;
    }

    using Options = PlaySession::Options;
    using UsageError = CommandLine::UsageError;

    /** A finite decimal number, the whole of text. */
    double parseNumber (const juce::String& option, const juce::String& text)
    {
        const auto trimmed = text.trim ();
        const auto utf8 = trimmed.toStdString ();
        char* end = nullptr;
        // strtod must consume the whole trimmed text. The character check also rejects forms that
        // strtod would accept, such as "inf", "nan" or hexadecimal, and isfinite rejects overflow
        // such as "1e999". Empty text fails the first test.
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
        // This is about 1.2e13 seconds. Multiplied by 768000 it stays under 9.2e18, which is below
        // the largest signed 64-bit value.
        constexpr double longest = 9.2e18 / highestRate;
        const auto seconds = parseNumber (option, text);
        if (std::abs (seconds) > longest)
            throw UsageError{option + " is out of range: " + text + " s"};
        return seconds;
    }

    int parseCount (const juce::String& option, const juce::String& text)
    {
        const auto trimmed = text.trim ();
        // At most nine digits keeps getIntValue below 10^9, inside int. Signs are rejected, so the
        // result is never negative, although "0" passes and is left to later checks.
        if (trimmed.isEmpty () || trimmed.length () > 9 || !trimmed.containsOnly ("0123456789"))
            throw UsageError{option + " needs a whole number, got '" + text + "'"};
        return trimmed.getIntValue ();
    }

    template <size_t N> std::array<double, N> parseList (const juce::String& option, const juce::String& text)
    {
        // Each part goes through parseNumber, which trims it, so spaces around the commas are
        // accepted.
        const auto parts = juce::StringArray::fromTokens (text, ",", "");
        if ((size_t)parts.size () != N)
            throw UsageError{option + " needs " + juce::String ((int)N) + " comma-separated numbers"};
        std::array<double, N> values{};
        for (size_t i = 0; i < N; ++i)
            values[i] = parseNumber (option, parts[(int)i]);
        return values;
    }

    /** Declares play's options, each writing into o. Only "--name VALUE" gives a value. */
    void addOptions (CommandLine& commandLine, Options& o)
    {
        using Value = CommandLine::Value;
        // Answered before the parse (runPlayCommand); declared so that the command's options list it.
        commandLine.addFlag ({"--help", "-h"}, [] {});
        // Each callback captures o by reference, so it must outlive the parse in parseOptions.
        commandLine.addFlag ({"--list-devices"}, [&o] { o.listDevices = true; });
        commandLine.addValue (
            {"--mode"},
            [&o] (const Value& v)
            {
                // A null result means the text names no known output mode.
                const auto* names = findOutputModeOption (v.text);
                if (names == nullptr)
                    throw UsageError{"--mode must be stereo, binaural, surround or customlr"};
                o.mode = names->mode;
            },
            CompletionWords::modes ());
        commandLine.addValue ({"--start"}, [&o] (const Value& v) { o.start = parseSeconds (v.name, v.text); });
        commandLine.addValue ({"--end"}, [&o] (const Value& v) { o.end = parseSeconds (v.name, v.text); });
        commandLine.addValue ({"--duration"}, [&o] (const Value& v) { o.duration = parseSeconds (v.name, v.text); });
        commandLine.addValue ({"--loops"}, [&o] (const Value& v) { o.loops = parseCount (v.name, v.text); });
        commandLine.addValue ({"--rotate"}, [&o] (const Value& v) { o.rotate = parseList<3> (v.name, v.text); });
        commandLine.addValue ({"--mics"}, [&o] (const Value& v) { o.mics = parseList<4> (v.name, v.text); });
        commandLine.addValue ({"--focus"},
                              [&o] (const Value& v)
                              {
                                  RenderBatch::Focus f;
                                  if (!RenderBatch::parseFocus (v.text, f))
                                      throw UsageError{RenderBatch::focusError (v.text)};
                                  // The focus is stored in the order azimuth, elevation, width,
                                  // depth.
                                  o.focus = std::array<double, 4>{f.azimuth, f.elevation, f.width, f.depth};
                              });
        commandLine.addValue (
            {"--correction"},
            [&o] (const Value& v)
            {
                if (v.text != "on" && v.text != "off")
                    throw UsageError{"--correction must be on or off"};
                o.correction = v.text == "on";
            },
            CompletionWords::onOff ());
        commandLine.addValue (
            {"--hrtf"},
            [&o] (const Value& v)
            {
                o.hrtf = v.text;
                // The throw ends the parse, so the empty path assigned just above never leaves
                // parseOptions.
                if (o.hrtf.isEmpty ())
                    throw UsageError{"--hrtf needs a SOFA file"};
            },
            CompletionWords::sofaFiles ());
        commandLine.addValue (
            {"--binaural"},
            [&o] (const Value& v)
            {
                // fromString reports success and fills rendering only for a known name.
                BinauralRendering rendering = BinauralRendering::standard;
                if (!BinauralRenderingNames::fromString (v.text, rendering))
                    throw UsageError{"--binaural must be standard or parametric"};
                o.binaural = rendering;
            },
            CompletionWords::binauralRenderings ());
        commandLine.addValue ({"--osc-port"},
                              [&o] (const Value& v)
                              {
                                  // parseCount already limits the text to digits, and this adds
                                  // the UDP port range.
                                  const int port = parseCount (v.name, v.text);
                                  if (port < 1 || port > 65535)
                                      throw UsageError{"--osc-port must be a UDP port, 1 to 65535"};
                                  o.oscPort = port;
                              });
        commandLine.addValue (
            {"--osc-preset"},
            [&o] (const Value& v)
            {
                if (HeadTrackingPreset::find (v.text) == nullptr)
                    throw UsageError{"--osc-preset must be one of " + HeadTrackingPreset::nameList ()};
                o.oscPreset = v.text;
            },
            oscPresetWords ());
        commandLine.addValue ({"--osc-address"},
                              [&o] (const Value& v)
                              {
                                  // An accepted address starts with '/' and has no space or OSC
                                  // pattern characters.
                                  if (!v.text.startsWith ("/") || v.text.containsAnyOf (" #*,?[]{}"))
                                      throw UsageError{"--osc-address must be an OSC address such as /head/ypr"};
                                  o.oscAddress = v.text;
                              });
        AssumeOption::add (commandLine, o.assumption);
        commandLine.addValue ({"--type"}, [&o] (const Value& v) { o.type = v.text; });
        commandLine.addValue ({"--device"}, [&o] (const Value& v) { o.device = v.text; });
    }

    /** The options that the words ask for and that make sense together; throws UsageError otherwise. */
    Options parseOptions (const juce::StringArray& args)
    {
        Options o;
        CommandLine commandLine ({false, false,
                                  [] (const juce::String& word) { return "unknown option '" + word + "'"; },
                                  [&o] (const juce::String& file)
                                  {
                                      // A second positional word is an error, so exactly one FILE
                                      // is kept.
                                      if (o.file.isNotEmpty ())
                                          throw UsageError{"play takes one FILE"};
                                      o.file = file;
                                  }});
        addOptions (commandLine, o);
        commandLine.parse (args);

        // --list-devices skips every later check, including the one that asks for FILE.
        if (o.listDevices)
            return o;
        if (o.file.isEmpty ())
            throw UsageError{"no FILE given"};
        // These checks need the whole command line, so they run after the parse rather than in
        // each option's callback.
        if (o.hrtf.isNotEmpty () && o.mode != OutputMode::Binaural)
            throw UsageError{"--hrtf is for --mode binaural only: the other modes use no head-related filters"};
        if (o.binaural && o.mode != OutputMode::Binaural)
            throw UsageError{"--binaural is for --mode binaural only: it chooses how binaural output is rendered"};
        if ((o.oscPreset.isNotEmpty () || o.oscAddress.isNotEmpty ()) && !o.oscPort)
            throw UsageError{"--osc-preset and --osc-address need --osc-port"};
        if (o.loops && o.duration)
            throw UsageError{"--loops and --duration cannot be combined"};
        if (o.loops && *o.loops < 1)
            throw UsageError{"--loops must be at least 1"};
        if (o.duration && *o.duration <= 0.0)
            throw UsageError{"--duration must be positive"};
        if ((o.start && *o.start < 0.0) || (o.end && *o.end < 0.0))
            throw UsageError{"--start and --end cannot be negative"};
        // Equal values are rejected as well, so --start 5 --end 5 is a usage error.
        if (o.start && o.end && *o.start >= *o.end)
            throw UsageError{"--start must be before --end"};
        return o;
    }

    int listDevices ()
    {
        juce::AudioDeviceManager manager;
        for (auto* type : manager.getAvailableDeviceTypes ())
        {
            // Each type is scanned before its names are read. A default index of -1 matches no
            // row, so then no device is marked.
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

    /** The message manager's lifetime around a session, on this (the main) thread. */
    struct MessageThreadScope final
    {
        // getInstance creates the message manager on this thread.
        MessageThreadScope () { juce::MessageManager::getInstance (); }
        ~MessageThreadScope ()
        {
            // DeletedAtShutdown objects are deleted before the message manager they may rely on.
            juce::DeletedAtShutdown::deleteAll ();
            juce::MessageManager::deleteInstance ();
        }
    };
} // namespace

int runPlayCommand (const juce::StringArray& args)
{
    // This checks the raw words before any parse, so help wins even when the other options are
    // invalid, and also when "-h" is the value of another option.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << playUsage;
        return 0;
    }

    Options options;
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
    // The scope is created before listDevices, so the AudioDeviceManager there also lives inside
    // the message manager's lifetime.
    MessageThreadScope messageThread;
    if (options.listDevices)
        return listDevices ();

    // The handlers are installed only when a session is about to run. Listing devices and usage
    // errors keep the default behaviour.
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);
    // The inner block destroys the session before the handlers are reset.
    int status = 1;
    {
        PlaySession session (options, stopSignal);
        status = session.run ();
    }
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    return status;
}
