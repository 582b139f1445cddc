#include "tests/support/PlayerTestSupport.h"

#include "dsp/AmbiProcessor.h"
#include "player/AudioPlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace PlayerTestSupport;

namespace
{
    constexpr double deviceRate = 48000.0;

    /** One second of FuMa noise at a rate. */
    juce::File fumaFile (const juce::File& folder, double rate)
    {
        std::vector<std::vector<float>> channels;
        for (juce::uint32 c = 0; c < 4; ++c)
            channels.push_back (noise ((int)rate, 0.25f, 17 + c));
        return writeWav (folder.getChildFile (juce::String ((int)rate) + ".wav"), rate, channels, "Rec Mode=FuMa;");
    }

    /** The binaural decode of a fixed noise by a processor, from a cleared history. */
    std::vector<float> binauralOf (AmbiProcessor& processor)
    {
        const auto in = noise (4 * 4096, 1.0f, 3);
        std::vector<float> out (6 * 4096, 0.0f);
        for (int start = 0; start < 4096; start += 64)
            processor.decodeBinaural (in.data () + 4 * start, out.data () + 6 * start, 64);
        return out;
    }
} // namespace

TEST (FileRatePreparation, OpeningAFilePreparesTheProcessingForTheFilesRateNotTheDevices)
{
    // The device runs at 48 kHz; the transport resamples the decoded output to it, so the filters must be the
    // file's own rate's (an 88.2 kHz file through 48 kHz filters hears every notch of the head 84 % too high).
    const auto folder = freshFolder ("file-rate");
    for (double fileRate : {88200.0, 44100.0, 192000.0, 22050.0})
    {
        SCOPED_TRACE (fileRate);
        auto processor = std::make_unique<AmbiProcessor> ();
        AudioPlayer player (*processor);
        player.prepareToPlay (512, deviceRate);
        ASSERT_TRUE (player.loadFile (fumaFile (folder, fileRate).getFullPathName ()));
        EXPECT_EQ (processor->preparedRate (), fileRate);

        auto forFile = std::make_unique<AmbiProcessor> ();
        auto forDevice = std::make_unique<AmbiProcessor> ();
        ASSERT_TRUE (forFile->prepareForRate (fileRate).wasOk ());
        ASSERT_TRUE (forDevice->prepareForRate (deviceRate).wasOk ());
        const auto heard = binauralOf (*processor);
        EXPECT_EQ (heard, binauralOf (*forFile));
        EXPECT_NE (heard, binauralOf (*forDevice));
        player.close ();
    }
}

TEST (FileRatePreparation, AFileAtARateWithoutFiltersIsRefusedAndKeepsTheProcessingAsItWas)
{
    const auto folder = freshFolder ("unserved-rate");
    auto processor = std::make_unique<AmbiProcessor> ();
    AudioPlayer player (*processor);
    player.prepareToPlay (512, deviceRate);
    ASSERT_TRUE (player.loadFile (fumaFile (folder, 96000.0).getFullPathName ()));

    const auto tooHigh = fumaFile (folder, 384000.0);
    const std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat ().createReaderFor (tooHigh.createInputStream ().release (), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->sampleRate, 384000.0) << "a readable file, refused for its rate alone";
    EXPECT_FALSE (AmbiProcessor::checkRate (384000.0).wasOk ());
    EXPECT_FALSE (player.loadFile (tooHigh.getFullPathName ()));
    EXPECT_EQ (player.getFile (), nullptr);
    EXPECT_EQ (processor->preparedRate (), 96000.0) << "no other rate's filters were loaded for it";
}
