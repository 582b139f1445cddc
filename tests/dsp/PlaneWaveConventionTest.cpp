// Each statement of docs/conventions.md, proven on a plane wave: a click encoded from a known direction is run
// through the chain and the decoded level is checked where it should be.
#include "dsp/AmbiProcessor.h"
#include "tests/support/DspTestSupport.h"
#include "tests/support/InterauralTimeDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    // Click length for the tests that prepare at 48 kHz; the binaural time test uses its own
    // longer one.
    constexpr int frames = 1024;

    // Only the first two of the six decoded output channels, which are the ones the two-channel
    // modes are measured on.
    struct Ears
    {
        std::vector<double> left, right;
    };

    // The int value of each mode is what the trace messages print.
    enum class Mode
    {
        stereo,
        binaural,
        custom
    };

    // Runs the interleaved four-channel FuMa input through the chosen decoder with a
    // six-channel-wide output and keeps channels 0 and 1, so all three modes are measured the same
    // way.
    Ears decode (AmbiProcessor& dsp, Mode mode, const std::vector<float>& fuma)
    {
        auto fn = [&] (const float* i, float* o, int n)
        {
            if (mode == Mode::stereo)
                dsp.decodeStereo (i, o, n);
            else if (mode == Mode::binaural)
                dsp.decodeBinaural (i, o, n);
            else
                dsp.decodeCustomStereo (i, o, n);
        };
        const auto out = dsptest::runChunked (fn, fuma, 6, 64);
        return {dsptest::channel (out, 6, 0), dsptest::channel (out, 6, 1)};
    }

    // The frame count is size / 4, so a single planeWaveFrame gives one frame; rotation is done in
    // place on the copy.
    std::vector<float> rotated (AmbiProcessor& dsp, std::vector<float> fuma)
    {
        dsp.rotate (fuma.data (), fuma.data (), int (fuma.size () / 4));
        return fuma;
    }

    double itdMs (const Ears& e, double rate)
    {
        return measures::interauralTimeDifferenceMs (e.left, e.right, rate);
    }
} // namespace

// A source at positive azimuth must come out more than 3 dB louder on channel 0 than on channel 1
// in every mode, and negative azimuths the other way round.
TEST (PlaneWaveConventions, LeftSourcesAreLouderOnTheLeftInEveryTwoChannelMode)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepare (1);
    dsp->setCustomStereoAngles (270, 0, 90, 0, 48000); // left microphone faces left, right faces right
    // Decodes 768 silent frames so that the angle change requested with a 48 kHz rate has time to
    // complete before the loop measures anything.
    std::vector<float> settle (768 * 4, 0.0f), sink (768 * 6);
    dsp->decodeCustomStereo (settle.data (), sink.data (), 768);

    for (Mode mode : {Mode::stereo, Mode::binaural, Mode::custom})
        for (double azimuth : {60.0, 90.0, -60.0, -90.0})
        {
            SCOPED_TRACE (::testing::Message () << "mode " << int (mode) << " azimuth " << azimuth);
            // Clears the state left by the previous click so each case starts from silence.
            dsp->prepare (1);
            const auto e = decode (*dsp, mode, dsptest::planeWaveClick (azimuth, 0, frames));
            // Energy ratio in dB: left energy twice the right gives about 3.01 dB, so the 3.0
            // threshold needs slightly more than double.
            const double ratioDb = 10 * std::log10 (dsptest::energy (e.left) / dsptest::energy (e.right));
            if (azimuth > 0)
                EXPECT_GT (ratioDb, 3.0);
            else
                EXPECT_LT (ratioDb, -3.0);
        }
}

TEST (PlaneWaveConventions, BinauralTimeDifferenceHasTheSignOfTheSide)
{
    // The built-in rates and designed ones; the clicks cover the longest set (192 kHz).
    constexpr int clickFrames = 2048 + 64;
    // The ITD must be 0.6 to 0.7 ms at each rate, so the result cannot depend on which filter set
    // is in use.
    for (double rate : {44100.0, 48000.0, 96000.0, 88200.0, 192000.0, 22050.0})
    {
        auto dsp = std::make_unique<AmbiProcessor> ();
        dsp->prepareForRate (rate);
        const double left = itdMs (decode (*dsp, Mode::binaural, dsptest::planeWaveClick (90, 0, clickFrames)), rate);
        // Prepared again so the first click's tail does not reach the second measurement.
        dsp->prepareForRate (rate);
        const double right = itdMs (decode (*dsp, Mode::binaural, dsptest::planeWaveClick (-90, 0, clickFrames)), rate);
        EXPECT_GT (left, 0.6) << rate;
        EXPECT_LT (left, 0.7) << rate;
        EXPECT_NEAR (right, -left, 0.02) << rate;

        // A frontal source must arrive at both ears together, within 0.02 ms.
        dsp->prepareForRate (rate);
        EXPECT_NEAR (itdMs (decode (*dsp, Mode::binaural, dsptest::planeWaveClick (0, 0, clickFrames)), rate), 0.0,
                     0.02);
    }
}

TEST (PlaneWaveConventions, FrontalBinauralIsAboutAsLoudAsStereo)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    dsp->prepare (1);
    const auto click = dsptest::planeWaveClick (0, 0, frames);
    const auto b = decode (*dsp, Mode::binaural, click);
    // Stereo decoding is called as a static function elsewhere, so running it after binaural
    // without another prepare changes nothing.
    const auto s = decode (*dsp, Mode::stereo, click);
    // Mean power over 200 Hz .. 8 kHz in thirds of an octave.
    double bl = 0, sl = 0;
    // Frequencies grow by 2^(1/3) each step: 200, 252, 317.5 ... 6400 Hz; the next, about 8063 Hz,
    // is above 8000, giving sixteen points.
    for (double f = 200; f <= 8000; f *= std::pow (2.0, 1.0 / 3.0))
    {
        bl += std::pow (dsptest::magnitude (b.left, f, 48000), 2.0);
        sl += std::pow (dsptest::magnitude (s.left, f, 48000), 2.0);
    }
    // Both sums cover the same sixteen points, so the ratio of sums equals the ratio of mean
    // powers; the two may differ by at most 1 dB.
    EXPECT_NEAR (10 * std::log10 (bl / sl), 0.0, 1.0);
}

TEST (PlaneWaveConventions, Surround51SpeakerNearestTheSourceIsLoudest)
{
    struct Case
    {
        double azimuth;
        int loudest;
    };
    // Rear sources past the rear speakers still pick them: 150 degrees gives channel 4 and -160
    // gives channel 5.
    const Case cases[] = {{30, 0}, {-30, 1}, {0, 2}, {110, 4}, {-110, 5}, {150, 4}, {-160, 5}};
    auto dsp = std::make_unique<AmbiProcessor> ();
    for (const auto& c : cases)
    {
        dsp->prepare (1);
        const auto frame = dsptest::planeWaveFrame (c.azimuth, 0, 1.0f);
        float out[6]{};
        dsp->decodeSurround51 (frame.data (), out, 1);
        int loudest = 0;
        // Channel 3 is left out of the search; the loudest starts at channel 0.
        for (int ch : {0, 1, 2, 4, 5})
            if (out[ch] > out[loudest])
                loudest = ch;
        EXPECT_EQ (loudest, c.loudest) << c.azimuth;
    }
}

TEST (PlaneWaveConventions, RotationControlsMoveSources)
{
    struct Case
    {
        double roll, vertical, horizontal;
        double fromAzimuth, fromElevation, toAzimuth, toElevation;
    };
    const Case cases[] = {
        {0, 0, 90, 0, 0, 90, 0},   // HORIZONTAL 90: front -> left
        {0, 0, -90, 0, 0, -90, 0}, // HORIZONTAL -90: front -> right
        {0, 90, 0, 0, 0, 0, 90},   // VERTICAL 90: front -> up
        {0, 90, 0, 0, 90, 180, 0}, // VERTICAL 90: up -> back
        {90, 0, 0, 90, 0, 0, -90}, // ROLL 90: left -> down
        {90, 0, 0, 0, 90, 90, 0},  // ROLL 90: up -> left
    };
    auto dsp = std::make_unique<AmbiProcessor> ();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message () << c.roll << "/" << c.vertical << "/" << c.horizontal);
        dsp->prepare (1);
        // The new matrix applies at once, with no ramp, so a single frame already shows the full
        // turn.
        dsp->resetRotation (c.roll, c.vertical, c.horizontal);
        const auto out = rotated (*dsp, dsptest::planeWaveFrame (c.fromAzimuth, c.fromElevation, 1.0f));
        const auto expected = dsptest::planeWaveFrame (c.toAzimuth, c.toElevation, 1.0f);
        // All four channels are compared, so W must also pass through unchanged.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (out[i], expected[i], 1e-6f) << i;
    }
}

TEST (PlaneWaveConventions, CustomStereoMicrophonesPointWhereTheirAzimuthSays)
{
    auto dsp = std::make_unique<AmbiProcessor> ();
    // Azimuth 90 points right, 270 left; both microphones at 90 hear a right source, not a left one.
    dsp->setCustomStereoAngles (90, 0, 90, 0, 0);
    const auto right = dsptest::planeWaveFrame (-90, 0, 1.0f), left = dsptest::planeWaveFrame (90, 0, 1.0f);
    float r[6]{}, l[6]{};
    dsp->decodeCustomStereo (right.data (), r, 1);
    dsp->decodeCustomStereo (left.data (), l, 1);
    EXPECT_NEAR (r[0], 1.0f, 1e-6f); // 0.7071 * 0.7071 + 0.5: a cardioid's full gain on axis
    EXPECT_NEAR (l[0], 0.0f, 1e-6f); // and its null behind
    // Elevation is positive upwards.
    dsp->setCustomStereoAngles (0, 90, 0, -90, 0);
    const auto up = dsptest::planeWaveFrame (0, 90, 1.0f);
    float u[6]{};
    dsp->decodeCustomStereo (up.data (), u, 1);
    EXPECT_NEAR (u[0], 1.0f, 1e-6f);
    // The downward microphone has its null toward an overhead source.
    EXPECT_NEAR (u[1], 0.0f, 1e-6f);
}

TEST (PlaneWaveConventions, AFormatCapsulesPointWhereThePositionSays)
{
    // Upright: a front-left-up, b front-right-down, c back-left-down, d back-right-up. A capsule alone reads as a
    // source in its direction: the signs of X, Y, Z give the octant.
    struct Case
    {
        MicPosition position;
        int capsule;
        float x, y, z;
    };
    const Case cases[] = {
        {MicPosition::Upright, 0, 1, 1, 1},          {MicPosition::Upright, 1, 1, -1, -1},
        {MicPosition::Upright, 2, -1, 1, -1},        {MicPosition::Upright, 3, -1, -1, 1},
        {MicPosition::UpsideDown, 0, 1, -1, -1},     {MicPosition::UpsideDown, 1, 1, 1, 1},
        {MicPosition::UpsideDown, 2, -1, -1, 1},     {MicPosition::UpsideDown, 3, -1, 1, -1},
        {MicPosition::Endfire, 0, 1, 1, -1},         {MicPosition::Endfire, 1, -1, -1, -1},
        {MicPosition::Endfire, 2, -1, 1, 1},         {MicPosition::Endfire, 3, 1, -1, 1},
        {MicPosition::EndfireInvert, 0, 1, -1, 1},   {MicPosition::EndfireInvert, 1, -1, 1, 1},
        {MicPosition::EndfireInvert, 2, -1, -1, -1}, {MicPosition::EndfireInvert, 3, 1, 1, -1},
    };
    for (const auto& c : cases)
    {
        float in[4]{}, out[4]{};
        in[c.capsule] = 1.0f;
        // Only X, Y and Z are checked, and exactly: a lone unit capsule must give exactly plus or
        // minus one on each axis.
        AmbiProcessor::aFormatToFuma (in, out, c.position, 1);
        SCOPED_TRACE (::testing::Message () << "position " << int (c.position) << " capsule " << c.capsule);
        EXPECT_EQ (out[1], c.x);
        EXPECT_EQ (out[2], c.y);
        EXPECT_EQ (out[3], c.z);
    }
}
