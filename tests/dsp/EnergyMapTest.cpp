#include "tests/support/DspTestSupport.h"
#include "dsp/AmbiProcessor.h"
#include "dsp/EnergyMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

// The energy map against plane waves of known directions and a diffuse field built from independent noises: every
// statement of docs/energy-map.md is checked here.

namespace
{
    constexpr double rate = 48000.0;
    constexpr double degree = M_PI / 180.0;

    std::array<double, 3> unitVector (double azimuthDegrees, double elevationDegrees)
    {
        const double a = azimuthDegrees * degree, e = elevationDegrees * degree;
        return {std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e)};
    }

    double angleBetween (double a1, double e1, double a2, double e2)
    {
        const auto u = unitVector (a1, e1), v = unitVector (a2, e2);
        const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
        return std::acos (std::clamp (dot, -1.0, 1.0)) / degree;
    }

    /** Adds a plane wave carrying the pressure signal s from a direction to interleaved FuMa frames. */
    void addPlaneWave (std::vector<float>& fuma, const std::vector<double>& s, double azimuth, double elevation)
    {
        const auto u = unitVector (azimuth, elevation);
        const double gain[4] = {std::sqrt (0.5), u[0], u[1], u[2]};
        fuma.resize (std::max (fuma.size (), 4 * s.size ()), 0.0f);
        for (size_t n = 0; n < s.size (); ++n)
            for (size_t c = 0; c < 4; ++c)
                fuma[4 * n + c] += float (gain[c] * s[n]);
    }

    /** Noise made of sines of random phases every 8 Hz from low to high Hz at rate r, scaled to mean square 1/4:
        its power lies wholly between low and high. */
    std::vector<double> bandNoise (double seconds, double low, double high, unsigned seed, double r = rate)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> phase (0.0, 2.0 * M_PI);
        const size_t frames = size_t (seconds * r);
        std::vector<double> s (frames, 0.0);
        int count = 0;
        for (double f = low; f <= high; f += 8.0, ++count)
        {
            const double w = 2.0 * M_PI * f / r, p = phase (random);
            // The recurrence of a rotating phasor: cheap, and exact enough over a few seconds in double.
            double c = std::cos (p), sn = std::sin (p);
            const double cw = std::cos (w), sw = std::sin (w);
            for (size_t n = 0; n < frames; ++n)
            {
                s[n] += c;
                const double next = c * cw - sn * sw;
                sn = sn * cw + c * sw;
                c = next;
            }
        }
        const double gain = std::sqrt (0.25 / (0.5 * count)); // each sine has mean square 1/2
        for (auto& v : s)
            v *= gain;
        return s;
    }

    std::vector<double> whiteNoise (double seconds, unsigned seed)
    {
        return dsptest::gaussianNoise (size_t (seconds * rate), 0.3, seed);
    }

    void run (EnergyMap& map, const std::vector<float>& fuma, int chunk = 64)
    {
        const int frames = int (fuma.size () / 4);
        for (int start = 0; start < frames; start += chunk)
            map.process (fuma.data () + 4 * start, std::min (chunk, frames - start));
    }

    void runSilence (EnergyMap& map, double seconds)
    {
        run (map, std::vector<float> (size_t (4 * seconds * rate), 0.0f));
    }

    double total (const EnergyMap& map)
    {
        return std::accumulate (map.values ().begin (), map.values ().end (), 0.0);
    }

    struct Direction
    {
        const char* name;
        double azimuth, elevation;
    };

    const Direction sources[] = {
        {"front", 0.0, 0.0},  {"left", 90.0, 0.0}, {"above", 0.0, 90.0}, {"30 right, 20 down", -30.0, -20.0},
        {"back", 180.0, 0.0},
    };
} // namespace

TEST (EnergyGrid, PointsAreAboutTwoDegreesApartEverywhere)
{
    const EnergyGrid grid;
    // About the area of a 2-degree square per point: 4 pi / (2 deg)^2 = 10313.
    EXPECT_NEAR (grid.size (), 10313, 150);
    double closestMin = 180.0, closestMax = 0.0;
    for (int p = 0; p < grid.size (); ++p)
    {
        double closest = 180.0;
        // Neighbours lie in the same row or the rows above and below.
        const int row = int ((90.0 - grid.elevation (p)) / EnergyGrid::spacingDegrees);
        for (int r = std::max (0, row - 1); r <= std::min (EnergyGrid::rowCount - 1, row + 1); ++r)
            for (int q = grid.rowStart (r); q < grid.rowStart (r) + grid.rowLength (r); ++q)
                if (q != p)
                    closest = std::min (closest, angleBetween (grid.azimuth (p), grid.elevation (p), grid.azimuth (q),
                                                               grid.elevation (q)));
        closestMin = std::min (closestMin, closest);
        closestMax = std::max (closestMax, closest);
    }
    EXPECT_GT (closestMin, 1.5);
    EXPECT_LT (closestMax, 2.5);
    // Rows run top to bottom, each from azimuth +180 downwards.
    EXPECT_NEAR (grid.elevation (0), 89.0, 1e-9);
    EXPECT_NEAR (grid.azimuth (0), 180.0, 1e-9);
    EXPECT_LT (grid.azimuth (1), grid.azimuth (0));
    EXPECT_NEAR (grid.elevation (grid.size () - 1), -89.0, 1e-9);
}

TEST (EnergyGrid, KernelKeepsTheWeightAndStaysWithinItsRadius)
{
    const EnergyGrid grid;
    for (const auto& d : sources)
    {
        SCOPED_TRACE (d.name);
        std::vector<float> map (size_t (grid.size ()), 0.0f);
        const auto u = unitVector (d.azimuth, d.elevation);
        grid.spread (float (u[0]), float (u[1]), float (u[2]), 2.5f, map.data ());
        EXPECT_NEAR (std::accumulate (map.begin (), map.end (), 0.0), 2.5, 1e-4);
        int reached = 0;
        for (int p = 0; p < grid.size (); ++p)
            if (map[size_t (p)] > 0.0f)
            {
                ++reached;
                EXPECT_LT (angleBetween (d.azimuth, d.elevation, grid.azimuth (p), grid.elevation (p)),
                           EnergyGrid::kernelRadiusDegrees);
            }
        // A small kernel: tens of points, not one and not hundreds.
        EXPECT_GT (reached, 10);
        EXPECT_LT (reached, 80);
        const int peak = int (std::max_element (map.begin (), map.end ()) - map.begin ());
        EXPECT_LT (angleBetween (d.azimuth, d.elevation, grid.azimuth (peak), grid.elevation (peak)), 2.0);
    }
}

TEST (EnergyMap, PlaneWavesOfNoiseAreHottestWhereTheyComeFrom)
{
    EnergyMap map;
    map.prepare (rate, 0.0);
    const auto s = whiteNoise (1.5, 7);
    for (const auto& d : sources)
    {
        SCOPED_TRACE (d.name);
        map.reset ();
        std::vector<float> fuma;
        addPlaneWave (fuma, s, d.azimuth, d.elevation);
        run (map, fuma);
        const int p = map.hottest ();
        EXPECT_LT (angleBetween (d.azimuth, d.elevation, map.grid ().azimuth (p), map.grid ().elevation (p)), 5.0);
        // Wholly direct: all energy within the kernel's radius of the source.
        double near = 0.0;
        for (int q = 0; q < map.grid ().size (); ++q)
            if (angleBetween (d.azimuth, d.elevation, map.grid ().azimuth (q), map.grid ().elevation (q)) < 8.0)
                near += map.values ()[size_t (q)];
        EXPECT_GT (near, 0.99 * total (map));
    }
}

TEST (EnergyMap, EnergyIsMeanSquareTimesSecondsOfTheBandBetween100HzAnd10kHz)
{
    // Band noise of mean square 1/4 for 1 s: 0.25 FS^2 s when it lies within 100 Hz .. 10 kHz, nothing when it
    // lies wholly outside. The drain at the end lets the smoothed energies run out.
    struct Case
    {
        double low, high, expected;
    } cases[] = {{300.0, 5000.0, 0.25}, {20.0, 60.0, 0.0}, {13000.0, 18000.0, 0.0}};
    EnergyMap map;
    for (double r : {44100.0, 96000.0})
    {
        map.prepare (r, 0.0);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.low) + " .. " + juce::String (c.high) + " Hz at " + juce::String (r));
            map.reset ();
            std::vector<float> fuma;
            addPlaneWave (fuma, bandNoise (1.0, c.low, c.high, 3, r), 90.0, 0.0);
            run (map, fuma);
            map.drain ();
            EXPECT_NEAR (total (map), c.expected, 0.01);
        }
    }
}

TEST (EnergyMap, RotationMovesTheHotSpotAsTheControlsTurnTheField)
{
    // docs/conventions.md: HORIZONTAL +90 moves a front source to the left, -90 to the right; VERTICAL +90 moves
    // it up. The map reads the stream after the rotation.
    struct Case
    {
        double vertical, horizontal, azimuth, elevation;
    } cases[] = {{0.0, 90.0, 90.0, 0.0}, {0.0, -90.0, -90.0, 0.0}, {90.0, 0.0, 0.0, 90.0}, {0.0, 0.0, 0.0, 0.0}};
    std::vector<float> front;
    addPlaneWave (front, whiteNoise (1.0, 11), 0.0, 0.0);
    EnergyMap map;
    map.prepare (rate, 0.0);
    AmbiProcessor dsp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("H " + juce::String (c.horizontal) + " V " + juce::String (c.vertical));
        dsp.resetRotation (0.0, c.vertical, c.horizontal);
        std::vector<float> turned (front.size ());
        for (size_t k = 0; k < front.size () / 4; k += 64)
            dsp.rotate (front.data () + 4 * k, turned.data () + 4 * k,
                        int (std::min<size_t> (64, front.size () / 4 - k)));
        map.reset ();
        run (map, turned);
        const int p = map.hottest ();
        EXPECT_LT (angleBetween (c.azimuth, c.elevation, map.grid ().azimuth (p), map.grid ().elevation (p)), 5.0);
    }
}

TEST (EnergyMap, TwoSourcesNinetyDegreesApartGiveTwoSeparatePeaks)
{
    // An engine at the front (low band) and a bird on the left (high band), at the same time.
    std::vector<float> fuma;
    addPlaneWave (fuma, bandNoise (2.0, 150.0, 900.0, 5), 0.0, 0.0);
    addPlaneWave (fuma, bandNoise (2.0, 2000.0, 8000.0, 6), 90.0, 0.0);
    EnergyMap map;
    map.prepare (rate, 0.0);
    run (map, fuma);

    const auto& grid = map.grid ();
    const auto& v = map.values ();
    auto hottestNear = [&] (double azimuth, double radius)
    {
        int best = -1;
        for (int p = 0; p < grid.size (); ++p)
            if (angleBetween (azimuth, 0.0, grid.azimuth (p), grid.elevation (p)) < radius &&
                (best < 0 || v[size_t (p)] > v[size_t (best)]))
                best = p;
        return best;
    };
    const int a = hottestNear (0.0, 40.0), b = hottestNear (90.0, 40.0);
    EXPECT_LT (angleBetween (0.0, 0.0, grid.azimuth (a), grid.elevation (a)), 5.0);
    EXPECT_LT (angleBetween (90.0, 0.0, grid.azimuth (b), grid.elevation (b)), 5.0);
    // Separated: halfway between them the map is far below either peak.
    const float valley = v[size_t (grid.nearest (45.0, 0.0))];
    EXPECT_LT (valley, 0.05f * std::min (v[size_t (a)], v[size_t (b)]));
    EXPECT_EQ (map.hottest () == a || map.hottest () == b, true);
}

TEST (EnergyMap, DiffuseFieldGivesAFlatMapWithoutAPeak)
{
    // An isotropic diffuse field: independent noises, W with half the pressure's mean square, X, Y and Z a third
    // each (so |U|^2 = |P|^2).
    const double seconds = 6.0;
    const size_t frames = size_t (seconds * rate);
    std::vector<float> fuma (4 * frames);
    const double gains[4] = {std::sqrt (0.5), std::sqrt (1.0 / 3.0), std::sqrt (1.0 / 3.0), std::sqrt (1.0 / 3.0)};
    for (size_t c = 0; c < 4; ++c)
    {
        const auto n = whiteNoise (seconds, unsigned (21 + c));
        for (size_t j = 0; j < frames; ++j)
            fuma[4 * j + c] = float (gains[c] * n[j]);
    }
    EnergyMap map;
    map.prepare (rate, 0.0);
    run (map, fuma);

    // Flatness, as docs/energy-map.md states it: averaged over caps of 20 degrees' radius around 32 evenly spread
    // directions, no cap holds more than 1.6 times the mean of all of them; and the whole map holds little of the
    // field's energy (1 - diffuseness is small).
    const auto& grid = map.grid ();
    std::vector<double> caps;
    const double golden = M_PI * (3.0 - std::sqrt (5.0));
    for (int i = 0; i < 32; ++i)
    {
        const double z = 1.0 - (2.0 * i + 1.0) / 32.0, a = golden * i;
        const double e = std::asin (z) / degree, az = std::remainder (a / degree, 360.0);
        double sum = 0.0;
        int count = 0;
        for (int p = 0; p < grid.size (); ++p)
            if (angleBetween (az, e, grid.azimuth (p), grid.elevation (p)) < 20.0)
            {
                sum += map.values ()[size_t (p)];
                ++count;
            }
        caps.push_back (sum / count);
    }
    const double mean = std::accumulate (caps.begin (), caps.end (), 0.0) / double (caps.size ());
    const double largest = *std::max_element (caps.begin (), caps.end ());
    RecordProperty ("largestCapOverMean", juce::String (largest / mean).toStdString ());
    EXPECT_LT (largest, 1.6 * mean);
    // The field's energy in the band (mean square 0.09 for 6 s, about 41 % of it from 100 Hz to 10 kHz): the map
    // holds less than a fifth of it.
    EXPECT_LT (total (map), 0.2 * 0.09 * seconds * 0.41);
    EXPECT_GT (total (map), 0.0);
}

TEST (EnergyMap, LiveMapDecaysWithItsTimeConstantAndDoesNotDependOnTheChunks)
{
    std::vector<float> fuma;
    addPlaneWave (fuma, whiteNoise (1.0, 13), 90.0, 0.0);
    EnergyMap live, other;
    live.prepare (rate, EnergyMap::liveDecaySeconds);
    other.prepare (rate, EnergyMap::liveDecaySeconds);
    run (live, fuma, 64);
    run (other, fuma, 1000);
    EXPECT_EQ (live.values (), other.values ());

    // After the analysis' own smoothing has run out (0.3 s), each further 0.3 s divides the map by e.
    runSilence (live, 0.3);
    const double before = total (live);
    runSilence (live, EnergyMap::liveDecaySeconds);
    EXPECT_NEAR (total (live) / before, std::exp (-1.0), 0.03);
}
