// Exports with the focus on line up with exports without it, frame for frame, and have their length: a plane wave
// inside the focus comes out as the unfocused export does, one outside it as the unfocused export times the floor
// (10^(-18 / 20) at depth 18), sample for sample once the analysis has settled and until the last analysis frame,
// which meets the recording's abrupt end. Tones at frequencies that share
// no period with the analysis frames: a file shifted by even one frame would miss by a third of the tones' peak.
#include "dsp/AmbiProcessor.h"
#include "media/OfflineRenderer.h"
#include "media/VLFile.h"

#include "tests/support/RenderTestSupport.h"

#include <cmath>

using namespace rendertest;

namespace
{
    juce::File planeWaveFile (const juce::File& f, double azimuth)
    {
        juce::Array<juce::var> tones;
        tones.add (juce::Array<juce::var>{301.0, 0.12, 0.3});
        tones.add (juce::Array<juce::var>{1103.0, 0.1, 1.1});
        tones.add (juce::Array<juce::var>{2707.0, 0.08, 2.0});
        return makeWav (
            f,
            object ({{"frames", 48000},
                     {"bext", object ({{"history", recorderHistory}})},
                     {"plane_wave",
                      object ({{"encoding", "fuma"}, {"azimuth", azimuth}, {"elevation", 0.0}, {"tones", tones}})}}));
    }
} // namespace

TEST (FocusExport, FocusedExportsLineUpWithUnfocusedOnes)
{
    struct Case
    {
        double azimuth;
        FileFormat mode;
        double gain; // of the focused export against the unfocused one
    };
    const double floor = std::pow (10.0, -18.0 / 20.0);
    const Case cases[] = {{0.0, Stereo, 1.0}, {90.0, Stereo, floor}, {0.0, Binaural, 1.0}, {-120.0, Binaural, floor}};
    ScratchFolder scratch;
    for (const Case& c : cases)
    {
        SCOPED_TRACE (juce::String (c.azimuth) + " " + formatNames[int (c.mode)]);
        const auto source = planeWaveFile (scratch.file ("wave" + juce::String (c.azimuth) + ".wav"), c.azimuth);
        VLFile file (source, false);
        AmbiProcessor dsp;
        dsp.prepare (1);
        juce::AudioBuffer<float> outputs[2];
        for (bool focused : {false, true})
        {
            dsp.focusControls ().setFocus (0.0f, 0.0f);
            dsp.focusControls ().setWidth (30.0f);
            dsp.focusControls ().setDepth (18.0f);
            dsp.focusControls ().setEnabled (focused);
            VLFile::SampleRange range{0, 48000};
            const auto dest = scratch.file (focused ? "focused.wav" : "plain.wav");
            ASSERT_TRUE (OfflineRenderer (file, dsp).exportDecoded (dest, c.mode, false, range).wasOk ());
            EXPECT_EQ (dsp.focusLatencyFrames (), focused ? dsp.focusControls ().focusedLatency () : 0);
            const auto back = readWav (dest);
            ASSERT_TRUE (back.ok);
            outputs[focused ? 1 : 0] = back.samples;
        }
        const auto& plain = outputs[0];
        const auto& focused = outputs[1];
        ASSERT_EQ (focused.getNumSamples (), plain.getNumSamples ());
        ASSERT_EQ (focused.getNumChannels (), plain.getNumChannels ());
        const double peak = plain.getMagnitude (0, plain.getNumSamples ());
        ASSERT_GT (peak, 0.05);
        double worst = 0.0;
        int where = 0;
        for (int ch = 0; ch < plain.getNumChannels (); ++ch)
            for (int j = 12000; j < plain.getNumSamples () - 1024; ++j) // before the frame that meets the file's end
            {
                const double d = std::abs (double (focused.getSample (ch, j)) - c.gain * plain.getSample (ch, j));
                if (d > worst)
                    worst = d, where = j;
            }
        std::cout << "worst difference " << worst / peak << " of the peak, at frame " << where << "\n";
        EXPECT_LT (worst, 0.02 * peak);
    }
}
