#include "media/WavOutputFile.h"

#include "media/MetadataWriter.h"
#include "media/RiffChunkScanner.h"

#include <cmath>
#include <mutex>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

namespace
{
    /** The tag keys from which the WAV writer builds an iXML chunk of its own. */
    const char* const writerIXMLKeys[] = {
        juce::WavAudioFormat::aswgContentType,
        juce::WavAudioFormat::aswgProject,
        juce::WavAudioFormat::aswgOriginator,
        juce::WavAudioFormat::aswgOriginatorStudio,
        juce::WavAudioFormat::aswgNotes,
        juce::WavAudioFormat::aswgSession,
        juce::WavAudioFormat::aswgState,
        juce::WavAudioFormat::aswgEditor,
        juce::WavAudioFormat::aswgMixer,
        juce::WavAudioFormat::aswgFxChainName,
        juce::WavAudioFormat::aswgChannelConfig,
        juce::WavAudioFormat::aswgAmbisonicFormat,
        juce::WavAudioFormat::aswgAmbisonicChnOrder,
        juce::WavAudioFormat::aswgAmbisonicNorm,
        juce::WavAudioFormat::aswgMicType,
        juce::WavAudioFormat::aswgMicConfig,
        juce::WavAudioFormat::aswgMicDistance,
        juce::WavAudioFormat::aswgRecordingLoc,
        juce::WavAudioFormat::aswgIsDesigned,
        juce::WavAudioFormat::aswgRecEngineer,
        juce::WavAudioFormat::aswgRecStudio,
        juce::WavAudioFormat::aswgImpulseLocation,
        juce::WavAudioFormat::aswgCategory,
        juce::WavAudioFormat::aswgSubCategory,
        juce::WavAudioFormat::aswgCatId,
        juce::WavAudioFormat::aswgUserCategory,
        juce::WavAudioFormat::aswgUserData,
        juce::WavAudioFormat::aswgVendorCategory,
        juce::WavAudioFormat::aswgFxName,
        juce::WavAudioFormat::aswgLibrary,
        juce::WavAudioFormat::aswgCreatorId,
        juce::WavAudioFormat::aswgSourceId,
        juce::WavAudioFormat::aswgRmsPower,
        juce::WavAudioFormat::aswgLoudness,
        juce::WavAudioFormat::aswgLoudnessRange,
        juce::WavAudioFormat::aswgMaxPeak,
        juce::WavAudioFormat::aswgSpecDensity,
        juce::WavAudioFormat::aswgZeroCrossRate,
        juce::WavAudioFormat::aswgPapr,
        juce::WavAudioFormat::aswgText,
        juce::WavAudioFormat::aswgEfforts,
        juce::WavAudioFormat::aswgEffortType,
        juce::WavAudioFormat::aswgProjection,
        juce::WavAudioFormat::aswgLanguage,
        juce::WavAudioFormat::aswgTimingRestriction,
        juce::WavAudioFormat::aswgCharacterName,
        juce::WavAudioFormat::aswgCharacterGender,
        juce::WavAudioFormat::aswgCharacterAge,
        juce::WavAudioFormat::aswgCharacterRole,
        juce::WavAudioFormat::aswgActorName,
        juce::WavAudioFormat::aswgActorGender,
        juce::WavAudioFormat::aswgDirector,
        juce::WavAudioFormat::aswgDirection,
        juce::WavAudioFormat::aswgFxUsed,
        juce::WavAudioFormat::aswgUsageRights,
        juce::WavAudioFormat::aswgIsUnion,
        juce::WavAudioFormat::aswgAccent,
        juce::WavAudioFormat::aswgEmotion,
        juce::WavAudioFormat::aswgComposor,
        juce::WavAudioFormat::aswgArtist,
        juce::WavAudioFormat::aswgSongTitle,
        juce::WavAudioFormat::aswgGenre,
        juce::WavAudioFormat::aswgSubGenre,
        juce::WavAudioFormat::aswgProducer,
        juce::WavAudioFormat::aswgMusicSup,
        juce::WavAudioFormat::aswgInstrument,
        juce::WavAudioFormat::aswgMusicPublisher,
        juce::WavAudioFormat::aswgRightsOwner,
        juce::WavAudioFormat::aswgIsSource,
        juce::WavAudioFormat::aswgIsLoop,
        juce::WavAudioFormat::aswgIntensity,
        juce::WavAudioFormat::aswgIsFinal,
        juce::WavAudioFormat::aswgOrderRef,
        juce::WavAudioFormat::aswgIsOst,
        juce::WavAudioFormat::aswgIsCinematic,
        juce::WavAudioFormat::aswgIsLicensed,
        juce::WavAudioFormat::aswgIsDiegetic,
        juce::WavAudioFormat::aswgMusicVersion,
        juce::WavAudioFormat::aswgIsrcId,
        juce::WavAudioFormat::aswgTempo,
        juce::WavAudioFormat::aswgTimeSig,
        juce::WavAudioFormat::aswgInKey,
        juce::WavAudioFormat::aswgBillingCode,
        juce::WavAudioFormat::aswgVersion,
    };

    /** Samples as the integers of a bitsPerSample-bit file (8 to 32): scaled by 2^(bits - 1), clipped to the
        file's range and rounded to the nearest step (ties to even), then moved to the top of 32 bits, the form
        the WAV writer and packSample take. Rounding at the file's own depth keeps the error within half a step,
        so a sample read from an integer file comes back as the same integer. NaN becomes the lowest value. */
    void toFileIntegers (const float* src, int* dest, int n, int bitsPerSample) noexcept
    {
        const auto scale = (float)(1u << (bitsPerSample - 1));
        // 2^31 - 1 is no float: the largest float below 2^31 stands in for it.
        const float low = -scale, high = bitsPerSample == 32 ? 2147483520.0f : scale - 1.0f;
        const int shift = 32 - bitsPerSample;
        int i = 0;
#if JUCE_USE_SSE_INTRINSICS
        // max before min, with the sample first: NaN gives the second operand, the low limit. The conversion
        // rounds to nearest (the default rounding mode).
        const auto lowV = _mm_set1_ps (low), highV = _mm_set1_ps (high), scaleV = _mm_set1_ps (scale);
        const auto shiftV = _mm_cvtsi32_si128 (shift);
        for (; i + 4 <= n; i += 4)
        {
            const auto v = _mm_min_ps (_mm_max_ps (_mm_mul_ps (_mm_loadu_ps (src + i), scaleV), lowV), highV);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dest + i), _mm_sll_epi32 (_mm_cvtps_epi32 (v), shiftV));
        }
#endif
        for (; i < n; ++i)
        {
            auto v = src[i] * scale;
            v = v > low ? v : low;
            v = v < high ? v : high;
            dest[i] = (int)((juce::uint32)std::lrintf (v) << shift);
        }
    }

    /** A hidden temporary file beside destination. Its name comes from the process-wide random generator,
        which is not thread-safe: parallel renders take turns. */
    juce::TemporaryFile makeTemporary (const juce::File& destination)
    {
        static std::mutex randomMutex;
        const std::lock_guard<std::mutex> lock (randomMutex);
        return juce::TemporaryFile (destination, juce::TemporaryFile::useHiddenFile);
    }

    bool allZero (const juce::MemoryBlock& block)
    {
        for (size_t i = 0; i < block.getSize (); ++i)
            if (block[i] != 0)
                return false;
        return true;
    }

    struct RiffHeader
    {
        bool rf64 = false;
        juce::uint64 riffSize = 0;
    };

    bool readRiffHeader (juce::InputStream& in, RiffHeader& header)
    {
        char id[4]{};
        if (in.read (id, 4) != 4)
            return false;
        const auto size32 = (juce::uint32)in.readInt ();
        char wave[4]{};
        if (in.read (wave, 4) != 4 || memcmp (wave, "WAVE", 4) != 0)
            return false;

        if (memcmp (id, "RIFF", 4) == 0)
        {
            header = {false, size32};
            return true;
        }
        if (memcmp (id, "RF64", 4) != 0)
            return false;

        char ds64[4]{};
        if (in.read (ds64, 4) != 4 || memcmp (ds64, "ds64", 4) != 0)
            return false;
        in.readInt ();
        header = {true, (juce::uint64)in.readInt64 ()};
        return true;
    }
} // namespace

WavOutputFile::WavOutputFile (const juce::File& destinationFile)
    : destination (destinationFile), temporary (makeTemporary (destinationFile))
{
}

WavOutputFile::~WavOutputFile ()
{
    writer.reset ();
    if (!committed)
        temporary.getFile ().deleteFile ();
}

juce::StringPairArray WavOutputFile::metadataForWriter (const juce::StringPairArray& metadata, juce::MemoryBlock& ixml)
{
    auto map = metadata;
    ixml = MetadataWriter::decodeIXML (map.getValue ("iXml", {}));
    if (allZero (ixml))
        ixml.reset (); // a chunk of nothing but padding tells a reader nothing

    map.remove (juce::StringRef ("iXml"));
    for (auto* key : writerIXMLKeys)
        map.remove (juce::StringRef (key));
    // Without an ISRC of its own, the writer takes the LIST-INFO "ISRC" (source) entry for one and adds an
    // axml chunk the source never had. An empty ISRC stops that; the INFO entry is still written.
    if (map[juce::WavAudioFormat::riffInfoSource].isNotEmpty () &&
        map[juce::WavAudioFormat::internationalStandardRecordingCode].isEmpty ())
        map.set (juce::WavAudioFormat::internationalStandardRecordingCode, {});
    return map;
}

juce::Result WavOutputFile::open (double sampleRate, const juce::AudioChannelSet& layout, int bitsPerSample,
                                  const juce::StringPairArray& metadata, juce::int64 expectedFrames)
{
    const auto folder = destination.getParentDirectory ();
    if (!folder.isDirectory ())
        return juce::Result::fail (
            juce::translate ("the folder <folder> does not exist").replace ("<folder>", folder.getFullPathName ()));

    // Made here rather than by File::createOutputStream, which drops a stream that failed to open and with it
    // the system's reason.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile ());
    if (stream->failedToOpen ())
        return juce::Result::fail (
            juce::translate ("cannot write in <folder>: <reason>")
                .replace ("<folder>", folder.getFullPathName ())
                .replace ("<reason>", juce::translate (stream->getStatus ().getErrorMessage ())));

    const auto writerMetadata = metadataForWriter (metadata, ixmlChunk);
    writesSamplerChunk = metadata.containsKey ("NumSampleLoops") || metadata.containsKey ("Manufacturer");
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get (), sampleRate, layout, bitsPerSample, writerMetadata, 0));
    if (writer == nullptr)
        return juce::Result::fail (juce::translate ("cannot write WAV files with <bits> bits per sample")
                                       .replace ("<bits>", juce::String (bitsPerSample)));
    fileStream = stream.get ();
    sampleBits = bitsPerSample;
    // The writer has written its header; the data follows it. The size fields stay below 4 GB with room to
    // spare (the metadata chunks come on top), so the RIFF form holds.
    const int numChannels = layout.size ();
    const auto dataBytes = (juce::uint64)juce::jmax<juce::int64> (expectedFrames, 0) * (juce::uint64)numChannels *
                           (juce::uint64) (bitsPerSample / 8);
    if (expectedFrames >= 0 && (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32) &&
        !writer->isFloatingPoint () && dataBytes < 0xF0000000ull)
    {
        packedStream = stream.get ();
        packedDataStart = stream->getPosition ();
        packedChannels = numChannels;
        packedBytesPerSample = bitsPerSample / 8;
        packedLimit = dataBytes;
    }
    stream.release (); // the writer owns it now
    return juce::Result::ok ();
}

namespace
{
    /** The writer's integer packing: the full-scale integer's top bytes, little-endian. */
    template <int BytesPerSample> inline char* packSample (int v, char* p) noexcept
    {
        const auto u = (juce::uint32)v;
        if constexpr (BytesPerSample == 2)
        {
            p[0] = (char)(u >> 16);
            p[1] = (char)(u >> 24);
        }
        else if constexpr (BytesPerSample == 3)
        {
            p[0] = (char)(u >> 8);
            p[1] = (char)(u >> 16);
            p[2] = (char)(u >> 24);
        }
        else
        {
            p[0] = (char)u;
            p[1] = (char)(u >> 8);
            p[2] = (char)(u >> 16);
            p[3] = (char)(u >> 24);
        }
        return p + BytesPerSample;
    }

    /** Full-scale integers to the file's samples. 24-bit samples are stored 4 bytes at a time, each store's
        last byte overwritten by the next sample (dest has a spare byte at the end). */
    template <int BytesPerSample> inline void packRun (const int* integers, int count, char* dest) noexcept
    {
        if constexpr (BytesPerSample == 3)
        {
            for (int i = 0; i < count; ++i, dest += 3)
            {
                const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint32)integers[i] >> 8);
                memcpy (dest, &v, 4);
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                dest = packSample<BytesPerSample> (integers[i], dest);
        }
    }

    template <int BytesPerSample>
    void packInterleaved (const int* integers, int stride, int channels, int numSamples, char* dest) noexcept
    {
        if (stride == channels)
        {
            packRun<BytesPerSample> (integers, stride * numSamples, dest);
            return;
        }
        for (int j = 0; j < numSamples; ++j, integers += stride, dest += channels * BytesPerSample)
            packRun<BytesPerSample> (integers, channels, dest);
    }
} // namespace

bool WavOutputFile::appendPacked (size_t bytes)
{
    if (packedBytes + bytes > packedLimit || !packedStream->write (packBuffer.data (), bytes))
    {
        failed = true;
        return false;
    }
    packedBytes += bytes;
    return true;
}

bool WavOutputFile::packFrames (const float* frames, int stride, int numSamples)
{
    const auto total = (size_t)stride * (size_t)numSamples;
    if (interleavedIntegers.size () < total)
        interleavedIntegers.resize (total);
    toFileIntegers (frames, interleavedIntegers.data (), (int)total, sampleBits);

    const auto bytes = (size_t)numSamples * (size_t)packedChannels * (size_t)packedBytesPerSample;
    if (packBuffer.size () < bytes + 1)
        packBuffer.resize (bytes + 1);
    switch (packedBytesPerSample)
    {
        case 2:
            packInterleaved<2> (interleavedIntegers.data (), stride, packedChannels, numSamples, packBuffer.data ());
            break;
        case 3:
            packInterleaved<3> (interleavedIntegers.data (), stride, packedChannels, numSamples, packBuffer.data ());
            break;
        default:
            packInterleaved<4> (interleavedIntegers.data (), stride, packedChannels, numSamples, packBuffer.data ());
            break;
    }
    return appendPacked (bytes);
}

bool WavOutputFile::packPlanar (const float* const* channels, int numSamples)
{
    // Interleaved a piece at a time, then packed.
    constexpr int piece = 1024;
    std::vector<float> frames ((size_t)piece * (size_t)packedChannels);
    for (int j = 0; j < numSamples; j += piece)
    {
        const int m = juce::jmin (piece, numSamples - j);
        for (int c = 0; c < packedChannels; ++c)
            for (int k = 0; k < m; ++k)
                frames[(size_t)(k * packedChannels + c)] = channels[c][j + k];
        if (!packFrames (frames.data (), packedChannels, m))
            return false;
    }
    return true;
}

bool WavOutputFile::setPackedSizes (const juce::File& file) const
{
    // The writer sized its header for no data: add the data (and its pad byte) to the RIFF size, and set the
    // data chunk's size, as the writer would have.
    const auto padded = packedBytes + (packedBytes & 1u);
    juce::uint32 riffSize = 0;
    {
        juce::FileInputStream in (file);
        if (!in.openedOk () || !in.setPosition (4))
            return false;
        riffSize = (juce::uint32)in.readInt ();
    }
    juce::FileOutputStream out (file); // opens at the end
    if (out.failedToOpen ())
        return false;
    bool ok = (packedBytes & 1u) == 0 || out.writeByte (0);
    ok = ok && out.setPosition (4) && out.writeInt ((int)(juce::uint32) (riffSize + padded));
    ok = ok && out.setPosition (packedDataStart - 4) && out.writeInt ((int)(juce::uint32)packedBytes);
    return ok && out.getStatus ().wasOk ();
}

bool WavOutputFile::write (const float* const* channels, int numSamples)
{
    if (writer == nullptr || failed)
        return false;
    if (numSamples <= 0)
        return true;

    if (packedStream != nullptr)
        return packPlanar (channels, numSamples);

    const int numChannels = (int)writer->getNumChannels ();
    if (writer->isFloatingPoint ())
    {
        failed = !writer->write (reinterpret_cast<const int**> (const_cast<const float**> (channels)), numSamples);
        return !failed;
    }

    reserveIntegers (numSamples);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* dest = integerSamples.get () + (size_t)c * (size_t)integerCapacity;
        toFileIntegers (channels[c], dest, numSamples, sampleBits);
        integerChannels[(size_t)c] = dest;
    }
    failed = !writer->write (integerChannels.data (), numSamples);
    return !failed;
}

void WavOutputFile::reserveIntegers (int numSamples)
{
    if (numSamples > integerCapacity)
    {
        const int numChannels = (int)writer->getNumChannels ();
        integerCapacity = numSamples;
        integerSamples.malloc ((size_t)numChannels * (size_t)numSamples);
        integerChannels.assign ((size_t)numChannels + 1, nullptr);
    }
}

bool WavOutputFile::writeFrames (const float* frames, int stride, int numSamples)
{
    if (writer == nullptr || failed)
        return false;
    if (numSamples <= 0)
        return true;

    if (packedStream != nullptr)
        return packFrames (frames, stride, numSamples);

    const int numChannels = (int)writer->getNumChannels ();
    jassert (stride >= numChannels);
    reserveIntegers (numSamples);
    for (int c = 0; c < numChannels; ++c)
        integerChannels[(size_t)c] = integerSamples.get () + (size_t)c * (size_t)integerCapacity;

    if (writer->isFloatingPoint ())
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* dest = reinterpret_cast<float*> (integerSamples.get () + (size_t)c * (size_t)integerCapacity);
            for (int j = 0; j < numSamples; ++j)
                dest[j] = frames[(size_t)stride * (size_t)j + (size_t)c];
        }
    }
    else if (stride != numChannels)
    {
        alignas (16) float gathered[256];
        for (int c = 0; c < numChannels; ++c)
        {
            auto* dest = integerSamples.get () + (size_t)c * (size_t)integerCapacity;
            for (int j = 0; j < numSamples; j += 256)
            {
                const int m = juce::jmin (256, numSamples - j);
                for (int k = 0; k < m; ++k)
                    gathered[k] = frames[(size_t)stride * (size_t)(j + k) + (size_t)c];
                toFileIntegers (gathered, dest + j, m, sampleBits);
            }
        }
    }
    else
    {
        // Converted in one vectorised pass over all the frames' floats, then spread over the channels.
        const auto total = (size_t)stride * (size_t)numSamples;
        if (interleavedIntegers.size () < total)
            interleavedIntegers.resize (total);
        toFileIntegers (frames, interleavedIntegers.data (), (int)total, sampleBits);
        for (int c = 0; c < numChannels; ++c)
        {
            auto* dest = integerSamples.get () + (size_t)c * (size_t)integerCapacity;
            const int* src = interleavedIntegers.data () + c;
            for (int j = 0; j < numSamples; ++j)
                dest[j] = src[(size_t)stride * (size_t)j];
        }
    }
    failed = !writer->write (integerChannels.data (), numSamples);
    return !failed;
}

juce::Result WavOutputFile::writeFailure ()
{
    const auto status = fileStream != nullptr ? fileStream->getStatus () : juce::Result::ok ();
    if (status.failed ())
        failed = true;
    if (!failed)
        return juce::Result::ok ();
    const auto path = destination.getFullPathName ();
    if (status.failed ())
        return juce::Result::fail (juce::translate ("writing <file> failed: <reason>")
                                       .replace ("<file>", path)
                                       .replace ("<reason>", juce::translate (status.getErrorMessage ())));
    return juce::Result::fail (juce::translate ("writing <file> failed (disk full?)").replace ("<file>", path));
}

juce::Result WavOutputFile::commit ()
{
    if (writer == nullptr)
        return juce::Result::fail (juce::translate ("nothing was written"));

    // The stream forgets a failed write of its buffer when the writer deletes it: flushed here, it tells why.
    fileStream->flush ();
    const auto failure = writeFailure ();
    fileStream = nullptr;
    writer.reset (); // rewrites the header and closes the file
    const auto file = temporary.getFile ();

    if (failed)
        return failure;
    const auto path = destination.getFullPathName ();
    if (packedStream != nullptr && !setPackedSizes (file))
        return juce::Result::fail (juce::translate ("writing <file> failed").replace ("<file>", path));
    // The writer adds a default sampler chunk to every file with metadata; the source had none.
    if (!writesSamplerChunk && !turnChunkIntoPadding (file, "smpl"))
        return juce::Result::fail (juce::translate ("writing <file> failed").replace ("<file>", path));
    if (!ixmlChunk.isEmpty () && !appendChunk (file, "iXML", ixmlChunk))
        return juce::Result::fail (
            juce::translate ("writing the iXML chunk of <file> failed").replace ("<file>", path));
    // Buffered writes fail silently when the stream is closed; a short file shows it.
    if (!hasConsistentSize (file))
        return juce::Result::fail (juce::translate ("writing <file> failed (disk full?)").replace ("<file>", path));

    // rename() replaces the destination in one step; the old file stays whole until then.
    if (!file.replaceFileIn (destination))
        return juce::Result::fail (juce::translate ("cannot replace <file>").replace ("<file>", path));

    committed = true;
    return juce::Result::ok ();
}

bool WavOutputFile::appendChunk (const juce::File& file, const char* fourCC, const juce::MemoryBlock& data)
{
    RiffHeader header;
    {
        juce::FileInputStream in (file);
        if (!in.openedOk () || !readRiffHeader (in, header))
            return false;
    }

    // No flush (it would sync the whole file to disk): a failed last write shows as a size mismatch in
    // hasConsistentSize.
    juce::FileOutputStream out (file); // opens at the end
    if (out.failedToOpen ())
        return false;

    const auto size = (juce::uint32)data.getSize ();
    const auto padded = (juce::uint64)size + (size & 1u);
    bool ok = out.write (fourCC, 4) && out.writeInt ((int)size) && out.write (data.getData (), data.getSize ());
    if (ok && (size & 1u) != 0)
        ok = out.writeByte (0);

    const auto added = 8 + padded;
    if (header.rf64)
        ok = ok && out.setPosition (20) && out.writeInt64 ((juce::int64) (header.riffSize + added));
    else
        ok = ok && out.setPosition (4) && out.writeInt ((int)(juce::uint32) (header.riffSize + added));

    return ok && out.getStatus ().wasOk ();
}

bool WavOutputFile::turnChunkIntoPadding (const juce::File& file, const char* fourCC)
{
    juce::int64 headerPosition = -1;
    {
        juce::FileInputStream in (file);
        RiffChunkScanner scanner;
        if (!in.openedOk () || !scanner.scan (in))
            return false;
        if (const auto* chunk = scanner.findChunk (fourCC))
            headerPosition = chunk->dataStart - 8;
    }
    if (headerPosition < 0)
        return true;

    juce::FileOutputStream out (file);
    return !out.failedToOpen () && out.setPosition (headerPosition) && out.write ("JUNK", 4) &&
           out.getStatus ().wasOk ();
}

bool WavOutputFile::hasConsistentSize (const juce::File& file)
{
    juce::FileInputStream in (file);
    RiffHeader header;
    if (!in.openedOk () || !readRiffHeader (in, header))
        return false;
    return header.riffSize + 8 == (juce::uint64)file.getSize ();
}
