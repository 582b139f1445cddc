#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/AmbiDsp.h"
#include "media/FormatAssumption.h"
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
    - The audio thread owns the file's read position whenever a callback may run: seeks are handed to it
      (pendingSeek) and it publishes where it is (playedSeconds), so the message thread neither writes nor
      reads the position behind its back. The trim range and the device rate are atomics, never torn.
    - No call on the message thread waits for the audio thread longer than the rest of one block, and none
      waits for a callback that may never come (no device, live output suspended, an empty range).

    Change messages: every change message of the transport (started, stopped, end of data) is passed on
    synchronously to this player's listeners, on the message thread. */
class AudioPlayer final : public IMediaPlayer, public juce::ChangeBroadcaster, private juce::ChangeListener
{
public:
    /** Opening a file prepares processor for the file's rate; rotation and microphones go to it too. It must be
        the processor the decode chain of the files uses (by default both use the process-wide one). */
    explicit AudioPlayer (AmbiProcessor& processorToUse = AmbiDsp::shared ());
    ~AudioPlayer () override;

    /** Opens path and makes it the transport's source, trim range the whole file, stopped at 0.
        An empty path, a missing file, a folder or a file that is not a readable WAV unloads the player
        and returns false. Message thread; waits (polling every 1 ms) while a callback is running. */
    bool loadFile (const juce::String& path);
    /** The same, with the user's word for what the recording holds when nothing in it says so (VLFile::assume);
        getAssumptionProblem tells when it was ignored. */
    bool loadFile (const juce::String& path, const FormatAssumption& assumption);
    /** Why the last loadFile ignored its assumption ("" when it was applied or none was given). Message thread. */
    const juce::String& getAssumptionProblem () const noexcept { return assumptionProblem; }
    /** Why the last loadFile could not open a file that exists (a sentence for the user, translated); empty
        after a success and when the path named no file. Message thread. */
    const juce::String& getLoadProblem () const noexcept { return loadProblem; }

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void close () override;
    bool canOpen (const juce::String& path) override;
    VLFileInfo getFileInfo () override;
    VLFile* getFile () override;

    void start () override;
    /** Stops at once and notifies listeners; the next block fades out. Waits at most for a block in progress. */
    void stop () override;
    bool isPlaying () override;

    /** Ignored when seconds > end; moves the position up to seconds when it is earlier. */
    void setStart (double seconds) override;
    double getStart () override;
    /** Ignored when seconds < start; moves the position back to seconds when it is later. */
    void setEnd (double seconds) override;
    double getEnd () override;
    /** Where playback is (or a seek asked for and not yet made), never more than the length; 0 without a file. */
    double getPosition () override;
    /** Handed to the audio thread, which makes the seek at the start of its next block. */
    void setPosition (double seconds) override;
    double getLengthInSeconds () override;
    juce::int64 getTotalLength () override;
    void setGain (float gain) override;
    float getGain () override;

    /** Degrees; reached over the signal processing's 16 ms ramp at the file's sample rate. */
    void setRotation (double roll, double vertical, double horizontal) override;
    /** Degrees; the two virtual microphones of the custom-stereo decoder. */
    void setCustomStereo (double leftAzimuth, double leftElevation, double rightAzimuth,
                          double rightElevation) override;
    void setCorrectionFilter (bool on) override;
    bool getCorrectionFilter () override;

    /** Passes through the range before playback holds silent at END instead of jumping back to START
        (0, the default: for ever). Passes are counted from the last loadFile. Message thread. */
    void setPassLimit (int passes) noexcept;
    /** Passes completed since the last loadFile: each time playback reached END (or the end of the data)
        and jumped back to START, the last one at the limit included. Any thread. */
    juce::int64 getPassesCompleted () const noexcept;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void unload ();
    /** Keeps the callback away from the file and the transport: waits at most for a block in progress. */
    void holdCallback () noexcept;
    void releaseCallback () noexcept;
    /** Stops the transport without its wait for an acknowledging block. Only while the callback is held. */
    void stopTransportWhileHeld ();
    /** Audio thread, with a file: END is the file's end (to half a sample), so playing stops there. */
    bool rangeEndsWithFile () const noexcept;
    /** Audio thread, with a file: the transport would read to the end of the file's data in a block of this many
        device samples, and stop by itself. */
    bool blockReachesEndOfData (int numDeviceSamples) const noexcept;
    /** Audio thread: the position reached END; playing tells whether the transport plays. */
    void finishPass (bool playing) noexcept;
    double controlSampleRate () const noexcept;

    AmbiProcessor& processor;
    juce::AudioFormatManager formatManager;
    juce::AudioTransportSource transportSource;
    std::unique_ptr<VLFile> currentFile;
    std::atomic<bool> ready{false};
    std::atomic<bool> inCallback{false};
    bool correctionFilterOn = false;
    juce::String loadProblem;
    juce::String assumptionProblem;
    std::atomic<double> startSeconds{0.0};
    std::atomic<double> endSeconds{0.0};
    std::atomic<double> deviceSampleRate{44100.0};
    /** A seek asked for, in seconds (NaN when none). The audio thread makes it at the start of its next block
        and clears it once it has published the new position: the transport's own seek writes the file's read
        position without a lock. */
    std::atomic<double> pendingSeek{std::numeric_limits<double>::quiet_NaN ()};
    /** The transport's position after the last block, in seconds; written by the audio thread (and by the
        message thread only while the callback is held). */
    std::atomic<double> playedSeconds{0.0};
    std::atomic<int> passLimit{0};
    std::atomic<juce::int64> passesCompleted{0};
    /** Audio thread (or while the callback is held): the transport played since playback last left START. */
    bool passPlayed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioPlayer)
};
