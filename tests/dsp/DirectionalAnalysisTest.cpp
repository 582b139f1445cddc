#include "tests/support/DspTestSupport.h"
#include "dsp/BinauralDesign.h"
#include "dsp/DirectionalAnalysis.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int frameLength = 1024, fftSize = 2 * frameLength, hop = frameLength / 2, bins = fftSize / 2 + 1;

    std::array<double, 3> unitVector (double azimuthDegrees, double elevationDegrees)
    {
        const double a = azimuthDegrees * M_PI / 180.0, e = elevationDegrees * M_PI / 180.0;
        return {std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e)};
    }

    // FuMa W, X, Y, Z, one vector per component.
    using Stream = std::array<std::vector<double>, 4>;

    void addPlaneWave (Stream& fuma, const std::vector<double>& s, const std::array<double, 3>& u)
    {
        const double gain[4] = {std::sqrt (0.5), u[0], u[1], u[2]};
        for (size_t c = 0; c < 4; ++c)
        {
            fuma[c].resize (s.size (), 0.0);
            for (size_t n = 0; n < s.size (); ++n)
                fuma[c][n] += gain[c] * s[n];
        }
    }

    // Normal noise of deviation 0.3.
    std::vector<double> gaussianNoise (size_t frames, unsigned seed)
    {
        return dsptest::gaussianNoise (frames, 0.3, seed);
    }

    // Runs the analysis over the stream, frame by frame (periodic Hann window, zero-padded to fftSize, transformed
    // with the engine's FFT), calling after (analysis) after each frame.
    template <typename Fn> void analyseStream (DirectionalAnalysis& analysis, const Stream& fuma, Fn&& after)
    {
        std::array<std::vector<float>, 4> re, im;
        for (auto& v : re)
            v.resize (bins);
        for (auto& v : im)
            v.resize (bins);
        std::vector<std::complex<double>> spectrum (static_cast<size_t> (fftSize));
        for (size_t start = 0; start + frameLength <= fuma[0].size (); start += hop)
        {
            for (size_t c = 0; c < 4; ++c)
            {
                std::fill (spectrum.begin (), spectrum.end (), 0.0);
                for (size_t n = 0; n < frameLength; ++n)
                    spectrum[n] = (0.5 - 0.5 * std::cos (2.0 * M_PI * double (n) / frameLength)) * fuma[c][start + n];
                BinauralDesign::fft (spectrum, false);
                for (size_t k = 0; k < bins; ++k)
                {
                    re[c][k] = float (spectrum[k].real ());
                    im[c][k] = float (spectrum[k].imag ());
                }
            }
            const float* const r[4] = {re[0].data (), re[1].data (), re[2].data (), re[3].data ()};
            const float* const i[4] = {im[0].data (), im[1].data (), im[2].data (), im[3].data ()};
            analysis.analyse (r, i);
            after (analysis);
        }
    }

    double angleDegrees (const DirectionalAnalysis::Tile& t, const std::array<double, 3>& u)
    {
        const double dot = (t.x * u[0] + t.y * u[1] + t.z * u[2]) / std::sqrt (t.x * t.x + t.y * t.y + t.z * t.z);
        return std::acos (std::clamp (dot, -1.0, 1.0)) * 180.0 / M_PI;
    }
} // namespace

TEST (DirectionalAnalysis, BandsAreAboutASixthOfAnOctaveAndCoverEveryBin)
{
    DirectionalAnalysis analysis;
    analysis.prepare (rate, fftSize, hop);
    ASSERT_GT (analysis.bands (), 30);
    EXPECT_EQ (analysis.bandStart (0), 0);
    EXPECT_EQ (analysis.bandStart (analysis.bands ()), bins);
    for (int b = 0; b < analysis.bands (); ++b)
    {
        SCOPED_TRACE (b);
        const int first = analysis.bandStart (b), end = analysis.bandStart (b + 1);
        ASSERT_LT (first, end); // never narrower than a bin
        for (int k = first; k < end; ++k)
            ASSERT_EQ (analysis.bandOfBin (k), b);
        // A band of more than two bins spans no more than a sixth of an octave (plus a bin's rounding, and the
        // top band its joined remainder).
        if (end - first > 2 && end < bins)
        {
            EXPECT_LE (double (end - 1) / double (first), std::pow (2.0, 1.0 / 6.0) + 1.0 / first);
        }
    }
}

TEST (DirectionalAnalysis, PlaneWavesGiveTheirDirectionAndNoDiffuseness)
{
    // Closed form: P = s, U = s u, so I = |s|^2 u and E = |s|^2 in every bin.
    const double directions[][2] = {{0, 0},   {90, 0},   {-90, 0}, {180, 0}, {135, 0},   {-150, 20},
                                    {30, 60}, {45, -30}, {0, 90},  {0, -90}, {200, -75}, {-100, 40}};
    for (const auto& d : directions)
    {
        SCOPED_TRACE (testing::Message () << "azimuth " << d[0] << ", elevation " << d[1]);
        const auto u = unitVector (d[0], d[1]);
        Stream fuma;
        addPlaneWave (fuma, gaussianNoise (16 * hop, 5), u);

        DirectionalAnalysis analysis;
        analysis.prepare (rate, fftSize, hop);
        double worstAngle = 0.0, worstDiffuseness = 0.0;
        int checked = 0;
        analyseStream (analysis, fuma,
                       [&] (const DirectionalAnalysis& a)
                       {
                           for (int b = 0; b < a.bands (); ++b)
                           {
                               const auto& t = a.tile (b);
                               if (t.energy <= 0.0f)
                                   continue;
                               worstAngle = std::max (worstAngle, angleDegrees (t, u));
                               worstDiffuseness = std::max (worstDiffuseness, double (t.diffuseness));
                               ++checked;
                           }
                       });
        EXPECT_GT (checked, 10 * analysis.bands ());
        EXPECT_LT (worstAngle, 2.0);
        EXPECT_LT (worstDiffuseness, 0.05);
    }
}

TEST (DirectionalAnalysis, DiffuseFieldIsDiffuseAbove100Hz)
{
    // Independent noise from 100 directions of a Fibonacci lattice, each encoded as a plane wave: the intensities
    // cancel, the energies add. Below 100 Hz the bands are single bins, whose estimate averages too few
    // fluctuations in the smoothing time to read above 0.9.
    const size_t frames = size_t (3.0 * rate);
    Stream fuma;
    const int count = 100;
    const double golden = M_PI * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < count; ++i)
    {
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const double azimuth = std::fmod (golden * i, 2.0 * M_PI), horizontal = std::sqrt (1.0 - z * z);
        addPlaneWave (fuma, gaussianNoise (frames, 100 + unsigned (i)),
                      {horizontal * std::cos (azimuth), horizontal * std::sin (azimuth), z});
    }

    DirectionalAnalysis analysis;
    analysis.prepare (rate, fftSize, hop);
    std::vector<double> sum (bins, 0.0);
    std::vector<float> lowest (bins, 1.0f);
    int frame = 0, averaged = 0;
    const int settle = int (1.0 * rate / hop); // the slowest smoothing has reached its steady state
    analyseStream (analysis, fuma,
                   [&] (const DirectionalAnalysis& a)
                   {
                       if (++frame <= settle)
                           return;
                       ++averaged;
                       for (int b = 0; b < a.bands (); ++b)
                       {
                           sum[size_t (b)] += a.tile (b).diffuseness;
                           lowest[size_t (b)] = std::min (lowest[size_t (b)], a.tile (b).diffuseness);
                       }
                   });
    ASSERT_GT (averaged, 100);
    for (int b = 0; b < analysis.bands (); ++b)
    {
        if (analysis.bandFrequency (b) < 100.0)
            continue;
        SCOPED_TRACE (testing::Message () << analysis.bandFrequency (b) << " Hz");
        EXPECT_GT (sum[size_t (b)] / averaged, 0.9);
        EXPECT_GT (lowest[size_t (b)], 0.75);
    }
}

TEST (DirectionalAnalysis, SilenceAndExtremeInputsLeaveFiniteTiles)
{
    // A plane wave from the left, then one of the inputs below: every tile stays finite; after a long silence the
    // direction is the last one heard and the energy reads 0.
    const auto left = unitVector (90, 0);
    struct Case
    {
        const char* name;
        std::vector<double> signal;
        bool silent;
    };
    const size_t frames = 24 * hop;
    std::vector<Case> cases;
    // Long enough for the slowest smoothing to fall below DirectionalAnalysis::silentEnergy.
    cases.push_back ({"silence", std::vector<double> (size_t (12.0 * rate), 0.0), true});
    cases.push_back ({"denormals", std::vector<double> (frames, 1.0e-41), false});
    cases.push_back ({"DC", std::vector<double> (frames, 1.0), false});
    std::vector<double> square (frames);
    for (size_t n = 0; n < frames; ++n)
        square[n] = (n / 40) % 2 == 0 ? 1.0 : -1.0;
    cases.push_back ({"full-scale square", square, false});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stream fuma;
        auto s = gaussianNoise (8 * hop, 9);
        s.insert (s.end (), c.signal.begin (), c.signal.end ());
        addPlaneWave (fuma, s, left);
        DirectionalAnalysis analysis;
        analysis.prepare (rate, fftSize, hop);
        bool finite = true;
        analyseStream (analysis, fuma,
                       [&] (const DirectionalAnalysis& a)
                       {
                           for (int b = 0; b < a.bands (); ++b)
                           {
                               const auto& t = a.tile (b);
                               finite = finite && std::isfinite (t.x) && std::isfinite (t.y) && std::isfinite (t.z) &&
                                        std::isfinite (t.energy) && t.diffuseness >= 0.0f && t.diffuseness <= 1.0f;
                           }
                       });
        EXPECT_TRUE (finite);
        for (int b = 0; c.silent && b < analysis.bands (); ++b)
        {
            EXPECT_EQ (analysis.tile (b).energy, 0.0f) << "band " << b;
            EXPECT_LT (angleDegrees (analysis.tile (b), left), 2.0) << "band " << b;
        }
    }
}
