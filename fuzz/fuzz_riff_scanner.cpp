// Arbitrary bytes through the RIFF chunk scanner, the sample layout read from its chunks and the iXML text helpers.
#include "media/IXMLText.h"
#include "media/RiffChunkScanner.h"
#include "media/WavReaderInputStream.h"
#include "media/WavSampleLayout.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    RiffChunkScanner scanner;

    if (!scanner.scan (stream))
    {
        if (!scanner.getChunks ().empty ())
            __builtin_trap (); // a refused file lists nothing
        return 0;
    }

    if (scanner.getChunks ().size () > RiffChunkScanner::maxChunks)
        __builtin_trap ();

    const auto layout = WavSampleLayout::read (stream, scanner);

    if (layout.dataStart < 0 || layout.dataBytes < 0 || layout.dataStart + layout.dataBytes > (juce::int64)size)
        __builtin_trap (); // the audio must lie inside the file

    if (layout.isUsable () &&
        (layout.blockAlign <= 0 || layout.numChannels <= 0 || layout.containerBits < layout.bitsPerSample ||
         layout.lengthInFrames () * layout.blockAlign > layout.dataBytes))
        __builtin_trap (); // a usable layout describes whole frames of the audio there is

    for (auto& chunk : scanner.getChunks ())
    {
        if (chunk.availableSize < 0 || chunk.dataStart + chunk.availableSize > (juce::int64)size)
            __builtin_trap (); // a chunk must never reach past the bytes it came from

        const auto bytes = RiffChunkScanner::readChunk (stream, chunk);

        if ((juce::int64)bytes.getSize () != chunk.availableSize)
            __builtin_trap ();

        const auto prefix = RiffChunkScanner::readChunk (stream, chunk, 5);

        if ((juce::int64)prefix.getSize () != juce::jmin<juce::int64> (chunk.availableSize, 5))
            __builtin_trap ();

        if (chunk.is ("iXML"))
        {
            // Text from a file reaches the iXML helpers only as well-formed UTF-8.
            auto copy = bytes;
            WavReaderInputStream::makeWellFormedUtf8 (static_cast<char*> (copy.getData ()), copy.getSize ());
            auto text = juce::String::fromUTF8 (static_cast<const char*> (copy.getData ()), (int)copy.getSize ());
            getIXMLTagValue (text, "CHANNEL_INDEX", 1);
            setIXMLTagValue (text, "CHANNEL_INDEX", "9", 0);
            insertAfterLastIXMLElement (text, "TRACK", "<TRACK></TRACK>");
            removeIXMLElement (text, "TRACK", 0);
        }
    }

    return 0;
}
