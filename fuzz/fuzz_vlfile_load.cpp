// Arbitrary bytes as a recording: open it as the player does, read its metadata and stream a block.
#include "media/MetadataWriter.h"
#include "media/VLFile.h"
#include "media/VLFileDelegate.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace
{
    /** Passes W through so that the chunked playback loop runs without the signal-processing module. */
    class PassThroughDelegate final : public VLFileDelegate
    {
    public:
        int decodeBlock (VLFile&, const float* input, float* output, bool, int numFrames) override
        {
            for (int j = 0; j < numFrames; ++j)
                for (int c = 0; c < 6; ++c)
                    output[6 * j + c] = input[4 * j + (c % 4)];
            return 6;
        }
    };

    /** One file per fuzzing process, so parallel jobs do not share it; removed at exit. */
    struct ScratchFile
    {
        juce::TemporaryFile temp{".wav"};
        ~ScratchFile () { temp.getFile ().deleteFile (); }
    };

    const juce::File& scratchFile ()
    {
        static ScratchFile scratch;
        return scratch.temp.getFile ();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static PassThroughDelegate delegate;
    activeFileDelegate.store ((size & 1) != 0 ? &delegate : nullptr);

    const auto& file = scratchFile ();
    file.replaceWithData (data, size);

    try
    {
        VLFile vlFile (file, (size & 2) != 0);

        if (vlFile.hasReader ())
        {
            juce::AudioBuffer<float> buffer (6, 300);
            vlFile.setNextReadPosition (juce::jmax<juce::int64> (0, vlFile.getTotalLength () - 100));
            vlFile.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            vlFile.readIXMLText ();

            // Every text the reader kept goes into produced files: it must be safe to walk, and the rewrite
            // for a produced file must hold on it.
            const auto metadata = MetadataWriter::make (vlFile.getMetadata (), vlFile.info.isFromRecorder (),
                                                        vlFile.cuePoints, vlFile.readIXMLText (), Stereo, 0,
                                                        vlFile.getTotalLength (), false, vlFile.info.micPosition);
            size_t bytes = 0;
            for (const auto& text : metadata.getAllKeys ())
                bytes += text.getNumBytesAsUTF8 ();
            for (const auto& text : metadata.getAllValues ())
                bytes += text.getNumBytesAsUTF8 ();
            juce::ignoreUnused (bytes); // the walk is the test (the calls are out of line)
        }
    }
    catch (const std::runtime_error&)
    {
        // "File does not exist": the empty input removes the file.
    }

    return 0;
}
