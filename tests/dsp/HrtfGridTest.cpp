#include "dsp/HrtfGrid.h"
#include "media/SofaFile.h"
#include "tests/fixtures/SofaFixtures.h"
#include "tests/support/InterauralTimeDifference.h"

#include <gtest/gtest.h>

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
    constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
    constexpr double kemarRate = 44100.0;

    struct HrtfDeleter
    {
        void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
    };

    std::array<double, 3> unit (double azimuthDegrees, double elevationDegrees)
    {
        const double a = azimuthDegrees * M_PI / 180.0, e = elevationDegrees * M_PI / 180.0;
        return {std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e)};
    }

    int gridIndex (int azimuthDegrees, int elevationDegrees)
    {
        return (elevationDegrees + 40) / 10 * 72 + ((azimuthDegrees % 360 + 360) % 360) / 5;
    }

    // The KEMAR file as measured: its responses and where each was measured, nearest found by brute force.
    class Kemar
    {
    public:
        Kemar ()
        {
            int err = 0;
            hrtf.reset (mysofa_load (kemarPath, &err));
            if (hrtf != nullptr)
                mysofa_tocartesian (hrtf.get ());
        }

        bool loaded () const { return hrtf != nullptr && hrtf->R == 2; }

        int nearest (const std::array<double, 3>& u) const
        {
            int best = -1;
            double bestCosine = -2.0;
            for (unsigned m = 0; m < hrtf->M; ++m)
            {
                const float* p = hrtf->SourcePosition.values + 3 * m;
                const double norm = std::sqrt (double (p[0]) * p[0] + double (p[1]) * p[1] + double (p[2]) * p[2]);
                const double cosine = (u[0] * p[0] + u[1] * p[1] + u[2] * p[2]) / norm;
                if (cosine > bestCosine)
                    bestCosine = cosine, best = int (m);
            }
            return best;
        }

        std::vector<double> leftEar (int measurement) const
        {
            const float* ir = hrtf->DataIR.values + size_t (measurement) * hrtf->R * hrtf->N;
            return std::vector<double> (ir, ir + hrtf->N);
        }

    private:
        std::unique_ptr<MYSOFA_HRTF, HrtfDeleter> hrtf;
    };

    std::complex<double> dtft (const std::vector<double>& h, double frequency, double rate)
    {
        std::complex<double> sum = 0.0;
        for (size_t k = 0; k < h.size (); ++k)
            sum += h[k] * std::polar (1.0, -2.0 * M_PI * frequency * double (k) / rate);
        return sum;
    }

    // dB: |H|^2 averaged over the sixth-octave around f, by direct summation at 400 evenly spread frequencies.
    double sixthOctaveLevel (const std::vector<double>& h, double f, double rate)
    {
        const double lo = f * std::pow (2.0, -1.0 / 12.0), hi = f * std::pow (2.0, 1.0 / 12.0);
        constexpr int points = 400;
        double sum = 0.0;
        for (int i = 0; i < points; ++i)
            sum += std::norm (dtft (h, lo + (hi - lo) * (i + 0.5) / points, rate));
        return 10.0 * std::log10 (sum / points);
    }

    // Seconds, positive when the left ear leads: peak of the two ears' cross-correlation below 1.5 kHz (2 Hz
    // bins, the last below 1.5 kHz), searched within +-1.5 ms in 1 us steps.
    double lowBandTimeDifference (const std::vector<double>& left, const std::vector<double>& right, double rate)
    {
        return 1e-3 * measures::interauralTimeDifferenceMs (left, right, rate, 1499.0,
                                                            {int (std::lround (rate / 2.0)), 1.5, 0.001});
    }

    float level (const HrtfGrid& grid, int ear, int direction, int band)
    {
        return grid.levels[size_t ((ear * HrtfGrid::directions + direction) * HrtfGrid::bands + band)];
    }
} // namespace

TEST (HrtfGrid, BuiltInLevelsAreTheKemarHeadsSixthOctavePowers)
{
    // The left ear of (az, el) is the measurement nearest to it; the right ear is the left ear of the measurement
    // nearest to (-az, el), as the built-in filters mirror the head. Directions where KEMAR's rings have one
    // nearest measurement.
    const Kemar kemar;
    ASSERT_TRUE (kemar.loaded ()) << kemarPath;
    const auto& grid = HrtfGrid::builtIn ();
    const struct
    {
        int azimuth, elevation;
    } directions[] = {{0, 0}, {90, 0}, {270, 0}, {135, 0}, {30, 30}, {60, -40}, {0, 90}};
    for (const auto& d : directions)
        for (int band : {6, 14, 24, 32, 38, 44, 50})
        {
            SCOPED_TRACE (testing::Message () << "azimuth " << d.azimuth << " elevation " << d.elevation << " at "
                                              << HrtfGrid::bandFrequency (band) << " Hz");
            const int index = gridIndex (d.azimuth, d.elevation);
            const auto left = kemar.leftEar (kemar.nearest (unit (d.azimuth, d.elevation)));
            const auto right = kemar.leftEar (kemar.nearest (unit (-d.azimuth, d.elevation)));
            const double f = 50.0 * std::pow (2.0, band / 6.0);
            EXPECT_NEAR (level (grid, 0, index, band), sixthOctaveLevel (left, f, kemarRate), 0.02);
            EXPECT_NEAR (level (grid, 1, index, band), sixthOctaveLevel (right, f, kemarRate), 0.02);
        }
}

TEST (HrtfGrid, BuiltInTimeDifferencesAreTheKemarHeadsLowBandLags)
{
    const Kemar kemar;
    ASSERT_TRUE (kemar.loaded ()) << kemarPath;
    const auto& grid = HrtfGrid::builtIn ();
    const struct
    {
        int azimuth, elevation;
        double lowestMs, highestMs; // what a human-sized head gives
    } directions[] = {{90, 0, 0.65, 0.70},   {270, 0, -0.70, -0.65}, {0, 0, -0.01, 0.01},
                      {180, 0, -0.01, 0.01}, {30, 0, 0.2, 0.35},     {150, 0, 0.2, 0.35},
                      {45, 30, 0.3, 0.6},    {300, -30, -0.6, -0.3}, {0, 90, -0.01, 0.01}};
    for (const auto& d : directions)
    {
        SCOPED_TRACE (testing::Message () << "azimuth " << d.azimuth << " elevation " << d.elevation);
        const double measured = grid.timeDifferences[size_t (gridIndex (d.azimuth, d.elevation))];
        EXPECT_GE (measured * 1000.0, d.lowestMs);
        EXPECT_LE (measured * 1000.0, d.highestMs);
        const auto left = kemar.leftEar (kemar.nearest (unit (d.azimuth, d.elevation)));
        const auto right = kemar.leftEar (kemar.nearest (unit (-d.azimuth, d.elevation)));
        EXPECT_NEAR (measured, lowBandTimeDifference (left, right, kemarRate), 5e-6);
    }
}

TEST (HrtfGrid, BuiltInHeadIsMirrored)
{
    const auto& grid = HrtfGrid::builtIn ();
    ASSERT_EQ (grid.levels.size (), size_t (2 * HrtfGrid::directions * HrtfGrid::bands));
    ASSERT_EQ (grid.timeDifferences.size (), size_t (HrtfGrid::directions));
    for (int elevation = -40; elevation <= 90; elevation += 10)
        for (int azimuth = 0; azimuth < 360; azimuth += 5)
        {
            const int d = gridIndex (azimuth, elevation), m = gridIndex (360 - azimuth, elevation);
            for (int band = 0; band < HrtfGrid::bands; ++band)
                ASSERT_EQ (level (grid, 1, d, band), level (grid, 0, m, band)) << azimuth << " " << elevation;
            ASSERT_EQ (grid.timeDifferences[size_t (d)], -grid.timeDifferences[size_t (m)])
                << azimuth << " " << elevation;
        }
}

TEST (HrtfGrid, InterpolatesBilinearlyBetweenGridPoints)
{
    const auto& grid = HrtfGrid::builtIn ();
    const struct
    {
        double azimuth, elevation;
        std::vector<std::pair<int, int>> corners; // grid points (azimuth, elevation), weighed equally
    } cases[] = {
        {90.0, 0.0, {{90, 0}}},
        {2.5, 5.0, {{0, 0}, {5, 0}, {0, 10}, {5, 10}}},
        {357.5, -35.0, {{355, -40}, {0, -40}, {355, -30}, {0, -30}}},
        {92.5, 0.0, {{90, 0}, {95, 0}}},
        {270.0, 25.0, {{270, 20}, {270, 30}}},
        {47.5, 85.0, {{45, 80}, {50, 80}, {45, 90}, {50, 90}}},
        {120.0, -70.0, {{120, -40}}}, // below the measured head: its lowest row
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << "azimuth " << c.azimuth << " elevation " << c.elevation);
        const auto u = unit (c.azimuth, c.elevation);
        const auto n = HrtfGrid::neighbours (float (3.0 * u[0]), float (3.0 * u[1]), float (3.0 * u[2]));
        double time = 0.0;
        for (const auto& [a, e] : c.corners)
            time += grid.timeDifferences[size_t (gridIndex (a, e))] / double (c.corners.size ());
        EXPECT_NEAR (grid.timeDifference (n), time, 1e-8);
        for (int ear = 0; ear < 2; ++ear)
            for (int band : {0, 20, 40, 52})
            {
                double expected = 0.0;
                for (const auto& [a, e] : c.corners)
                    expected += level (grid, ear, gridIndex (a, e), band) / double (c.corners.size ());
                EXPECT_NEAR (grid.levelDb (ear, n, band), expected, 1e-3) << "ear " << ear << " band " << band;
            }
    }
}

TEST (HrtfGrid, LoadedSetGetsTheGridOfItsOwnResponses)
{
    // A head of pure delays and gains, not mirrored: each ear a band-limited impulse of its own gain and delay, the
    // right ear delayed a further 2 samples by the file's Data.Delay. Measured every 10 degrees, so the grid
    // directions checked are measured exactly; its delays are fractional, so whole-sample lags would miss them.
    constexpr double rate = 48000.0;
    constexpr int taps = 128;
    constexpr double extraRightDelay = 2.0; // samples
    auto lateral = [] (double azimuth, double elevation) { return unit (azimuth, elevation)[1]; };
    auto gainDb = [&] (int ear, double azimuth, double elevation)
    { return ear == 0 ? 6.0 * lateral (azimuth, elevation) : -2.0 - 4.0 * lateral (azimuth, elevation); };
    auto interauralSamples = [&] (double azimuth, double elevation) // right ear's lag behind the left's
    { return 0.5e-3 * rate * lateral (azimuth, elevation); };
    auto impulse = [] (double delay, double gain)
    {
        std::vector<float> h (taps, 0.0f);
        for (int k = 0; k < taps; ++k)
        {
            const double x = double (k) - delay;
            if (std::abs (x) < 40.0)
                h[size_t (k)] = float (gain * (std::abs (x) < 1e-12 ? 1.0 : std::sin (M_PI * x) / (M_PI * x)) * 0.5 *
                                       (1.0 + std::cos (M_PI * x / 40.0)));
        }
        return h;
    };

    sofa_fixtures::Set set;
    set.rate = rate;
    set.delays = {0.0, extraRightDelay};
    auto add = [&] (double azimuth, double elevation)
    {
        sofa_fixtures::Measurement m;
        m.azimuth = azimuth;
        m.elevation = elevation;
        const double lag = interauralSamples (azimuth, elevation);
        m.left = impulse (50.0 - 0.5 * lag, std::pow (10.0, gainDb (0, azimuth, elevation) / 20.0));
        m.right = impulse (50.0 + 0.5 * lag, std::pow (10.0, gainDb (1, azimuth, elevation) / 20.0));
        set.measurements.push_back (std::move (m));
    };
    for (int elevation = -40; elevation <= 80; elevation += 10)
        for (int azimuth = 0; azimuth < 360; azimuth += 10)
            add (azimuth, elevation);
    add (0, 90);
    const juce::TemporaryFile file (".sofa");
    ASSERT_TRUE (sofa_fixtures::write (set, file.getFile ()));
    juce::String error;
    const auto loaded = SofaFile::loadHrtfSet (file.getFile (), error);
    ASSERT_NE (loaded, nullptr) << error;
    const auto& grid = loaded->grid ();
    ASSERT_NE (&grid, &HrtfGrid::builtIn ());

    const struct
    {
        int azimuth, elevation;
    } directions[] = {{0, 0}, {90, 0}, {270, 0}, {30, 0}, {150, 30}, {200, -40}, {320, 60}, {0, 90}};
    for (const auto& d : directions)
    {
        SCOPED_TRACE (testing::Message () << "azimuth " << d.azimuth << " elevation " << d.elevation);
        const int index = gridIndex (d.azimuth, d.elevation);
        const double expectedTime = (interauralSamples (d.azimuth, d.elevation) + extraRightDelay) / rate;
        EXPECT_NEAR (grid.timeDifferences[size_t (index)], expectedTime, 1e-6);
        for (int ear = 0; ear < 2; ++ear)
            for (int band : {12, 24, 36, 44})
                EXPECT_NEAR (level (grid, ear, index, band), gainDb (ear, d.azimuth, d.elevation), 0.05)
                    << "ear " << ear << " at " << HrtfGrid::bandFrequency (band) << " Hz";
    }
}

TEST (HrtfGrid, MeasuresHeadsOfPureGainsAndWholeSampleDelays)
{
    // Every direction the same impulse per ear: flat levels (also in the bands above a low rate's Nyquist
    // frequency) and the delay between the ears, down to responses of one or two taps.
    const struct
    {
        double rate;
        int taps;
        double leftGain, rightGain;
        int leftDelay, rightDelay; // samples
    } cases[] = {
        {8000.0, 1, 0.5, 0.25, 0, 0},     {48000.0, 2, 1.0, 1.0, 0, 1},      {44100.0, 64, 2.0, 0.1, 20, 3},
        {96000.0, 256, 0.3, 0.3, 10, 70}, {192000.0, 400, 1.0, 0.7, 0, 250},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message () << c.rate << " Hz, " << c.taps << " taps");
        BinauralDesign::Responses r{std::vector<float> (size_t (c.taps)), std::vector<float> (size_t (c.taps))};
        r.left[size_t (c.leftDelay)] = float (c.leftGain);
        r.right[size_t (c.rightDelay)] = float (c.rightGain);
        const auto grid = HrtfGrid::measure (c.rate, [&] (const std::array<double, 3>&) { return r; });
        const double time = std::clamp (double (c.rightDelay - c.leftDelay) / c.rate, -1.5e-3, 1.5e-3);
        for (int d : {0, 18, 500, 1007})
        {
            EXPECT_NEAR (grid.timeDifferences[size_t (d)], time, 1e-7) << d;
            for (int band : {0, 30, 52})
            {
                EXPECT_NEAR (level (grid, 0, d, band), 20.0 * std::log10 (c.leftGain), 1e-3) << d << " " << band;
                EXPECT_NEAR (level (grid, 1, d, band), 20.0 * std::log10 (c.rightGain), 1e-3) << d << " " << band;
            }
        }
        // The same response in every direction: the diffuse field is one signal, so its coherence has magnitude 1
        // in every band, and the phase of left times conj (right) is the ears' delay, w (right - left), at the
        // bins the band reads (at most half a bin from its centre where the band is narrower than a bin).
        ASSERT_EQ (grid.diffuseCoherence.size (), size_t (2 * HrtfGrid::bands));
        const double delay = double (c.rightDelay - c.leftDelay);
        for (int band = 0; band < HrtfGrid::bands; ++band)
        {
            const std::complex<double> coherence (grid.diffuseCoherence[size_t (2 * band)],
                                                  grid.diffuseCoherence[size_t (2 * band + 1)]);
            const double f = HrtfGrid::bandFrequency (band);
            // Over a sixth-octave the phase turns by w delay times the band's width: the mean's magnitude then
            // falls below 1; only where that turn is small is it checked.
            if (2.0 * M_PI * f * 0.116 * std::abs (delay) / c.rate > 0.3 || f > 0.45 * c.rate)
                continue;
            SCOPED_TRACE (band);
            EXPECT_NEAR (std::abs (coherence), 1.0, 0.02);
            const double expected = 2.0 * M_PI * f * delay / c.rate;
            EXPECT_NEAR (std::remainder (std::arg (coherence) - expected, 2.0 * M_PI), 0.0,
                         0.05 + M_PI * 100.0 * std::abs (delay) / c.rate);
        }
    }
}

TEST (HrtfGrid, BuiltInDiffuseCoherenceIsTheKemarHeads)
{
    // The built-in table is the diffuse-field coherence HrtfGrid::measure finds in the KEMAR measurements the
    // built-in head comes from, as SofaFile reads them; the head is nearly mirrored, so its coherence nearly real.
    juce::String error;
    const auto set = SofaFile::loadHrtfSet (juce::File (kemarPath), error);
    ASSERT_NE (set, nullptr) << error;
    const auto& measured = set->grid ().diffuseCoherence;
    const auto& builtIn = HrtfGrid::builtIn ().diffuseCoherence;
    ASSERT_EQ (measured.size (), size_t (2 * HrtfGrid::bands));
    ASSERT_EQ (builtIn.size (), measured.size ());
    for (int band = 0; band < HrtfGrid::bands; ++band)
    {
        EXPECT_NEAR (builtIn[size_t (2 * band)], measured[size_t (2 * band)], 1e-6) << band;
        EXPECT_NEAR (measured[size_t (2 * band + 1)], 0.0, 0.01) << band;
    }
    // About 0.9 at 125 Hz (band 8), 0.66 at 250 Hz (band 14), near 0 at 1 kHz (band 26).
    EXPECT_GT (builtIn[2 * 8], 0.8f);
    EXPECT_NEAR (builtIn[2 * 14], 0.66f, 0.05f);
    EXPECT_NEAR (builtIn[2 * 26], 0.0f, 0.1f);
}
