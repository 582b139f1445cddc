#include "media/VLFile.h"

#include "media/AswgAmbisonicFields.h"
#include "media/FormatAssumption.h"
#include "media/IXMLText.h"
#include "media/RiffChunkScanner.h"
#include "media/VLFileDelegate.h"
#include "media/WavReaderInputStream.h"
#include "media/WavSampleLayout.h"

#include <filesystem>
#include <stdexcept>

namespace
{
    constexpr int scratchChannels = 6;
    constexpr int initialScratchSamples = 2048;

    /** Real iXML is a few kilobytes; a larger chunk is not read (and counts as absent). */
    constexpr juce::int64 maxIXMLBytes = 1 << 20;

    /** Throws unless path names a regular file (or a link to one). Opening anything else could block for ever
        (a named pipe without writer) or never end (a device), so this is decided before the file is opened. */
    void requireRegularFile (const juce::File& path)
    {
        if (path == juce::File ())
            throw std::runtime_error ("File does not exist");

        std::error_code error;
        const auto status = std::filesystem::status (path.getFullPathName ().toStdString (), error);

        switch (status.type ())
        {
            case std::filesystem::file_type::regular:
                return;
            case std::filesystem::file_type::directory:
                throw std::runtime_error ("File is a folder");
            case std::filesystem::file_type::fifo:
                throw std::runtime_error ("File is a named pipe, not a regular file");
            case std::filesystem::file_type::block:
            case std::filesystem::file_type::character:
                throw std::runtime_error ("File is a device, not a regular file");
            case std::filesystem::file_type::socket:
                throw std::runtime_error ("File is a socket, not a regular file");
            case std::filesystem::file_type::none:
            case std::filesystem::file_type::not_found:
                throw std::runtime_error ("File does not exist");
            case std::filesystem::file_type::symlink:
            case std::filesystem::file_type::unknown:
            default:
                throw std::runtime_error ("File is not a regular file");
        }
    }

    /** Why the framework's reader of a file whose layout looked readable is unusable; empty when it is usable. */
    juce::String readerProblem (const juce::AudioFormatReader& r, const WavSampleLayout& layout)
    {
        if (r.sampleRate <= 0.0)
            return "its sample rate cannot be read";

        // A negative length (an RF64 size read as signed) would make the reader write past the caller's buffer.
        if (r.lengthInSamples < 0)
            return "its data size cannot be read";

        // The reader must read the frames as the layout describes them: the layout gives their number.
        if ((int)r.numChannels != layout.numChannels || (int)r.bitsPerSample != layout.containerBits ||
            r.usesFloatingPointData != layout.isFloat)
            return "its format chunk cannot be read";

        return {};
    }

    /** The refusal of a WAV file whose layout or reader has the problem, translated (the problem too, where the
        translation knows it). */
    juce::String unreadable (const juce::String& problem)
    {
        return juce::translate ("Not a WAV file this program can read: <problem>")
            .replace ("<problem>", juce::translate (problem));
    }

    /** The iXML chunk as UTF-8 text up to its first 0x00 or 0xFF byte; "" when there is none or it is too large. */
    juce::String readIXMLChunk (juce::InputStream& stream, const RiffChunkScanner& scan)
    {
        const auto* chunk = scan.findChunk ("iXML");

        if (chunk == nullptr || chunk->availableSize > maxIXMLBytes)
            return {};

        auto bytes = RiffChunkScanner::readChunk (stream, *chunk);
        size_t length = 0;
        const auto* data = static_cast<const juce::uint8*> (bytes.getData ());

        // Padding after the XML (0x00 or 0xFF bytes) ends the text.
        while (length < bytes.getSize () && data[length] != 0x00 && data[length] != 0xff)
            ++length;

        // Strings must hold well-formed UTF-8: a damaged chunk shows '?' where its bytes are not.
        WavReaderInputStream::makeWellFormedUtf8 (static_cast<char*> (bytes.getData ()), length);
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData ()), (int)length);
    }

    /** The value after key in a coding history: up to the next ';', empty when no ';' follows. */
    juce::String historyValue (const juce::String& history, int keyIndex, const juce::String& key)
    {
        const auto start = keyIndex + key.length ();
        const auto end = history.indexOf (start, ";");
        return end < 0 ? juce::String () : history.substring (start, end);
    }

    juce::int64 leadingNumber (const juce::String& text)
    {
        return text.getLargeIntValue ();
    }

    /** The decimal CHANNEL_INDEX of each of numChannels tracks, 0 where the iXML has none. */
    std::vector<juce::int64> readChannelIndexes (const juce::String& xml, juce::uint32 numChannels)
    {
        std::vector<juce::int64> indexes (numChannels, 0);
        const juce::String open ("<CHANNEL_INDEX>"), close ("</CHANNEL_INDEX>");
        int hit = -1;

        // One pass over the text gives the same values as asking for each element in turn.
        for (juce::uint32 i = 0; i < numChannels; ++i)
        {
            hit = xml.indexOf (hit + 1, open);

            if (hit < 0)
                break;

            const auto valueStart = hit + open.length ();
            const auto end = xml.indexOf (valueStart, close);

            if (end >= 0)
                indexes[i] = leadingNumber (xml.substring (valueStart, end));
        }

        return indexes;
    }

    FileFormat formatFromAmbisonicsValue (const juce::String& value, juce::uint32 numChannels, bool secondary)
    {
        if (numChannels == 1)
            return Unknown;
        if (numChannels == 2)
            return Stereo;
        if (value == "FuMa")
            return secondary ? Unknown : FuMa;
        if (value == "AmbiX")
            return secondary ? Unknown : AmbiX;
        if (value == "Ambisonics A")
            return secondary ? Unknown : AmbisonicsA;
        if (value == "FuMa(Dual)")
            return FuMa;
        if (value == "AmbiX(Dual)")
            return AmbiX;
        if (value == "FuMa+AmbiX")
            return secondary ? AmbiX : FuMa;
        if (value == "FuMa+Ambisonics A")
            return secondary ? AmbisonicsA : FuMa;
        if (value == "AmbiX+Ambisonics A")
            return secondary ? AmbisonicsA : AmbiX;
        if (value == "Stereo")
            return Stereo;
        if (value == "Binaural")
            return Binaural;
        if (numChannels == 6)
            return Surround;
        return Unknown;
    }

    void clearChannelsFrom (juce::AudioBuffer<float>& buffer, int firstChannel, int startSample, int numSamples)
    {
        for (int c = juce::jmax (0, firstChannel); c < buffer.getNumChannels (); ++c)
            buffer.clear (c, startSample, numSamples);
    }
} // namespace

VLFile::VLFile (const juce::File& path, bool correctionFilter)
    : correctionFilterOn (correctionFilter), scratch (scratchChannels, initialScratchSamples)
{
    scratch.clear ();
    load (path);
}

// Members go in reverse order: the scratch buffer, the source, then the reader with its stream.
VLFile::~VLFile () = default;

void VLFile::load (const juce::File& path)
{
    requireRegularFile (path);

    int validBits = 0;
    if (!openReader (path, validBits))
        return;

    readerSource = std::make_unique<juce::AudioFormatReaderSource> (reader.get (), false);

    info = VLFileInfo ();
    info.path = path;
    info.bitDepth = (juce::uint8)validBits; // the reader's may be those of the samples' container
    info.sampleRate = reader->sampleRate;
    info.lengthSeconds = (double)reader->lengthInSamples / reader->sampleRate;
    info.numChannels = reader->numChannels;

    const auto metadata = getMetadata ();
    info.originator = metadata.getValue ("bwav originator", {});
    const auto history = metadata.getValue ("bwav coding history", {});

    const bool formatFromAmbisonicsKey = readFormat (history);
    if (info.format != Unknown)
        info.formatOrigin = FormatOrigin::recorderMetadata;
    else
        identifyFromLayoutTags ();
    readMicPosition (history);

    info.correctionFilterApplied = false;
    if (info.format != AmbisonicsA)
        info.correctionFilterApplied = history.contains ("Correction Filter=On") ||
                                       (!history.contains ("Correction Filter=Off") && formatFromAmbisonicsKey);

    info.originationDate = metadata.getValue ("bwav origination date", {});
    info.originationTime = metadata.getValue ("bwav origination time", {});

    const auto description = metadata.getValue ("bwav description", {});
    const auto noteKey = description.indexOf ("NOTE=");
    if (noteKey >= 0)
        info.note = description.substring (noteKey + 5);

    readCuePoints (metadata);
}

bool VLFile::openReader (const juce::File& path, int& validBits)
{
    auto file = std::make_unique<juce::FileInputStream> (path);

    if (!file->openedOk ())
        return refuse (juce::translate ("The file cannot be opened for reading: <reason>")
                           .replace ("<reason>", juce::translate (file->getStatus ().getErrorMessage ())));

    // The one scan of the file: the layout, the iXML text and the reader's view of the file all come from it.
    RiffChunkScanner scan;

    if (!scan.scan (*file))
        return refuse (scan.hasTooManyChunks ()
                           ? juce::translate ("Not a recording: it has more than <count> chunks")
                                 .replace ("<count>", juce::String ((int)RiffChunkScanner::maxChunks))
                           : juce::translate ("Not a WAV file: it has no RIFF or RF64 WAVE header"));

    const auto layout = WavSampleLayout::read (*file, scan);

    if (!layout.isUsable ())
        return refuse (unreadable (layout.problem));

    auto ixml = readIXMLChunk (*file, scan);
    auto stream = std::make_unique<WavReaderInputStream> (std::move (file), scan, layout);
    std::unique_ptr<juce::AudioFormatReader> candidate (juce::WavAudioFormat ().createReaderFor (stream.get (), false));

    if (candidate == nullptr)
        return refuse (juce::translate ("Not a WAV file this program can read")); // `stream` still owns the file

    stream.release (); // owned by the reader from here on

    if (const auto problem = readerProblem (*candidate, layout); problem.isNotEmpty ())
        return refuse (unreadable (problem));

    // The reader counts frames only when the format chunk comes first, and believes the data chunk's declared
    // size: the audio actually in the file decides the length (a cut-off file would otherwise report, and
    // render, up to gigabytes of silence that are not there).
    candidate->lengthInSamples = layout.lengthInFrames ();
    reader = std::move (candidate);
    ixmlText = std::move (ixml);
    bFormatSubFormat = layout.bFormatSubFormat;
    validBits = layout.bitsPerSample;
    return true;
}

bool VLFile::refuse (const juce::String& why)
{
    readProblem = why;
    return false;
}

bool VLFile::readFormat (const juce::String& history)
{
    const juce::String recModeKey ("Rec Mode="), ambisonicsKey ("Ambisonics=");
    const auto r = history.indexOf (recModeKey);
    const auto a = history.indexOf (ambisonicsKey);

    if (r >= 0)
    {
        const auto value = historyValue (history, r, recModeKey);

        for (int i = 0; i <= (int)CustomStereo; ++i)
        {
            if (value == formatNames[i])
            {
                info.format = (FileFormat)i;
                break;
            }
        }

        return false;
    }

    if (a >= 0)
    {
        const auto value = historyValue (history, a, ambisonicsKey);
        const auto indexes = readChannelIndexes (readIXMLText (), info.numChannels);

        juce::int64 first = 0;
        for (auto c : indexes)
        {
            if (c != 0)
            {
                first = c;
                break;
            }
        }

        info.firstChannelIndex =
            (int)juce::jlimit<juce::int64> (std::numeric_limits<int>::min (), std::numeric_limits<int>::max (), first);
        const auto last = indexes.back ();
        const bool secondary = first == 7 || last - first != (juce::int64)info.numChannels - 1;

        info.format = formatFromAmbisonicsValue (value, info.numChannels, secondary);
        return true;
    }

    if (info.numChannels == 2)
        info.format = Stereo;
    else if (info.numChannels == 6)
        info.format = Surround;

    return false;
}

void VLFile::identifyFromLayoutTags ()
{
    const auto channels = (int)info.numChannels;

    if (bFormatSubFormat)
    {
        if (channels == 4)
        {
            info.format = FuMa;
            info.formatOrigin = FormatOrigin::bFormatSubFormat;
        }
        else
            info.formatProblem = "its B-format sub-format comes with " + juce::String (channels) +
                                 " channels; only first order (4 channels) is played";
        return;
    }

    const auto verdict = AswgAmbisonicFields::read (ixmlText).judge (channels);
    if (!verdict.present)
        return;

    info.format = verdict.format;
    info.n3d = verdict.n3d;
    info.formatProblem = verdict.reason;
    if (verdict.format != Unknown)
        info.formatOrigin = FormatOrigin::aswgFields;
}

juce::String VLFile::assume (const FormatAssumption& assumption)
{
    if (!assumption.isSet ())
        return {};
    if (reader == nullptr)
        return "the file cannot be read";
    if (info.formatOrigin != FormatOrigin::none && info.formatOrigin != FormatOrigin::userChoice)
        return "it is identified as " + formatNames[(int)info.format] + " by its " +
               formatOriginNames[(int)info.formatOrigin];
    if (info.numChannels != 4)
        return "it has " + juce::String (info.numChannels) + " channels, not the 4 of a first-order recording";

    info.format = assumption.format ();
    info.n3d = assumption.isN3d ();
    if (assumption.kind == FormatAssumption::Kind::aFormat)
        info.micPosition = assumption.micPosition;
    info.formatOrigin = FormatOrigin::userChoice;
    info.assumed = assumption.toWord ();
    return {};
}

void VLFile::toProgramConvention (float* frames, int numFrames) const noexcept
{
    const auto gain = info.firstOrderGain ();
    if (gain == 1.0f)
        return;
    for (int j = 0; j < numFrames; ++j)
        for (int c = 1; c < 4; ++c)
            frames[4 * j + c] *= gain;
}

void VLFile::readMicPosition (const juce::String& history)
{
    const juce::String displayKey ("Mic Position="), compactKey ("MICPOSITION=");

    if (const auto p = history.indexOf (displayKey); p >= 0)
    {
        const auto value = historyValue (history, p, displayKey);

        for (int i = 0; i < (int)MicPosition::Unknown; ++i)
        {
            if (value == micPositionNames[i])
            {
                info.micPosition = (MicPosition)i;
                break;
            }
        }
    }

    if (const auto p = history.indexOf (compactKey); p >= 0)
    {
        const auto value = historyValue (history, p, compactKey);

        for (int i = 0; i < (int)MicPosition::Unknown; ++i)
        {
            if (value.equalsIgnoreCase (micPositionNames[i].removeCharacters (" ")))
            {
                info.micPosition = (MicPosition)i;
                break;
            }
        }
    }
}

void VLFile::readCuePoints (const juce::StringPairArray& metadata)
{
    cuePoints.clear ();

    const auto count = leadingNumber (metadata.getValue ("NumCuePoints", "0"));

    // The count comes from the cue chunk's header and may claim more cues than the chunk holds:
    // only the cues actually present are listed.
    for (juce::int64 i = 0; i < count; ++i)
    {
        const auto prefix = "Cue" + juce::String (i);

        if (!metadata.containsKey (prefix + "Offset"))
            break;

        CuePoint cue;
        cue.identifier = (int)leadingNumber (metadata.getValue (prefix + "Identifier", "0"));
        cue.offset = (juce::uint32)leadingNumber (metadata.getValue (prefix + "Offset", "0"));
        cue.label = metadata.getValue ("CueLabel" + juce::String (i) + "Text", {}).toStdString ();
        cuePoints.push_back (std::move (cue));
    }
}

juce::String VLFile::readIXMLText () const
{
    return ixmlText;
}

juce::StringPairArray VLFile::getMetadata () const
{
    return reader != nullptr ? reader->metadataValues : juce::StringPairArray ();
}

bool VLFile::usesSkippedStereoPair () const noexcept
{
    return info.firstChannelIndex == 1 && info.numChannels > 4;
}

void VLFile::prepareToPlay (int samplesPerBlockExpected, double)
{
    // Grown here, off the audio thread, so the callback rarely has to: the resampler asks for its scaled block
    // size plus a few frames of interpolation history.
    const auto wanted = samplesPerBlockExpected + chunkFrames;
    if (wanted > scratch.getNumSamples ())
        scratch.setSize (scratchChannels, (wanted + chunkFrames - 1) / chunkFrames * chunkFrames, false, true, true);
}

void VLFile::releaseResources () {}

void VLFile::getNextAudioBlock (const juce::AudioSourceChannelInfo& request)
{
    if (readerSource == nullptr)
    {
        request.clearActiveBufferRegion ();
        return;
    }

    const auto fileChannels = (int)info.numChannels;

    if (!isAmbisonic (info.format))
    {
        readerSource->getNextAudioBlock (request);
        // The reader copies its last channel into extra channels; decoded formats keep theirs silent.
        clearChannelsFrom (*request.buffer, fileChannels, 0, request.buffer->getNumSamples ());
        return;
    }

    const auto n = request.numSamples;

    if (n > scratch.getNumSamples ())
        scratch.setSize (scratchChannels, (n + chunkFrames - 1) / chunkFrames * chunkFrames, false, false, true);

    readerSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, n));
    clearChannelsFrom (scratch, fileChannels, 0, n);
    renderBlock (scratch, request);
}

void VLFile::renderBlock (const juce::AudioBuffer<float>& source, const juce::AudioSourceChannelInfo& request)
{
    auto& dest = *request.buffer;
    const auto n = request.numSamples;
    const auto start = request.startSample;
    auto* delegate = activeFileDelegate.load ();

    if (delegate == nullptr)
    {
        for (int c = 0; c < dest.getNumChannels (); ++c)
        {
            if (c < source.getNumChannels ())
                dest.copyFrom (c, start, source, c, 0, n);
            else
                dest.clear (c, start, n);
        }
        return;
    }

    const int firstChannel = usesSkippedStereoPair () ? 2 : 0;
    const float* channels[4]{};

    for (int i = 0; i < 4; ++i)
        if (firstChannel + i < source.getNumChannels ())
            channels[i] = source.getReadPointer (firstChannel + i);

    const bool filterOn = correctionFilterRuns (correctionFilterOn.load ());

    for (int k = 0; k < n; k += chunkFrames)
    {
        const auto frames = juce::jmin (chunkFrames, n - k);

        for (int j = 0; j < frames; ++j)
            for (int i = 0; i < 4; ++i)
                inputChunk[4 * j + i] = channels[i] != nullptr ? channels[i][k + j] : 0.0f;
        toProgramConvention (inputChunk, frames);

        const auto written = delegate->decodeBlock (*this, inputChunk, outputChunk, filterOn, frames);
        const auto channelsToCopy = juce::jmin (written, dest.getNumChannels (), 6);

        for (int c = 0; c < channelsToCopy; ++c)
        {
            auto* out = dest.getWritePointer (c, start + k);

            for (int j = 0; j < frames; ++j)
                out[j] = outputChunk[6 * j + c];
        }

        // The destination may be a buffer that held earlier output (the resampler's): channels this mode does
        // not write would otherwise replay what a six-channel mode left there.
        if (channelsToCopy > 0)
            for (int c = channelsToCopy; c < dest.getNumChannels (); ++c)
                dest.clear (c, start + k, frames);
    }
}

void VLFile::setNextReadPosition (juce::int64 newPosition)
{
    if (readerSource != nullptr)
        readerSource->setNextReadPosition (newPosition);
}

juce::int64 VLFile::getNextReadPosition () const
{
    return readerSource != nullptr ? readerSource->getNextReadPosition () : 0;
}

juce::int64 VLFile::getTotalLength () const
{
    return reader != nullptr ? reader->lengthInSamples : 0;
}

bool VLFile::isLooping () const
{
    return readerSource != nullptr && readerSource->isLooping ();
}
