// Arbitrary bytes through the RIFF chunk scanner and the iXML text helpers.
#include "media/IXMLText.h"
#include "media/RiffChunkScanner.h"
#include "media/WavReaderInputStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    RiffChunkScanner scanner;

    if (! scanner.scan (stream))
        return 0;

    for (auto& chunk : scanner.getChunks())
    {
        if (chunk.availableSize < 0 || chunk.dataStart + chunk.availableSize > (juce::int64) size)
            __builtin_trap(); // a chunk must never reach past the bytes it came from

        const auto bytes = RiffChunkScanner::readChunk (stream, chunk);

        if ((juce::int64) bytes.getSize() != chunk.availableSize)
            __builtin_trap();

        if (chunk.is ("iXML"))
        {
            // Text from a file reaches the iXML helpers only as well-formed UTF-8.
            auto copy = bytes;
            WavReaderInputStream::makeWellFormedUtf8 (static_cast<char*> (copy.getData()), copy.getSize());
            auto text = juce::String::fromUTF8 (static_cast<const char*> (copy.getData()), (int) copy.getSize());
            getIXMLTagValue (text, "CHANNEL_INDEX", 1);
            setIXMLTagValue (text, "CHANNEL_INDEX", "9", 0);
            insertAfterLastIXMLElement (text, "TRACK", "<TRACK></TRACK>");
            removeIXMLElement (text, "TRACK", 0);
        }
    }

    return 0;
}
