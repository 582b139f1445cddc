#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "media/VLFileDelegate.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"
#include "player/OutputMode.h"
#include "player/PlayerDeviceCallback.h"

#include <atomic>
#include <functional>
#include <vector>

class AmbiProcessor;

/** Helpers shared by the player tests: WAV files written with the framework's writer, the JACK dummy
    device, and a tap that records what the player hands to the device. */
namespace PlayerTestSupport
{
    /** A per-test folder under the test artefacts (or the temp folder), emptied first. */
    juce::File freshFolder (const juce::String& name);

    /** channels[c][i] written as a WAV file (24-bit) at rate; codingHistory goes into "bext" when not empty
        (the recorder's "Rec Mode=FuMa;" marks B-format FuMa). */
    juce::File writeWav (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels,
                         const juce::String& codingHistory = {});

    /** The file's samples as the framework's reader gives them back (after the 24-bit rounding). */
    std::vector<std::vector<float>> readWav (const juce::File& file);

    /** A reproducible noise in [-amplitude, amplitude]. */
    std::vector<float> noise (int numSamples, float amplitude, juce::uint32 seed);

    double rms (const float* data, int numSamples);

    /** A FuMa recording at rate of noise (seeded, 0.3 peak) arriving from azimuth (degrees, left positive) on
        the horizon, marked as FuMa the way the recorder does. */
    juce::File writeFumaPlaneWave (const juce::File& file, double rate, double azimuthDegrees, int numSamples,
                                   juce::uint32 seed);

    /** A sine of frequency Hz and peak amplitude arriving from azimuth (degrees, left positive) on the horizon,
        written at rate as a FuMa recording of numSamples, marked as FuMa the way the recorder does. */
    juce::File writeFumaTone (const juce::File& file, double rate, int numSamples, double frequency,
                              double azimuthDegrees, double amplitude);

    /** fuma[4][n] decoded for mode chunk by chunk (64 frames, as the media file feeds it) through the decoding
        chain on a processing state of its own; six channels, those the mode leaves unused silent. */
    std::vector<std::vector<float>> decodeFumaOffline (const std::vector<std::vector<float>>& fuma, double rate,
                                                       OutputMode mode);

    /** The largest |channel(c)[start + i] - expected[c][i]| over the first numChannels channels and all of
        expected's samples. */
    float largestDifference (const std::function<const float*(int)>& channel, int start,
                             const std::vector<std::vector<float>>& expected, int numChannels);

    /** The largest sample-to-sample step and the largest magnitude of a stretch of two channels. */
    struct StepAndPeak
    {
        double step = 0.0;
        double peak = 0.0;
    };

    /** Over frames [from, to) of channels[0] and channels[1]. */
    StepAndPeak stepAndPeak (const float* const* channels, int from, int to);

    /** The first numFrames of fuma[4][n] (read back from a file made at rate) decoded binaurally in blocks of 64,
        once for each set-up, by a fresh processor that the set-up configures before it is prepared for rate: the
        largest step and the largest peak of both ears from frame `from` on (past the onset) over all of them. */
    StepAndPeak steadyStepAndPeak (const std::vector<std::vector<float>>& fuma, double rate, int numFrames, int from,
                                   const std::vector<std::function<void (AmbiProcessor&)>>& setUps);

    /** Runs the message loop on this thread until done() or the timeout; returns done(). */
    bool pumpUntil (const std::function<bool ()>& done, int timeoutMs);
    void pumpFor (int milliseconds);

    /** Wraps the player's device callback and copies every output block into preallocated channels.
        The copy is allocation-free; captured() is published with release order after each block. */
    class CaptureTap final : public juce::AudioIODeviceCallback
    {
    public:
        CaptureTap (juce::AudioIODeviceCallback& inner, int numChannels, int maxSamples);

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                               int numOutputs, int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped () override;

        int captured () const noexcept { return writePosition.load (std::memory_order_acquire); }
        juce::int64 blocks () const noexcept { return numBlocks.load (); }
        const float* channel (int c) const noexcept { return capture.getReadPointer (c); }
        int lastBlockSize () const noexcept { return blockSize.load (); }

        /** Called at the start of every audio callback, on the audio thread. */
        std::function<void ()> onCallbackStart;

    private:
        juce::AudioIODeviceCallback& innerCallback;
        juce::AudioBuffer<float> capture;
        std::atomic<int> writePosition{0};
        std::atomic<juce::int64> numBlocks{0};
        std::atomic<int> blockSize{0};
    };

    /** The JACK dummy server's "system" device, six outputs, fed by a capture tap around a player callback.
        isOpen() is false when no JACK server is reachable. */
    class JackOutput final
    {
    public:
        JackOutput (IMediaPlayer& player, int captureSeconds);
        ~JackOutput ();

        bool isOpen () const noexcept { return open; }
        juce::String error () const { return openError; }
        double sampleRate () const;
        CaptureTap& tap () noexcept { return captureTap; }
        /** Waits (pumping messages) until at least numSamples more samples were captured. */
        bool captureMore (int numSamples, int timeoutMs = 20000);

    private:
        juce::AudioDeviceManager manager;
        PlayerDeviceCallback playerCallback;
        CaptureTap captureTap;
        bool open = false;
        juce::String openError;
    };
    /** The media files' delegate for the lifetime of this object; none afterwards. */
    class DelegateInstalled final
    {
    public:
        explicit DelegateInstalled (VLFileDelegate& delegate) { activeFileDelegate = &delegate; }
        ~DelegateInstalled () { activeFileDelegate = nullptr; }
    };

    /** A player decoding through a chain of its own (the media files' delegate meanwhile) into the JACK dummy
        device, as the program plays; closed when this goes. output.isOpen () is false when no JACK server is
        reachable. Message thread. */
    struct JackPlayback final
    {
        explicit JackPlayback (int captureSeconds) : output (player, captureSeconds) {}
        ~JackPlayback () { player.close (); }

        DecodeChain chain;
        AudioPlayer player;
        DelegateInstalled delegate{chain};
        JackOutput output;
    };

    /** Makes change (k) for k = 0 .. 99 from each of two control threads at once, each waiting a random 32 ..
        largestGap frames the output captured between changes (the calling thread pumping messages while it
        waits, the other sleeping): changes overlap each other and whatever they start in the audio thread. */
    void changeFromTwoThreads (JackOutput& output, int largestGap, const std::function<void (int)>& change);
} // namespace PlayerTestSupport
