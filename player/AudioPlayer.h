#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/AmbiDsp.h"
#include "player/IMediaPlayer.h"

#include <atomic>
#include <limits>
#include <memory>

/** The playback engine: one open VLFile played through a transport that resamples it to the device rate,
    with a trim range [start, end] (seconds) that repeats while playing.

    Threads
    - Audio thread: prepareToPlay, releaseResources, getNextAudioBlock. The callback never locks (beyond the
      transport's own lock), allocates (the media file's rare scratch growth aside) or logs.
    - Message thread: everything else. loadFile hands the file over through the atomics ready and inCallback:
      the callback announces itself before it tests ready, loadFile withdraws ready before it waits for the
      callback to leave, so the file and the shared signal-processing state are never replaced mid-block.
    - The trim range and the device rate are atomics, so the audio thread never reads a torn value.

    Change messages: every change message of the transport (started, stopped, end of data) is passed on
    synchronously to this player's listeners, on the message thread. */
class AudioPlayer final : public IMediaPlayer,
                          public juce::ChangeBroadcaster,
                          private juce::ChangeListener
{
public:
    /** Opening a file prepares processor for the file's rate; rotation and microphones go to it too. It must be
        the processor the decode chain of the files uses (by default both use the process-wide one). */
    explicit AudioPlayer (AmbiProcessor& processorToUse = AmbiDsp::shared());
    ~AudioPlayer() override;

    /** Opens path and makes it the transport's source, trim range the whole file, stopped at 0.
        An empty path, a missing file, a folder or a file that is not a readable WAV unloads the player
        and returns false. Message thread; waits (polling every 1 ms) while a callback is running. */
    bool loadFile (const juce::String& path);

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void close() override;
    bool canOpen (const juce::String& path) override;
    VLFileInfo getFileInfo() override;
    VLFile* getFile() override;

    void start() override;
    /** Waits up to about a second for the audio thread to acknowledge, then notifies listeners. */
    void stop() override;
    bool isPlaying() override;

    /** Ignored when seconds > end; moves the position up to seconds when it is earlier. */
    void setStart (double seconds) override;
    double getStart() override;
    /** Ignored when seconds < start; moves the position back to seconds when it is later. */
    void setEnd (double seconds) override;
    double getEnd() override;
    /** The transport's position, never more than the length; 0 without a file. */
    double getPosition() override;
    void setPosition (double seconds) override;
    double getLengthInSeconds() override;
    juce::int64 getTotalLength() override;
    void setGain (float gain) override;
    float getGain() override;

    /** The export job is not part of this engine build: the call does nothing. */
    void exportFile (FileFormat format, bool correctionFilterOn) override;

    /** Degrees; reached over the signal processing's 16 ms ramp at the file's sample rate. */
    void setRotation (double roll, double vertical, double horizontal) override;
    /** Degrees; the two virtual microphones of the custom-stereo decoder. */
    void setCustomStereo (double leftAzimuth, double leftElevation, double rightAzimuth,
                          double rightElevation) override;
    void setCorrectionFilter (bool on) override;
    bool getCorrectionFilter() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void unload();
    double controlSampleRate() const noexcept;

    AmbiProcessor& processor;
    juce::AudioFormatManager formatManager;
    juce::AudioTransportSource transportSource;
    std::unique_ptr<VLFile> currentFile;
    std::atomic<bool> ready { false };
    std::atomic<bool> inCallback { false };
    bool correctionFilterOn = false;
    std::atomic<double> startSeconds { 0.0 };
    std::atomic<double> endSeconds { 0.0 };
    std::atomic<double> deviceSampleRate { 44100.0 };
    /** A seek asked for while playing, in seconds (NaN when none). The audio thread applies it at the start of
        its next block: the transport's own seek writes the file's read position without a lock. */
    std::atomic<double> pendingSeek { std::numeric_limits<double>::quiet_NaN() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlayer)
};
