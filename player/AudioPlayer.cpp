#include "player/AudioPlayer.h"

#include <cmath>

#include "dsp/AmbiProcessor.h"
#include "media/VLFile.h"

namespace
{
    constexpr int maxOutputChannels = 6;

    /** Relative paths are taken from the working directory, so the command line and the GUI agree. */
    juce::File fileForPath (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** The file at path when it opens as a readable WAV recording, else null. */
    std::unique_ptr<VLFile> openPlayable (const juce::String& path, bool correctionFilterOn)
    {
        if (path.isEmpty())
            return nullptr;

        const auto file = fileForPath (path);
        if (! file.existsAsFile())
            return nullptr;

        try
        {
            auto opened = std::make_unique<VLFile> (file, correctionFilterOn);
            if (opened->hasReader() && opened->getReader()->sampleRate > 0.0)
                return opened;
        }
        catch (const std::exception&)
        {
            // The file vanished between the test above and the open: treated as no file.
        }
        return nullptr;
    }
}

AudioPlayer::AudioPlayer (AmbiProcessor& processorToUse) : processor (processorToUse)
{
    formatManager.registerBasicFormats();
    transportSource.addChangeListener (this);
}

AudioPlayer::~AudioPlayer()
{
    transportSource.removeChangeListener (this);
    ready = false;
    while (inCallback)
        juce::Thread::sleep (1);
    transportSource.setSource (nullptr);
    currentFile.reset();
}

bool AudioPlayer::loadFile (const juce::String& path)
{
    // Opening reads the whole header and metadata: done before the hand-over so the audio pauses only for
    // the swap itself.
    auto opened = openPlayable (path, correctionFilterOn);
    // A rate without filters made for it is refused (AmbiProcessor::checkRate tells why); a new rate's filters
    // are designed here, before the hand-over.
    if (opened == nullptr || FilterSet::forRate (opened->getReader()->sampleRate) == nullptr)
    {
        unload();
        return false;
    }

    ready = false;
    while (inCallback)
        juce::Thread::sleep (1);
    pendingSeek = std::numeric_limits<double>::quiet_NaN();

    const double fileRate = opened->getReader()->sampleRate;
    transportSource.setSource (opened.get(), 0, nullptr, fileRate, maxOutputChannels);
    currentFile = std::move (opened);

    startSeconds = 0.0;
    endSeconds = transportSource.getLengthInSeconds();
    processor.prepareForRate (fileRate);

    ready = true;
    return true;
}

void AudioPlayer::unload()
{
    // Stopped while the callback still runs, so the transport's stop is acknowledged at once instead of
    // timing out after a second.
    if (transportSource.isPlaying())
        transportSource.stop();

    ready = false;
    while (inCallback)
        juce::Thread::sleep (1);
    pendingSeek = std::numeric_limits<double>::quiet_NaN();

    transportSource.setSource (nullptr, 0, nullptr, 0.0, 2);
    currentFile.reset();
}

void AudioPlayer::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    deviceSampleRate = sampleRate;
    transportSource.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void AudioPlayer::releaseResources()
{
    transportSource.releaseResources();
}

void AudioPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();
    inCallback = true;

    if (! ready || currentFile == nullptr)
    {
        inCallback = false;
        return;
    }

    const auto seek = pendingSeek.exchange (std::numeric_limits<double>::quiet_NaN());
    if (! std::isnan (seek))
        transportSource.setPosition (seek);

    const auto endSample = deviceSampleRate.load() * endSeconds.load();
    if ((double) transportSource.getNextReadPosition() >= endSample && ! transportSource.isLooping())
        transportSource.setPosition (startSeconds); // this block stays silent: the jump back to START
    else
        transportSource.getNextAudioBlock (info);

    inCallback = false;
}

void AudioPlayer::close()
{
    unload();
}

bool AudioPlayer::canOpen (const juce::String& path)
{
    const auto extension = fileForPath (path).getFileExtension();
    return extension.isNotEmpty() && formatManager.findFormatForFileExtension (extension) != nullptr;
}

VLFileInfo AudioPlayer::getFileInfo()
{
    return currentFile != nullptr ? currentFile->info : VLFileInfo {};
}

VLFile* AudioPlayer::getFile()
{
    return currentFile.get();
}

void AudioPlayer::start()
{
    transportSource.start();
}

void AudioPlayer::stop()
{
    transportSource.stop();
}

bool AudioPlayer::isPlaying()
{
    return transportSource.isPlaying();
}

void AudioPlayer::setStart (double seconds)
{
    if (seconds > endSeconds)
        return;

    startSeconds = seconds;
    if (getPosition() < seconds)
        setPosition (seconds);
}

double AudioPlayer::getStart()
{
    return startSeconds;
}

void AudioPlayer::setEnd (double seconds)
{
    if (seconds < startSeconds)
        return;

    endSeconds = seconds;
    if (getPosition() > seconds)
        setPosition (seconds);
}

double AudioPlayer::getEnd()
{
    return endSeconds;
}

double AudioPlayer::getPosition()
{
    const auto seek = pendingSeek.load();
    const auto position = std::isnan (seek) ? transportSource.getCurrentPosition() : juce::jmax (0.0, seek);
    return juce::jmin (position, transportSource.getLengthInSeconds());
}

void AudioPlayer::setPosition (double seconds)
{
    // While playing, the audio thread moves the file's read position itself; stopped, nothing reads it.
    if (ready && transportSource.isPlaying())
        pendingSeek = seconds;
    else
        transportSource.setPosition (seconds);
}

double AudioPlayer::getLengthInSeconds()
{
    return transportSource.getLengthInSeconds();
}

juce::int64 AudioPlayer::getTotalLength()
{
    return transportSource.getTotalLength();
}

void AudioPlayer::setGain (float gain)
{
    transportSource.setGain (gain);
}

float AudioPlayer::getGain()
{
    return transportSource.getGain();
}

void AudioPlayer::exportFile (FileFormat, bool)
{
}

void AudioPlayer::setRotation (double roll, double vertical, double horizontal)
{
    processor.setRotation (roll, vertical, horizontal, (int) controlSampleRate());
}

void AudioPlayer::setCustomStereo (double leftAzimuth, double leftElevation, double rightAzimuth,
                                   double rightElevation)
{
    processor.setCustomStereoAngles (leftAzimuth, leftElevation, rightAzimuth, rightElevation,
                                     (int) controlSampleRate());
}

void AudioPlayer::setCorrectionFilter (bool on)
{
    correctionFilterOn = on;
    if (currentFile != nullptr)
        currentFile->correctionFilterOn = on;
}

bool AudioPlayer::getCorrectionFilter()
{
    return correctionFilterOn;
}

void AudioPlayer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &transportSource)
        sendSynchronousChangeMessage();
}

/** The rate the control ramps are timed at: the file's, or the device's without a file. */
double AudioPlayer::controlSampleRate() const noexcept
{
    if (currentFile != nullptr && currentFile->info.sampleRate > 0.0)
        return currentFile->info.sampleRate;
    return deviceSampleRate;
}
