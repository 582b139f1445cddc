#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Reads blocks of a WAV file's integer PCM in 2-, 3- or 4-byte containers (20-bit samples in 3 bytes
    included) or 32-bit float PCM straight into float channels, for the offline renders: one pass from the
    file's bytes to floats, on a stream of its own (never the player's reader).

    The values are those of the WAV reader (an integer container divided by 2^(container bits - 1)). Frames before the
    start or after the end of the data read as silence; channels beyond the file's read as silence.
    isUsable() is false for layouts it does not handle (8-bit, compressed, or a file that does not agree
    with expected); the caller then reads through the framework's reader. One thread at a time. */
class PcmBlockReader final
{
public:
    /** expected: the framework's reader of the same file as the media file opens it; its channel count, length
        and bit depth (the samples' container) must match. */
    PcmBlockReader (const juce::File& file, const juce::AudioFormatReader& expected);

    bool isUsable () const noexcept { return stream != nullptr; }

    /** Fills buffer's first count samples of every channel with frames [position, position + count). */
    bool read (juce::AudioBuffer<float>& buffer, juce::int64 position, int count);

    /** The same samples as interleaved frames of `channels` floats: frames[channels * j + c] is file channel
        firstChannel + c of frame position + j (silence where the file has no such channel or frame). One pass
        from the file's bytes, for the renders' frame-interleaved processing. */
    bool readFrames (float* frames, int firstChannel, int channels, juce::int64 position, int count);

private:
    /** Reads the part of [position, position + count) inside the data into bytes; frames gives how many and
        offset where they start in the window. False when the stream fails. */
    bool fetch (juce::int64 position, int count, int& frames, int& offset);

    std::unique_ptr<juce::FileInputStream> stream;
    juce::int64 dataStart = 0;
    juce::int64 lengthInFrames = 0;
    int numChannels = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
    juce::HeapBlock<char> bytes;
    size_t bytesCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PcmBlockReader)
};
