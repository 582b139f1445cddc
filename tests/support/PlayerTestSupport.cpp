/*
 * Implements the player tests' helpers. WAV files are written and read back with the framework. It
 * makes seeded noise and FuMa recordings and decodes offline through the same chain the player
 * uses. It measures steps and peaks. JackOutput wraps a PlayerDeviceCallback in a CaptureTap and
 * registers the tap with its own device manager. The audio thread then advances captured() after
 * each block. Tests wait on captured() by pumping the message loop through captureMore or
 * pumpUntil. changeFromTwoThreads pumps on the calling thread while a second thread only polls the
 * same counter.
 */
#include "PlayerTestSupport.h"

#include "tests/support/MessagePump.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "player/DecodeChain.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <thread>

namespace PlayerTestSupport
{
    juce::File freshFolder (const juce::String& name)
    {
        // VL_TEST_ARTEFACTS, when set, replaces the temp folder as the root. The folder is deleted
        // first, so files from an earlier run never linger.
        const auto artefacts = juce::SystemStats::getEnvironmentVariable ("VL_TEST_ARTEFACTS", {});
        const auto root = artefacts.isNotEmpty () ? juce::File (artefacts)
                                                  : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto folder = root.getChildFile ("player").getChildFile (name);
        folder.deleteRecursively ();
        folder.createDirectory ();
        return folder;
    }

    juce::File writeWav (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels,
                         const juce::String& codingHistory)
    {
        // FileOutputStream writes after any existing content, so the old file is removed first.
        file.deleteFile ();
        juce::StringPairArray metadata;
        if (codingHistory.isNotEmpty ())
            metadata.set (juce::WavAudioFormat::bwavCodingHistory, codingHistory);

        const int numChannels = (int)channels.size ();
        // Every channel is taken to be as long as the first one.
        const int numSamples = (int)channels.front ().size ();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat ().createWriterFor (
            new juce::FileOutputStream (file), rate, (unsigned int)numChannels, 24, metadata, 0));
        // An empty File tells the caller that no writer could be made.
        if (writer == nullptr)
            return {};

        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data ());
        // The file is finished when the writer goes out of scope on return.
        writer->writeFromFloatArrays (pointers.data (), numChannels, numSamples);
        return file;
    }

    std::vector<std::vector<float>> readWav (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (
            juce::WavAudioFormat ().createReaderFor (file.createInputStream ().release (), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples (), 0, true, true);
        std::vector<std::vector<float>> channels;
        for (int c = 0; c < buffer.getNumChannels (); ++c)
            channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples ());
        return channels;
    }

    std::vector<float> noise (int numSamples, float amplitude, juce::uint32 seed)
    {
        // A fixed seed repeats the sequence. nextFloat in [0, 1) maps to [-amplitude, amplitude).
        juce::Random random ((juce::int64)seed);
        std::vector<float> samples ((size_t)numSamples);
        for (auto& s : samples)
            s = amplitude * (2.0f * random.nextFloat () - 1.0f);
        return samples;
    }

    double rms (const float* data, int numSamples)
    {
        double sum = 0.0;
        for (int i = 0; i < numSamples; ++i)
            sum += (double)data[i] * data[i];
        // An empty stretch gives 0 instead of dividing by zero.
        return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
    }

    juce::File writeFumaPlaneWave (const juce::File& file, double rate, double azimuthDegrees, int numSamples,
                                   juce::uint32 seed)
    {
        const auto s = noise (numSamples, 0.3f, seed);
        const auto az = juce::degreesToRadians (azimuthDegrees);
        std::vector<std::vector<float>> fuma (4, std::vector<float> ((size_t)numSamples));
        for (size_t i = 0; i < s.size (); ++i)
        {
            // W = s / sqrt 2, X = s cos az, Y = s sin az and Z = 0 make a source on the horizon.
            // For example, az 90 puts all the directional signal in Y.
            fuma[0][i] = s[i] * 0.70710678f;
            fuma[1][i] = s[i] * (float)std::cos (az);
            fuma[2][i] = s[i] * (float)std::sin (az);
            fuma[3][i] = 0.0f;
        }
        return writeWav (file, rate, fuma, "Rec Mode=FuMa;");
    }

    juce::File writeFumaTone (const juce::File& file, double rate, int numSamples, double frequency,
                              double azimuthDegrees, double amplitude)
    {
        const double az = juce::degreesToRadians (azimuthDegrees);
        std::vector<std::vector<float>> fuma (4, std::vector<float> ((size_t)numSamples));
        for (int i = 0; i < numSamples; ++i)
        {
            const float s = float (amplitude * std::sin (2.0 * M_PI * frequency * i / rate));
            // This uses the same FuMa weighting as the plane wave; Z keeps its zero from
            // construction.
            fuma[0][size_t (i)] = float (s * std::sqrt (0.5));
            fuma[1][size_t (i)] = float (s * std::cos (az));
            fuma[2][size_t (i)] = float (s * std::sin (az));
        }
        return writeWav (file, rate, fuma, "Rec Mode=FuMa;");
    }

    std::vector<std::vector<float>> decodeFumaOffline (const std::vector<std::vector<float>>& fuma, double rate,
                                                       OutputMode mode)
    {
        AmbiProcessor processor;
        processor.prepare (AmbiDsp::sampleRateIndex (rate));
        const int n = (int)fuma.front ().size ();
        std::vector<std::vector<float>> out (6, std::vector<float> ((size_t)n, 0.0f));
        // Fixed buffers hold one chunk: 64 frames of 4 inputs and of 6 outputs. jmin trims the
        // last chunk, so 150 samples run as 64, 64 and 22.
        float in[64 * 4], decoded[64 * 6];
        for (int k = 0; k < n; k += 64)
        {
            const int frames = juce::jmin (64, n - k);
            for (int j = 0; j < frames; ++j)
                for (int c = 0; c < 4; ++c)
                    in[j * 4 + c] = fuma[(size_t)c][(size_t)(k + j)];
            // process returns how many channels it wrote. decoded is read with stride 6 whatever
            // that count, and channels beyond it keep the zeros from out's construction.
            const int channels =
                DecodeChain::process (processor, FuMa, MicPosition::Unknown, mode, in, decoded, false, frames);
            for (int j = 0; j < frames; ++j)
                for (int c = 0; c < channels; ++c)
                    out[(size_t)c][(size_t)(k + j)] = decoded[j * 6 + c];
        }
        return out;
    }

    float largestDifference (const std::function<const float*(int)>& channel, int start,
                             const std::vector<std::vector<float>>& expected, int numChannels)
    {
        const int n = (int)expected.front ().size ();
        float worst = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            // Each channel must hold at least start plus expected's length samples.
            const float* got = channel (c);
            for (int i = 0; i < n; ++i)
                worst = juce::jmax (worst, std::abs (got[start + i] - expected[(size_t)c][(size_t)i]));
        }
        return worst;
    }

    StepAndPeak stepAndPeak (const float* const* channels, int from, int to)
    {
        StepAndPeak result;
        for (int c = 0; c < 2; ++c)
            for (int i = std::max (from, 1); i < to; ++i)
            {
                result.step = std::max (result.step, double (std::abs (channels[c][i] - channels[c][i - 1])));
                result.peak = std::max (result.peak, double (std::abs (channels[c][i])));
            }
        return result;
    }

    StepAndPeak steadyStepAndPeak (const std::vector<std::vector<float>>& fuma, double rate, int numFrames, int from,
                                   const std::vector<std::function<void (AmbiProcessor&)>>& setUps)
    {
        // The four FuMa channels are interleaved into frames; each needs at least numFrames
        // samples.
        std::vector<float> in (size_t (numFrames) * 4), out (size_t (numFrames) * 6);
        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < 4; ++c)
                in[size_t (4 * i + c)] = fuma[size_t (c)][size_t (i)];
        StepAndPeak steady;
        for (const auto& setUp : setUps)
        {
            // A fresh processor for each set-up stops state carrying over between runs. The set-up
            // runs before prepareForRate, so its configuration is in place when the processor is
            // prepared.
            auto dsp = std::make_unique<AmbiProcessor> ();
            setUp (*dsp);
            dsp->prepareForRate (rate);
            for (int i = 0; i < numFrames; i += 64)
                dsp->decodeBinaural (in.data () + 4 * i, out.data () + 6 * i, std::min (64, numFrames - i));
            // Channels 0 and 1 of each six-channel frame are taken as the two ears.
            std::vector<float> ears[2];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < numFrames; ++i)
                    ears[c].push_back (out[size_t (6 * i + c)]);
            const float* channels[] = {ears[0].data (), ears[1].data ()};
            const auto [step, peak] = stepAndPeak (channels, from, numFrames);
            // The result is the worst step and worst peak over all set-ups.
            steady.step = std::max (steady.step, step);
            steady.peak = std::max (steady.peak, peak);
        }
        return steady;
    }

    bool pumpUntil (const std::function<bool ()>& done, int timeoutMs)
    {
        return MessagePump::pumpUntil (done, timeoutMs);
    }

    void pumpFor (int milliseconds)
    {
        // The condition never holds, so the loop runs for the whole time.
        pumpUntil ([] { return false; }, milliseconds);
    }

    CaptureTap::CaptureTap (juce::AudioIODeviceCallback& inner, int numChannels, int maxSamples)
        : innerCallback (inner), capture (numChannels, maxSamples)
    {
        // The buffer is allocated and cleared here, so the audio callback never allocates and any
        // unwritten tail reads as silence.
        capture.clear ();
    }

    void CaptureTap::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                       int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext& context)
    {
        // The hook runs on the audio thread before the wrapped callback.
        if (onCallbackStart)
            onCallbackStart ();

        innerCallback.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

        // Only the audio thread writes writePosition, so reading its own value relaxed is enough.
        // The release store publishes the copied samples to captured()'s acquire load.
        const int start = writePosition.load (std::memory_order_relaxed);
        // Once capture is full, n is zero or less and blocks are dropped. For example, with 48000
        // samples of room and start 47900, a 256-sample block copies 100.
        const int n = juce::jmin (numSamples, capture.getNumSamples () - start);
        if (n > 0)
        {
            // Channels beyond either the device's outputs or the capture's channels are skipped.
            for (int c = 0; c < juce::jmin (numOutputs, capture.getNumChannels ()); ++c)
                capture.copyFrom (c, start, outputs[c], n);
            writePosition.store (start + n, std::memory_order_release);
        }
        // These update on every callback, even when nothing was copied.
        blockSize = numSamples;
        ++numBlocks;
    }

    void CaptureTap::audioDeviceAboutToStart (juce::AudioIODevice* device)
    {
        innerCallback.audioDeviceAboutToStart (device);
    }

    void CaptureTap::audioDeviceStopped ()
    {
        innerCallback.audioDeviceStopped ();
    }

    JackOutput::JackOutput (IMediaPlayer& player, int captureSeconds)
        : playerCallback (player), captureTap (playerCallback, 6, captureSeconds * 48000)
    {
        openError = PlayerDeviceCallback::openOutputDevice (manager, "JACK", "system", 6);
        auto* device = manager.getCurrentAudioDevice ();
        // The device must really be JACK. Any other type that opened counts as not open, and a
        // different error message is kept.
        open = openError.isEmpty () && device != nullptr && device->getTypeName () == "JACK";
        if (open)
            manager.addAudioCallback (&captureTap);
        else if (openError.isEmpty ())
            openError = "no JACK device";
    }

    JackOutput::~JackOutput ()
    {
        // The tap is removed before the device closes, so no callback reaches it during teardown.
        manager.removeAudioCallback (&captureTap);
        manager.closeAudioDevice ();
    }

    double JackOutput::sampleRate () const
    {
        auto* device = manager.getCurrentAudioDevice ();
        return device != nullptr ? device->getCurrentSampleRate () : 0.0;
    }

    bool JackOutput::captureMore (int numSamples, int timeoutMs)
    {
        // The target is relative to what has been captured so far. The call returns false on
        // timeout, including when capture is full and stops growing.
        const int target = captureTap.captured () + numSamples;
        return pumpUntil ([&] { return captureTap.captured () >= target; }, timeoutMs);
    }
    void changeFromTwoThreads (JackOutput& output, int largestGap, const std::function<void (int)>& change)
    {
        // Each changer makes 100 changes. Its seed fixes its own sequence of gaps of 32 to
        // largestGap frames.
        auto changer = [&] (unsigned seed, bool pumpMessages)
        {
            std::mt19937 rng (seed);
            std::uniform_int_distribution<int> gap (32, largestGap);
            for (int k = 0; k < 100; ++k)
            {
                change (k);
                if (pumpMessages)
                    output.captureMore (gap (rng));
                else
                {
                    // This thread is not the message thread, so it polls captured() every
                    // millisecond and gives up after 20 seconds per gap.
                    const int target = output.tap ().captured () + gap (rng);
                    const auto giveUp = std::chrono::steady_clock::now () + std::chrono::seconds (20);
                    while (output.tap ().captured () < target && std::chrono::steady_clock::now () < giveUp)
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            }
        };
        // The worker's copy of changer refers to this frame's output and change. The join before
        // returning keeps them alive while it runs.
        std::thread worker (changer, 2u, false);
        changer (1u, true);
        worker.join ();
    }
} // namespace PlayerTestSupport
