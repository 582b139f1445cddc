#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "media/CuePoint.h"
#include "media/VLFileInfo.h"

struct FormatAssumption;

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** One open WAV/BWF recording: its facts, the recorder's metadata, and the audio source the player streams.

    Ambisonic content (FuMa, AmbiX, A-format) is handed to activeFileDelegate 64 frames at a time;
    decoded formats stream unchanged.

    Threads: constructed and configured on the message thread; getNextAudioBlock/renderBlock run on the
    audio thread (serialised with setNextReadPosition by the transport's lock). */
class VLFile final : public juce::PositionableAudioSource
{
public:
    static constexpr int chunkFrames = 64;

    /** Throws std::runtime_error before opening anything unless path names a regular file: "File does not
        exist" for an empty path or a missing file, "File is a folder", and a text naming what else it is
        (a named pipe, a device, a socket). A file that is not a readable WAV gives an object without reader
        whose info keeps its defaults; getReadProblem() says why. */
    VLFile (const juce::File& path, bool correctionFilterOn);
    ~VLFile () override;

    bool hasReader () const noexcept { return reader != nullptr; }

    /** Why the file has no reader, as a sentence for the user in the current translation (juce::translate);
        empty when it has one. */
    const juce::String& getReadProblem () const noexcept { return readProblem; }

    /** The iXML chunk as UTF-8 text up to its first 0x00 or 0xFF byte; "" when the file has none, its chunk is
        larger than 1 MiB, or there is no reader. Bytes that are not well-formed UTF-8 read as '?'. Read once
        when the file is opened; any thread may call this. */
    juce::String readIXMLText () const;

    /** Takes the user's word for what a four-channel recording holds, when nothing in the file identifies it
        (info.formatOrigin none, or an earlier choice). Returns "" when it was applied (or none was given),
        otherwise why it is ignored, in words for the user. An A-format choice sets info.micPosition.
        Message thread, before the file is handed to a player or renderer. */
    juce::String assume (const FormatAssumption& assumption);

    /** Brings numFrames interleaved 4-channel frames, as read from the file, to the program's convention:
        N3D first-order channels are scaled to SN3D; others pass unchanged. In place; any thread, no
        allocation. */
    void toProgramConvention (float* frames, int numFrames) const noexcept;

    /** Angles in degrees: roll, vertical, horizontal. Forwards to the signal-processing module. */
    void setRotation (const std::array<double, 3>& angles);
    /** Degrees: left azimuth, left elevation, right azimuth, right elevation. */
    void setCustomStereoAngles (const std::array<double, 4>& angles);

    /** Sample frames of the source, end exclusive. */
    struct SampleRange
    {
        juce::int64 start = 0;
        juce::int64 end = 0;
    };

    /** Renders [range] through the decoder of mode (a decoded FileFormat 3..6) into a WAV file at dest.
        The range is aligned to whole 64-frame chunks and written back. Fails when nothing was written, saying
        why in a translated phrase (the renderer's or the file system's reason, OfflineRenderer).
        progress, when given, receives the fraction done (0..1) on the rendering thread after each block.
        Not for the audio thread. */
    juce::Result exportDecoded (const juce::File& dest, FileFormat mode, bool correctionFilterOn, SampleRange& range,
                                const std::function<void (double)>& progress = {});
    /** Converts the whole recording to B-format (FuMa or AmbiX) at dest. Not for the audio thread. */
    bool convertTo (const juce::File& dest, FileFormat target, bool correctionFilterOn);
    /** The source's metadata rewritten for a produced file of format target covering range. */
    juce::StringPairArray makeOutputMetadata (FileFormat target, SampleRange range, bool correctionFilterOn) const;

    /** The reader's metadata map (empty without a reader). The reader is not shown iXML or axml chunks, so
        the map has no entries from them; read iXML with readIXMLText. */
    juce::StringPairArray getMetadata () const;
    juce::AudioFormatReader* getReader () const noexcept { return reader.get (); }

    /** Samples per channel of the playback scratch buffer: 2048 at first, grown to multiples of 64. */
    int getScratchCapacity () const noexcept { return scratch.getNumSamples (); }

    /** Whether the ambisonic channels start at channel 2 (a stereo pair recorded before them). */
    bool usesSkippedStereoPair () const noexcept;

    /** Copies the 64-frame-chunked decode of source into request (see the media file's playback loop). */
    void renderBlock (const juce::AudioBuffer<float>& source, const juce::AudioSourceChannelInfo& request);

    // PositionableAudioSource
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources () override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& request) override;
    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition () const override;
    juce::int64 getTotalLength () const override;
    bool isLooping () const override;

    VLFileInfo info;
    std::vector<CuePoint> cuePoints;
    /** Whether the user asks for the correction filter in playback. Written by the message thread, read by the
        audio thread; it runs only as correctionFilterRuns says. */
    std::atomic<bool> correctionFilterOn{false};

    /** Whether the correction filter runs on this recording when asked for: never on one that already carries it
        (its coding history says so), in playback, export or conversion. */
    bool correctionFilterRuns (bool asked) const noexcept { return asked && !info.correctionFilterApplied; }

private:
    void load (const juce::File& path);
    /** Scans the file once and creates the reader; validBits receives the samples' valid bits. */
    bool openReader (const juce::File& path, int& validBits);
    /** Notes why the file cannot be read; returns false. */
    bool refuse (const juce::String& why);
    /** Decides info.format (and firstChannelIndex); true when the family's "Ambisonics=" key decided it. */
    bool readFormat (const juce::String& codingHistory);
    /** When the recorder's metadata left the format Unknown: the B-format sub-format, then the ASWG fields. */
    void identifyFromLayoutTags ();
    void readMicPosition (const juce::String& codingHistory);
    void readCuePoints (const juce::StringPairArray& metadata);

    juce::String readProblem;
    juce::String ixmlText;
    bool bFormatSubFormat = false;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    float inputChunk[chunkFrames * 4]{};
    float outputChunk[chunkFrames * 6]{};
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VLFile)
};
