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
        return juce::File::getCurrentWorkingDirectory ().getChildFile (path);
    }

    /** The file at path when it opens as a readable WAV recording, else null and, for a file that exists, why
        it cannot be played in problem. */
    std::unique_ptr<VLFile> openPlayable (const juce::String& path, bool correctionFilterOn, juce::String& problem)
    {
        problem.clear ();
        if (path.isEmpty ())
            return nullptr;

        const auto file = fileForPath (path);
        if (!file.existsAsFile ())
            return nullptr;

        try
        {
            auto opened = std::make_unique<VLFile> (file, correctionFilterOn);
            if (opened->hasReader () && opened->getReader ()->sampleRate > 0.0)
                return opened;
            problem = opened->getReadProblem ();
        }
        catch (const std::exception&)
        {
            // The file vanished between the test above and the open: treated as no file.
        }
        return nullptr;
    }
} // namespace

AudioPlayer::AudioPlayer (AmbiProcessor& processorToUse) : processor (processorToUse)
{
    formatManager.registerBasicFormats ();
    transportSource.addChangeListener (this);
}

AudioPlayer::~AudioPlayer ()
{
    transportSource.removeChangeListener (this);
    holdCallback ();
    transportSource.setSource (nullptr);
    currentFile.reset ();
}

bool AudioPlayer::loadFile (const juce::String& path)
{
    return loadFile (path, FormatAssumption ());
}

bool AudioPlayer::loadFile (const juce::String& path, const FormatAssumption& assumption)
{
    // Opening reads the whole header and metadata: done before the hand-over so the audio pauses only for
    // the swap itself.
    auto opened = openPlayable (path, correctionFilterOn, loadProblem);
    assumptionProblem = opened != nullptr ? opened->assume (assumption) : juce::String ();
    // A rate without filters made for it is refused (AmbiProcessor::checkRate tells why); a new rate's filters
    // are designed here, before the hand-over.
    if (opened != nullptr && FilterSet::forRate (opened->getReader ()->sampleRate) == nullptr)
    {
        loadProblem = juce::translate (AmbiProcessor::checkRate (opened->getReader ()->sampleRate).getErrorMessage ());
        opened.reset ();
    }
    if (opened == nullptr)
    {
        unload ();
        return false;
    }

    holdCallback ();
    const bool wasPlaying = transportSource.isPlaying ();
    pendingSeek = std::numeric_limits<double>::quiet_NaN ();

    const double fileRate = opened->getReader ()->sampleRate;
    transportSource.setSource (opened.get (), 0, nullptr, fileRate, maxOutputChannels);
    currentFile = std::move (opened);

    startSeconds = 0.0;
    endSeconds = transportSource.getLengthInSeconds ();
    playedSeconds = 0.0;
    passesCompleted = 0;
    passPlayed = false;
    processor.prepareForRate (fileRate);

    releaseCallback ();
    if (wasPlaying) // replacing the source stopped the transport, which does not tell its listeners itself
        transportSource.sendChangeMessage ();
    return true;
}

void AudioPlayer::unload ()
{
    holdCallback ();
    const bool wasPlaying = transportSource.isPlaying ();
    pendingSeek = std::numeric_limits<double>::quiet_NaN ();

    transportSource.setSource (nullptr, 0, nullptr, 0.0, 2);
    currentFile.reset ();
    playedSeconds = 0.0;
    passesCompleted = 0;
    passPlayed = false;

    releaseCallback ();
    if (wasPlaying)
        transportSource.sendChangeMessage ();
}

void AudioPlayer::holdCallback () noexcept
{
    ready = false;
    while (inCallback)
        juce::Thread::sleep (1);
}

void AudioPlayer::releaseCallback () noexcept
{
    ready = currentFile != nullptr;
}

void AudioPlayer::stopTransportWhileHeld ()
{
    if (currentFile == nullptr || !transportSource.isPlaying ())
        return;

    // The transport's own stop waits until a block acknowledges it, and none may come: no device, live output
    // suspended by a render, a callback that skips the transport. Attaching the source afresh stops it without
    // that wait; the first block afterwards still fades out, as after the transport's own stop.
    const auto position = currentFile->getNextReadPosition ();
    transportSource.setSource (currentFile.get (), 0, nullptr, currentFile->getReader ()->sampleRate,
                               maxOutputChannels);
    currentFile->setNextReadPosition (position);
    transportSource.sendChangeMessage ();
}

void AudioPlayer::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    deviceSampleRate = sampleRate;
    transportSource.prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void AudioPlayer::releaseResources ()
{
    transportSource.releaseResources ();
}

void AudioPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion ();
    inCallback = true;

    if (!ready || currentFile == nullptr)
    {
        inCallback = false;
        return;
    }

    processor.followHeadRotation ((int)controlSampleRate ()); // one head target per block at most

    auto seek = pendingSeek.load ();
    if (!std::isnan (seek))
        transportSource.setPosition (seek);

    const bool playing = transportSource.isPlaying ();
    const auto endSample = deviceSampleRate.load () * endSeconds.load ();
    const bool atEnd = (double)transportSource.getNextReadPosition () >= endSample && !transportSource.isLooping ();
    // END at the file's end: the transport plays into the end of the data and stops there by itself (the block
    // after it returns to START). Any other END repeats the range, also when END lies within a block of the
    // data's end, where the transport would otherwise read to the end of the data and stop.
    const bool endsWithFile = rangeEndsWithFile ();
    if (playing && !endsWithFile && (atEnd || blockReachesEndOfData (info.numSamples)))
    {
        finishPass (true); // this block stays silent: the jump back to START
    }
    else
    {
        // Stopped, this block acknowledges the stop (the transport fades it out) and is silent afterwards.
        transportSource.getNextAudioBlock (info);
        passPlayed = passPlayed || playing;
        if (atEnd) // stopped at END: the data ran out there, or a stop came at the jump
        {
            info.clearActiveBufferRegion ();
            finishPass (false);
        }
    }

    playedSeconds = transportSource.getCurrentPosition ();
    if (!std::isnan (seek)) // a newer seek asked for meanwhile stays for the next block
        pendingSeek.compare_exchange_strong (seek, std::numeric_limits<double>::quiet_NaN ());
    inCallback = false;
}

bool AudioPlayer::rangeEndsWithFile () const noexcept
{
    const auto fileRate = currentFile->getReader ()->sampleRate;
    return endSeconds.load () * fileRate >= (double)currentFile->getTotalLength () - 0.5;
}

bool AudioPlayer::blockReachesEndOfData (int numDeviceSamples) const noexcept
{
    // The transport's resampler reads a few source samples ahead of what it plays.
    constexpr juce::int64 resamplerLookahead = 4;
    const auto ratio = currentFile->getReader ()->sampleRate / deviceSampleRate.load ();
    const auto needed = (juce::int64)std::ceil (numDeviceSamples * ratio) + resamplerLookahead;
    return currentFile->getNextReadPosition () + needed > currentFile->getTotalLength () + 1;
}

void AudioPlayer::finishPass (bool playing) noexcept
{
    const auto limit = passLimit.load ();
    auto passes = passesCompleted.load ();
    if (limit > 0 && passes >= limit)
        return; // holds at END, silent, until stopped

    // Stopped at END without having played (a stop at the jump, an empty range) is no pass.
    if (playing || passPlayed)
        passesCompleted = ++passes;
    passPlayed = false;

    if (limit == 0 || passes < limit)
        transportSource.setPosition (startSeconds);
}

void AudioPlayer::close ()
{
    unload ();
}

bool AudioPlayer::canOpen (const juce::String& path)
{
    const auto extension = fileForPath (path).getFileExtension ();
    return extension.isNotEmpty () && formatManager.findFormatForFileExtension (extension) != nullptr;
}

VLFileInfo AudioPlayer::getFileInfo ()
{
    return currentFile != nullptr ? currentFile->info : VLFileInfo{};
}

VLFile* AudioPlayer::getFile ()
{
    return currentFile.get ();
}

void AudioPlayer::start ()
{
    transportSource.start ();
}

void AudioPlayer::stop ()
{
    if (!transportSource.isPlaying ())
        return;

    holdCallback ();
    stopTransportWhileHeld ();
    releaseCallback ();
}

bool AudioPlayer::isPlaying ()
{
    return transportSource.isPlaying ();
}

void AudioPlayer::setStart (double seconds)
{
    if (seconds > endSeconds)
        return;

    startSeconds = seconds;
    if (getPosition () < seconds)
        setPosition (seconds);
}

double AudioPlayer::getStart ()
{
    return startSeconds;
}

void AudioPlayer::setEnd (double seconds)
{
    if (seconds < startSeconds)
        return;

    endSeconds = seconds;
    if (getPosition () > seconds)
        setPosition (seconds);
}

double AudioPlayer::getEnd ()
{
    return endSeconds;
}

double AudioPlayer::getPosition ()
{
    const auto seek = pendingSeek.load ();
    const auto position = std::isnan (seek) ? playedSeconds.load () : seek;
    return juce::jlimit (0.0, transportSource.getLengthInSeconds (), position);
}

void AudioPlayer::setPosition (double seconds)
{
    // Stopped or playing, a callback may be reading the file's position: the audio thread makes the seek.
    if (!std::isnan (seconds))
        pendingSeek = seconds;
}

double AudioPlayer::getLengthInSeconds ()
{
    return transportSource.getLengthInSeconds ();
}

juce::int64 AudioPlayer::getTotalLength ()
{
    return transportSource.getTotalLength ();
}

void AudioPlayer::setGain (float gain)
{
    transportSource.setGain (gain);
}

float AudioPlayer::getGain ()
{
    return transportSource.getGain ();
}

void AudioPlayer::setRotation (double roll, double vertical, double horizontal)
{
    processor.setRotation (roll, vertical, horizontal, (int)controlSampleRate ());
}

void AudioPlayer::setCustomStereo (double leftAzimuth, double leftElevation, double rightAzimuth, double rightElevation)
{
    processor.setCustomStereoAngles (leftAzimuth, leftElevation, rightAzimuth, rightElevation,
                                     (int)controlSampleRate ());
}

void AudioPlayer::setCorrectionFilter (bool on)
{
    correctionFilterOn = on;
    if (currentFile != nullptr)
        currentFile->correctionFilterOn = on;
}

bool AudioPlayer::getCorrectionFilter ()
{
    return correctionFilterOn;
}

void AudioPlayer::setPassLimit (int passes) noexcept
{
    passLimit = juce::jmax (0, passes);
}

juce::int64 AudioPlayer::getPassesCompleted () const noexcept
{
    return passesCompleted.load ();
}

void AudioPlayer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &transportSource)
        sendSynchronousChangeMessage ();
}

/** The rate the control ramps are timed at: the file's, or the device's without a file. */
double AudioPlayer::controlSampleRate () const noexcept
{
    if (currentFile != nullptr && currentFile->info.sampleRate > 0.0)
        return currentFile->info.sampleRate;
    return deviceSampleRate;
}
