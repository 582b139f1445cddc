/*
 * Checks how VLFile reads WAV files: the format, microphone position, correction-filter flag and
 * first channel index it derives from coding history, iXML track list and channel count, plus
 * sample facts, bext texts, cue points, LIST-INFO text, and its behaviour on missing, damaged or
 * non-UTF-8 input. The later tests export fixtures through OfflineRenderer driven by an
 * AmbiProcessor, then split the produced file into RIFF chunks straight from its bytes with the
 * small helpers here. The written cue, adtl, bext, INFO and iXML chunks are therefore checked
 * without any WAV reader. Fixtures come from fixtures::file, and exports are written into
 * fixtures::folder.
 */
#include "dsp/AmbiProcessor.h"
#include "media/IXMLText.h"
#include "media/OfflineRenderer.h"
#include "media/VLFile.h"
#include "media/WavReaderInputStream.h"
#include "tests/fixtures/FixtureFiles.h"

#include <gtest/gtest.h>

namespace
{
    // One expected decision per fixture: the facts VLFile must derive from that file's metadata
    // or, lacking it, from its channel count.
    struct MetadataCase
    {
        const char* file;
        FileFormat format;
        MicPosition mic;
        bool correctionFilterApplied;
        int firstChannelIndex;
    };

    // Lets googletest print a failing parameter as its fixture file name rather than as raw struct
    // bytes.
    void PrintTo (const MetadataCase& c, std::ostream* os)
    {
        *os << c.file;
    }

    using MP = MicPosition;

    // How the coding history, the iXML track list and the channel count decide a file's facts.
    const MetadataCase metadataCases[] = {
        // The recorder's "Rec Mode=" dialect: the value ends at ';', the spaces after it are not part of it.
        {"rec_ambix.wav", AmbiX, MP::Upright, false, 0},
        {"rec_unknown.wav", Unknown, MP::Unknown, false, 0},
        {"rec_no_semicolon.wav", Unknown, MP::Unknown, false, 0},
        {"rec_fuma_filter_on.wav", FuMa, MP::Unknown, true, 0},
        {"rec_afmt_filter_on.wav", AmbisonicsA, MP::Endfire, false, 0},
        {"rec_binaural.wav", Binaural, MP::Unknown, false, 0},
        // Microphone position: an exact display name, overridden by a matching compact name in any case.
        {"rec_mic_both.wav", FuMa, MP::Endfire, false, 0},
        {"rec_mic_display.wav", FuMa, MP::UpsideDown, false, 0},
        {"rec_mic_compact.wav", FuMa, MP::EndfireInvert, false, 0},
        {"rec_mic_bad.wav", FuMa, MP::Unknown, false, 0},
        // The family's "Ambisonics=" dialect with CHANNEL_INDEX values.
        {"fam_fuma_3456.wav", FuMa, MP::Unknown, true, 3},
        {"fam_fuma_noixml.wav", Unknown, MP::Unknown, true, 0},
        {"fam_fumaambix_78910.wav", AmbiX, MP::Unknown, true, 7},
        {"fam_fumaambix_3456.wav", FuMa, MP::Unknown, true, 3},
        {"fam_fumaafmt_78910.wav", AmbisonicsA, MP::Unknown, false, 7},
        {"fam_ambixafmt_3456.wav", AmbiX, MP::Unknown, true, 3},
        {"fam_ambixafmt_78910.wav", AmbisonicsA, MP::Unknown, false, 7},
        {"fam_dual_78910.wav", FuMa, MP::Unknown, true, 7},
        {"fam_ambixdual_78910.wav", AmbiX, MP::Unknown, true, 7},
        {"fam_ambix_gap.wav", Unknown, MP::Unknown, true, 1},
        {"fam_afmt_1234.wav", AmbisonicsA, MP::Unknown, false, 1},
        {"fam_other_6ch.wav", Surround, MP::Unknown, true, 1},
        {"fam_other_4ch.wav", Unknown, MP::Unknown, true, 1},
        {"fam_ambix_2ch.wav", Stereo, MP::Unknown, true, 1},
        {"fam_fuma_1ch.wav", Unknown, MP::Unknown, true, 1},
        {"fam_stereo_4ch.wav", Stereo, MP::Unknown, true, 1},
        {"fam_fuma_filter_off.wav", FuMa, MP::Unknown, false, 1},
        {"fam_fuma_pair_123456.wav", FuMa, MP::Unknown, true, 1},
        {"fam_fuma_345678.wav", FuMa, MP::Unknown, true, 3},
        // Where the iXML sits or how it ends does not matter.
        {"fam_fuma_ixml_ff.wav", FuMa, MP::Unknown, true, 3},
        {"fam_fuma_ixml_after_data.wav", FuMa, MP::Unknown, true, 3},
        {"fam_fuma_rf64.wav", FuMa, MP::Unknown, true, 3},
        {"fam_float32.wav", AmbiX, MP::Unknown, true, 3},
        // No metadata: the channel count decides.
        {"plain_stereo.wav", Stereo, MP::Unknown, false, 0},
        {"plain_6ch.wav", Surround, MP::Unknown, false, 0},
        {"plain_4ch.wav", Unknown, MP::Unknown, false, 0},
        {"plain_mono.wav", Unknown, MP::Unknown, false, 0},
    };

    // An empty fixture: parameterisation alone turns each metadataCases entry into its own test.
    class MetadataDecisions : public ::testing::TestWithParam<MetadataCase>
    {
    };
} // namespace

TEST_P (MetadataDecisions, MatchFixture)
{
    const auto& c = GetParam ();
    VLFile file (fixtures::file (c.file), false);

    ASSERT_TRUE (file.hasReader ());
    // Formats and positions are compared through their name tables, so a failure shows names
    // rather than bare enum numbers.
    EXPECT_EQ (formatNames[(int)file.info.format], formatNames[(int)c.format]);
    EXPECT_EQ (micPositionNames[(int)file.info.micPosition], micPositionNames[(int)c.mic]);
    EXPECT_EQ (file.info.correctionFilterApplied, c.correctionFilterApplied);
    EXPECT_EQ (file.info.firstChannelIndex, c.firstChannelIndex);
}

INSTANTIATE_TEST_SUITE_P (Fixtures, MetadataDecisions, ::testing::ValuesIn (metadataCases),
                          [] (const auto& info) {
                              // Each test name is the fixture name made legal and cut at the first
                              // dot, so every entry gets a distinct, readable name without its
                              // extension.
                              return juce::File::createLegalFileName (info.param.file)
                                  .upToFirstOccurrenceOf (".", false, false)
                                  .toStdString ();
                          });

TEST (VLFileFacts, SampleRateBitDepthLengthAndChannels)
{
    struct Facts
    {
        const char* file;
        double rate;
        int bits;
        unsigned channels;
        double seconds;
    };
    // Expected lengths are frames over rate: 480 frames at 96000 Hz is 0.005 s, and 0.01 s means
    // 441 frames at 44100 Hz or 480 at 48000 Hz.
    const Facts cases[] = {
        {"rec_fuma_filter_on.wav", 96000.0, 32, 4, 480.0 / 96000.0},
        {"rec_afmt_filter_on.wav", 44100.0, 16, 4, 480.0 / 44100.0},
        {"plain_stereo.wav", 44100.0, 16, 2, 0.01},
        {"fam_fuma_pair_123456.wav", 48000.0, 24, 6, 100.0 / 48000.0},
        {"fam_fuma_rf64.wav", 48000.0, 16, 4, 0.01},
        {"fam_float32.wav", 48000.0, 32, 4, 0.01},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        VLFile file (fixtures::file (c.file), false);
        ASSERT_TRUE (file.hasReader ());
        EXPECT_EQ (file.info.path, fixtures::file (c.file));
        // The rate must match exactly; only the length, a quotient, gets a 1e-12 tolerance below.
        EXPECT_EQ (file.info.sampleRate, c.rate);
        EXPECT_EQ ((int)file.info.bitDepth, c.bits);
        EXPECT_EQ (file.info.numChannels, c.channels);
        EXPECT_NEAR (file.info.lengthSeconds, c.seconds, 1e-12);
    }
}

TEST (VLFileFacts, BextTextsNoteAndRecorderDialect)
{
    VLFile recorderFile (fixtures::file ("rec_ambix.wav"), false);
    EXPECT_EQ (recorderFile.info.originator, "TREVANT Q8-XT");
    EXPECT_TRUE (recorderFile.info.isFromRecorder ());
    EXPECT_EQ (recorderFile.info.originationDate, "2024-05-01");
    EXPECT_EQ (recorderFile.info.originationTime, "12:34:56");
    EXPECT_EQ (recorderFile.info.note, "windy") << "a last line \"zNOTE=word\" gives the word";

    VLFile familyFile (fixtures::file ("fam_fuma_3456.wav"), false);
    EXPECT_FALSE (familyFile.info.isFromRecorder ());
    EXPECT_EQ (familyFile.info.note, "");

    // Opened with true as the second argument, this file with no metadata has correctionFilterOn
    // set; the flag is atomic, hence load ().
    VLFile plain (fixtures::file ("plain_stereo.wav"), true);
    EXPECT_EQ (plain.info.originator, "");
    EXPECT_TRUE (plain.correctionFilterOn.load ());
}

TEST (VLFileFacts, CuePointsInFileOrderWithUtf8Labels)
{
    VLFile file (fixtures::file ("cues.wav"), false);
    ASSERT_EQ (file.cuePoints.size (), 3u);

    // Identifiers are kept as stored and need not be consecutive (1, 2, 7); a cue without a label
    // gets an empty string.
    EXPECT_EQ (file.cuePoints[0].identifier, 1);
    EXPECT_EQ (file.cuePoints[0].offset, 0u);
    EXPECT_EQ (file.cuePoints[0].label, "Start");
    EXPECT_EQ (file.cuePoints[1].identifier, 2);
    EXPECT_EQ (file.cuePoints[1].offset, 240u);
    EXPECT_EQ (file.cuePoints[1].label, "\xc3\x89tude \xe9\x9b\xa8");
    EXPECT_EQ (file.cuePoints[2].identifier, 7);
    EXPECT_EQ (file.cuePoints[2].offset, 479u);
    EXPECT_EQ (file.cuePoints[2].label, "");
    EXPECT_EQ (file.info.note, "Forest, dawn");
}

TEST (VLFileFacts, CueCountClaimingMoreThanTheChunkHoldsListsOnlyThePresentCues)
{
    // The cue count claims more points than the chunk's size holds, so only the whole entries
    // inside it are listed, two here.
    VLFile file (fixtures::file ("cues_count_lies.wav"), false);
    ASSERT_EQ (file.cuePoints.size (), 2u);
    EXPECT_EQ (file.cuePoints[1].offset, 20u);
    EXPECT_EQ (file.cuePoints[1].label, "b");
}

TEST (VLFileIXML, TextEndsAtPaddingAndIsFoundAnywhereInTheFile)
{
    for (auto* name :
         {"fam_fuma_3456.wav", "fam_fuma_ixml_ff.wav", "fam_fuma_ixml_after_data.wav", "fam_fuma_rf64.wav"})
    {
        SCOPED_TRACE (name);
        VLFile file (fixtures::file (name), false);
        const auto text = file.readIXMLText ();
        // These four files differ in where their iXML chunk sits or how it is ended, yet each text
        // runs from the XML declaration to the closing tag.
        EXPECT_TRUE (text.startsWith ("<?xml"));
        EXPECT_TRUE (text.endsWith ("</BWFXML>\n")) << "no padding byte may reach the text";
        // The fourth CHANNEL_INDEX is 6, matching the track list that gives this file a first
        // channel index of 3.
        EXPECT_EQ (getIXMLTagValue (text, "CHANNEL_INDEX", 3), "6");
    }

    VLFile none (fixtures::file ("rec_ambix.wav"), false);
    // A file without an iXML chunk yields an empty string, not an error.
    EXPECT_EQ (none.readIXMLText (), "");
}

TEST (VLFileLoad, MissingPathsThrowFileDoesNotExist)
{
    // A default juce::File has an empty path; it and a path to nothing must both make the
    // constructor throw std::runtime_error with this exact message.
    const juce::File paths[] = {juce::File (), fixtures::file ("no_such_file.wav")};

    for (auto& path : paths)
    {
        SCOPED_TRACE (path.getFullPathName ());
        try
        {
            VLFile file (path, false);
            // Reached only if the constructor returned normally.
            ADD_FAILURE () << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what (), "File does not exist");
        }
    }
}

TEST (VLFileLoad, UnreadableFilesHaveNoReaderAndDefaultFacts)
{
    for (auto* name : {"broken_empty.wav", "broken_not_riff.wav", "broken_riff_only.wav", "broken_truncated_header.wav",
                       "broken_zero_channels.wav", "broken_zero_rate.wav", "broken_bits48.wav",
                       "broken_many_channels.wav", "broken_rf64_negative_size.wav"})
    {
        SCOPED_TRACE (name);
        VLFile file (fixtures::file (name), false);
        // These files do not throw: the constructor leaves no reader and every fact at its
        // default, including an empty path.
        EXPECT_FALSE (file.hasReader ());
        EXPECT_EQ (file.info.path, juce::File ());
        EXPECT_EQ (file.info.format, Unknown);
        EXPECT_EQ (file.info.micPosition, MicPosition::Unknown);
        EXPECT_EQ (file.info.sampleRate, 0.0);
        EXPECT_EQ (file.info.numChannels, 0u);
        EXPECT_EQ (file.info.lengthSeconds, 0.0);
        EXPECT_TRUE (file.cuePoints.empty ());
        EXPECT_EQ (file.getTotalLength (), 0);
        EXPECT_EQ (file.readIXMLText (), "");

        // Streaming from it anyway gives silence rather than a crash.
        juce::AudioBuffer<float> buffer (6, 128);
        buffer.clear ();
        // A nonzero sample is planted first, so a zero magnitude proves the call wrote silence
        // rather than leaving the buffer alone.
        buffer.setSample (0, 0, 1.0f);
        file.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    }
}

TEST (VLFileLoad, DamagedButReadableFilesStillPlay)
{
    for (auto* name : {"broken_truncated_data.wav", "broken_huge_data.wav", "broken_huge_ixml.wav"})
    {
        SCOPED_TRACE (name);
        VLFile file (fixtures::file (name), false);
        ASSERT_TRUE (file.hasReader ());

        juce::AudioBuffer<float> buffer (6, 512);
        file.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        EXPECT_GT (buffer.getMagnitude (0, 0, 10), 0.0f);
    }

    VLFile hugeIXML (fixtures::file ("broken_huge_ixml.wav"), false);
    // The iXML chunk claims more than the file holds; only the bytes actually present are read,
    // here just the opening tag.
    EXPECT_EQ (hugeIXML.readIXMLText (), "<BWFXML>");

    // A data chunk that claims 4 GB but holds 100 frames is as long as what is there, not hours of silence.
    VLFile hugeData (fixtures::file ("broken_huge_data.wav"), false);
    EXPECT_EQ (hugeData.getTotalLength (), 100);
    EXPECT_NEAR (hugeData.info.lengthSeconds, 100.0 / 48000.0, 1e-9);
}

TEST (VLFileLoad, MetadataChunkCutShortIsSkippedAndTheAudioKept)
{
    // The cue chunk is whole, the label list after it is cut: the cues stay, their labels go.
    VLFile cutList (fixtures::file ("broken_truncated_list.wav"), false);
    ASSERT_TRUE (cutList.hasReader ());
    EXPECT_EQ (cutList.info.format, FuMa);
    ASSERT_EQ (cutList.cuePoints.size (), 3u);
    EXPECT_EQ (cutList.cuePoints[1].offset, 240u);
    EXPECT_EQ (cutList.cuePoints[1].label, "");
    // The cue chunk comes through whole; only the labels from the cut list are lost, and the audio
    // keeps its full 480 frames.
    EXPECT_EQ (cutList.getTotalLength (), 480);

    // A "bext" claiming four gigabytes in a file of a hundred bytes: skipped, not loaded.
    VLFile hugeBext (fixtures::file ("broken_huge_bext.wav"), false);
    ASSERT_TRUE (hugeBext.hasReader ());
    EXPECT_EQ (hugeBext.info.originator, "");
    EXPECT_EQ (hugeBext.info.format, Unknown);
    // The file still opens, but no format is decided and no frames are reported.
    EXPECT_EQ (hugeBext.getTotalLength (), 0);
}

TEST (VLFileLoad, TextThatIsNotUtf8ReadsWithReplacementCharacters)
{
    VLFile ixml (fixtures::file ("broken_ixml_utf8.wav"), false);
    ASSERT_TRUE (ixml.hasReader ());
    EXPECT_EQ (ixml.info.format, FuMa) << "the track list still reads";
    EXPECT_EQ (ixml.info.firstChannelIndex, 3);
    // Invalid bytes inside the second NAME read as '?', one per byte, while the track list around
    // them still decides format and first channel.
    EXPECT_EQ (getIXMLTagValue (ixml.readIXMLText (), "NAME", 1), "???x");

    VLFile bext (fixtures::file ("broken_bext_utf8.wav"), false);
    ASSERT_TRUE (bext.hasReader ());
    EXPECT_EQ (bext.info.format, FuMa);
    EXPECT_EQ (bext.info.originator, "TREVANT Q8-XT");
    // The coding history keeps its mode value readable even though invalid bytes follow it, so the
    // format is still found.
    EXPECT_TRUE (bext.getMetadata ().getValue ("bwav coding history", {}).startsWith ("Rec Mode=FuMa;X??"));

    VLFile label (fixtures::file ("broken_short_label.wav"), false);
    ASSERT_TRUE (label.hasReader ());
    ASSERT_EQ (label.cuePoints.size (), 1u);
    EXPECT_EQ (label.cuePoints[0].offset, 5u);

    // A label that claims more than its LIST chunk holds ends with the chunk: the audio after it is untouched.
    VLFile longLabel (fixtures::file ("broken_long_label.wav"), false);
    ASSERT_TRUE (longLabel.hasReader ());
    ASSERT_EQ (longLabel.cuePoints.size (), 1u);
    EXPECT_EQ (longLabel.cuePoints[0].label, "ok");
    // The file read before serves as the reference: frame-by-frame equality shows the over-long
    // label did not move where audio reading starts.
    juce::AudioBuffer<float> expected (2, 10), actual (2, 10);
    label.getNextAudioBlock (juce::AudioSourceChannelInfo (expected));
    longLabel.getNextAudioBlock (juce::AudioSourceChannelInfo (actual));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " frame " << i;
}

TEST (WavReaderInputStream, ReplacesOnlyMalformedSequences)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Well-formed multi-byte sequences pass through untouched, and each byte that cannot belong to
    // a valid sequence becomes one '?', so every output has the same byte length as its input.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xc3\x89t\xe9\x9b\xa8\xf0\x9f\x8e\xa4", "\xc3\x89t\xe9\x9b\xa8\xf0\x9f\x8e\xa4"},
        {"a\xc3", "a?"},
        {"\xc3\xc3\x89", "?\xc3\x89"},
        {"\x80x\xbf", "?x?"},
        {"\xe9\x9b", "??"},
        {"\xf5\x80\x80\x80", "????"},
        {"\xc0\xaf", "??"},
        {"\xf4\x90\x80\x80", "????"},
    };

    for (auto& c : cases)
    {
        std::string text (c.in);
        // Works in place on exactly size bytes, which is why each replacement must take one byte
        // for one byte.
        WavReaderInputStream::makeWellFormedUtf8 (text.data (), text.size ());
        EXPECT_EQ (text, c.out) << c.in;
    }
}

TEST (VLFileFacts, ListInfoTextReachesTheMetadataMapMadeSafe)
{
    struct Case
    {
        const char* file;
        const char* key;
        const char* expected; // UTF-8
    };
    const Case cases[] = {
        {"meta_rich.wav", "INAM", "Dawn chorus"},
        {"meta_rich.wav", "ICMT", "Caf\xc3\xa9 \xe9\x9b\xa8"},
        {"meta_rich.wav", "IART", "Trevant"},
        {"meta_rich.wav", "ISRC", "field recording"},
        {"meta_rich.wav", "tracktion loop info", "loop info"},
        // Bytes that are not UTF-8 read as '?', as in the bext texts; UTF-16 with its mark is decoded.
        {"meta_info_encodings.wav", "INAM", "Bad ?( text"},
        {"meta_info_encodings.wav", "IART", "Caf?"},
        {"meta_info_encodings.wav", "ICMT", "\xc3\x9cn\xc3\xaf"},
        {"meta_info_encodings.wav", "tracktion loop info", "loop ??"},
    };

    for (const auto& c : cases)
    {
        VLFile file (fixtures::file (c.file), false);
        ASSERT_TRUE (file.hasReader ()) << c.file;
        const auto metadata = file.getMetadata ();
        ASSERT_TRUE (metadata.containsKey (c.key)) << c.file << " " << c.key;
        EXPECT_EQ (metadata[c.key], juce::String::fromUTF8 (c.expected)) << c.file << " " << c.key;
    }
}

namespace
{
    /** A produced file's chunks, read straight from its bytes (no WAV reader involved). */
    struct RiffChunk
    {
        juce::String id;
        juce::MemoryBlock data;
    };

    // Little-endian, as RIFF stores its integers; the caller must keep at + 4 within the block.
    juce::uint32 u32 (const juce::MemoryBlock& b, size_t at)
    {
        const auto* p = static_cast<const juce::uint8*> (b.getData ()) + at;
        return (juce::uint32)p[0] | ((juce::uint32)p[1] << 8) | ((juce::uint32)p[2] << 16) | ((juce::uint32)p[3] << 24);
    }

    juce::uint16 u16 (const juce::MemoryBlock& b, size_t at)
    {
        const auto* p = static_cast<const juce::uint8*> (b.getData ()) + at;
        return (juce::uint16) (p[0] | (p[1] << 8));
    }

    // Four raw bytes as text, used for chunk ids and for form and list types.
    juce::String fourCC (const juce::MemoryBlock& b, size_t at)
    {
        return juce::String (static_cast<const char*> (b.getData ()) + at, 4);
    }

    /** Text of [at, at + size) up to its first zero byte. */
    juce::String text (const juce::MemoryBlock& b, size_t at, size_t size)
    {
        const auto* p = static_cast<const char*> (b.getData ()) + at;
        // strnlen stops at the first zero byte or after size bytes, so a zero-padded fixed-width
        // field, such as bext's description, yields only its text.
        return juce::String::fromUTF8 (p, (int)strnlen (p, size));
    }

    /** The chunks of a RIFF form (starting at `at`, after the form type), each with its pad byte stepped over. */
    std::vector<RiffChunk> chunksOf (const juce::MemoryBlock& b, size_t at)
    {
        std::vector<RiffChunk> chunks;
        // Each chunk header is eight bytes, the id and then a little-endian size, so a header
        // needs at least eight bytes left.
        while (at + 8 <= b.getSize ())
        {
            const auto size = u32 (b, at + 4);
            // A size that reaches past the block fails the test and stops the walk rather than
            // copying beyond the buffer.
            if (at + 8 + size > b.getSize ())
            {
                ADD_FAILURE () << "chunk " << fourCC (b, at) << " runs past the end";
                break;
            }
            chunks.push_back (
                {fourCC (b, at), juce::MemoryBlock (static_cast<const char*> (b.getData ()) + at + 8, size)});
            // An odd size is followed by a pad byte that the size does not count: a 5-byte chunk
            // advances 8 + 5 + 1 = 14 bytes.
            at += 8 + size + (size & 1);
        }
        return chunks;
    }

    std::vector<RiffChunk> chunksOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        // The form header is RIFF, a 4-byte size, then WAVE, which is why the chunks start at byte
        // 12.
        EXPECT_EQ (fourCC (b, 0) + fourCC (b, 8), "RIFFWAVE");
        return chunksOf (b, 12);
    }

    /** The payload of the first chunk id (of the LIST chunk of that list type, for "LIST/type"); empty if none. */
    juce::MemoryBlock chunk (const std::vector<RiffChunk>& chunks, const juce::String& id)
    {
        for (const auto& c : chunks)
        {
            // For "LIST/type" the list type is the first four payload bytes; they are stripped
            // from the result so that it can be walked with chunksOf from offset 0.
            if (id.startsWith ("LIST/") ? (c.id == "LIST" && fourCC (c.data, 0) == id.substring (5)) : c.id == id)
                return id.startsWith ("LIST/")
                           ? juce::MemoryBlock (static_cast<const char*> (c.data.getData ()) + 4, c.data.getSize () - 4)
                           : c.data;
        }
        // An empty block lets a test check that a chunk is absent by its size being 0.
        return {};
    }

    /** Renders [range] of a fixture in mode through the real renderer and writer. */
    juce::File exportFixture (const char* name, FileFormat mode, VLFile::SampleRange range,
                              const juce::String& destName)
    {
        VLFile file (fixtures::file (name), false);
        AmbiProcessor dsp;
        dsp.prepareForRate (file.info.sampleRate);
        const auto dest = fixtures::folder ().getChildFile (destName);
        const auto requested = range;
        EXPECT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, mode, false, range).wasOk ()) << name;
        // range is passed where exportDecoded may change it, so its start is compared with the
        // requested one after the call.
        EXPECT_EQ (range.start, requested.start) << "ranges of whole chunks stay as they are";
        return dest;
    }
} // namespace

TEST (ProducedMetadata, CuesKeepTheirOwnFieldsNotesAndRegions)
{
    // Cues at 500, 1500, 2000 and 3000 (identifiers 10 to 40); frames 1000 to 2024 keep the middle two.
    const auto chunks = chunksOf (exportFixture ("meta_rich.wav", Stereo, {1000, 2024}, "rich_Stereo.wav"));

    const auto cue = chunk (chunks, "cue ");
    // Four bytes of count plus 24 per cue point; only the cues at 1500 and 2000 fall in frames
    // 1000 to 2024.
    ASSERT_EQ (cue.getSize (), 4u + 2 * 24);
    EXPECT_EQ (u32 (cue, 0), 2u);
    const struct
    {
        juce::uint32 identifier, position, chunkStart, blockStart, offset;
    } cues[] = {
        {1, 7, 0, 1111, 500},     // a position that was not the offset is copied as it was
        {2, 1000, 0, 2222, 1000}, // one that was the offset moves with it
    };
    // Each entry holds identifier, position, chunk id, chunk start, block start and sample offset,
    // four bytes each. Identifiers are renumbered 1 and 2, and offsets move by the range's start:
    // 1500 − 1000 = 500 and 2000 − 1000 = 1000.
    for (size_t i = 0; i < 2; ++i)
    {
        const auto at = 4 + 24 * i;
        EXPECT_EQ (u32 (cue, at), cues[i].identifier) << i;
        EXPECT_EQ (u32 (cue, at + 4), cues[i].position) << i;
        EXPECT_EQ (fourCC (cue, at + 8), "data") << i;
        EXPECT_EQ (u32 (cue, at + 12), cues[i].chunkStart) << i;
        EXPECT_EQ (u32 (cue, at + 16), cues[i].blockStart) << i;
        EXPECT_EQ (u32 (cue, at + 20), cues[i].offset) << i;
    }

    // Labels, notes and regions, in the order the writer puts them: each names its own cue's new identifier;
    // the region of cue 20 (1500 + 800) is cut to the file's end, those of dropped cues are gone.
    const auto adtl = chunksOf (chunk (chunks, "LIST/adtl"), 0);
    // An ltxt reads as cue id, sample length, purpose, country, language, dialect, code page and
    // text. Region B runs from 1500 for 800 frames, past 2024, so it is cut to 2024 − 1500 = 524;
    // region C's 10 frames from 2000 fit as they are.
    const juce::StringArray expected{"labl 1 B", "labl 2 C", "note 2 note C", "ltxt 1 524 rgn 1 2 3 4 region B",
                                     "ltxt 2 10 rgn 0 0 0 0 region C"};
    juce::StringArray actual;
    for (const auto& c : adtl)
    {
        // ltxt has a 20-byte fixed part before its text; labl and note have only the 4-byte cue
        // id.
        if (c.id == "ltxt")
            actual.add (c.id + " " + juce::String (u32 (c.data, 0)) + " " + juce::String (u32 (c.data, 4)) + " " +
                        fourCC (c.data, 8).trim () + " " + juce::String (u16 (c.data, 12)) + " " +
                        juce::String (u16 (c.data, 14)) + " " + juce::String (u16 (c.data, 16)) + " " +
                        juce::String (u16 (c.data, 18)) + " " + text (c.data, 20, c.data.getSize () - 20));
        else
            actual.add (c.id + " " + juce::String (u32 (c.data, 0)) + " " + text (c.data, 4, c.data.getSize () - 4));
    }
    EXPECT_EQ (actual.joinIntoString (" | "), expected.joinIntoString (" | "));
}

TEST (ProducedMetadata, RangeExportSitsOnTheSourceTimelineWithItsInfoText)
{
    const auto dest = exportFixture ("meta_rich.wav", Binaural, {1000, 2024}, "rich_Binaural.wav");
    const auto chunks = chunksOf (dest);

    // bext: the time reference (2^32 + 4 in the source) moves on by the range's start.
    const auto bext = chunk (chunks, "bext");
    ASSERT_GE (bext.getSize (), 602u);
    // The time reference is a 64-bit sample count stored as low then high 32-bit words at bext
    // bytes 338 and 342; the source's value already uses the high word, so both words must be
    // written: high 1, low 4 + 1000.
    EXPECT_EQ ((juce::uint64)u32 (bext, 338) | ((juce::uint64)u32 (bext, 342) << 32), (1ull << 32) + 4 + 1000);

    // LIST-INFO is copied, and no axml chunk appears for the "ISRC" (source) entry.
    juce::StringArray info;
    for (const auto& c : chunksOf (chunk (chunks, "LIST/INFO"), 0))
        info.add (c.id + "=" + text (c.data, 0, c.data.getSize ()));
    // Sorted so that only the entries are compared, not the order they have in the file.
    info.sort (false);
    EXPECT_EQ (
        info.joinIntoString ("|"),
        juce::String::fromUTF8 ("IART=Trevant|ICMT=Caf\xc3\xa9 \xe9\x9b\xa8|INAM=Dawn chorus|ISRC=field recording"));
    EXPECT_EQ (chunk (chunks, "axml").getSize (), 0u);
    EXPECT_EQ (text (chunk (chunks, "Trkn"), 0, 100), "loop info");

    // The source's eight iXML tracks become two.
    const auto ixml = chunk (chunks, "iXML");
    // text stops at the first zero byte, so chunk padding cannot reach the XML.
    const auto x = text (ixml, 0, ixml.getSize ());
    EXPECT_EQ (getIXMLTagValue (x, "TRACK_COUNT", 0), "2");
    int tracks = 0;
    // Counts opening TRACK tags, each search starting one character past the last match.
    for (int p = x.indexOf ("<TRACK>"); p >= 0; p = x.indexOf (p + 1, "<TRACK>"))
        ++tracks;
    EXPECT_EQ (tracks, 2) << x;
    EXPECT_EQ (getIXMLTagValue (x, "NAME", 1), "R");
    // With two tracks left, no third CHANNEL_INDEX remains.
    EXPECT_EQ (getIXMLTagValue (x, "CHANNEL_INDEX", 2), "") << x;

    // The outside view agrees.
    juce::ChildProcess tool;
    // The external reader must be found on the path; if it cannot start, the test stops here.
    ASSERT_TRUE (tool.start (juce::StringArray{"sndfile-info", dest.getFullPathName ()}));
    const auto report = tool.readAllProcessOutput ();
    EXPECT_TRUE (report.contains ("INAM : Dawn chorus")) << report;
    EXPECT_TRUE (report.contains ("Count : 2")) << report;
    EXPECT_FALSE (report.contains ("axml")) << report;
}

TEST (ProducedMetadata, LongDescriptionKeepsItsWholeTrackList)
{
    const auto chunks = chunksOf (exportFixture ("meta_long_note.wav", Surround, {0, 448}, "long_51ch.wav"));
    const auto bext = chunk (chunks, "bext");
    ASSERT_GE (bext.getSize (), 602u);

    // All six 5.1 entries; the note is cut at the field's 256 bytes, before the two-byte character that
    // would straddle its end.
    const juce::String head = "Take 12 at the ridge\r\nzTRK3=Front\r\nzTRK4=Front\r\nzTRK5=Front\r\nzTRK6=Low "
                              "Fr\r\nzTRK7=Back L\r\nzTRK8=Back R\r\nzNOTE=";
    // head is all ASCII, so its character count is its byte count and the expected text fills
    // exactly 255 bytes of the 256-byte field.
    const auto expected = head + juce::String::repeatedString ("n", 255 - head.length ());
    EXPECT_EQ (text (bext, 0, 256), expected);
}

TEST (ProducedMetadata, AFormatConversionNeedsAMicrophonePositionAndNamesTheOneUsed)
{
    const auto dest = fixtures::folder ().getChildFile ("afmt_converted.wav");
    AmbiProcessor dsp;
    dsp.prepareForRate (48000.0);

    // Neither A-format file carries a usable microphone position: both conversion paths must fail,
    // and neither may leave a file behind.
    for (auto* name : {"rec_afmt_no_mic.wav", "fam_afmt_1234.wav"})
    {
        VLFile file (fixtures::file (name), false);
        ASSERT_EQ (file.info.format, AmbisonicsA) << name;
        const auto result = OfflineRenderer (file, dsp).convertTo (dest, FuMa, false);
        EXPECT_TRUE (result.failed ()) << name;
        EXPECT_TRUE (result.getErrorMessage ().contains ("microphone position")) << result.getErrorMessage ();
        EXPECT_FALSE (file.convertTo (dest, AmbiX, false)) << name;
        EXPECT_FALSE (dest.exists ()) << name;
    }

    const struct
    {
        const char* file;
        MicPosition used;
        FileFormat target;
        const char* historyHas;
    } cases[] = {
        {"rec_afmt_no_mic.wav", MicPosition::Endfire, FuMa,
         "Rec Mode=FuMa;        Correction Filter=Off Mic Position=Endfire;"},
        // Its history says Endfire; the position used replaces it.
        {"rec_afmt_filter_on.wav", MicPosition::UpsideDown, AmbiX, "Mic Position=Upside Down;"},
        {"fam_afmt_1234.wav", MicPosition::EndfireInvert, AmbiX,
         "Ambisonics=AmbiX;Correction Filter=Off Mic Position=Endfire Invert;"},
    };
    for (const auto& c : cases)
    {
        VLFile file (fixtures::file (c.file), false);
        // Setting info.micPosition before converting supplies the position, and the written
        // history names it even where the source's history named another.
        file.info.micPosition = c.used;
        ASSERT_TRUE (OfflineRenderer (file, dsp).convertTo (dest, c.target, false).wasOk ()) << c.file;

        const auto bext = chunk (chunksOf (dest), "bext");
        // The coding history starts after bext's fixed 602-byte part.
        EXPECT_TRUE (text (bext, 602, bext.getSize () - 602).contains (c.historyHas))
            << text (bext, 602, bext.getSize () - 602);
        // Reopening the product checks that the written history reads back as the same format and
        // position.
        VLFile product (dest, false);
        EXPECT_EQ (product.info.format, c.target) << c.file;
        EXPECT_EQ (micPositionNames[(int)product.info.micPosition], micPositionNames[(int)c.used]) << c.file;
        // Removed so that each case writes into a path that no longer holds the previous product.
        dest.deleteFile ();
    }
}
