/*
 * Test helpers for the player tests: fresh artefact folders, a 24-bit WAV write and read round
 * trip, seeded noise with an RMS measure, message-loop pumping, and a JACK output whose device
 * callback is wrapped by a capture tap. JackOutput opens the device and registers its CaptureTap,
 * which runs the player callback for each block and then copies the produced outputs into a fixed
 * buffer. captureMore pumps the message loop until captured() has grown by the requested number of
 * frames. The tap's buffer and write position are written on the audio thread and read from the
 * test thread.
 */
#include "PlayerTestSupport.h"

#include "tests/support/MessagePump.h"

#include <cmath>

namespace PlayerTestSupport
{
    juce::File freshFolder (const juce::String& name)
    {
        // When VL_TEST_ARTEFACTS is set, folders are created under it so they outlive the run;
        // otherwise they go under the system temp directory.
        const auto artefacts = juce::SystemStats::getEnvironmentVariable ("VL_TEST_ARTEFACTS", {});
        const auto root = artefacts.isNotEmpty() ? juce::File (artefacts)
                                                 : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto folder = root.getChildFile ("player").getChildFile (name);
        // Emptied first so files from an earlier run cannot satisfy a later check.
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    juce::File writeWav (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels,
                         const juce::String& codingHistory)
    {
        file.deleteFile();
        juce::StringPairArray metadata;
        if (codingHistory.isNotEmpty())
            metadata.set (juce::WavAudioFormat::bwavCodingHistory, codingHistory);

        const int numChannels = (int) channels.size();
        // The frame count comes from the first channel, and every channel is read for that many
        // frames.
        const int numSamples = (int) channels.front().size();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (file), rate, (unsigned int) numChannels, 24, metadata, 0));
        if (writer == nullptr)
            return {};

        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());
        writer->writeFromFloatArrays (pointers.data(), numChannels, numSamples);
        return file;
    }

    std::vector<std::vector<float>> readWav (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        return channels;
    }

    std::vector<float> noise (int numSamples, float amplitude, juce::uint32 seed)
    {
        // The same seed gives the same samples, each uniform in [-amplitude, amplitude).
        juce::Random random ((juce::int64) seed);
        std::vector<float> samples ((size_t) numSamples);
        for (auto& s : samples)
            s = amplitude * (2.0f * random.nextFloat() - 1.0f);
        return samples;
    }

    double rms (const float* data, int numSamples)
    {
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += (double) data[i] * data[i];
        // An empty range gives 0 instead of dividing by zero; a constant 0.5 signal gives
        // sqrt(0.25) = 0.5.
        return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
    }

    bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
    {
        return MessagePump::pumpUntil (done, timeoutMs);
    }

    void pumpFor (int milliseconds)
    {
        // The predicate is never true, so this always pumps for the whole time.
        pumpUntil ([] { return false; }, milliseconds);
    }

    CaptureTap::CaptureTap (juce::AudioIODeviceCallback& inner, int numChannels, int maxSamples)
        : innerCallback (inner), capture (numChannels, maxSamples)
    {
        // Cleared so frames the device never reached read as silence.
        capture.clear();
    }

    void CaptureTap::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                       float* const* outputs, int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext& context)
    {
        if (onCallbackStart)
            onCallbackStart();

        // The inner callback fills the outputs first, so the tap records exactly what the device
        // is given.
        innerCallback.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

        const int start = writePosition.load (std::memory_order_relaxed);
        // Clamped to the room left. With 288000 frames of room, start 287900 and a 256-frame
        // block, n is 100; after that n is 0 and further blocks are not recorded.
        const int n = juce::jmin (numSamples, capture.getNumSamples() - start);
        if (n > 0)
        {
            for (int c = 0; c < juce::jmin (numOutputs, capture.getNumChannels()); ++c)
                capture.copyFrom (c, start, outputs[c], n);
            // Stored with release after the copy, so a reader that loads the position with acquire
            // also sees the samples.
            writePosition.store (start + n, std::memory_order_release);
        }
        blockSize = numSamples;
        ++numBlocks;
    }

    void CaptureTap::audioDeviceAboutToStart (juce::AudioIODevice* device)
    {
        innerCallback.audioDeviceAboutToStart (device);
    }

    void CaptureTap::audioDeviceStopped()
    {
        innerCallback.audioDeviceStopped();
    }

    JackOutput::JackOutput (IMediaPlayer& player, int captureSeconds)
        : playerCallback (player), captureTap (playerCallback, 6, captureSeconds * 48000)
    {
        openError = PlayerDeviceCallback::openOutputDevice (manager, "JACK", "system", 6);
        auto* device = manager.getCurrentAudioDevice();
        // Any device other than JACK counts as not open, and gets an error text if none was given.
        open = openError.isEmpty() && device != nullptr && device->getTypeName() == "JACK";
        if (open)
            manager.addAudioCallback (&captureTap);
        else if (openError.isEmpty())
            openError = "no JACK device";
    }

    JackOutput::~JackOutput()
    {
        // The callback is removed before the device closes, so the tap is no longer called during
        // teardown.
        manager.removeAudioCallback (&captureTap);
        manager.closeAudioDevice();
    }

    double JackOutput::sampleRate() const
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr ? device->getCurrentSampleRate() : 0.0;
    }

    bool JackOutput::captureMore (int numSamples, int timeoutMs)
    {
        // The target is relative to what is already captured; once the buffer is full the count
        // stops growing and this returns false at the timeout.
        const int target = captureTap.captured() + numSamples;
        return pumpUntil ([&] { return captureTap.captured() >= target; }, timeoutMs);
    }
}
