/*
 * Runs OfflineRenderer and VLFile end to end: sources are built by makeWav in a ScratchFolder,
 * rendered or converted, read back with readWav, and compared frame by frame with AmbiProcessor
 * decodes of the same input. exportDecoded updates its range argument to the aligned range, so
 * tests check it afterwards. Failure paths must keep the destination's old bytes, leave no
 * temporary file and switch the shared audioOutputEnabled flag back on. Identity and file-size
 * limits change only inside forked children, and sndfile-info and mediainfo confirm that other
 * readers accept the files.
 */
#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "media/IXMLText.h"
#include "media/LiveOutputSuspension.h"
#include "media/MetadataWriter.h"
#include "media/OfflineRenderer.h"
#include "media/VLFile.h"
#include "media/VLFileDelegate.h"

#include "tests/support/RenderTestSupport.h"

#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace rendertest;

namespace
{
    // Allowed difference between a written float sample and the reference decode of the same
    // frame.
    constexpr float tolerance = 1.0e-6f;

    // Builds iXML whose tracks carry the given CHANNEL_INDEX values in order, with
    // INTERLEAVE_INDEX counting from 1 and each name "T" plus its channel index; the stereo-decode
    // test uses these indexes to place the ambisonic channels.
    juce::String ixmlTracks (std::initializer_list<int> channelIndexes)
    {
        juce::String x = "<?xml version=\"1.0\"?>\r\n<BWFXML>\r\n\t<TRACK_LIST>\r\n\t\t<TRACK_COUNT>" +
                         juce::String ((int)channelIndexes.size ()) + "</TRACK_COUNT>";
        int i = 1;
        for (auto c : channelIndexes)
            x << "\r\n\t\t<TRACK>\r\n\t\t\t<CHANNEL_INDEX>" << c << "</CHANNEL_INDEX>\r\n\t\t\t<INTERLEAVE_INDEX>"
              << i++ << "</INTERLEAVE_INDEX>\r\n\t\t\t<NAME>T" << c << "</NAME>\r\n\t\t</TRACK>";
        return x + "\r\n\t</TRACK_LIST>\r\n</BWFXML>\r\n";
    }

    // A bext object with the given history; the default description is a recorder-style list of
    // four zTRK entries followed by a zNOTE.
    juce::var bext (const juce::String& history, const juce::String& originator = "TREVANT Q8-XT",
                    const juce::String& description = "zTRK1=W\r\nzTRK2=X\r\nzTRK3=Y\r\nzTRK4=Z\r\nzNOTE=field take")
    {
        return object ({{"history", history}, {"originator", originator}, {"description", description}});
    }

    // Cue entries as [identifier, offset, label] arrays, identifiers from 1 and labels "marker"
    // plus the offset.
    juce::var cueList (std::initializer_list<int> offsets)
    {
        juce::Array<juce::var> list;
        int id = 1;
        for (auto o : offsets)
            list.add (juce::Array<juce::var>{id++, o, "marker " + juce::String (o)});
        return list;
    }

    // A recorder take with recorderHistory, iXML tracks 1 to 4 and cues at 500, 1500 and 2000;
    // 4800 frames unless told otherwise.
    juce::File recorderFuma (const juce::File& f, int frames = 4800)
    {
        return makeWav (f, object ({{"frames", frames},
                                    {"bext", bext (recorderHistory)},
                                    {"ixml", ixmlTracks ({1, 2, 3, 4})},
                                    {"cues", cueList ({500, 1500, 2000})}}));
    }

    /** Runs body in a child process (so process-wide limits and identities stay there); returns its exit code. */
    template <typename Body> int inChildProcess (Body&& body)
    {
        // In the child, _exit ends the process with body's result without running the parent's
        // destructors or atexit handlers; the parent waits and maps anything but a normal exit,
        // such as death by a signal, to 100.
        const auto pid = fork ();
        if (pid == 0)
            _exit (body ());
        int status = 0;
        waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 100;
    }

    // Raw bytes of the file, so a destination can be compared byte for byte before and after a
    // failed write.
    juce::MemoryBlock contents (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    // Asserts only the first expected.size () frames; actual may be longer because of chunk
    // padding.
    void expectNear (const juce::AudioBuffer<float>& actual, int channel, const std::vector<float>& expected,
                     const char* what)
    {
        ASSERT_GE (actual.getNumSamples (), (int)expected.size ()) << what;
        for (size_t j = 0; j < expected.size (); ++j)
            ASSERT_NEAR (actual.getSample (channel, (int)j), expected[j], tolerance)
                << what << " channel " << channel << " frame " << j;
    }
} // namespace

// alignRange stretches a range to whole 64-frame chunks, moving the end and moving the start back
// only when the end would pass the file. Worked numbers: 0..100 needs 128 frames, so the end
// becomes 128; 900..1000 in a 1000-frame file cannot grow past 1000, so the start moves to 1000 -
// 128 = 872; 5..6 becomes 5..69. When the start cannot move far enough either, as 10..1000 needing
// 1024 frames, the end goes past the file to 1034.
TEST (OfflineRender, RangeIsAlignedToWholeChunks)
{
    constexpr auto top = std::numeric_limits<juce::int64>::max ();
    const struct
    {
        juce::int64 start, end, fileLength, expectedStart, expectedEnd;
    } cases[] = {
        {0, 100, 1000, 0, 128},
        {900, 1000, 1000, 872, 1000},
        {0, 64, 1000, 0, 64},
        {5, 6, 1000, 5, 69},
        {40, 100, 100, 36, 100},
        // The start would have to move before frame 0: the end moves past the file instead.
        {10, 1000, 1000, 10, 1034},
        {0, 96010, 96010, 0, 96064},
        {20, 90, 90, 20, 148},
        // Near the largest 64-bit position: no sum may overflow.
        {top - 100, top - 50, top, top - 100, top - 36},
        {top - 100, top - 10, top, top - 138, top - 10},
        {0, top, top, 0, top - 63},
        {5, top - 10, top, 5, top - 58},
    };
    // Near the top of int64: top - 100..top - 10 needs 128 frames, so the start moves to top -
    // 138. When a whole-chunk length covering the request cannot be represented (0..top), the
    // length is the largest multiple of 64 instead, top - 63, and 5..top - 10 ends at 5 + top - 63
    // = top - 58.
    for (const auto& c : cases)
    {
        const auto r = OfflineRenderer::alignRange ({c.start, c.end}, c.fileLength);
        EXPECT_EQ (r.start, c.expectedStart) << c.start << ".." << c.end;
        EXPECT_EQ (r.end, c.expectedEnd) << c.start << ".." << c.end;
    }
}

TEST (OfflineRender, WholeFileExportStartsAtFrameZeroAndKeepsEveryCue)
{
    // 96,010 frames: 54 frames short of whole chunks.
    ScratchFolder scratch;
    // Cues on the first frame, in the middle and on the last frame, 96009; all three keep their
    // offsets because the aligned range starts at 0.
    const auto source =
        makeWav (scratch.file ("take.wav"),
                 object ({{"frames", 96010}, {"bext", bext (recorderHistory)}, {"cues", cueList ({0, 50000, 96009})}}));
    VLFile file (source, false);
    AmbiProcessor dsp;
    dsp.prepare (1);
    VLFile::SampleRange range{0, 96010};
    const auto dest = scratch.file ("take_Stereo.wav");
    // The range comes back as 0..96064: 96010 frames round up to 1501 chunks, 54 frames past the
    // file's end.
    ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, Stereo, false, range).wasOk ());
    EXPECT_EQ (range.start, 0);
    EXPECT_EQ (range.end, 96064);

    const auto out = readWav (dest);
    ASSERT_EQ (out.samples.getNumSamples (), 96064);
    EXPECT_EQ (out.metadata["NumCuePoints"], "3");
    EXPECT_EQ (out.metadata["Cue0Offset"], "0");
    EXPECT_EQ (out.metadata["Cue1Offset"], "50000");
    EXPECT_EQ (out.metadata["Cue2Offset"], "96009");

    // Frame j of the file is frame j of the export; the padding after the end is silent.
    const auto in = readWav (source);
    // The sampled frames cover the first frame, the end of the first chunk, a cue and the last
    // real frame, each decoded with the static decodeStereo.
    for (int j : {0, 1, 63, 50000, 96009})
    {
        float frame[4], decoded[6]{};
        for (int k = 0; k < 4; ++k)
            frame[k] = in.samples.getSample (k, j);
        AmbiProcessor::decodeStereo (frame, decoded, 1);
        EXPECT_NEAR (out.samples.getSample (0, j), decoded[0], tolerance) << "frame " << j;
        EXPECT_NEAR (out.samples.getSample (1, j), decoded[1], tolerance) << "frame " << j;
    }
    // The 54 frames from 96010 are exactly the padding.
    EXPECT_EQ (out.samples.getMagnitude (96010, 54), 0.0f);
}

// Ranges that begin before frame 0 or at or past the file's end are refused with "outside the
// recording" and leave the destination alone; an end past the file is cut to it. Worked numbers:
// 0..top is cut to 0..1000 and aligned to 1024 frames, which must run past the file since the
// start cannot move; 900..5000 is cut to 900..1000 and becomes 872..1000.
TEST (OfflineRender, RangesOutsideTheRecordingAreRefusedOrCut)
{
    ScratchFolder scratch;
    const auto source = recorderFuma (scratch.file ("fuma.wav"), 1000);
    constexpr auto top = std::numeric_limits<juce::int64>::max ();
    constexpr auto bottom = std::numeric_limits<juce::int64>::min ();
    const struct
    {
        juce::int64 start, end;
        bool written;
        juce::int64 expectedStart, expectedEnd;
    } cases[] = {
        {-5, 100, false, 0, 0},  {1000, 1100, false, 0, 0},    {bottom, 100, false, 0, 0}, {top - 5, top, false, 0, 0},
        {0, top, true, 0, 1024}, {900, 5000, true, 872, 1000}, {bottom, top, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        const auto dest = scratch.file ("out.wav");
        // Rewritten every case, so a refusal is checked against this very call.
        dest.replaceWithText ("precious");
        VLFile file (source, false);
        AmbiProcessor dsp;
        dsp.prepare (1);
        VLFile::SampleRange range{c.start, c.end};
        const auto result = OfflineRenderer (file, dsp).exportDecoded (dest, Stereo, false, range);
        EXPECT_EQ (result.wasOk (), c.written) << c.start << ".." << c.end << " " << result.getErrorMessage ();
        if (c.written)
        {
            EXPECT_EQ (range.start, c.expectedStart);
            EXPECT_EQ (range.end, c.expectedEnd);
            // The written length must match the range as updated by the export.
            EXPECT_EQ (readWav (dest).samples.getNumSamples (), (int)(c.expectedEnd - c.expectedStart));
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage ().contains ("outside the recording")) << result.getErrorMessage ();
            EXPECT_EQ (dest.loadFileAsString (), "precious");
        }
    }
}

TEST (OfflineRender, FumaToAmbixAndBackIsBitExact)
{
    // Each step rounds to the nearest step of the file, so the way back lands on the very integers it
    // started from; rounding down would lose one step in most samples.
    ScratchFolder scratch;
    for (int bits : {16, 24})
    {
        // A FuMa recording at 0.7 amplitude, generated at each bit depth.
        const auto fuma = makeWav (
            scratch.file ("fuma" + juce::String (bits) + ".wav"),
            object (
                {{"frames", 20000}, {"bits", bits}, {"amplitude", 0.7}, {"bext", bext ("Rec Mode=FuMa;        ")}}));
        const auto ambix = scratch.file ("ambix" + juce::String (bits) + ".wav");
        const auto back = scratch.file ("back" + juce::String (bits) + ".wav");
        {
            VLFile file (fuma, false);
            AmbiProcessor dsp;
            dsp.prepare (1);
            // The block ends the first file's and renderer's lifetime before ambix is opened as a
            // source.
            ASSERT_TRUE (OfflineRenderer (file, dsp).convertTo (ambix, AmbiX, false).wasOk ());
        }
        {
            VLFile file (ambix, false);
            // The converted file must be recognised as AmbiX from its own metadata, or the way
            // back would start from the wrong convention.
            ASSERT_EQ (file.info.format, AmbiX);
            AmbiProcessor dsp;
            dsp.prepare (1);
            ASSERT_TRUE (OfflineRenderer (file, dsp).convertTo (back, FuMa, false).wasOk ());
        }

        const auto in = readWav (fuma);
        const auto out = readWav (back);
        ASSERT_EQ (out.bits, (unsigned)bits);
        ASSERT_EQ (out.samples.getNumSamples (), 20000);
        // Counts exact mismatches over all four channels and 20000 frames; bit-exact means zero.
        int differing = 0;
        for (int c = 0; c < 4; ++c)
            for (int j = 0; j < 20000; ++j)
                differing += out.samples.getSample (c, j) != in.samples.getSample (c, j) ? 1 : 0;
        EXPECT_EQ (differing, 0) << bits << "-bit";
    }
}

// Cancellation is checked between blocks: the progress callback sets the flag after the first
// block, so exactly one report arrives and the result fails with cancelledMessage. Both the export
// and the conversion must leave dest with its old text and the folder with only that file.
TEST (OfflineRender, CancelledRenderLeavesNothingBehind)
{
    ScratchFolder scratch;
    const auto source = recorderFuma (scratch.file ("fuma.wav"), 48000);
    const auto folder = scratch.file ("out");
    folder.createDirectory ();
    const auto dest = folder.getChildFile ("dest.wav");
    dest.replaceWithText ("old export");

    // The same destination serves both runs, since neither may replace it.
    for (const bool isExport : {true, false})
    {
        // Set from the progress report after the first block: the render stops between blocks.
        std::atomic<bool> cancel{false};
        int blocks = 0;
        VLFile file (source, false);
        AmbiProcessor dsp;
        dsp.prepare (1);
        OfflineRenderer renderer (file, dsp);
        renderer.setCancelFlag (&cancel);
        const auto progress = [&] (double)
        {
            ++blocks;
            cancel = true;
        };
        VLFile::SampleRange range{0, 48000};
        const auto result = isExport ? renderer.exportDecoded (dest, Binaural, false, range, progress)
                                     : renderer.convertTo (dest, AmbiX, false, progress);
        EXPECT_TRUE (result.failed ()) << isExport;
        EXPECT_EQ (result.getErrorMessage (), OfflineRenderer::cancelledMessage);
        EXPECT_EQ (blocks, 1);
    }
    EXPECT_EQ (dest.loadFileAsString (), "old export");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary left";
}

// Cues are moved by the aligned start and dropped when outside it. Worked numbers: 0..100 becomes
// 0..128 and keeps only the cue at 100; 900..1000 becomes 872..1000 and keeps 880 and 990 as 8 and
// 118. Each output is 128 frames of two 24-bit channels.
TEST (OfflineRender, ExportWritesTheAlignedRangeAndItsCues)
{
    ScratchFolder scratch;
    const auto source =
        makeWav (scratch.file ("short.wav"),
                 object ({{"frames", 1000}, {"bext", bext (recorderHistory)}, {"cues", cueList ({100, 880, 990})}}));
    const struct
    {
        juce::int64 start, end, expectedStart, expectedEnd;
        juce::StringArray cueOffsets;
    } cases[] = {{0, 100, 0, 128, {"100"}}, {900, 1000, 872, 1000, {"8", "118"}}};

    for (const auto& c : cases)
    {
        VLFile file (source, false);
        AmbiProcessor dsp;
        dsp.prepare (1);
        VLFile::SampleRange range{c.start, c.end};
        const auto dest = scratch.file ("out" + juce::String (c.start) + ".wav");
        ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, Stereo, false, range).wasOk ());
        EXPECT_EQ (range.start, c.expectedStart);
        EXPECT_EQ (range.end, c.expectedEnd);

        const auto out = readWav (dest);
        ASSERT_TRUE (out.ok);
        EXPECT_EQ (out.samples.getNumSamples (), 128);
        EXPECT_EQ (out.samples.getNumChannels (), 2);
        EXPECT_EQ (out.bits, 24u);
        EXPECT_EQ (out.metadata["NumCuePoints"], juce::String (c.cueOffsets.size ()));
        for (int i = 0; i < c.cueOffsets.size (); ++i)
            EXPECT_EQ (out.metadata["Cue" + juce::String (i) + "Offset"], c.cueOffsets[i]);
    }
}

// A source already in Stereo is copied sample for sample when exported as Stereo, whatever
// rotation dsp holds.
TEST (OfflineRender, DecodedSourceIsCopiedUnchanged)
{
    ScratchFolder scratch;
    // Loud enough to show a writer that scales by 2^31 - 1 (one step off above half scale).
    const auto source =
        makeWav (scratch.file ("stereo.wav"), object ({{"channels", 2}, {"frames", 3000}, {"amplitude", 1.0}}));
    VLFile file (source, false);
    ASSERT_EQ (file.info.format, Stereo);

    AmbiProcessor dsp;
    dsp.prepare (1);
    dsp.resetRotation (10, 20, 30); // must not matter
    VLFile::SampleRange range{100, 1000};
    const auto dest = scratch.file ("copy.wav");
    // The range comes back as 100..1060, 900 frames rounded up to 960, and the copy is compared
    // with the source from range.start on.
    ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, Stereo, true, range).wasOk ());

    const auto in = readWav (source);
    const auto out = readWav (dest);
    ASSERT_EQ (out.samples.getNumSamples (), (int)(range.end - range.start));
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < out.samples.getNumSamples (); ++j)
            ASSERT_EQ (out.samples.getSample (c, j), in.samples.getSample (c, (int)range.start + j)) << c << " " << j;
}

// The iXML channel indexes decide which file channels reach the stereo decoder: the ambisonic
// block is the tracks numbered 3 to 6, so with tracks 1 to 6 the decoder reads file channels 2 to
// 5, and when the list starts at 3 it reads from channel 0. Each source must be read as FuMa from
// its family-style history.
TEST (OfflineRender, StereoDecodeReadsTheAmbisonicChannels)
{
    ScratchFolder scratch;
    const struct
    {
        const char* name;
        int channels;
        juce::String ixml;
        int firstChannel;
    } cases[] = {
        {"four channels", 4, ixmlTracks ({3, 4, 5, 6}), 0},
        {"stereo pair before the ambisonics", 6, ixmlTracks ({1, 2, 3, 4, 5, 6}), 2},
        {"six channels from index 3", 6, ixmlTracks ({3, 4, 5, 6, 7, 8}), 0},
    };

    for (const auto& c : cases)
    {
        // The name includes the channel count, first channel and iXML hash, giving each case its
        // own source file.
        const auto source = makeWav (scratch.file (juce::String (c.channels) + "-" + juce::String (c.firstChannel) +
                                                   juce::String (c.ixml.hashCode ()) + ".wav"),
                                     object ({{"channels", c.channels},
                                              {"frames", 640},
                                              {"bext", bext ("Ambisonics=FuMa(Dual);", "other")},
                                              {"ixml", c.ixml}}));
        VLFile file (source, false);
        ASSERT_EQ (file.info.format, FuMa) << c.name;

        AmbiProcessor dsp;
        dsp.prepare (1);
        VLFile::SampleRange range{0, 640};
        const auto dest = scratch.file ("stereo.wav");
        ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, Stereo, false, range).wasOk ()) << c.name;

        const auto in = readWav (source);
        std::vector<float> left, right;
        for (int j = 0; j < 640; ++j)
        {
            float frame[4], decoded[6]{};
            for (int k = 0; k < 4; ++k)
                frame[k] = in.samples.getSample (c.firstChannel + k, j);
            AmbiProcessor::decodeStereo (frame, decoded, 1);
            left.push_back (decoded[0]);
            right.push_back (decoded[1]);
        }
        const auto out = readWav (dest);
        expectNear (out.samples, 0, left, c.name);
        expectNear (out.samples, 1, right, c.name);
    }
}

// A CustomStereo export follows the microphone angles but not the rotation: dsp is turned after
// settling, yet its output must equal an unrotated reference decoded frame by frame.
TEST (OfflineRender, CustomStereoUsesTheMicrophonesWithoutRotation)
{
    ScratchFolder scratch;
    const auto source = recorderFuma (scratch.file ("fuma.wav"), 2000);
    VLFile file (source, false);

    // Both processors get the same angles and the same silent blocks, so they start from the same
    // settled state before any audio arrives.
    auto settle = [] (AmbiProcessor& dsp)
    {
        dsp.prepare (1);
        dsp.setCustomStereoAngles (270, 0, 90, 0, 48000);
        float silence[64 * 4]{}, ignored[64 * 6]{};
        for (int i = 0; i < 12; ++i)
            dsp.decodeCustomStereo (silence, ignored, 64); // 768 frames: the 16 ms ramp at 48 kHz
    };

    AmbiProcessor dsp;
    settle (dsp);
    dsp.resetRotation (0, 0, 90);
    VLFile::SampleRange range{0, 1920};
    const auto dest = scratch.file ("custom.wav");
    ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, CustomStereo, false, range).wasOk ());

    AmbiProcessor reference;
    settle (reference);
    const auto in = readWav (source);
    std::vector<float> left, right;
    // range.end is still 1920 after the export because 0..1920 is already 30 whole chunks.
    for (int j = 0; j < (int)range.end; ++j)
    {
        float frame[4], decoded[6]{};
        for (int k = 0; k < 4; ++k)
            frame[k] = in.samples.getSample (k, j);
        reference.decodeCustomStereo (frame, decoded, 1);
        left.push_back (decoded[0]);
        right.push_back (decoded[1]);
    }
    const auto out = readWav (dest);
    expectNear (out.samples, 0, left, "left microphone");
    expectNear (out.samples, 1, right, "right microphone");
}

// Each case gives the expected four output channels per frame as a function of the four input
// channels, in the order the converted file stores them; all 1000 frames must match within
// tolerance.
TEST (OfflineRender, ConversionsWriteTheTargetConvention)
{
    ScratchFolder scratch;
    const struct
    {
        const char* name;
        const char* history;
        FileFormat target;
        std::function<void (const float* in, float* out)> expected;
    } cases[] = {
        {"A-format upright to AmbiX", "Rec Mode=Ambisonics A;        Mic Position=Upright;", AmbiX,
         [] (const float* a, float* o)
         {
             o[0] = (a[0] + a[1] + a[2] + a[3]) * 1.4125376f * 0.40831938f;
             o[1] = a[0] - a[1] + a[2] - a[3]; // Y
             o[2] = a[0] - a[1] - a[2] + a[3]; // Z
             o[3] = a[0] + a[1] - a[2] - a[3]; // X
         }},
        {"A-format endfire to FuMa", "Rec Mode=Ambisonics A;        Mic Position=Endfire;", FuMa,
         [] (const float* a, float* o)
         {
             o[0] = 0.40831938f * (a[0] + a[1] + a[2] + a[3]);
             o[1] = a[0] - a[1] - a[2] + a[3];
             o[2] = a[0] - a[1] + a[2] - a[3];
             o[3] = -a[0] - a[1] + a[2] + a[3];
         }},
        {"AmbiX to FuMa", "Rec Mode=AmbiX;        ", FuMa,
         [] (const float* a, float* o)
         {
             o[0] = a[0] * 0.70794576f;
             o[1] = a[3];
             o[2] = a[1];
             o[3] = a[2];
         }},
        {"FuMa to AmbiX", "Rec Mode=FuMa;        ", AmbiX,
         [] (const float* a, float* o)
         {
             // The reverse of the AmbiX-to-FuMa case: the channel order is undone and W is divided
             // by the same factor.
             o[0] = a[0] / 0.70794576f;
             o[1] = a[2];
             o[2] = a[3];
             o[3] = a[1];
         }},
    };

    for (const auto& c : cases)
    {
        // Every case reuses the same file names, overwriting the previous case's files.
        const auto source =
            makeWav (scratch.file ("source.wav"), object ({{"frames", 1000}, {"bext", bext (c.history)}}));
        VLFile file (source, false);
        AmbiProcessor dsp;
        dsp.prepare (1);
        const auto dest = scratch.file ("converted.wav");
        ASSERT_TRUE (OfflineRenderer (file, dsp).convertTo (dest, c.target, false).wasOk ()) << c.name;

        const auto in = readWav (source);
        const auto out = readWav (dest);
        ASSERT_EQ (out.samples.getNumChannels (), 4) << c.name;
        ASSERT_EQ (out.samples.getNumSamples (), 1000) << c.name;
        for (int j = 0; j < 1000; ++j)
        {
            float a[4], expected[4];
            for (int k = 0; k < 4; ++k)
                a[k] = in.samples.getSample (k, j);
            c.expected (a, expected);
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR (out.samples.getSample (k, j), expected[k], tolerance)
                    << c.name << " frame " << j << " channel " << k;
        }
    }
}

// Converting to the format the file is already in, or a decoded stereo file to AmbiX, returns
// false before anything is written, and live output stays on.
TEST (OfflineRender, ConversionToTheOwnFormatIsRefusedAndTouchesNothing)
{
    ScratchFolder scratch;
    const auto source = recorderFuma (scratch.file ("fuma.wav"));
    const auto dest = scratch.file ("dest.wav");
    dest.replaceWithText ("precious");

    VLFile file (source, false);
    EXPECT_FALSE (file.convertTo (dest, FuMa, false));
    EXPECT_EQ (dest.loadFileAsString (), "precious");
    EXPECT_TRUE (audioOutputEnabled.load ());

    const auto stereo = makeWav (scratch.file ("stereo.wav"), object ({{"channels", 2}}));
    VLFile decoded (stereo, false);
    EXPECT_FALSE (decoded.convertTo (dest, AmbiX, false));
    EXPECT_EQ (dest.loadFileAsString (), "precious");
}

// Two failures, each in a forked child, must both leave dest byte for byte as before and no
// temporary file in the folder.
TEST (OfflineRender, UnwritableDestinationFailsAndKeepsTheOldFile)
{
    ScratchFolder scratch;
    const auto source = recorderFuma (scratch.file ("fuma.wav"), 48000);
    const auto folder = scratch.file ("out");
    folder.createDirectory ();
    const auto dest = folder.getChildFile ("fuma_Stereo.wav");
    dest.replaceWithText ("old export");
    const auto before = contents (dest);

    // Read-only folder, as an unprivileged user (root writes anywhere).
    chmod (scratch.folder.getFullPathName ().toRawUTF8 (), 0755);
    // The child may run as another user, so the scratch folder must be searchable and the source
    // readable by everyone.
    chmod (source.getFullPathName ().toRawUTF8 (), 0644);
    chmod (folder.getFullPathName ().toRawUTF8 (), 0555);
    const int readOnly = inChildProcess (
        [&]
        {
            // Only root switches identity; exit code 3 reports that dropping privileges failed,
            // and the group is changed first because setgid no longer works once setuid has given
            // up root.
            if (getuid () == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
                return 3;
            VLFile file (source, false);
            VLFile::SampleRange range{0, 48000};
            return file.exportDecoded (dest, Stereo, false, range) ? 1 : (audioOutputEnabled ? 0 : 2);
        });
    // Restored before the expectations, so a failing check cannot leave the folder read-only for
    // the scratch cleanup.
    chmod (folder.getFullPathName ().toRawUTF8 (), 0755);
    EXPECT_EQ (readOnly, 0) << "1: reported success, 2: live output left off, 3: could not drop privileges";

    // The disk fills up half way (a file size limit stands in for a full disk).
    const int diskFull = inChildProcess (
        [&]
        {
            // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of killing
            // the child. 48000 frames of two 24-bit channels need 288000 bytes, well over the 64
            // KiB limit, so the render fails part way.
            std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit{64 * 1024, 64 * 1024};
            setrlimit (RLIMIT_FSIZE, &limit);
            VLFile file (source, false);
            AmbiProcessor dsp;
            dsp.prepare (1);
            VLFile::SampleRange range{0, 48000};
            const auto result = OfflineRenderer (file, dsp).exportDecoded (dest, Stereo, false, range);
            // 0 only for a reported failure that carries a message.
            return result.failed () && result.getErrorMessage ().isNotEmpty () ? 0 : 1;
        });
    EXPECT_EQ (diskFull, 0);

    EXPECT_EQ (contents (dest), before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary left";
}

// Checks that exports are readable by JUCE, by sndfile-info, by mediainfo and by VLFile itself,
// with the rewritten bext, the cut cues, the iXML chunk and the channel layout.
TEST (OfflineRender, ProducedFilesReadBackEverywhere)
{
    ScratchFolder scratch;
    const auto source = recorderFuma (scratch.file ("take.wav"), 4800);
    VLFile file (source, false);
    AmbiProcessor dsp;
    dsp.prepare (1);

    VLFile::SampleRange range{1000, 2000};
    const auto binaural = scratch.file ("take_Binaural.wav");
    ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (binaural, Binaural, false, range).wasOk ());
    // 1000..2000 aligns to 1000..2024, 16 chunks.
    ASSERT_EQ (range.end - range.start, 1024);
    const auto surround = scratch.file ("take_51ch.wav");
    VLFile::SampleRange whole{0, 4800};
    ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (surround, Surround, true, whole).wasOk ());

    // JUCE's reader.
    const auto out = readWav (binaural);
    ASSERT_TRUE (out.ok);
    EXPECT_EQ (out.metadata["bwav coding history"],
               "A=PCM,F=48000,W=24,M=stereo,=Q8-XT;Rec Mode=Binaural;    Mic Position=Upright;Correction Filter=Off ");
    EXPECT_EQ (out.metadata["bwav description"], "zTRK1=TrL\r\nzTRK2=TrR\r\nzNOTE=field take");
    EXPECT_EQ (out.metadata["bwav originator"], "TREVANT Q8-XT");

    // sndfile-info: the chunks, the cues cut to the range, one 5226-byte iXML chunk.
    const auto info = shell ("sndfile-info " + quoted (binaural));
    EXPECT_TRUE (info.contains ("bext : ")) << info;
    EXPECT_EQ (ixmlSizeBySndfile (binaural), 5226) << info;
    // Of the cues at 500, 1500 and 2000 only the last two lie in 1000..2024, written at 500 and
    // 1000.
    EXPECT_TRUE (info.contains ("Count : 2")) << info;
    // Either padding width is accepted for the offset column.
    EXPECT_TRUE (info.contains ("Offset :   500") || info.contains ("Offset :  500")) << info;
    EXPECT_TRUE (info.contains ("labl : 2 : marker 2000")) << info;
    EXPECT_FALSE (info.contains ("smpl")) << info;
    EXPECT_TRUE (info.contains ("Frames      : 1024")) << info;

    const auto surroundInfo = shell ("sndfile-info " + quoted (surround));
    EXPECT_TRUE (surroundInfo.contains ("Channel Mask  : 0x3F")) << surroundInfo;

    // mediainfo: the rewritten bext and the iXML track names.
    const auto general = shell ("mediainfo " + quoted (surround));
    EXPECT_TRUE (general.contains ("Rec Mode=Surround;    Mic Position=Upright;")) << general;
    EXPECT_TRUE (general.contains ("Correction Filter=On")) << general;
    EXPECT_TRUE (general.contains ("zTRK6=Tr6")) << general;
    EXPECT_TRUE (general.contains ("L R C LFE")) << general;
    const auto details = shell ("mediainfo --Details=1 " + quoted (surround));
    EXPECT_TRUE (details.contains ("5226 (0x0000146A)")) << details;
    EXPECT_TRUE (details.contains ("<NAME>Low Frequency</NAME>")) << details;
    EXPECT_TRUE (details.contains ("<TRACK_COUNT>6</TRACK_COUNT>")) << details;

    // The program reads its own product back.
    VLFile product (surround, false);
    EXPECT_EQ (product.info.format, Surround);
    EXPECT_EQ (getIXMLTagValue (product.readIXMLText (), "NAME", 5), "Back Right");
    // All three cues survive in the whole-file export.
    EXPECT_EQ (product.cuePoints.size (), 3u);
}

// For a source without iXML, makeOutputMetadata still yields a 5226-byte iXml entry, yet the
// written file carries no iXML chunk, which ixmlSizeBySndfile reports as -1.
TEST (OfflineRender, SourceWithoutIXMLGetsNoIXMLChunk)
{
    ScratchFolder scratch;
    const auto source = makeWav (scratch.file ("plain.wav"), object ({{"bext", bext ("Rec Mode=FuMa;")}}));
    VLFile file (source, false);
    ASSERT_TRUE (file.readIXMLText ().isEmpty ());
    EXPECT_EQ ((int)MetadataWriter::decodeIXML (file.makeOutputMetadata (Stereo, {0, 4800}, false)["iXml"]).getSize (),
               5226);

    AmbiProcessor dsp;
    dsp.prepare (1);
    VLFile::SampleRange range{0, 4800};
    const auto dest = scratch.file ("plain_Stereo.wav");
    ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, Stereo, false, range).wasOk ());
    EXPECT_EQ (ixmlSizeBySndfile (dest), -1);
}

// A LiveOutputSuspension must wait for a callback already inside enterAudioCallback to leave, turn
// audioOutputEnabled off, refuse new callbacks while alive, and turn output back on when
// destroyed. The audio thread stays in its callback for 30 ms after signalling entered.
TEST (OfflineRender, LiveOutputWaitsForTheAudioCallbackAndComesBack)
{
    std::atomic<bool> entered{false}, left{false};
    std::thread audio (
        [&]
        {
            ASSERT_TRUE (LiveOutputSuspension::enterAudioCallback ());
            entered = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            left = true;
            LiveOutputSuspension::leaveAudioCallback ();
        });
    // Spin until the callback has been entered, so the suspension is constructed while it is
    // inside.
    while (!entered)
        std::this_thread::yield ();

    {
        const LiveOutputSuspension suspension;
        EXPECT_TRUE (left.load ()) << "the render started while a callback was decoding";
        EXPECT_FALSE (audioOutputEnabled.load ());
        EXPECT_FALSE (LiveOutputSuspension::enterAudioCallback ());
    }
    audio.join ();
    EXPECT_TRUE (audioOutputEnabled.load ());

    // A failed export switches live output back on too.
    ScratchFolder scratch;
    VLFile file (recorderFuma (scratch.file ("fuma.wav")), false);
    VLFile::SampleRange range{0, 100};
    // A missing folder makes the export fail; live output must still come back on.
    EXPECT_FALSE (file.exportDecoded (scratch.file ("no such folder").getChildFile ("x.wav"), Stereo, false, range));
    EXPECT_TRUE (audioOutputEnabled.load ());
    EXPECT_FALSE (file.exportDecoded (scratch.file ("x.wav"), AmbiX, false, range)) << "not a decoded mode";
}

// Suspensions nest: output stays off until the last one ends, so an inner render finishing cannot
// turn it on under an outer one.
TEST (OfflineRender, OverlappingRendersKeepLiveOutputOffUntilTheLastEnds)
{
    {
        // Held in a unique_ptr so the outer suspension can be ended at a chosen point with reset.
        auto outer = std::make_unique<LiveOutputSuspension> ();
        {
            LiveOutputSuspension inner;
            EXPECT_FALSE (audioOutputEnabled.load ());
        }
        EXPECT_FALSE (audioOutputEnabled.load ()) << "the outer render still uses the shared state";
        outer.reset ();
    }
    EXPECT_TRUE (audioOutputEnabled.load ());
}

TEST (OfflineRender, ExportsTurnTheFieldByTheControlsAloneAndLeaveTheHeadForPlayback)
{
    // A tracked listener's head turns what the headphones play, never what an export writes.
    ScratchFolder scratch;
    VLFile file (recorderFuma (scratch.file ("take.wav"), 1280), false);
    VLFile::SampleRange range{0, 1280};

    // The plain processor has only the control rotation; its export is the reference.
    AmbiProcessor plain;
    plain.prepare (1);
    plain.resetRotation (0.0, 0.0, 30.0);
    const auto expected = scratch.file ("plain.wav");
    ASSERT_TRUE (OfflineRenderer (file, plain).exportDecoded (expected, Stereo, false, range).wasOk ());

    AmbiProcessor tracked;
    tracked.prepare (1);
    tracked.resetRotation (0.0, 0.0, 30.0);
    const auto head = RotationState::matrixFor (0.0, 0.0, 90.0);
    // The tracked processor gets the same controls plus a head rotation it follows; its export
    // must still match the plain one sample for sample.
    tracked.setHeadRotation (head);
    tracked.followHeadRotation (48000);
    const auto dest = scratch.file ("tracked.wav");
    ASSERT_TRUE (OfflineRenderer (file, tracked).exportDecoded (dest, Stereo, false, range).wasOk ());
    const auto want = readWav (expected), got = readWav (dest);
    ASSERT_EQ (got.samples.getNumSamples (), want.samples.getNumSamples ());
    for (int channel = 0; channel < 2; ++channel)
        for (int j = 0; j < want.samples.getNumSamples (); ++j)
            ASSERT_EQ (got.samples.getSample (channel, j), want.samples.getSample (channel, j))
                << "channel " << channel << " frame " << j;

    // Playback takes the head up again at once: X alone comes out as head x controls' first column.
    const auto controls = RotationState::matrixFor (0.0, 0.0, 30.0);
    // Only channel 1 is set; after rotate, channels 1 to 3 must hold the first column of head
    // times controls, both matrices stored row by row in nine values.
    float frame[4]{0.0f, 1.0f, 0.0f, 0.0f};
    tracked.rotate (frame, frame, 1);
    for (size_t row = 0; row < 3; ++row)
    {
        // Row row of head times column 0 of controls: head[row][0] controls[0][0] + head[row][1]
        // controls[1][0] + head[row][2] controls[2][0].
        const double want =
            head[row * 3] * controls[0] + head[row * 3 + 1] * controls[3] + head[row * 3 + 2] * controls[6];
        EXPECT_NEAR (frame[row + 1], want, 1.0e-6) << "row " << row;
    }
}
