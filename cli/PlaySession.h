#pragma once

#include "cli/RawTerminal.h"
#include "dsp/BinauralRendering.h"
#include "media/FormatAssumption.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"
#include "player/OutputMode.h"
#include "player/PlayerDeviceCallback.h"
#include "player/HeadTrackingReceiver.h"

#include <array>
#include <csignal>
#include <optional>

/** One `velorane play` session: opens the file and the audio device, plays the range until it is done, a key
    quits or a signal stops it, and shows the position on an interactive terminal.

    Made, run and destroyed on the main thread, which runs the message loop while it plays. */
class PlaySession final
{
public:
    /** What the command line asked for. Times in seconds, angles in degrees. */
    struct Options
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
        std::optional<int> oscPort;                 // --osc-port: head tracking on this UDP port
        juce::String oscPreset, oscAddress;         // preset name (empty: the default), the user's own address
        std::optional<std::array<double, 4>> focus; // --focus: azimuth, elevation, width, depth
        FormatAssumption assumption;                // --assume
    };

    /** stopSignal: set (to the signal's number) by a signal handler to stop playing; read between ticks. */
    PlaySession (const Options& options, const volatile std::sig_atomic_t& stopSignal);
    ~PlaySession ();

    /** Plays; returns the exit status: 0 after playing, 1 when the file or the device cannot be used (or the
        device stops), 2 when --start lies beyond the recording, 128 + the signal's number when stopped by one. */
    int run ();

private:
    void applyOptions ();
    void describeDevice ();
    juce::String displayedMode ();
    bool handleKeys ();
    void followPlayback ();
    bool finished ();
    juce::String deviceTrouble ();
    void showStatus ();
    juce::String trackingStatus ();
    int playLoop ();
    void startHeadTracking ();

    const Options& options;
    const volatile std::sig_atomic_t& stopSignal;
    const bool interactive;
    DecodeChain chain;
    AudioPlayer player;
    PlayerDeviceCallback deviceCallback{player};
    juce::AudioDeviceManager deviceManager;
    RawTerminal terminal;
    bool paused = false;
    double playedSeconds = 0.0;
    HeadTrackingReceiver headTracking{AmbiDsp::shared ()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaySession)
};
