#include "media/PcmBlockReader.h"

#include "media/RiffChunkScanner.h"

namespace
{
    constexpr int formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;

    template <int BytesPerSample> float sampleAt (const char* p) noexcept
    {
        if constexpr (BytesPerSample == 2)
            return (float) (juce::int16) juce::ByteOrder::littleEndianShort (p) * (1.0f / 32768.0f);
        else if constexpr (BytesPerSample == 3)
            return (float)juce::ByteOrder::littleEndian24Bit (p) * (1.0f / 8388608.0f);
        else
            return (float)(juce::int32)juce::ByteOrder::littleEndianInt (p) * (1.0f / 2147483648.0f);
    }

    template <int BytesPerSample>
    void convert (const char* frames, int frameBytes, int fileChannels, int count, juce::AudioBuffer<float>& buffer,
                  int destStart) noexcept
    {
        const int channels = juce::jmin (fileChannels, buffer.getNumChannels ());
        for (int c = 0; c < channels; ++c)
        {
            auto* dest = buffer.getWritePointer (c, destStart);
            const char* src = frames + c * BytesPerSample;
            for (int j = 0; j < count; ++j, src += frameBytes)
                dest[j] = sampleAt<BytesPerSample> (src);
        }
    }
} // namespace

PcmBlockReader::PcmBlockReader (const juce::File& file, const juce::AudioFormatReader& expected)
{
    auto in = std::make_unique<juce::FileInputStream> (file);
    RiffChunkScanner scanner;
    if (!in->openedOk () || !scanner.scan (*in))
        return;

    const auto* fmt = scanner.findChunk ("fmt ");
    const auto* data = scanner.findChunk ("data");
    if (fmt == nullptr || data == nullptr || fmt->availableSize < 16)
        return;

    const auto header = RiffChunkScanner::readChunk (*in, *fmt);
    const auto* h = static_cast<const char*> (header.getData ());
    auto tag = (int)juce::ByteOrder::littleEndianShort (h);
    const int channels = juce::ByteOrder::littleEndianShort (h + 2);
    const int blockAlign = juce::ByteOrder::littleEndianShort (h + 12);
    const int bits = juce::ByteOrder::littleEndianShort (h + 14);
    if (tag == formatExtensible && header.getSize () >= 40)
        tag = (int)juce::ByteOrder::littleEndianShort (h + 24); // the sub-format's first two bytes

    const bool floatData = tag == formatFloat && bits == 32;
    const bool integerData = tag == formatPcm && (bits == 16 || bits == 24 || bits == 32);
    if ((!floatData && !integerData) || channels <= 0 || blockAlign != channels * bits / 8)
        return;

    const auto frames = data->availableSize / blockAlign;
    if (channels != (int)expected.numChannels || frames != expected.lengthInSamples ||
        bits != (int)expected.bitsPerSample || floatData != expected.usesFloatingPointData)
        return;

    dataStart = data->dataStart;
    lengthInFrames = frames;
    numChannels = channels;
    bytesPerSample = bits / 8;
    isFloat = floatData;
    stream = std::move (in);
}

bool PcmBlockReader::read (juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
{
    buffer.clear (0, count);

    // Only the part of [position, position + count) that lies inside the data is read.
    const auto first = juce::jmax<juce::int64> (position, 0);
    const auto last = juce::jmin<juce::int64> (position + count, lengthInFrames);
    if (last <= first)
        return true;

    const int frames = (int)(last - first);
    const int frameBytes = numChannels * bytesPerSample;
    const auto needed = (size_t)frames * (size_t)frameBytes;
    if (needed > bytesCapacity)
    {
        bytes.malloc (needed);
        bytesCapacity = needed;
    }

    if (!stream->setPosition (dataStart + first * frameBytes) ||
        stream->read (bytes.get (), (int)needed) != (int)needed)
        return false;

    const int destStart = (int)(first - position);
    switch (isFloat ? 0 : bytesPerSample)
    {
        case 0:
        {
            const int channels = juce::jmin (numChannels, buffer.getNumChannels ());
            for (int c = 0; c < channels; ++c)
            {
                auto* dest = buffer.getWritePointer (c, destStart);
                const char* src = bytes.get () + c * 4;
                for (int j = 0; j < frames; ++j, src += frameBytes)
                {
                    const auto v = juce::ByteOrder::littleEndianInt (src);
                    memcpy (dest + j, &v, 4);
                }
            }
            break;
        }
        case 2:
            convert<2> (bytes.get (), frameBytes, numChannels, frames, buffer, destStart);
            break;
        case 3:
            convert<3> (bytes.get (), frameBytes, numChannels, frames, buffer, destStart);
            break;
        default:
            convert<4> (bytes.get (), frameBytes, numChannels, frames, buffer, destStart);
            break;
    }
    return true;
}
