/*
 * Turns a WAV file's sample bytes into floats in two shapes: per-channel buffers (read) and
 * interleaved frames (readFrames). The constructor checks the file's layout against the
 * framework's reader and keeps an open stream only when they agree. Both readers call fetch, which
 * loads the part of the requested window that lies inside the data into one growing byte block.
 * They then zero the rest of the window and convert the bytes with templates chosen by sample
 * size. The integer paths give the same floats as sampleAt's scaling, so the SSE, four-channel and
 * general loops agree.
 */
#include "media/PcmBlockReader.h"

#include "media/RiffChunkScanner.h"
#include "media/WavSampleLayout.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace
{
    // Scales a signed little-endian integer by 2^(bits - 1): a 16-bit 16384 gives 0.5, and a
    // 32-bit 0x80000000 gives -1.0.
    template <int BytesPerSample> float sampleAt (const char* p) noexcept
    {
        if constexpr (BytesPerSample == 2)
            return (float)(juce::int16)juce::ByteOrder::littleEndianShort (p) * (1.0f / 32768.0f);
        else if constexpr (BytesPerSample == 3)
            return (float)juce::ByteOrder::littleEndian24Bit (p) * (1.0f / 8388608.0f);
        else
            return (float)(juce::int32)juce::ByteOrder::littleEndianInt (p) * (1.0f / 2147483648.0f);
    }

    // Deinterleaves count frames into the buffer's channels from destStart. File channels past the
    // buffer's are skipped, and buffer channels past the file's are left as they were (read clears
    // them first).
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

    /** One sample as the WAV reader gives it. A 24-bit sample is loaded as 4 bytes (the byte after it is
        allocated) and shifted to the top: the same float, as every step is exact. */
    template <int BytesPerSample> inline float fastSampleAt (const char* p) noexcept
    {
        if constexpr (BytesPerSample == 3)
        {
            juce::uint32 v;
            memcpy (&v, p, 4);
            // Shifting the 24 bits to the top of 32 and scaling by 2^-31 equals sampleAt's
            // division by 2^23, and the shift discards the fourth byte. For bytes 00 00 80 the
            // word becomes 0x80000000, giving -1.0.
            return (float)(juce::int32) (juce::ByteOrder::swapIfBigEndian (v) << 8) * (1.0f / 2147483648.0f);
        }
        else if constexpr (BytesPerSample == 0) // 32-bit float
        {
            // The float's bits are read little-endian and copied, so no integer-to-float
            // conversion touches them.
            const auto v = juce::ByteOrder::littleEndianInt (p);
            float f;
            memcpy (&f, &v, 4);
            return f;
        }
        else
        {
            return sampleAt<BytesPerSample> (p);
        }
    }

    template <int BytesPerSample>
    void convertFrames (const char* src, int frameBytes, int fileChannels, int firstChannel, int channels, int count,
                        float* dest) noexcept
    {
        // BytesPerSample 0 only selects float conversion; float samples still step 4 bytes apart.
        constexpr int stride = BytesPerSample == 0 ? 4 : BytesPerSample;
        // The number of wanted channels the file has from firstChannel on. For example, a
        // 2-channel file read as 4 channels from channel 0 gives 2, and the last two floats of
        // each frame become 0.
        const int present = juce::jlimit (0, channels, fileChannels - firstChannel);
        src += firstChannel * stride;
        for (int j = 0; j < count; ++j, src += frameBytes, dest += channels)
        {
            for (int c = 0; c < present; ++c)
                dest[c] = fastSampleAt<BytesPerSample> (src + c * stride);
            for (int c = present; c < channels; ++c)
                dest[c] = 0.0f;
        }
    }

    template <int BytesPerSample, int Channels>
    void convertFourOrMore (const char* src, int frameBytes, int firstChannel, int count, float* dest) noexcept
    {
        // The usual case, with the channel count known to the compiler.
        src += firstChannel * BytesPerSample;
        int j = 0;
#if defined(__SSE2__) && JUCE_LITTLE_ENDIAN
        if constexpr (BytesPerSample == 3 && Channels == 4)
        {
            // Four 24-bit samples (12 bytes, loaded as 16: the buffer has spare bytes) moved to the top three
            // bytes of four 32-bit lanes, then scaled as in sampleAt: the same floats.
            const __m128i lane0 = _mm_setr_epi32 (-1, 0, 0, 0), lane1 = _mm_setr_epi32 (0, -1, 0, 0);
            const __m128i lane2 = _mm_setr_epi32 (0, 0, -1, 0), lane3 = _mm_setr_epi32 (0, 0, 0, -1);
            // After shifting, lanes 1 to 3 hold the previous sample's top byte in their lowest
            // byte (the shift by 2 moves byte 2 to byte 4). This mask clears it; lane 0's lowest
            // byte is already the zero shifted in.
            const __m128i top = _mm_set1_epi32 ((int)0xffffff00u);
            const __m128 scale = _mm_set1_ps (1.0f / 2147483648.0f);
            for (; j < count; ++j, src += frameBytes, dest += Channels)
            {
                // Loads 16 bytes for a 12-byte group. The last frame's load reaches into the 4
                // spare bytes that fetch allocates, and readFrames' allPresent check keeps the 12
                // bytes inside one frame.
                const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src));
                __m128i r = _mm_and_si128 (_mm_slli_si128 (v, 1), lane0);
                r = _mm_or_si128 (r, _mm_and_si128 (_mm_slli_si128 (v, 2), lane1));
                r = _mm_or_si128 (r, _mm_and_si128 (_mm_slli_si128 (v, 3), lane2));
                r = _mm_or_si128 (r, _mm_and_si128 (_mm_slli_si128 (v, 4), lane3));
                _mm_storeu_ps (dest, _mm_mul_ps (_mm_cvtepi32_ps (_mm_and_si128 (r, top)), scale));
            }
        }
#endif
        // Handles every other case, and all frames when SSE2 is off; after the SSE loop j equals
        // count and this loop does nothing.
        for (; j < count; ++j, src += frameBytes, dest += Channels)
            for (int c = 0; c < Channels; ++c)
                dest[c] = fastSampleAt<BytesPerSample> (src + c * BytesPerSample);
    }
} // namespace

PcmBlockReader::PcmBlockReader (const juce::File& file, const juce::AudioFormatReader& expected)
{
    // Any failed check below returns with stream still null, so isUsable() stays false and the
    // caller reads through the framework's reader.
    auto in = std::make_unique<juce::FileInputStream> (file);
    RiffChunkScanner scanner;
    if (!in->openedOk () || !scanner.scan (*in))
        return;

    const auto layout = WavSampleLayout::read (*in, scanner);
    const bool handled = layout.isFloat || layout.containerBits >= 16; // 8-bit samples are unsigned
    if (!layout.isUsable () || !handled)
        return;

    // Refuses a file whose channel count, length, container size or float flag differs from the
    // framework reader's, so both readers walk the same frames.
    if (layout.numChannels != (int)expected.numChannels || layout.lengthInFrames () != expected.lengthInSamples ||
        layout.containerBits != (int)expected.bitsPerSample || layout.isFloat != expected.usesFloatingPointData)
        return;

    dataStart = layout.dataStart;
    lengthInFrames = layout.lengthInFrames ();
    numChannels = layout.numChannels;
    bytesPerSample = layout.containerBits / 8;
    isFloat = layout.isFloat;
    // stream is set last: isUsable() depends on it alone, so it becomes true only once every field
    // above holds the file's layout.
    stream = std::move (in);
}

bool PcmBlockReader::fetch (juce::int64 position, int count, int& frames, int& offset)
{
    // Only the part of [position, position + count) that lies inside the data is read.
    const auto first = juce::jmax<juce::int64> (position, 0);
    // Worked window: position -10, count 100 and 50 frames of data give first 0, last 50, frames
    // 50 and offset 10. A window wholly past the data gives frames 0 and reads nothing.
    const auto last = juce::jmin<juce::int64> (position + count, lengthInFrames);
    frames = (int)juce::jmax<juce::int64> (last - first, 0);
    offset = (int)juce::jlimit<juce::int64> (0, count, first - position);
    if (frames == 0)
        return true;

    const int frameBytes = numChannels * bytesPerSample;
    const auto needed = (size_t)frames * (size_t)frameBytes;
    // The block only grows, so repeated reads of the same size allocate once. Its old contents are
    // not kept, as every read overwrites them.
    if (needed + 4 > bytesCapacity) // 4 spare bytes: 24-bit samples are loaded 4 bytes at a time
    {
        bytes.malloc (needed + 4);
        bytesCapacity = needed + 4;
    }
    // False on a failed seek or a short read, for example a file cut shorter after its layout was
    // read.
    return stream->setPosition (dataStart + first * frameBytes) &&
           stream->read (bytes.get (), (int)needed) == (int)needed;
}

bool PcmBlockReader::readFrames (float* frames, int firstChannel, int channels, juce::int64 position, int count)
{
    int inside = 0, offset = 0;
    if (!fetch (position, count, inside, offset))
        return false;

    // Zeroes the window outside the data. With offset 10, 50 frames inside and count 100, frames 0
    // to 9 and 60 to 99 become silence, channels floats each.
    std::fill_n (frames, (size_t)channels * (size_t)offset, 0.0f);
    std::fill (frames + (size_t)channels * (size_t)(offset + inside), frames + (size_t)channels * (size_t)count, 0.0f);

    const int frameBytes = numChannels * bytesPerSample;
    float* dest = frames + (size_t)channels * (size_t)offset;
    const char* src = bytes.get ();
    const bool allPresent = firstChannel >= 0 && firstChannel + channels <= numChannels;
    // The fixed four-channel paths are taken only when all four wanted channels exist in every
    // frame. Otherwise convertFrames zero-fills the channels the file lacks.
    if (allPresent && channels == 4 && bytesPerSample == 3 && !isFloat)
        convertFourOrMore<3, 4> (src, frameBytes, firstChannel, inside, dest);
    else if (allPresent && channels == 4 && bytesPerSample == 2)
        convertFourOrMore<2, 4> (src, frameBytes, firstChannel, inside, dest);
    else if (isFloat)
        convertFrames<0> (src, frameBytes, numChannels, firstChannel, channels, inside, dest);
    else if (bytesPerSample == 2)
        convertFrames<2> (src, frameBytes, numChannels, firstChannel, channels, inside, dest);
    else if (bytesPerSample == 3)
        convertFrames<3> (src, frameBytes, numChannels, firstChannel, channels, inside, dest);
    else
        convertFrames<4> (src, frameBytes, numChannels, firstChannel, channels, inside, dest);
    return true;
}

bool PcmBlockReader::read (juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
{
    // Cleared before fetching, so frames outside the data and channels the file lacks stay silent,
    // and a failed fetch leaves silence.
    buffer.clear (0, count);
    int frames = 0, destStart = 0;
    if (!fetch (position, count, frames, destStart))
        return false;
    if (frames == 0)
        return true;

    const int frameBytes = numChannels * bytesPerSample;
    // Float data goes to case 0. Integer data is dispatched by container bytes, with 4 taking the
    // default.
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
                    // Float bits are read little-endian and stored unchanged.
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
