/*
 * Runs one play command from start to end. run checks the options and the file, opens the output
 * device, applies the options to the player and then hands over to playLoop. playLoop ticks every
 * 50 ms on the main thread: it checks the device, reads keys, restarts the transport after each
 * pass and redraws the status line. The loop ends when the play count or duration is reached, a
 * key quits, the device fails or stopSignal is set. The player, the shared AmbiDsp and the head
 * tracking receiver are all driven from here. Their setup order is fixed by run.
 */
#include "cli/PlaySession.h"
#include "cli/RenderBatch.h"

#include "cli/CliCommands.h"
#include "cli/PlayKeys.h"
#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "media/VLFile.h"

#include <iostream>

#include <unistd.h>

namespace
{
    // Formats seconds as zero-padded MM:SS after truncating and clamping below at zero: 125.7
    // gives "02:05", -3 gives "00:00", and 6000 gives "100:00" because padding only sets a minimum
    // width.
    juce::String formatMinutes (double seconds)
    {
        const int total = juce::jmax (0, (int)seconds);
        return juce::String (total / 60).paddedLeft ('0', 2) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
    }

    // Display name of an output mode for the status line; any value not listed shows as "Stereo".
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

    /** Why the player refused path: the media file's own reason, or the rate it has no filters for. */
    juce::String whyNotPlayable (const juce::String& path)
    {
        try
        {
            // Opens the file again only to find the reason for the refusal, resolving a relative
            // path against the current working directory.
            const VLFile file (juce::File::getCurrentWorkingDirectory ().getChildFile (path), false);
            if (!file.hasReader ())
                return file.getReadProblem ();
            // The file reads, so the remaining reason is its sample rate; checkRate's message is
            // empty when the rate is accepted.
            return AmbiProcessor::checkRate (file.getReader ()->sampleRate).getErrorMessage ();
        }
        catch (const std::exception& e)
        {
            const juce::String what (e.what ());
            // Rewrites this one exception text as the wording the other commands use; any other
            // exception text is passed through unchanged.
            return what == "File does not exist" ? juce::String ("no such file") : what;
        }
    }
} // namespace

// The output counts as interactive only when stdout is a terminal; this decides whether the key
// help and the status line are printed.
PlaySession::PlaySession (const Options& o, const volatile std::sig_atomic_t& signal)
    : options (o), stopSignal (signal), interactive (isatty (STDOUT_FILENO) != 0)
{
}

PlaySession::~PlaySession ()
{
    // Detaches the callback before closing the device, so the device never calls into a player
    // that is being destroyed.
    deviceManager.removeAudioCallback (&deviceCallback);
    deviceManager.closeAudioDevice ();
    // Clears the global delegate only while it still points at this session's chain, so a delegate
    // set elsewhere is left alone.
    if (activeFileDelegate == &chain)
        activeFileDelegate = nullptr;
}

// The steps run in this order: HRTF and rendering settings before the file loads, the file before
// the range check, the device before the options are applied, and the callback last, once
// everything is ready.
int PlaySession::run ()
{
    if (options.hrtf.isNotEmpty ())
    {
        juce::String error;
        const auto set = loadHrtfOption (options.hrtf, error);
        // A --hrtf set that fails to load ends the command with status 1 before the file or the
        // device is touched.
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
    // Set before loadFile so the chain receives the file's setup.
    activeFileDelegate = &chain;

    // On a failed load, whyNotPlayable reopens the file only to word the error; the exit status is
    // 1.
    if (!player.loadFile (options.file, options.assumption))
    {
        std::cerr << "velorane play: cannot play '" << options.file << "': " << whyNotPlayable (options.file) << "\n";
        return 1;
    }
    // An --assume that the file contradicts is reported as a warning and playback goes on.
    if (const auto ignored = player.getAssumptionProblem (); ignored.isNotEmpty ())
        std::cerr << "velorane play: " << options.file << ": warning: --assume " << options.assumption.toWord ()
                  << " ignored: " << ignored << "\n";
    if (player.getLengthInSeconds () <= 0.0)
    {
        std::cerr << "velorane play: cannot play '" << options.file << "': the recording holds no audio\n";
        return 1;
    }

    // --start must lie before the smaller of --end and the file length; with no --end, 1e300
    // leaves the length as the limit. For example, start 30 with end 20 gives status 2.
    if (options.start && *options.start >= juce::jmin (options.end.value_or (1.0e300), player.getLengthInSeconds ()))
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

    // The options are applied after the device is open and the file is loaded, so the load cannot
    // reset them.
    applyOptions ();
    startHeadTracking ();
    // Without --loops the pass limit is 0.
    player.setPassLimit (options.loops.value_or (0));
    // Audio starts flowing only after everything is configured; describeDevice can rely on the
    // device that run just checked.
    deviceManager.addAudioCallback (&deviceCallback);
    describeDevice ();
    return playLoop ();
}

void PlaySession::applyOptions ()
{
    // The end is set first, clamped to the recording's length, and the start after it.
    if (options.end)
        player.setEnd (juce::jmin (*options.end, player.getLengthInSeconds ()));
    if (options.start)
        player.setStart (*options.start);
    player.setCorrectionFilter (options.correction);
    // As the toolbar does: through the ramps, after the load's reset of the signal processing.
    if (options.rotate)
        player.setRotation ((*options.rotate)[2], (*options.rotate)[1], (*options.rotate)[0]);
    const auto& m = options.mics;
    // The custom stereo angles are always applied, as the defaults when --mics was not given.
    player.setCustomStereo (m[0], m[1], m[2], m[3]);
    if (options.focus)
    {
        const auto& f = *options.focus;
        // The four --focus numbers map in order to azimuth, elevation, width and depth, and are
        // set on the shared AmbiDsp.
        RenderBatch::applyFocus (AmbiDsp::shared (), {f[0], f[1], f[2], f[3]});
    }
}

/** A port in use is told and playback goes on without tracking. */
void PlaySession::startHeadTracking ()
{
    if (!options.oscPort)
        return;
    // An unknown or empty preset name falls back to the first preset in the list.
    const auto* preset = HeadTrackingPreset::find (options.oscPreset);
    if (preset == nullptr)
        preset = &HeadTrackingPreset::all ().front ();
    const auto result = headTracking.start (*options.oscPort, *preset, options.oscAddress);
    if (result.failed ())
        std::cerr << "velorane play: " << result.getErrorMessage () << "\n";
    else
        std::cout << "Head tracking on UDP port " << *options.oscPort << ", preset " << preset->name << "\n";
    // Flushed so the message shows before the status line starts overwriting itself with carriage
    // returns.
    std::cout.flush ();
}

void PlaySession::describeDevice ()
{
    // Never null here, because run returns before this point when no device opened.
    auto* device = deviceManager.getCurrentAudioDevice ();
    std::cout << "Playing " << options.file << " on " << device->getTypeName () << " \"" << device->getName ()
              << "\" at " << device->getCurrentSampleRate () << " Hz, "
              << device->getActiveOutputChannels ().countNumberOfSetBits () << " outputs\n";
    if (interactive)
        std::cout << "space pause/resume, left/right -5/+5 s, q quit"
                  << (headTracking.isListening () ? ", r recenter" : "") << "\n";
    std::cout.flush ();
}

juce::String PlaySession::displayedMode ()
{
    const auto format = player.getFileInfo ().format;
    // Ambisonic recordings show the chosen output mode; other formats show their format name,
    // indexed by the format's enum value.
    return isAmbisonic (format) ? modeName (options.mode) : formatNames[(int)format];
}

bool PlaySession::handleKeys ()
{
    using Key = PlayKeys::Key;
    // Every key pressed since the last tick is handled in order, so several presses between ticks
    // all take effect.
    for (const auto key : PlayKeys::decode (terminal.readKeys ()))
    {
        switch (key)
        {
            case Key::quit:
                // Quitting returns at once and drops any keys still queued after it.
                return false;
            case Key::recenter:
                headTracking.recenter ();
                break;
            case Key::pause:
                paused = !paused;
                // While paused, followPlayback does not restart the transport, so the stop holds
                // until space is pressed again.
                paused ? player.stop () : player.start ();
                break;
            case Key::back:
            case Key::forward:
            {
                const double step = key == Key::back ? -5.0 : 5.0;
                // The jump is clamped to the playback range: at 3 s with start 0, left gives -2,
                // clamped to 0; near the end, right stops at END.
                player.setPosition (juce::jlimit (player.getStart (), player.getEnd (), player.getPosition () + step));
                break;
            }
        }
    }
    return true;
}

/** The transport stops by itself where the data ends; the player then returns to START (and counts
    the pass) on its own, so playing on only needs a restart. */
void PlaySession::followPlayback ()
{
    // A stopped transport is restarted only when the user has not paused it and the play count or
    // duration is not yet reached.
    if (!paused && !player.isPlaying () && !finished ())
        player.start ();
}

/** The player counts the passes on the audio thread and holds silent at END after the last one, so
    no pass is missed or added however short the range is against a block or a tick of this loop. */
bool PlaySession::finished ()
{
    // --loops takes precedence over --duration. With neither option, playback never ends here and
    // only a key, a signal or a device problem stops it.
    if (options.loops)
        return player.getPassesCompleted () >= *options.loops;
    if (options.duration)
        return playedSeconds >= *options.duration;
    return false;
}

/** Empty while the device plays; otherwise why it does not. */
juce::String PlaySession::deviceTrouble ()
{
    // A failure is checked before a plain stop, so the device's own last error is added to the
    // message when there is one.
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

juce::String PlaySession::trackingStatus ()
{
    if (!headTracking.isListening ())
        return {};
    // Empty until the first message arrives, which also reads as no tracker.
    const auto age = headTracking.secondsSinceLastMessage ();
    // A tracker sends tens of messages a second: a second of silence means none is there.
    if (!age || *age > 1.0)
        return "  no tracker";
    return "  tracking";
}

void PlaySession::showStatus ()
{
    // On a pipe or a file nothing is drawn, so redirected output gets no carriage-return lines.
    if (!interactive)
        return;
    // A leading carriage return redraws the same line each tick. When not paused, ten spaces
    // replace the ten characters of "  [paused]" so the old text is erased.
    std::cout << "\r" << formatMinutes (player.getPosition ()) << " / " << formatMinutes (player.getLengthInSeconds ())
              << "  " << displayedMode () << trackingStatus () << (paused ? "  [paused]" : "          ") << std::flush;
}

int PlaySession::playLoop ()
{
    // One tick is the message loop's run time per pass; it sets how often keys are read, how often
    // the status is redrawn and how much playedSeconds grows.
    constexpr int tickMs = 50;
    // Playback always begins at START, whatever position the load left.
    player.setPosition (player.getStart ());
    player.start ();

    juce::String trouble;
    while (stopSignal == 0 && !finished ())
    {
        // The message loop runs between checks so the rest of the program keeps receiving messages
        // while playback is going.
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
    // Ends the status line so the shell prompt starts on a fresh line.
    if (interactive)
        std::cout << "\n";
    if (trouble.isNotEmpty ())
    {
        // stdout is flushed first so the error line is not printed into the middle of the status
        // line.
        std::cout.flush ();
        std::cerr << "velorane play: " << trouble << "\n";
        return 1;
    }
    // A stop by signal uses the shell convention of 128 plus the signal number: SIGINT (2) gives
    // 130.
    return stopSignal != 0 ? 128 + (int)stopSignal : 0;
}
