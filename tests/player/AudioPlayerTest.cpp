/*
 * Tests AudioPlayer's trim range, loading and unloading, silence after close and change messages,
 * using a fixture that writes a 40 s stereo WAV and a text file with a .wav name once per suite,
 * then loads the WAV into a fresh player prepared at 8 kHz for each test. Further tests cover a
 * player that never had a file, canOpen's judgement by extension, SurroundChannelOrder's
 * reordering for a stub device, and DecodeChain's channel counts, AmbiX input, rotation and mode
 * switching, checked against closed-form values.
 */
#include "tests/support/PlayerTestSupport.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "player/DecodeChain.h"
#include "player/SurroundChannelOrder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlayerTestSupport;

namespace
{
    // At this rate the 40 s file holds 40 * 8000 = 320000 frames per channel, so writing it once
    // stays cheap.
    constexpr double testRate = 8000.0;

    /** A 40 s stereo file at a low rate, opened in a player prepared at the same rate. */
    class LoadedPlayer : public ::testing::Test
    {
    protected:
        // Runs once for the whole suite, so every test shares the files through the static
        // members, while SetUp gives each test its own player.
        static void SetUpTestSuite ()
        {
            const auto folder = freshFolder ("loaded");
            // The left channel is a constant 0.25 and the right a constant -0.25, so any block the
            // loaded player renders has a magnitude of 0.25.
            const int n = (int)(40 * testRate);
            longFile = writeWav (folder.getChildFile ("long.wav"), testRate,
                                 {std::vector<float> ((size_t)n, 0.25f), std::vector<float> ((size_t)n, -0.25f)});
            // Text content under a .wav name: it passes the extension check but cannot load as
            // audio.
            textFile = folder.getChildFile ("notes.wav");
            textFile.replaceWithText ("not a recording");
        }

        void SetUp () override
        {
            // The player is prepared before the load, and ASSERT_TRUE ends the test at once if the
            // load fails.
            player.prepareToPlay (512, testRate);
            ASSERT_TRUE (player.loadFile (longFile.getFullPathName ()));
        }

        static inline juce::File longFile, textFile;
        AudioPlayer player;
    };

    // One row: a starting range and position, which setter to call with which argument, and the
    // range and position expected afterwards.
    struct TrimCase
    {
        const char* name;
        double start, end, position;
        bool setStartCall; // otherwise setEnd
        double argument;
        double expectedStart, expectedEnd, expectedPosition;
    };

    // In "start after position moves it", the range is 10..20 with the position at 12, and
    // setStart (15) gives start 15 with the position pulled up to 15. Rejected calls change
    // nothing, and a range of zero length puts the position on that point.
    const TrimCase trimCases[] = {
        {"start beyond end is ignored", 10, 20, 12, true, 30, 10, 20, 12},
        {"end before start is ignored", 10, 20, 12, false, 5, 10, 20, 12},
        {"start after position moves it", 10, 20, 12, true, 15, 15, 20, 15},
        {"end before position moves it", 10, 20, 16, false, 14, 10, 14, 14},
        {"start before position keeps it", 10, 20, 12, true, 5, 5, 20, 12},
        {"end after position keeps it", 10, 20, 16, false, 25, 10, 25, 16},
        {"start equal to end is allowed", 10, 20, 12, true, 20, 20, 20, 20},
        {"end equal to start is allowed", 10, 20, 16, false, 10, 10, 10, 10},
    };
} // namespace

TEST_F (LoadedPlayer, TrimSettersFollowTheirRules)
{
    for (const auto& c : trimCases)
    {
        SCOPED_TRACE (c.name);
        // Widening the end first means a range left by the previous row cannot make this row's
        // setStart be ignored.
        player.setEnd (40);
        player.setStart (c.start);
        player.setEnd (c.end);
        player.setPosition (c.position);
        // Confirms the starting state before the call under test, so a wrong row aborts here
        // rather than misleading the checks below.
        ASSERT_DOUBLE_EQ (player.getPosition (), c.position);

        if (c.setStartCall)
            player.setStart (c.argument);
        else
            player.setEnd (c.argument);

        EXPECT_DOUBLE_EQ (player.getStart (), c.expectedStart);
        EXPECT_DOUBLE_EQ (player.getEnd (), c.expectedEnd);
        EXPECT_DOUBLE_EQ (player.getPosition (), c.expectedPosition);
    }
}

TEST_F (LoadedPlayer, LoadingSetsTheWholeFileAsRangeAndUnloadingClearsEverything)
{
    EXPECT_DOUBLE_EQ (player.getStart (), 0.0);
    EXPECT_DOUBLE_EQ (player.getEnd (), 40.0);
    EXPECT_DOUBLE_EQ (player.getLengthInSeconds (), 40.0);
    // The total length is counted in frames: 40 * 8000 = 320000.
    EXPECT_EQ (player.getTotalLength (), (juce::int64) (40 * testRate));
    EXPECT_EQ (player.getFileInfo ().format, Stereo);
    EXPECT_EQ (player.getFileInfo ().path, longFile);

    player.setStart (5);
    player.setPosition (7);
    // Reloading the same file resets the start and position that were moved above.
    ASSERT_TRUE (player.loadFile (longFile.getFullPathName ()));
    EXPECT_DOUBLE_EQ (player.getStart (), 0.0);
    EXPECT_DOUBLE_EQ (player.getPosition (), 0.0);

    for (const auto& path : {juce::String (), longFile.getSiblingFile ("missing.wav").getFullPathName (),
                             longFile.getParentDirectory ().getFullPathName (), textFile.getFullPathName ()})
    {
        SCOPED_TRACE (path);
        // Reloading before each bad path shows that a failed load also drops the file that was
        // loaded before.
        ASSERT_TRUE (player.loadFile (longFile.getFullPathName ()));
        EXPECT_FALSE (player.loadFile (path));
        EXPECT_EQ (player.getFile (), nullptr);
        EXPECT_EQ (player.getFileInfo ().format, Unknown);
        EXPECT_EQ (player.getFileInfo ().micPosition, MicPosition::Unknown);
        EXPECT_EQ (player.getFileInfo ().path, juce::File ());
        EXPECT_DOUBLE_EQ (player.getLengthInSeconds (), 0.0);
        EXPECT_DOUBLE_EQ (player.getPosition (), 0.0);
        EXPECT_FALSE (player.isPlaying ());
    }
}

TEST_F (LoadedPlayer, UnloadedPlayerBlocksAreSilent)
{
    juce::AudioBuffer<float> buffer (6, 512);
    // Playing first proves that the loaded player makes sound (0.25 > 0.2), so the silence after
    // close () comes from closing.
    player.start ();
    player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.2f);

    player.close ();
    // Zeroing the buffer and planting a 1.0 shows that the player writes zeros itself, rather than
    // leaving a buffer that was already silent.
    buffer.applyGain (0.0f);
    buffer.setSample (0, 0, 1.0f);
    player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    // This overload of getMagnitude takes the peak over all six channels.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (player.getFile (), nullptr);
}

TEST_F (LoadedPlayer, TransportChangesReachListenersAsTheyHappen)
{
    int messages = 0;
    bool playingWhenTold = false;
    struct Listener final : juce::ChangeListener
    {
        std::function<void ()> onChange;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { onChange (); }
    } listener;
    // playingWhenTold records isPlaying () when the message arrives, which shows that the message
    // follows the state change.
    listener.onChange = [&]
    {
        ++messages;
        playingWhenTold = player.isPlaying ();
    };
    player.addChangeListener (&listener);

    player.start ();
    EXPECT_TRUE (pumpUntil ([&] { return messages == 1; }, 2000));
    EXPECT_TRUE (playingWhenTold);

    // No callbacks run here: stop() must not wait for one, and still reports.
    player.stop ();
    EXPECT_TRUE (pumpUntil ([&] { return messages == 2; }, 2000));
    EXPECT_FALSE (playingWhenTold);
    // Pumping longer and finding still two messages shows that each transport change sends exactly
    // one.
    pumpFor (50);
    EXPECT_EQ (messages, 2);

    player.removeChangeListener (&listener);
}

// The player is never prepared and has no file, and start () must not turn playing on.
TEST (AudioPlayerWithoutFile, AnswersDefaults)
{
    AudioPlayer player;
    const auto info = player.getFileInfo ();
    EXPECT_EQ (info.format, Unknown);
    EXPECT_EQ (info.micPosition, MicPosition::Unknown);
    EXPECT_TRUE (info.note.isEmpty ());
    EXPECT_EQ (info.sampleRate, 0.0);
    EXPECT_EQ (player.getFile (), nullptr);
    EXPECT_EQ (player.getLengthInSeconds (), 0.0);
    EXPECT_EQ (player.getPosition (), 0.0);
    EXPECT_EQ (player.getTotalLength (), 0);
    EXPECT_FALSE (player.isPlaying ());
    player.start ();
    EXPECT_FALSE (player.isPlaying ());
}

// Only the extension of the last path element counts: a folder named .wav is rejected, a trailing
// .bak is rejected, and a relative path is accepted.
TEST (AudioPlayerCanOpen, JudgesTheExtensionOfTheFileNameOnly)
{
    AudioPlayer player;
    const struct
    {
        const char* path;
        bool expected;
    } cases[] = {
        {"/rec/take1.wav", true},
        {"/rec/take1.aiff", true},
        {"/rec/take1.txt", false},
        {"/rec.wav/take1", false},
        {"/rec.d/take1", false},
        {"/rec/take1", false},
        {"", false},
        {"relative/take2.wav", true},
        {"/rec/take1.wav.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (player.canOpen (c.path), c.expected) << c.path;
}

namespace
{
    /** Only the facts the channel order looks at: the type name and the open outputs. */
    class StubDevice final : public juce::AudioIODevice
    {
    public:
        StubDevice (const juce::String& type, int outputs) : juce::AudioIODevice ("stub", type)
        {
            // Sets bits 0 to outputs - 1, so the device reports that many open outputs.
            active.setRange (0, outputs, true);
        }
        juce::StringArray getOutputChannelNames () override { return {}; }
        juce::StringArray getInputChannelNames () override { return {}; }
        juce::Array<double> getAvailableSampleRates () override { return {48000.0}; }
        juce::Array<int> getAvailableBufferSizes () override { return {512}; }
        int getDefaultBufferSize () override { return 512; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close () override {}
        bool isOpen () override { return true; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop () override {}
        bool isPlaying () override { return false; }
        juce::String getLastError () override { return {}; }
        int getCurrentBufferSizeSamples () override { return 512; }
        double getCurrentSampleRate () override { return 48000.0; }
        int getCurrentBitDepth () override { return 32; }
        juce::BigInteger getActiveOutputChannels () const override { return active; }
        juce::BigInteger getActiveInputChannels () const override { return {}; }
        int getOutputLatencyInSamples () override { return 0; }
        int getInputLatencyInSamples () override { return 0; }

    private:
        juce::BigInteger active;
    };
} // namespace

TEST (SurroundChannelOrder, ReordersOnlySixChannelAlsaOutput)
{
    EXPECT_TRUE (SurroundChannelOrder::needsReordering ("ALSA", 6));
    EXPECT_FALSE (SurroundChannelOrder::needsReordering ("ALSA", 2));
    EXPECT_FALSE (SurroundChannelOrder::needsReordering ("ALSA", 8));
    EXPECT_FALSE (SurroundChannelOrder::needsReordering ("JACK", 6));

    // The WAV order L R C LFE Ls Rs as channel numbers, seen in ALSA's FL FR RL RR FC LFE.
    juce::AudioBuffer<float> buffer (6, 8);
    // Channel c holds c + 1 at sample 3 and zero elsewhere, so after reordering each value names
    // the channel it came from.
    for (int c = 0; c < 6; ++c)
        buffer.clear (c, 0, 8), buffer.setSample (c, 3, (float)c + 1.0f);

    SurroundChannelOrder order;
    // Before configure, apply leaves the buffer as it is, so channel 2 still holds 3.
    order.apply (juce::AudioSourceChannelInfo (buffer)); // not configured: nothing moves
    EXPECT_EQ (buffer.getSample (2, 3), 3.0f);

    StubDevice alsa ("ALSA", 6);
    order.configure (&alsa);
    ASSERT_TRUE (order.isReordering ());
    order.apply (juce::AudioSourceChannelInfo (buffer));
    // Outputs 2 and 3 receive the WAV's Ls and Rs (5 and 6), outputs 4 and 5 receive C and LFE (3
    // and 4), and the front pair stays in place.
    const float expected[] = {1, 2, 5, 6, 3, 4}; // FL FR RL=Ls RR=Rs FC=C LFE
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ (buffer.getSample (c, 3), expected[c]) << c;

    StubDevice jack ("JACK", 6);
    // Each configure replaces the earlier decision, so a JACK device or a stereo ALSA device turns
    // reordering back off.
    order.configure (&jack);
    EXPECT_FALSE (order.isReordering ());
    StubDevice stereoAlsa ("ALSA", 2);
    order.configure (&stereoAlsa);
    EXPECT_FALSE (order.isReordering ());
}

namespace
{
    struct DecodeChainTest : ::testing::Test
    {
        // Prepares for 48 kHz, the same rate given to setCustomStereoAngles and used for the WAV
        // file below.
        void SetUp () override { processor.prepare (AmbiDsp::sampleRateIndex (48000.0)); }

        /** 64 frames of a plane wave from azimuth az (degrees, left positive) in FuMa. */
        static std::vector<float> fumaWave (double azimuthDegrees)
        {
            // Interleaved W X Y Z, 4 floats per frame. Z stays zero, so the wave lies in the
            // horizontal plane.
            std::vector<float> frames (64 * 4);
            const auto az = juce::degreesToRadians (azimuthDegrees);
            for (int i = 0; i < 64; ++i)
            {
                const auto s = (float)std::sin (0.3 * i);
                // For azimuth 90, X = s cos 90 is about 0 and Y = s, so the energy sits in W and Y
                // only.
                frames[(size_t)i * 4 + 0] = s * 0.70710678f;
                frames[(size_t)i * 4 + 1] = s * (float)std::cos (az);
                frames[(size_t)i * 4 + 2] = s * (float)std::sin (az);
                frames[(size_t)i * 4 + 3] = 0.0f;
            }
            return frames;
        }

        // Decodes one 64-frame block with an upright microphone, returning the interleaved output
        // and setting channels to the count written.
        std::vector<float> run (FileFormat format, OutputMode mode, const std::vector<float>& in, int& channels)
        {
            // Room for six channels per frame, the widest mode. The zero fill means that anything
            // left untouched reads as 0.
            std::vector<float> out (64 * 6, 0.0f);
            channels = DecodeChain::process (processor, format, MicPosition::Upright, mode, in.data (), out.data (),
                                             false, 64);
            return out;
        }

        AmbiProcessor processor;
    };
} // namespace

TEST_F (DecodeChainTest, WritesTheModesChannelCountAndNothingForDecodedFormats)
{
    const auto in = fumaWave (90);
    int channels = -1;
    for (const auto& [mode, expected] : {std::pair{OutputMode::Stereo, 2}, std::pair{OutputMode::Binaural, 2},
                                         std::pair{OutputMode::Surround51, 6}, std::pair{OutputMode::CustomStereo, 2}})
    {
        run (FuMa, mode, in, channels);
        EXPECT_EQ (channels, expected) << (int)mode;
    }
    // Formats that are not B-format return 0 channels and must leave the output at all zeros.
    for (auto format : {Binaural, Stereo, Surround, CustomStereo, Unknown})
    {
        const auto out = run (format, OutputMode::Stereo, in, channels);
        EXPECT_EQ (channels, 0) << (int)format;
        EXPECT_EQ (*std::max_element (out.begin (), out.end ()), 0.0f);
    }
}

TEST_F (DecodeChainTest, AmbiXIsBroughtToFuMaFirst)
{
    const auto fuma = fumaWave (60);
    std::vector<float> ambix (fuma.size ());
    for (size_t i = 0; i < 64; ++i)
    {
        // The AmbiX input uses the channel order W Y Z X, with W divided by the factor the chain
        // has to undo; once converted, both inputs must decode alike to within 1e-5.
        ambix[i * 4 + 0] = fuma[i * 4 + 0] / 0.70794576f; // W unscaled
        ambix[i * 4 + 1] = fuma[i * 4 + 2];               // Y
        ambix[i * 4 + 2] = fuma[i * 4 + 3];               // Z
        ambix[i * 4 + 3] = fuma[i * 4 + 1];               // X
    }
    int c1 = 0, c2 = 0;
    const auto a = run (FuMa, OutputMode::Stereo, fuma, c1);
    const auto b = run (AmbiX, OutputMode::Stereo, ambix, c2);
    for (size_t i = 0; i < a.size (); ++i)
        EXPECT_NEAR (a[i], b[i], 1e-5f) << i;
}

TEST_F (DecodeChainTest, RotationAppliesToEveryModeButCustomStereo)
{
    // The microphones face left and right, and their 16 ms ramp (768 frames) is run out first.
    processor.setCustomStereoAngles (270, 0, 90, 0, 48000);
    const std::vector<float> silence (64 * 4, 0.0f);
    int channels = 0;
    for (int i = 0; i < 13; ++i)
        run (FuMa, OutputMode::CustomStereo, silence, channels);

    const auto in = fumaWave (90);
    for (auto mode : {OutputMode::Stereo, OutputMode::CustomStereo})
    {
        SCOPED_TRACE ((int)mode);
        processor.resetRotation (0, 0, 0);
        const auto plain = run (FuMa, mode, in, channels);
        // A turn of 180 in the third rotation argument must change the Stereo output but leave
        // CustomStereo unchanged.
        processor.resetRotation (0, 0, 180);
        const auto turned = run (FuMa, mode, in, channels);
        double difference = 0.0, level = 0.0;
        for (size_t i = 0; i < plain.size (); ++i)
        {
            difference += std::abs (plain[i] - turned[i]);
            level += std::abs (plain[i]);
        }
        // Guards the zero difference for CustomStereo, so that it cannot pass merely because the
        // output was silent.
        EXPECT_GT (level, 10.0) << "the mode decodes something";
        if (mode == OutputMode::CustomStereo)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 1.0);
    }
    // Puts the rotation back to zero so that no later test inherits the turn.
    processor.resetRotation (0, 0, 0);
}

TEST_F (DecodeChainTest, DelegateFollowsTheAtomicMode)
{
    DecodeChain chain (processor);
    EXPECT_EQ (chain.getOutputMode (), OutputMode::Stereo);
    chain.setOutputMode (OutputMode::Surround51);
    EXPECT_EQ (chain.getOutputMode (), OutputMode::Surround51);
    // Out-of-range numbers such as 7 and -1 map to Stereo.
    EXPECT_EQ (toOutputMode (7), OutputMode::Stereo);
    EXPECT_EQ (toOutputMode (-1), OutputMode::Stereo);

    // What decodeBlock writes for a real FuMa file follows the mode set last, frame for frame in closed form.
    const auto folder = freshFolder ("delegate-mode");
    const std::vector<float> silent (64, 0.0f);
    // Four silent channels carrying the text "Rec Mode=FuMa;", which VLFile must report as the
    // FuMa format.
    VLFile file (
        writeWav (folder.getChildFile ("fuma.wav"), 48000.0, {silent, silent, silent, silent}, "Rec Mode=FuMa;"),
        false);
    ASSERT_EQ (file.info.format, FuMa);
    processor.setCustomStereoAngles (270, 0, 90, 0, 48000); // cardioids facing left and right
    const std::vector<float> quiet (64 * 4, 0.0f);
    std::vector<float> scratch (64 * 6);
    chain.setOutputMode (OutputMode::CustomStereo);
    // Settles the CustomStereo angle ramp over 832 frames before anything is measured.
    for (int i = 0; i < 13; ++i) // past the 768-frame ramp
        chain.decodeBlock (file, quiet.data (), scratch.data (), false, 64);

    const auto in = fumaWave (90); // from the left: w = s / sqrt 2, x = 0, y = s
    const struct
    {
        OutputMode mode;
        int channels;
        // Stereo expects left (1.41421 + 1) * 0.3548134 = 0.85659 and right 0.14697. CustomStereo
        // expects 0.5 + 0.5 = 1 and 0. Surround51 expects 0.75 and 0.25.
        double left, right; // per unit of s: (w, x, y) weights folded into the source direction
    } cases[] = {
        {OutputMode::Stereo, 2, (2 * 0.70710678 + 1) * 0.3548134, (2 * 0.70710678 - 1) * 0.3548134},
        {OutputMode::CustomStereo, 2, 0.70710678 * 0.70710678 + 0.5, 0.70710678 * 0.70710678 - 0.5},
        {OutputMode::Surround51, 6, 0.70710678 * 0.70710678 + 0.25, 0.70710678 * 0.70710678 - 0.25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int)c.mode);
        chain.setOutputMode (c.mode);
        std::vector<float> out (64 * 6, 0.0f);
        // The output stride is always 6 floats per frame, whatever the mode, and only channels 0
        // and 1 are checked.
        EXPECT_EQ (chain.decodeBlock (file, in.data (), out.data (), false, 64), c.channels);
        for (int i = 0; i < 64; ++i)
        {
            // Each expected sample is the weight times sin (0.3 i). For example, at i = 5, sin 1.5
            // is about 0.9975, so CustomStereo's left channel should read about 0.9975.
            const double s = std::sin (0.3 * i);
            ASSERT_NEAR (out[(size_t)i * 6 + 0], c.left * s, 1e-5) << i;
            ASSERT_NEAR (out[(size_t)i * 6 + 1], c.right * s, 1e-5) << i;
        }
    }
}
