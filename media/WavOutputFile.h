#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

/** A WAV file being produced: written into a hidden temporary file beside the destination and moved over
    the destination only when it is complete, so a failed render never destroys an existing file and never
    leaves a half-written one.

    The metadata map is the WAV writer's (bext, cue and label keys in the writer's spellings). Its "iXml"
    entry (hexadecimal text) is written as an iXML chunk after the audio data, because the writer itself
    only builds iXML from its own tag keys; those keys are dropped so no second iXML chunk appears.

    One thread at a time; not for the audio thread. */
class WavOutputFile final
{
public:
    explicit WavOutputFile (const juce::File& destination);
    /** Deletes the temporary file unless commit() succeeded. */
    ~WavOutputFile ();

    /** Creates the temporary file and the writer. layout gives the channel count and the WAV channel mask.
        expectedFrames, when known (>= 0), lets 16-, 24- and 32-bit integer files whose data stays well below
        4 GB take the fast path: samples packed straight into the file, the writer producing only the header
        and metadata, whose sizes commit() then sets. Such a file takes no more than expectedFrames frames. */
    juce::Result open (double sampleRate, const juce::AudioChannelSet& layout, int bitsPerSample,
                       const juce::StringPairArray& metadata, juce::int64 expectedFrames = -1);

    /** Appends numSamples frames; channels holds one pointer per channel of the layout. Samples are clipped
        to [-1, 1]; integer formats get the nearest value (so integer input read as float comes back exact, and
        the error stays within half a step). */
    bool write (const float* const* channels, int numSamples);

    /** As write, from interleaved frames: channel c of frame j is frames[stride * j + c] (stride at least the
        layout's channel count). */
    bool writeFrames (const float* frames, int stride, int numSamples);

    /** Completes the file (header, iXML chunk), checks that everything reached the disk, and moves it over
        the destination. */
    juce::Result commit ();

    /** Why a write failed (the system's reason when it gave one), translated; ok while every write succeeded.
        Texts of this class are translated (juce::translate), so a program with a translation shows them in
        its language. */
    juce::Result writeFailure ();

    /** The writer's map without the keys that would make it write iXML itself; the iXML bytes (empty when
        the map carries none, or only zero bytes) go to ixml. */
    static juce::StringPairArray metadataForWriter (const juce::StringPairArray& metadata, juce::MemoryBlock& ixml);

    /** Appends a chunk (id, 32-bit little-endian size, bytes, pad byte when odd) to a complete RIFF or RF64
        WAVE file and adds its length to the RIFF size (for RF64, the 64-bit size in "ds64"). */
    static bool appendChunk (const juce::File& file, const char* fourCC, const juce::MemoryBlock& data);

    /** Renames the first chunk fourCC of a WAVE file to "JUNK", so readers skip it. */
    static bool turnChunkIntoPadding (const juce::File& file, const char* fourCC);

    /** Whether the file's declared RIFF/RF64 size matches its length on disk. */
    static bool hasConsistentSize (const juce::File& file);

private:
    void reserveIntegers (int numSamples);
    bool packFrames (const float* frames, int stride, int numSamples);
    bool packPlanar (const float* const* channels, int numSamples);
    bool appendPacked (size_t bytes);
    bool setPackedSizes (const juce::File& file) const;

    juce::File destination;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr; // the writer's, while it has one
    juce::MemoryBlock ixmlChunk;
    juce::HeapBlock<int> integerSamples;
    std::vector<const int*> integerChannels;
    int integerCapacity = 0;
    std::vector<int> interleavedIntegers;
    // The fast path: the writer's stream (owned by the writer), where the data starts, what was packed.
    juce::OutputStream* packedStream = nullptr;
    juce::int64 packedDataStart = 0;
    juce::uint64 packedBytes = 0, packedLimit = 0;
    int packedChannels = 0, packedBytesPerSample = 0;
    int sampleBits = 0; // of the file's integer samples
    std::vector<char> packBuffer;
    bool writesSamplerChunk = false;
    bool failed = false;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavOutputFile)
};
