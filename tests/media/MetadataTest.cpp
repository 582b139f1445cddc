#include "media/IXMLText.h"
#include "media/VLFile.h"
#include "media/WavReaderInputStream.h"
#include "tests/fixtures/FixtureFiles.h"

#include <gtest/gtest.h>

namespace
{
    struct MetadataCase
    {
        const char* file;
        FileFormat format;
        MicPosition mic;
        bool correctionFilterApplied;
        int firstChannelIndex;
    };

    void PrintTo (const MetadataCase& c, std::ostream* os) { *os << c.file; }

    using MP = MicPosition;

    // How the coding history, the iXML track list and the channel count decide a file's facts.
    const MetadataCase metadataCases[] = {
        // The recorder's "Rec Mode=" dialect: the value ends at ';', the spaces after it are not part of it.
        { "rec_ambix.wav", AmbiX, MP::Upright, false, 0 },
        { "rec_unknown.wav", Unknown, MP::Unknown, false, 0 },
        { "rec_no_semicolon.wav", Unknown, MP::Unknown, false, 0 },
        { "rec_fuma_filter_on.wav", FuMa, MP::Unknown, true, 0 },
        { "rec_afmt_filter_on.wav", AmbisonicsA, MP::Endfire, false, 0 },
        { "rec_binaural.wav", Binaural, MP::Unknown, false, 0 },
        // Microphone position: an exact display name, overridden by a matching compact name in any case.
        { "rec_mic_both.wav", FuMa, MP::Endfire, false, 0 },
        { "rec_mic_display.wav", FuMa, MP::UpsideDown, false, 0 },
        { "rec_mic_compact.wav", FuMa, MP::EndfireInvert, false, 0 },
        { "rec_mic_bad.wav", FuMa, MP::Unknown, false, 0 },
        // The family's "Ambisonics=" dialect with CHANNEL_INDEX values.
        { "fam_fuma_3456.wav", FuMa, MP::Unknown, true, 3 },
        { "fam_fuma_noixml.wav", Unknown, MP::Unknown, true, 0 },
        { "fam_fumaambix_78910.wav", AmbiX, MP::Unknown, true, 7 },
        { "fam_fumaambix_3456.wav", FuMa, MP::Unknown, true, 3 },
        { "fam_fumaafmt_78910.wav", AmbisonicsA, MP::Unknown, false, 7 },
        { "fam_ambixafmt_3456.wav", AmbiX, MP::Unknown, true, 3 },
        { "fam_ambixafmt_78910.wav", AmbisonicsA, MP::Unknown, false, 7 },
        { "fam_dual_78910.wav", FuMa, MP::Unknown, true, 7 },
        { "fam_ambixdual_78910.wav", AmbiX, MP::Unknown, true, 7 },
        { "fam_ambix_gap.wav", Unknown, MP::Unknown, true, 1 },
        { "fam_afmt_1234.wav", AmbisonicsA, MP::Unknown, false, 1 },
        { "fam_other_6ch.wav", Surround, MP::Unknown, true, 1 },
        { "fam_other_4ch.wav", Unknown, MP::Unknown, true, 1 },
        { "fam_ambix_2ch.wav", Stereo, MP::Unknown, true, 1 },
        { "fam_fuma_1ch.wav", Unknown, MP::Unknown, true, 1 },
        { "fam_stereo_4ch.wav", Stereo, MP::Unknown, true, 1 },
        { "fam_fuma_filter_off.wav", FuMa, MP::Unknown, false, 1 },
        { "fam_fuma_pair_123456.wav", FuMa, MP::Unknown, true, 1 },
        { "fam_fuma_345678.wav", FuMa, MP::Unknown, true, 3 },
        // Where the iXML sits or how it ends does not matter.
        { "fam_fuma_ixml_ff.wav", FuMa, MP::Unknown, true, 3 },
        { "fam_fuma_ixml_after_data.wav", FuMa, MP::Unknown, true, 3 },
        { "fam_fuma_rf64.wav", FuMa, MP::Unknown, true, 3 },
        { "fam_float32.wav", AmbiX, MP::Unknown, true, 3 },
        // No metadata: the channel count decides.
        { "plain_stereo.wav", Stereo, MP::Unknown, false, 0 },
        { "plain_6ch.wav", Surround, MP::Unknown, false, 0 },
        { "plain_4ch.wav", Unknown, MP::Unknown, false, 0 },
        { "plain_mono.wav", Unknown, MP::Unknown, false, 0 },
    };

    class MetadataDecisions : public ::testing::TestWithParam<MetadataCase>
    {
    };
}

TEST_P (MetadataDecisions, MatchFixture)
{
    const auto& c = GetParam();
    VLFile file (fixtures::file (c.file), false);

    ASSERT_TRUE (file.hasReader());
    EXPECT_EQ (formatNames[(int) file.info.format], formatNames[(int) c.format]);
    EXPECT_EQ (micPositionNames[(int) file.info.micPosition], micPositionNames[(int) c.mic]);
    EXPECT_EQ (file.info.correctionFilterApplied, c.correctionFilterApplied);
    EXPECT_EQ (file.info.firstChannelIndex, c.firstChannelIndex);
}

INSTANTIATE_TEST_SUITE_P (Fixtures, MetadataDecisions, ::testing::ValuesIn (metadataCases),
                          [] (const auto& info)
                          {
                              return juce::File::createLegalFileName (info.param.file)
                                  .upToFirstOccurrenceOf (".", false, false)
                                  .toStdString();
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
    const Facts cases[] = {
        { "rec_fuma_filter_on.wav", 96000.0, 32, 4, 480.0 / 96000.0 },
        { "rec_afmt_filter_on.wav", 44100.0, 16, 4, 480.0 / 44100.0 },
        { "plain_stereo.wav", 44100.0, 16, 2, 0.01 },
        { "fam_fuma_pair_123456.wav", 48000.0, 24, 6, 100.0 / 48000.0 },
        { "fam_fuma_rf64.wav", 48000.0, 16, 4, 0.01 },
        { "fam_float32.wav", 48000.0, 32, 4, 0.01 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        VLFile file (fixtures::file (c.file), false);
        ASSERT_TRUE (file.hasReader());
        EXPECT_EQ (file.info.path, fixtures::file (c.file));
        EXPECT_EQ (file.info.sampleRate, c.rate);
        EXPECT_EQ ((int) file.info.bitDepth, c.bits);
        EXPECT_EQ (file.info.numChannels, c.channels);
        EXPECT_NEAR (file.info.lengthSeconds, c.seconds, 1e-12);
    }
}

TEST (VLFileFacts, BextTextsNoteAndRecorderDialect)
{
    VLFile recorderFile (fixtures::file ("rec_ambix.wav"), false);
    EXPECT_EQ (recorderFile.info.originator, "TREVANT Q8-XT");
    EXPECT_TRUE (recorderFile.info.isFromRecorder());
    EXPECT_EQ (recorderFile.info.originationDate, "2024-05-01");
    EXPECT_EQ (recorderFile.info.originationTime, "12:34:56");
    EXPECT_EQ (recorderFile.info.note, "windy") << "a last line \"zNOTE=word\" gives the word";

    VLFile familyFile (fixtures::file ("fam_fuma_3456.wav"), false);
    EXPECT_FALSE (familyFile.info.isFromRecorder());
    EXPECT_EQ (familyFile.info.note, "");

    VLFile plain (fixtures::file ("plain_stereo.wav"), true);
    EXPECT_EQ (plain.info.originator, "");
    EXPECT_TRUE (plain.correctionFilterOn.load());
}

TEST (VLFileFacts, CuePointsInFileOrderWithUtf8Labels)
{
    VLFile file (fixtures::file ("cues.wav"), false);
    ASSERT_EQ (file.cuePoints.size(), 3u);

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
    VLFile file (fixtures::file ("cues_count_lies.wav"), false);
    ASSERT_EQ (file.cuePoints.size(), 2u);
    EXPECT_EQ (file.cuePoints[1].offset, 20u);
    EXPECT_EQ (file.cuePoints[1].label, "b");
}

TEST (VLFileIXML, TextEndsAtPaddingAndIsFoundAnywhereInTheFile)
{
    for (auto* name : { "fam_fuma_3456.wav", "fam_fuma_ixml_ff.wav", "fam_fuma_ixml_after_data.wav", "fam_fuma_rf64.wav" })
    {
        SCOPED_TRACE (name);
        VLFile file (fixtures::file (name), false);
        const auto text = file.readIXMLText();
        EXPECT_TRUE (text.startsWith ("<?xml"));
        EXPECT_TRUE (text.endsWith ("</BWFXML>\n")) << "no padding byte may reach the text";
        EXPECT_EQ (getIXMLTagValue (text, "CHANNEL_INDEX", 3), "6");
    }

    VLFile none (fixtures::file ("rec_ambix.wav"), false);
    EXPECT_EQ (none.readIXMLText(), "");
}

TEST (VLFileLoad, MissingPathsThrowFileDoesNotExist)
{
    const juce::File paths[] = { juce::File(), fixtures::file ("no_such_file.wav") };

    for (auto& path : paths)
    {
        SCOPED_TRACE (path.getFullPathName());
        try
        {
            VLFile file (path, false);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "File does not exist");
        }
    }
}

TEST (VLFileLoad, UnreadableFilesHaveNoReaderAndDefaultFacts)
{
    for (auto* name : { "broken_empty.wav", "broken_not_riff.wav", "broken_riff_only.wav", "broken_truncated_header.wav",
                        "broken_zero_channels.wav", "broken_zero_rate.wav", "broken_bits48.wav",
                        "broken_many_channels.wav", "broken_rf64_negative_size.wav" })
    {
        SCOPED_TRACE (name);
        VLFile file (fixtures::file (name), false);
        EXPECT_FALSE (file.hasReader());
        EXPECT_EQ (file.info.path, juce::File());
        EXPECT_EQ (file.info.format, Unknown);
        EXPECT_EQ (file.info.micPosition, MicPosition::Unknown);
        EXPECT_EQ (file.info.sampleRate, 0.0);
        EXPECT_EQ (file.info.numChannels, 0u);
        EXPECT_EQ (file.info.lengthSeconds, 0.0);
        EXPECT_TRUE (file.cuePoints.empty());
        EXPECT_EQ (file.getTotalLength(), 0);
        EXPECT_EQ (file.readIXMLText(), "");

        // Streaming from it anyway gives silence rather than a crash.
        juce::AudioBuffer<float> buffer (6, 128);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        file.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);
    }
}

TEST (VLFileLoad, DamagedButReadableFilesStillPlay)
{
    for (auto* name : { "broken_truncated_data.wav", "broken_huge_data.wav", "broken_huge_ixml.wav" })
    {
        SCOPED_TRACE (name);
        VLFile file (fixtures::file (name), false);
        ASSERT_TRUE (file.hasReader());

        juce::AudioBuffer<float> buffer (6, 512);
        file.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        EXPECT_GT (buffer.getMagnitude (0, 0, 10), 0.0f);
    }

    VLFile hugeIXML (fixtures::file ("broken_huge_ixml.wav"), false);
    EXPECT_EQ (hugeIXML.readIXMLText(), "<BWFXML>");

    // A data chunk that claims 4 GB but holds 100 frames is as long as what is there, not hours of silence.
    VLFile hugeData (fixtures::file ("broken_huge_data.wav"), false);
    EXPECT_EQ (hugeData.getTotalLength(), 100);
    EXPECT_NEAR (hugeData.info.lengthSeconds, 100.0 / 48000.0, 1e-9);
}

TEST (VLFileLoad, MetadataChunkCutShortIsSkippedAndTheAudioKept)
{
    // The cue chunk is whole, the label list after it is cut: the cues stay, their labels go.
    VLFile cutList (fixtures::file ("broken_truncated_list.wav"), false);
    ASSERT_TRUE (cutList.hasReader());
    EXPECT_EQ (cutList.info.format, FuMa);
    ASSERT_EQ (cutList.cuePoints.size(), 3u);
    EXPECT_EQ (cutList.cuePoints[1].offset, 240u);
    EXPECT_EQ (cutList.cuePoints[1].label, "");
    EXPECT_EQ (cutList.getTotalLength(), 480);

    // A "bext" claiming four gigabytes in a file of a hundred bytes: skipped, not loaded.
    VLFile hugeBext (fixtures::file ("broken_huge_bext.wav"), false);
    ASSERT_TRUE (hugeBext.hasReader());
    EXPECT_EQ (hugeBext.info.originator, "");
    EXPECT_EQ (hugeBext.info.format, Unknown);
    EXPECT_EQ (hugeBext.getTotalLength(), 0);
}

TEST (VLFileLoad, TextThatIsNotUtf8ReadsWithReplacementCharacters)
{
    VLFile ixml (fixtures::file ("broken_ixml_utf8.wav"), false);
    ASSERT_TRUE (ixml.hasReader());
    EXPECT_EQ (ixml.info.format, FuMa) << "the track list still reads";
    EXPECT_EQ (ixml.info.firstChannelIndex, 3);
    EXPECT_EQ (getIXMLTagValue (ixml.readIXMLText(), "NAME", 1), "???x");

    VLFile bext (fixtures::file ("broken_bext_utf8.wav"), false);
    ASSERT_TRUE (bext.hasReader());
    EXPECT_EQ (bext.info.format, FuMa);
    EXPECT_EQ (bext.info.originator, "TREVANT Q8-XT");
    EXPECT_TRUE (bext.getMetadata().getValue ("bwav coding history", {}).startsWith ("Rec Mode=FuMa;X??"));

    VLFile label (fixtures::file ("broken_short_label.wav"), false);
    ASSERT_TRUE (label.hasReader());
    ASSERT_EQ (label.cuePoints.size(), 1u);
    EXPECT_EQ (label.cuePoints[0].offset, 5u);

    // A label that claims more than its LIST chunk holds ends with the chunk: the audio after it is untouched.
    VLFile longLabel (fixtures::file ("broken_long_label.wav"), false);
    ASSERT_TRUE (longLabel.hasReader());
    ASSERT_EQ (longLabel.cuePoints.size(), 1u);
    EXPECT_EQ (longLabel.cuePoints[0].label, "ok");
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
    const Case cases[] = {
        { "plain", "plain" },
        { "\xc3\x89t\xe9\x9b\xa8\xf0\x9f\x8e\xa4", "\xc3\x89t\xe9\x9b\xa8\xf0\x9f\x8e\xa4" },
        { "a\xc3", "a?" },
        { "\xc3\xc3\x89", "?\xc3\x89" },
        { "\x80x\xbf", "?x?" },
        { "\xe9\x9b", "??" },
        { "\xf5\x80\x80\x80", "????" },
        { "\xc0\xaf", "??" },
        { "\xf4\x90\x80\x80", "????" },
    };

    for (auto& c : cases)
    {
        std::string text (c.in);
        WavReaderInputStream::makeWellFormedUtf8 (text.data(), text.size());
        EXPECT_EQ (text, c.out) << c.in;
    }
}
