#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "media/VLFileInfo.h"

class VLFile;

/** What the user interface (main component, toolbar, file-info window, export) needs from the playback engine.

    Threads: prepareToPlay, releaseResources and getNextAudioBlock are called on the audio device's thread;
    everything else on the message thread. Times are in seconds, angles in degrees. */
class IMediaPlayer
{
public:
    virtual ~IMediaPlayer () = default;

    virtual void prepareToPlay (int samplesPerBlockExpected, double sampleRate) = 0;
    virtual void releaseResources () = 0;
    virtual void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) = 0;

    virtual void close () = 0;
    /** Whether the path's extension (after the last "." of its file name) names a known audio format. */
    virtual bool canOpen (const juce::String& path) = 0;
    /** A copy of the current file's facts; the default record (format Unknown) without a file. */
    virtual VLFileInfo getFileInfo () = 0;
    /** The open file, still owned by the player; null without one. */
    virtual VLFile* getFile () = 0;

    virtual void start () = 0;
    virtual void stop () = 0;
    virtual bool isPlaying () = 0;

    virtual void setStart (double seconds) = 0;
    virtual double getStart () = 0;
    virtual void setEnd (double seconds) = 0;
    virtual double getEnd () = 0;
    virtual double getPosition () = 0;
    virtual void setPosition (double seconds) = 0;
    virtual double getLengthInSeconds () = 0;
    /** Length in device-rate samples. */
    virtual juce::int64 getTotalLength () = 0;
    virtual void setGain (float gain) = 0;
    virtual float getGain () = 0;

    virtual void setRotation (double roll, double vertical, double horizontal) = 0;
    virtual void setCustomStereo (double leftAzimuth, double leftElevation, double rightAzimuth,
                                  double rightElevation) = 0;
    virtual void setCorrectionFilter (bool on) = 0;
    virtual bool getCorrectionFilter () = 0;
};
