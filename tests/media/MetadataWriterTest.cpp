/*
 * Checks the text rewrites that turn a source recording's broadcast-wave metadata into metadata
 * for an exported or converted file. They cover the coding history, the description's track list
 * and its fit into a 256-byte field, the cue, note and region tables, the time reference, the iXML
 * track list and its hex encoding, and make, which combines them. Most tests are table-driven:
 * each case holds an input, the target FileFormat, the recorder flag and the exact expected
 * output, with the case name streamed into every failure. The last test feeds random text built
 * from the real keys through every rewrite.
 */
#include "media/MetadataWriter.h"

#include "media/IXMLText.h"

#include <gtest/gtest.h>

namespace
{
    // One coding-history case; expected is the whole rewritten history, compared as a
    // juce::String.
    struct HistoryCase
    {
        const char* name;
        const char* history;
        FileFormat target;
        // Selects recorder-style rewriting, where fields keep their width; false means a family
        // source, whose "Rec Mode=" key is left alone (see "recorder key ignored for family
        // sources").
        bool fromRecorder;
        // Chooses "On  " or "Off " for the correction field; both values are four characters wide,
        // so writing one over the other never shifts what follows.
        bool correctionOn;
        const char* expected;
    };

    // Worked example from the first case: "M=multi ," becomes "M=stereo," and "FuMa;        "
    // becomes "Binaural;    ", each the same number of characters, so "Mic Position" stays at its
    // offset. A missing correction field is appended at the very end with no separator ("A=PCM"
    // gives "A=PCMCorrection Filter=On  "), a key with no following semicolon gets the new value
    // plus an inserted one, and an empty history yields only the correction field.
    const HistoryCase historyCases[] = {
        {"recorder field keeps its width", "M=multi ,Rec Mode=FuMa;        Mic Position=Upright;Correction Filter=Off ",
         Binaural, true, false, "M=stereo,Rec Mode=Binaural;    Mic Position=Upright;Correction Filter=Off "},
        {"family field is not padded", "Ambisonics=Ambisonics A;MICPOSITION=UPRIGHT;", AmbiX, false, false,
         "Ambisonics=AmbiX;MICPOSITION=UPRIGHT;Correction Filter=Off "},
        {"custom stereo is labelled Stereo", "M=multi,T=x;Rec Mode=AmbiX;        ", CustomStereo, true, false,
         "M=stereo,=x;Rec Mode=Stereo;      Correction Filter=Off "},
        {"5.1 is multi", "M=stereo,T;Ambisonics=FuMa;", Surround, false, true,
         "M=multi,,T;Ambisonics=Surround;Correction Filter=On  "},
        {"correction appended without separator", "A=PCM", FuMa, false, true, "A=PCMCorrection Filter=On  "},
        {"correction field overwritten", "Correction Filter=On  ;X", Stereo, false, false, "Correction Filter=Off ;X"},
        {"no semicolon after the key inserts", "Ambisonics=", FuMa, false, false,
         "Ambisonics=FuMa;Correction Filter=Off "},
        {"recorder key ignored for family sources", "Rec Mode=FuMa;", Stereo, false, false,
         "Rec Mode=FuMa;Correction Filter=Off "},
        {"empty history", "", Stereo, true, true, "Correction Filter=On  "},
    };

    // One description case; description and expected use the CR LF line breaks of the track list.
    struct DescriptionCase
    {
        const char* name;
        const char* description;
        FileFormat target;
        bool fromRecorder;
        const char* expected;
    };

    // Track lists are rewritten to the target's channel count while keeping the key style zTRK,
    // TRK or TR: four recorder entries become TrL and TrR for Binaural and Tr1 to Tr6 for 5.1. For
    // family sources the 5.1 and FuMa lists start at the first index present (zTRK3), TRK keys
    // going to 5.1 come back as zTRK keys, and text before the list ("Take 3") survives. A
    // description without a list, or with a zTRK list followed by NOTE rather than zNOTE, comes
    // back unchanged.
    const DescriptionCase descriptionCases[] = {
        {"recorder to binaural", "zTRK1=W\r\nzTRK2=X\r\nzTRK3=Y\r\nzTRK4=Z\r\nzNOTE=take", Binaural, true,
         "zTRK1=TrL\r\nzTRK2=TrR\r\nzNOTE=take"},
        {"recorder to 5.1 with z keys", "zTRK1=W\r\nzNOTE=n", Surround, true,
         "zTRK1=Tr1\r\nzTRK2=Tr2\r\nzTRK3=Tr3\r\nzTRK4=Tr4\r\nzTRK5=Tr5\r\nzTRK6=Tr6\r\nzNOTE=n"},
        {"recorder to 5.1 with TRK keys", "TRK1=W\r\nNOTE=n", Surround, true,
         "TRK1=Tr1\r\nTRK2=Tr2\r\nTRK3=Tr3\r\nTRK4=Tr4\r\nTRK5=Tr5\r\nTRK6=Tr6\r\nNOTE=n"},
        {"recorder to AmbiX", "zTRK1=A\r\nzNOTE=", AmbiX, true, "zTRK1=W\r\nzTRK2=Y\r\nzTRK3=Z\r\nzTRK4=X\r\nzNOTE="},
        {"family z keys to 5.1", "Take 3\r\nzTRK3=W\r\nzNOTE=n", Surround, false,
         "Take 3\r\nzTRK3=Front\r\nzTRK4=Front\r\nzTRK5=Front\r\nzTRK6=Low Fr\r\nzTRK7=Back L\r\nzTRK8=Back "
         "R\r\nzNOTE=n"},
        {"family TRK keys to 5.1 use the z list", "TRK3=W\r\nNOTE=n", Surround, false,
         "zTRK3=Front\r\nzTRK4=Front\r\nzTRK5=Front\r\nzTRK6=Low Fr\r\nzTRK7=Back L\r\nzTRK8=Back R\r\nNOTE=n"},
        {"family TRK keys to stereo", "TRK3=W\r\nTRK4=X\r\nNOTE=x", Stereo, false, "TRKL=TrL\r\nTRKR=TrR\r\nNOTE=x"},
        {"family z keys to FuMa", "zTRK3=A\r\nzNOTE=x", FuMa, false,
         "zTRK3=W\r\nzTRK4=X\r\nzTRK5=Y\r\nzTRK6=Z\r\nzNOTE=x"},
        {"family TRK keys to AmbiX", "TRK3=A\r\nNOTE=x", AmbiX, false,
         "TRK1=Tr1\r\nTRK2=Tr2\r\nTRK3=Tr3\r\nTRK4=Tr4\r\nNOTE=x"},
        {"TR keys of a recorder source", "TR1=a\r\nNOTE=n", CustomStereo, true, "TRL=TrL\r\nTRR=TrR\r\nNOTE=n"},
        {"TR keys to 5.1", "TR1=a\r\nNOTE=n", Surround, false,
         "TR1=Tr1\r\nTR2=Tr2\r\nTR3=Tr3\r\nTR4=Tr4\r\nTR5=Tr5\r\nTR6=Tr6\r\nNOTE=n"},
        {"TR keys to AmbiX", "TR3=a\r\nNOTE=n", AmbiX, false, "TR3=Tr1\r\nTR4=Tr2\r\nTR5=Tr3\r\nTR6=Tr4\r\nNOTE=n"},
        {"no track list", "just words NOTE=x", Stereo, true, "just words NOTE=x"},
        {"no note after the list", "zTRK1=W\r\nNOTE=x", Stereo, true, "zTRK1=W\r\nNOTE=x"},
    };

    // Builds cue points numbered from 1 in the given order, each labelled "cue at" plus its
    // offset, so a label still shows the absolute position after the offset has been moved.
    std::vector<CuePoint> cues (std::initializer_list<juce::uint32> offsets)
    {
        std::vector<CuePoint> result;
        int id = 1;
        for (auto o : offsets)
            result.push_back ({id++, o, "cue at " + std::to_string (o)});
        return result;
    }

    // Lays the points out under the keys a WAV reader produces: NumCuePoints and NumCueLabels,
    // then per index Identifier, Order, ChunkID and Offset, with Order set equal to Offset, and a
    // matching CueLabel pair. The ChunkID is the same fixed value for every cue.
    juce::StringPairArray cueMetadata (const std::vector<CuePoint>& points)
    {
        juce::StringPairArray m;
        m.set ("NumCuePoints", juce::String ((int)points.size ()));
        m.set ("NumCueLabels", juce::String ((int)points.size ()));
        for (size_t i = 0; i < points.size (); ++i)
        {
            // Key indexes count from 0 while identifiers count from 1.
            const juce::String n ((int)i);
            m.set ("Cue" + n + "Identifier", juce::String (points[i].identifier));
            m.set ("Cue" + n + "Order", juce::String ((juce::int64)points[i].offset));
            m.set ("Cue" + n + "ChunkID", "1635017060");
            m.set ("Cue" + n + "Offset", juce::String ((juce::int64)points[i].offset));
            m.set ("CueLabel" + n + "Identifier", juce::String (points[i].identifier));
            m.set ("CueLabel" + n + "Text", points[i].label);
        }
        return m;
    }

    // Builds an iXML document with count tracks whose CHANNEL_INDEX, INTERLEAVE_INDEX and name all
    // run from 1, with FILE_SET_INDEX B and TOTAL_FILES 2 so that a rewrite to A and 1 is visible.
    // With tracksOnOwnLines false the TRACK elements follow one another with no line break between
    // them.
    juce::String ixmlWithTracks (int count, bool tracksOnOwnLines = true)
    {
        juce::String x =
            "<?xml "
            "version=\"1.0\"?>\r\n<BWFXML>\r\n\t<SPEED>\r\n\t\t<FILE_SET_INDEX>B</FILE_SET_INDEX>\r\n\t</SPEED>\r\n"
            "\t<HISTORY>\r\n\t\t<TOTAL_FILES>2</TOTAL_FILES>\r\n\t</HISTORY>\r\n\t<TRACK_LIST>\r\n\t\t<TRACK_COUNT>" +
            juce::String (count) + "</TRACK_COUNT>";
        for (int i = 1; i <= count; ++i)
            x << (tracksOnOwnLines ? "\r\n\t\t" : "") << "<TRACK>\r\n\t\t\t<CHANNEL_INDEX>" << i
              << "</CHANNEL_INDEX>\r\n\t\t\t<INTERLEAVE_INDEX>" << i << "</INTERLEAVE_INDEX>\r\n\t\t\t<NAME>Tr" << i
              << "</NAME>\r\n\t\t</TRACK>";
        x << "\r\n\t</TRACK_LIST>\r\n</BWFXML>\r\n";
        return x;
    }

    // Counts occurrences of what, restarting each search one character after the previous hit, so
    // overlapping matches count too; returns 0 when what never appears.
    int countOf (const juce::String& text, const juce::String& what)
    {
        int n = 0;
        for (int p = text.indexOf (what); p >= 0; p = text.indexOf (p + 1, what))
            ++n;
        return n;
    }
} // namespace

TEST (MetadataWriter, CodingHistoryRewrite)
{
    for (const auto& c : historyCases)
    {
        const auto result = MetadataWriter::rewriteCodingHistory (c.history, c.target, c.fromRecorder, c.correctionOn);
        EXPECT_EQ (result, juce::String (c.expected)) << c.name;
    }
}

// A full recorder history must come back at its exact length for every target and both correction
// states, which is what lets its fixed-width fields be overwritten in place.
TEST (MetadataWriter, RecorderHistoryKeepsItsLength)
{
    const juce::String history = "A=PCM,F=48000,W=24,M=stereo,T=Q8-XT;Rec Mode=FuMa;        Mic Position=Upright;"
                                 "Correction Filter=Off ;";
    // Six targets times two correction states gives twelve checks; formatNames labels a failure
    // with its target.
    for (auto target : {Binaural, Stereo, Surround, CustomStereo, FuMa, AmbiX})
        for (bool on : {false, true})
            EXPECT_EQ (MetadataWriter::rewriteCodingHistory (history, target, true, on).length (), history.length ())
                << formatNames[(int)target];
}

TEST (MetadataWriter, DescriptionTrackLists)
{
    for (const auto& c : descriptionCases)
        EXPECT_EQ (MetadataWriter::rewriteDescription (c.description, c.target, c.fromRecorder),
                   juce::String (c.expected))
            << c.name;
}

// fitDescription cuts to at most 256 UTF-8 bytes and never splits a character. From the cases: 255
// "y" plus the two-byte "é" needs 257 bytes, so "é" is dropped and 255 bytes remain; 254 "y" plus
// "é" fills exactly 256 and keeps it.
TEST (MetadataWriter, LongDescriptionKeepsItsTrackListAndLosesTheEndOfItsNote)
{
    // A family source's 5.1 list is 81 bytes; with a header of 170 the note starts at byte 257.
    const auto prefix = juce::String::repeatedString ("x", 168) + "\r\n";
    // The family 5.1 list as rewriteDescription writes it: 13 + 13 + 13 + 14 + 14 + 14 = 81 bytes,
    // so 170 + 81 = 251 bytes precede "zNOTE=", and the cut at 256 keeps "zNOTE" without its "="
    // or text.
    const juce::String list51 =
        "zTRK3=Front\r\nzTRK4=Front\r\nzTRK5=Front\r\nzTRK6=Low Fr\r\nzTRK7=Back L\r\nzTRK8=Back R\r\n";
    // A two-byte UTF-8 character, used to straddle the 256-byte boundary.
    const auto e = juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const struct
    {
        const char* name;
        juce::String description;
        juce::String expected;
    } cases[] = {
        {"short descriptions stay whole", "zTRK1=W\r\nzNOTE=a", "zTRK1=W\r\nzNOTE=a"},
        {"the note goes before any track", prefix + list51 + "zNOTE=the note",
         (prefix + list51 + "zNOTE=the note").substring (0, 256)},
        {"exactly the field", juce::String::repeatedString ("y", 256), juce::String::repeatedString ("y", 256)},
        {"a character across the end is left out", juce::String::repeatedString ("y", 255) + e + "z",
         juce::String::repeatedString ("y", 255)},
        {"a character that ends the field stays", juce::String::repeatedString ("y", 254) + e + "z",
         juce::String::repeatedString ("y", 254) + e},
    };

    for (const auto& c : cases)
    {
        const auto fitted = MetadataWriter::fitDescription (c.description);
        EXPECT_EQ (fitted, c.expected) << c.name;
        // Whatever the input, the result fits the field.
        EXPECT_LE ((int)fitted.getNumBytesAsUTF8 (), 256) << c.name;
    }
    // The full rewrite followed by the fit must keep all six list entries, so only the note is
    // shortened.
    const auto whole = MetadataWriter::rewriteDescription (prefix + "zTRK3=W\r\nzNOTE=the note", Surround, false);
    EXPECT_TRUE (MetadataWriter::fitDescription (whole).contains (list51)) << "all six 5.1 entries";
}

// Cues are kept when start <= offset <= end, shifted back by start and renumbered from 1. Worked
// numbers: for [1000, 2000] the cues at 1500 and 2000 become 500 and 1000; for [-36, 540] the cue
// at 500 becomes 536; a start of 2^33 lies past every 32-bit offset, so nothing is kept.
TEST (MetadataWriter, CuesAreCutToTheRangeAndRenumbered)
{
    struct Case
    {
        const char* name;
        juce::int64 start, end;
        std::vector<juce::uint32> expectedOffsets;
    };
    const Case cases[] = {
        {"both ends included", 1000, 2000, {500, 1000}},
        {"whole file", 0, 4800, {500, 1500, 2000}},
        {"a start before the file keeps the cues after it", -36, 540, {536}},
        {"a start before the file with nothing inside", -36, 92, {}},
        {"a start far beyond 32 bits", juce::int64 (1) << 33, (juce::int64 (1) << 33) + 100, {}},
        {"nothing inside", 2001, 3000, {}},
    };

    const auto points = cues ({500, 1500, 2000});
    for (const auto& c : cases)
    {
        // A fresh table per case, since rewriteCuePoints changes m in place.
        auto m = cueMetadata (points);
        MetadataWriter::rewriteCuePoints (m, points, c.start, c.end);

        const auto kept = (int)c.expectedOffsets.size ();
        EXPECT_EQ (m["NumCuePoints"], juce::String (kept)) << c.name;
        EXPECT_EQ (m["NumCueLabels"], juce::String (kept)) << c.name;
        for (int i = 0; i < kept; ++i)
        {
            const juce::String n (i);
            // Identifiers restart at 1 in the kept order, and Order follows the new offset because
            // cueMetadata set it equal to the old one.
            EXPECT_EQ (m["Cue" + n + "Identifier"], juce::String (i + 1)) << c.name;
            EXPECT_EQ (m["Cue" + n + "Offset"], juce::String ((int)c.expectedOffsets[(size_t)i])) << c.name;
            EXPECT_EQ (m["Cue" + n + "Order"], juce::String ((int)c.expectedOffsets[(size_t)i])) << c.name;
            EXPECT_EQ (m["CueLabel" + n + "Identifier"], juce::String (i + 1)) << c.name;
            // Labels keep their text, which still names the absolute position: new offset plus
            // start.
            EXPECT_EQ (m["CueLabel" + n + "Text"],
                       "cue at " + juce::String ((juce::int64)c.expectedOffsets[(size_t)i] + c.start))
                << c.name;
        }
        // Entries from index kept up to the three originals must be removed, not left behind with
        // stale values.
        for (int i = kept; i < 3; ++i)
        {
            const juce::String n (i);
            for (auto* key : {"Identifier", "Order", "ChunkID", "Offset"})
                EXPECT_FALSE (m.containsKey ("Cue" + n + key)) << c.name << " index " << i << " " << key;
            EXPECT_FALSE (m.containsKey ("CueLabel" + n + "Text")) << c.name;
            EXPECT_FALSE (m.containsKey ("CueLabel" + n + "Identifier")) << c.name;
        }
    }
}

// Checks that per-cue extras move with their cue when indexes and identifiers change: ChunkStart
// and BlockStart follow the index, notes and regions follow the identifier, and those whose cue is
// dropped disappear.
TEST (MetadataWriter, CueFieldsNotesAndRegionsFollowTheirCue)
{
    // Cues 11, 22, 33 at 500, 1500, 2000; the range [1000, 2000] keeps 22 and 33 as 1 and 2.
    std::vector<CuePoint> points{{11, 500, "a"}, {22, 1500, "b"}, {33, 2000, "c"}};
    auto m = cueMetadata (points);
    for (int i = 0; i < 3; ++i)
    {
        m.set ("Cue" + juce::String (i) + "ChunkStart", juce::String (100 + i));
        m.set ("Cue" + juce::String (i) + "BlockStart", juce::String (200 + i));
    }
    // An Order that differs from the offset comes through unchanged ("9" ends up on Cue0), while
    // Cue2's Order, equal to its offset 2000, moves with it to 1000.
    m.set ("Cue1Order", "9");
    // The notes are out of cue order; the expected output keeps this order, 33's note before 22's,
    // with identifiers mapped 33 to 2 and 22 to 1.
    const juce::StringArray notes{"33", "note of 33", "11", "note of 11", "22", "note of 22"};
    m.set ("NumCueNotes", "3");
    for (int i = 0; i < 3; ++i)
    {
        m.set ("CueNote" + juce::String (i) + "Identifier", notes[2 * i]);
        m.set ("CueNote" + juce::String (i) + "Text", notes[2 * i + 1]);
    }
    // Regions: of 22 past the range's end, of 11 (dropped), of 33 at the range's very end.
    const struct
    {
        const char* identifier;
        const char* length;
    } regions[] = {{"22", "900"}, {"11", "50"}, {"33", "5"}};
    // Region lengths are cut at the range end: 22 sits at 1500 with length 900, reaching 2400, so
    // it is cut to 2000 - 1500 = 500; 33 sits at 2000 itself, so its length becomes 0. Purpose and
    // text travel with the region unchanged.
    m.set ("NumCueRegions", "3");
    for (int i = 0; i < 3; ++i)
    {
        const auto p = "CueRegion" + juce::String (i);
        m.set (p + "Identifier", regions[i].identifier);
        m.set (p + "SampleLength", regions[i].length);
        m.set (p + "Purpose", juce::String (1000 + i));
        m.set (p + "Text", "region " + juce::String (regions[i].identifier));
    }

    MetadataWriter::rewriteCuePoints (m, points, 1000, 2000);

    const std::pair<const char*, const char*> expected[] = {
        {"Cue0ChunkStart", "101"},
        {"Cue0BlockStart", "201"},
        {"Cue0Order", "9"},
        {"Cue1ChunkStart", "102"},
        {"Cue1BlockStart", "202"},
        {"Cue1Order", "1000"},
        {"NumCueNotes", "2"},
        {"CueNote0Identifier", "2"},
        {"CueNote0Text", "note of 33"},
        {"CueNote1Identifier", "1"},
        {"CueNote1Text", "note of 22"},
        {"NumCueRegions", "2"},
        {"CueRegion0Identifier", "1"},
        {"CueRegion0SampleLength", "500"},
        {"CueRegion0Purpose", "1000"},
        {"CueRegion0Text", "region 22"},
        {"CueRegion1Identifier", "2"},
        {"CueRegion1SampleLength", "0"},
        {"CueRegion1Purpose", "1002"},
        {"CueRegion1Text", "region 33"},
    };
    // Each expected key is looked up on its own, so the order of keys in m does not matter.
    for (const auto& [key, value] : expected)
        EXPECT_EQ (m[key], juce::String (value)) << key;
    // The third slot of each table held an entry that is now gone and must not linger.
    for (auto* gone : {"Cue2ChunkStart", "CueNote2Identifier", "CueNote2Text", "CueRegion2Identifier",
                       "CueRegion2SampleLength", "CueRegion2Purpose", "CueRegion2Text"})
        EXPECT_FALSE (m.containsKey (gone)) << gone;

    // No cue kept: no note or region either.
    auto none = m;
    MetadataWriter::rewriteCuePoints (none, {{1, 5, ""}}, 1000, 2000);
    EXPECT_EQ (none["NumCueNotes"], "0");
    EXPECT_EQ (none["NumCueRegions"], "0");
}

// The time reference is raised by the range start and stored as a decimal string. Worked numbers:
// 172800000 + 48000 = 172848000; a value past 32 bits still adds exactly; a negative start lowers
// it (1000 - 24 = 976) but stops at 0 (10 - 24 gives 0); a missing key is created only when the
// start is nonzero.
TEST (MetadataWriter, TimeReferenceMovesWithTheRangeStart)
{
    const struct
    {
        const char* source; // nullptr: no such key
        juce::int64 start;
        const char* expected; // nullptr: no such key
    } cases[] = {
        {"172800000", 0, "172800000"},
        {"172800000", 48000, "172848000"},
        {"4294967300", 1000, "4294968300"}, // past 32 bits
        {nullptr, 480, "480"},
        {nullptr, 0, nullptr},
        {"1000", -24, "976"},
        {"10", -24, "0"},
        // The reader shows the field's top bit as a sign; the writer takes it back the same way.
        {"-2", 1, "-1"},
    };
    for (const auto& c : cases)
    {
        juce::StringPairArray m;
        if (c.source != nullptr)
            m.set ("bwav time reference", c.source);
        MetadataWriter::shiftTimeReference (m, c.start);
        // Whether the key exists is checked separately, since reading a missing key also yields an
        // empty string.
        EXPECT_EQ (m.containsKey ("bwav time reference"), c.expected != nullptr) << c.source << " + " << c.start;
        EXPECT_EQ (m["bwav time reference"], juce::String (c.expected != nullptr ? c.expected : ""))
            << c.source << " + " << c.start;
    }

    // make applies the same shift: the 64 passed after the target is the range start, giving 1000
    // + 64 = 1064.
    juce::StringPairArray source;
    source.set ("bwav time reference", "1000");
    EXPECT_EQ (MetadataWriter::make (source, true, {}, {}, Stereo, 64, 128, false)["bwav time reference"], "1064");
}

// The last argument names the microphone position used, and rewriteCodingHistory writes it into
// the history. The cases show it replacing the value of "Mic Position=" or, in upper case,
// "MICPOSITION=", appended after the correction field when neither key exists, followed by an
// inserted semicolon when the key had none, and nothing written for MicPosition::Unknown.
TEST (MetadataWriter, HistoryNamesTheMicrophonePositionUsed)
{
    const struct
    {
        const char* history;
        MicPosition used;
        const char* expected;
    } cases[] = {
        {"Rec Mode=Ambisonics A;        ", MicPosition::Endfire,
         "Rec Mode=FuMa;        Correction Filter=Off Mic Position=Endfire;"},
        {"Mic Position=Upright;X", MicPosition::UpsideDown, "Mic Position=Upside Down;XCorrection Filter=Off "},
        {"MICPOSITION=UPRIGHT;", MicPosition::EndfireInvert, "MICPOSITION=ENDFIREINVERT;Correction Filter=Off "},
        {"Mic Position=Upside Down;MICPOSITION=ENDFIRE;", MicPosition::Endfire,
         "Mic Position=Endfire;MICPOSITION=ENDFIRE;Correction Filter=Off "},
        {"Mic Position=Upright;MICPOSITION=upright;", MicPosition::Upright,
         "Mic Position=Upright;MICPOSITION=upright;Correction Filter=Off "},
        {"Mic Position=Upright", MicPosition::Endfire, "Mic Position=Endfire;UprightCorrection Filter=Off "},
        {"Mic Position=Upright;", MicPosition::Unknown, "Mic Position=Upright;Correction Filter=Off "},
        {"Rec Mode=Ambisonics A;Correction Filter=On;Mic Position=Endfire;", MicPosition::Upright,
         "Rec Mode=FuMa;        Correction Filter=Off ic Position=Endfire;Mic Position=Upright;"},
    };
    // In the last case the four-character correction value lands on "On;M", so the old position
    // entry loses its first letter and a fresh "Mic Position=Upright;" is appended.
    for (const auto& c : cases)
        EXPECT_EQ (MetadataWriter::rewriteCodingHistory (c.history, FuMa, true, false, c.used),
                   juce::String (c.expected))
            << c.history;
}

// rewriteIXML must leave as many TRACK elements as the target has channels, with TRACK_COUNT to
// match, CHANNEL_INDEX counting from 3, INTERLEAVE_INDEX from 1 and the target's own channel
// names, whether the source had more tracks or fewer. It also sets TOTAL_FILES to 1 and
// FILE_SET_INDEX to A, and the result must still parse as XML.
TEST (MetadataWriter, IXMLTracksFollowTheTarget)
{
    struct Case
    {
        const char* name;
        int sourceTracks;
        FileFormat target;
        juce::StringArray names;
    };
    const Case cases[] = {
        {"six tracks to stereo", 6, Stereo, {"L", "R"}},
        {"two tracks to AmbiX", 2, AmbiX, {"W", "Y", "Z", "X"}},
        {"four tracks to 5.1",
         4,
         Surround,
         {"Front Left", "Front Right", "Front Center", "Low Frequency", "Back Left", "Back Right"}},
        {"four tracks to FuMa", 4, FuMa, {"W", "X", "Y", "Z"}},
        {"eight tracks to stereo", 8, Stereo, {"L", "R"}},
        {"eight tracks to 5.1",
         8,
         Surround,
         {"Front Left", "Front Right", "Front Center", "Low Frequency", "Back Left", "Back Right"}},
        {"seven tracks on one line to AmbiX", 7, AmbiX, {"W", "Y", "Z", "X"}},
    };

    for (const auto& c : cases)
    {
        // Seven tracks is the case built without line breaks between elements, so removal cannot
        // rely on them.
        const auto x = MetadataWriter::rewriteIXML (ixmlWithTracks (c.sourceTracks, c.sourceTracks != 7), c.target);
        EXPECT_EQ (getIXMLTagValue (x, "TRACK_COUNT", 0), juce::String (c.names.size ())) << c.name;
        EXPECT_EQ (getIXMLTagValue (x, "TOTAL_FILES", 0), "1") << c.name;
        EXPECT_EQ (getIXMLTagValue (x, "FILE_SET_INDEX", 0), "A") << c.name;
        EXPECT_EQ (countOf (x, "<TRACK>"), c.names.size ()) << c.name << "\n" << x;
        EXPECT_EQ (countOf (x, "</TRACK>"), c.names.size ()) << c.name;
        for (int k = 0; k < c.names.size (); ++k)
        {
            // The third argument picks which occurrence of the tag is read, counting from 0.
            EXPECT_EQ (getIXMLTagValue (x, "CHANNEL_INDEX", k), juce::String (k + 3)) << c.name;
            EXPECT_EQ (getIXMLTagValue (x, "INTERLEAVE_INDEX", k), juce::String (k + 1)) << c.name;
            EXPECT_EQ (getIXMLTagValue (x, "NAME", k), c.names[k]) << c.name;
        }
        EXPECT_TRUE (x.contains ("</TRACK_LIST>\r\n</BWFXML>")) << c.name;
        EXPECT_NE (juce::parseXML (x), nullptr) << c.name << ": still well-formed";
    }
}

// With TRACK_COUNT 4 and a stereo target two tracks would go: the third goes with its end tag, but
// the fourth has no "</TRACK>", so removal stops there and keeps it as the last of three.
TEST (MetadataWriter, SurplusTrackWithoutItsEndTagEndsTheRemoval)
{
    const juce::String x = "<TRACK_COUNT>4</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX></TRACK>"
                           "<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX></TRACK><TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX>"
                           "</TRACK><TRACK><CHANNEL_INDEX>4</CHANNEL_INDEX>";
    const auto rewritten = MetadataWriter::rewriteIXML (x, Stereo);
    EXPECT_EQ (countOf (rewritten, "<TRACK>"), 3) << "the third goes, the unterminated fourth stays\n" << rewritten;
    EXPECT_EQ (getIXMLTagValue (rewritten, "CHANNEL_INDEX", 2), "4") << rewritten;
    EXPECT_TRUE (rewritten.endsWith ("<TRACK><CHANNEL_INDEX>4</CHANNEL_INDEX>")) << rewritten;
}

// encodeIXML gives a hex string of lower-case digits and spaces, and decodeIXML turns it back into
// bytes: the text's UTF-8 followed by zero bytes up to 5226, or just the text when it is longer
// (6001 bytes stay 6001). Empty text still yields 5226 zero bytes.
TEST (MetadataWriter, IXMLIsEncodedToAtLeastTheChunkSize)
{
    const struct
    {
        juce::String text;
        int expectedBytes;
    } cases[] = {{{}, 5226},
                 {juce::String (juce::CharPointer_UTF8 ("<BWFXML>\xc3\xa9</BWFXML>")), 5226},
                 {juce::String::repeatedString ("a", 6001), 6001}};

    for (const auto& c : cases)
    {
        const auto hex = MetadataWriter::encodeIXML (c.text);
        EXPECT_TRUE (hex.containsOnly ("0123456789abcdef "));
        const auto bytes = MetadataWriter::decodeIXML (hex);
        ASSERT_EQ ((int)bytes.getSize (), c.expectedBytes);
        // The comparison runs over the UTF-8 length, so the two-byte "é" in the second case checks
        // the encoding as well.
        const auto utf8 = (int)c.text.getNumBytesAsUTF8 ();
        EXPECT_EQ (juce::String::fromUTF8 ((const char*)bytes.getData (), utf8), c.text);
        for (int i = utf8; i < c.expectedBytes; ++i)
            ASSERT_EQ (bytes[(size_t)i], 0);
    }
}

// make copies keys it does not rewrite, applies each rewrite to the history and description, and
// stores the cue table and the encoded iXML. NumCuePoints comes out as "0" here, and the iXML
// decodes to 5226 bytes whose second NAME is the stereo "R".
TEST (MetadataWriter, MakeKeepsOtherKeysAndStoresEveryRewrite)
{
    juce::StringPairArray source;
    source.set ("bwav originator", "TREVANT Q8-XT");
    source.set ("bwav coding history", "M=multi ,Rec Mode=FuMa;        ");
    source.set ("bwav description", "zTRK1=W\r\nzNOTE=take");
    source.set ("bwav origination date", "2024-05-01");

    const auto m = MetadataWriter::make (source, true, {}, ixmlWithTracks (4), Stereo, 0, 128, true);
    EXPECT_EQ (m["bwav originator"], "TREVANT Q8-XT");
    EXPECT_EQ (m["bwav origination date"], "2024-05-01");
    // The final true passed to make shows up as "On  ", and "M=multi ," became "M=stereo," at the
    // same width.
    EXPECT_EQ (m["bwav coding history"], "M=stereo,Rec Mode=Stereo;      Correction Filter=On  ");
    EXPECT_EQ (m["bwav description"], "zTRK1=TrL\r\nzTRK2=TrR\r\nzNOTE=take");
    EXPECT_EQ (m["NumCuePoints"], "0");
    const auto ixml = MetadataWriter::decodeIXML (m["iXml"]);
    EXPECT_EQ ((int)ixml.getSize (), 5226);
    // fromUTF8 without a size reads up to the first zero byte, which is where the padding starts.
    EXPECT_EQ (getIXMLTagValue (juce::String::fromUTF8 ((const char*)ixml.getData ()), "NAME", 1), "R");
}

TEST (MetadataWriter, ArbitraryTextNeverBreaksTheRewrite)
{
    // Pieces of the real keys glued at random, with odd characters, so every search hits edges.
    const char* const pieces[] = {"Rec Mode=",
                                  "Ambisonics=",
                                  "M=",
                                  "Correction Filter=",
                                  ";",
                                  " ",
                                  "zTRK",
                                  "TRK",
                                  "TR",
                                  "zNOTE",
                                  "NOTE",
                                  "=",
                                  "\r\n",
                                  "<TRACK>",
                                  "</TRACK>",
                                  "<CHANNEL_INDEX>",
                                  "</CHANNEL_INDEX>",
                                  "<NAME>",
                                  "</NAME>",
                                  "<TRACK_COUNT>",
                                  "\t",
                                  "x",
                                  "\xc3\xa9"};
    // A fixed seed makes every run produce the same 3000 texts, so a failure can be reproduced;
    // each text has 0 to 39 pieces.
    juce::Random random (42);
    for (int round = 0; round < 3000; ++round)
    {
        juce::String text;
        for (int i = random.nextInt (40); --i >= 0;)
            text += juce::String (juce::CharPointer_UTF8 (pieces[random.nextInt ((int)std::size (pieces))]));

        // The target is any of eight values, so the checks below are properties that must hold for
        // each of them.
        const auto target = (FileFormat)random.nextInt (8);
        const bool recorder = random.nextBool ();
        const auto history = MetadataWriter::rewriteCodingHistory (text, target, recorder, random.nextBool ());
        // Every rewritten history carries a correction field, whatever the input.
        EXPECT_TRUE (history.contains ("Correction Filter=")) << text;

        const auto description = MetadataWriter::rewriteDescription (text, target, recorder);
        const auto fitted = MetadataWriter::fitDescription (description);
        EXPECT_LE ((int)fitted.getNumBytesAsUTF8 (), 256) << text;
        // The fit only cuts from the end, so the fitted text is a prefix of the full description.
        EXPECT_TRUE (description.startsWith (fitted)) << text;

        const auto hex = MetadataWriter::encodeIXML (MetadataWriter::rewriteIXML (text, target));
        // Even empty or broken iXML decodes to at least ixmlChunkBytes bytes.
        EXPECT_GE ((int)MetadataWriter::decodeIXML (hex).getSize (), MetadataWriter::ixmlChunkBytes);
    }
}
