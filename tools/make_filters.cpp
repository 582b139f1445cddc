// Generates the built-in coefficient tables of the signal-processing module:
//   dsp/BinauralFilterTable.cpp   3 rates x 4 components (W, X, Y, Z) x up to 1024 taps, left ear
//   dsp/CorrectionFilterTable.cpp 3 rates x 2 filters (W; X/Y/Z) x 64 taps
//   dsp/HrtfGridTable.cpp         the head grid: 1008 directions x 53 bands of left-ear levels, and time differences
//   dsp/HrtfGridCoherenceTable.cpp the head grid's diffuse-field interaural coherence, 53 bands
// and prints the measured properties of what it wrote.
//
// Run by hand from the repository root (the program's build needs neither this tool nor the SOFA file):
//   cmake --build build --target make-filters && build/bin/make-filters
// Rerunning it on an unchanged tree must leave the four tables unchanged (git diff shows nothing); the test
// SampleRates.BuiltInTablesAreWhatTheDesignMakes checks the filter tables against the program's own design, the
// HrtfGrid tests the grid against the KEMAR file.
//
// Binaural: BinauralDesign, at the measurements' own rate of 44.1 kHz, with the left ear of the measured KEMAR head
// (mirrored) and the built-in window (9.2 ms: the measured responses hold little below a few hundred hertz, so the
// bass of the set is shaped by this window; every rate shares it through the resampling). The 48 and 96 kHz sets
// are the 44.1 kHz set (rounded to float) resampled by the program's own FilterDesign::resampleResponse, which is
// also how the program makes a set for any other rate: every rate then has one response, the same 9.2 ms of it,
// instead of a window of its own.
//
// Correction filters: FilterDesign::correctionFilter, as the program designs them for other rates.
//
// Head grid (dsp/HrtfGridTable.cpp, HrtfGrid::builtIn): HrtfGrid::measure at 44.1 kHz with, for each grid
// direction, the left ear's response of the nearest measurement, the head mirrored as the built-in filters are (the
// right ear of (az, el) is the left ear of (-az, el)). The nearest measurement rather than libmysofa's
// interpolation: interpolating responses whose onsets differ sums copies of one click at different times, a comb
// filter that cuts notches into the levels and blurs the time difference; the grid interpolates its levels (in dB)
// and time differences between its points itself, and a loaded set's grid is made the same way. KEMAR's rings
// lie on the grid's elevations, and on the horizontal ring on its azimuths. Stored compactly: the left ear's levels
// in hundredths of a dB and the time differences in tenths of a microsecond (made exactly antisymmetric, as a
// mirrored head's are). The diffuse-field coherence (dsp/HrtfGridCoherenceTable.cpp) is what the same measure finds
// for the file's two ears as measured (the nearest measurement's left and right ears, as a loaded set's grid is
// made): its real parts, as floats (the head is nearly mirrored: its imaginary parts stay below 0.01).

#include "dsp/BinauralDesign.h"
#include "dsp/FilterDesign.h"
#include "dsp/FilterTables.h"
#include "dsp/HrtfGrid.h"
#include "tests/support/InterauralTimeDifference.h"

#include <mysofa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    constexpr const char* sofaPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
    constexpr int rates[3] = {44100, 48000, 96000};
    constexpr int measuredRate = 44100;      // the SOFA file's own rate: read without resampling
    constexpr double outputGain = 1.1220185; // the binaural decoder's +1 dB

    using Filter = std::vector<double>;

    double dB (double v)
    {
        return 20.0 * std::log10 (std::max (v, 1e-12));
    }

    // The measured head's responses for the design's loudspeaker directions, at its own rate (libmysofa
    // interpolates between the nearest measurements).
    std::vector<BinauralDesign::Responses> readResponses ()
    {
        int length = 0, err = 0;
        MYSOFA_EASY* easy = mysofa_open_no_norm (sofaPath, float (measuredRate), &length, &err);
        if (easy == nullptr || err != MYSOFA_OK)
        {
            std::fprintf (stderr, "cannot open %s (error %d)\n", sofaPath, err);
            std::exit (1);
        }
        std::vector<BinauralDesign::Responses> responses;
        for (const auto& u : BinauralDesign::directions ())
        {
            BinauralDesign::Responses r{std::vector<float> (size_t (length)), std::vector<float> (size_t (length))};
            float delayL = 0, delayR = 0;
            mysofa_getfilter_float (easy, float (u[0]), float (u[1]), float (u[2]), r.left.data (), r.right.data (),
                                    &delayL, &delayR);
            responses.push_back (std::move (r));
        }
        mysofa_close (easy);
        return responses;
    }

    // Shortest text that reads back as the same float, always with a point or an exponent.
    std::string floatLiteral (float v)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", double (v));
        std::string s (text);
        if (s.find_first_of (".e") == std::string::npos)
            s += ".0";
        return s;
    }

    // Each filter is written padded with zeros to `taps`.
    void writeTable (const std::string& path, const std::string& header, const std::string& name,
                     const std::string& shape, const std::vector<std::vector<Filter>>& sets, size_t taps)
    {
        FILE* f = std::fopen (path.c_str (), "w");
        if (f == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str ());
            std::exit (1);
        }
        std::fprintf (f, "// Generated by tools/make_filters.cpp; do not edit by hand.\n");
        std::fprintf (f, "#include \"%s\"\n\nconst float %s%s = {\n", header.c_str (), name.c_str (), shape.c_str ());
        for (const auto& set : sets)
        {
            std::fprintf (f, "    {\n");
            for (auto h : set)
            {
                if (h.size () > taps)
                {
                    std::fprintf (stderr, "a filter of %zu taps does not fit the table's %zu\n", h.size (), taps);
                    std::exit (1);
                }
                h.resize (taps, 0.0);
                std::fprintf (f, "        {");
                for (size_t k = 0; k < h.size (); ++k)
                    std::fprintf (f, "%s%s%sf", k == 0 ? "" : ",", k % 6 == 0 ? "\n            " : " ",
                                  floatLiteral (float (h[k])).c_str ());
                std::fprintf (f, " },\n");
            }
            std::fprintf (f, "    },\n");
        }
        std::fprintf (f, "};\n");
        std::fclose (f);
    }

    Filter asFilter (const std::vector<float>& h)
    {
        return Filter (h.begin (), h.end ());
    }

    // Interaural time difference (ms, positive when the left ear leads) of a plane wave from the left (+90)
    // through a set, below maxFrequency: the shared measure, searched in 1 us steps over +-2 ms.
    double itdMs (const std::array<Filter, 4>& h, double rate, double maxFrequency)
    {
        std::vector<double> left (h[0].size ()), right (h[0].size ());
        for (size_t k = 0; k < h[0].size (); ++k)
        {
            const double w = h[0][k] / std::sqrt (2.0), y = h[2][k];
            left[k] = w + y;
            right[k] = w - y;
        }
        return measures::interauralTimeDifferenceMs (left, right, rate, maxFrequency, {2048, 2.0, 0.001});
    }

    // The grid index of a grid direction's unit vector.
    int gridIndex (const std::array<double, 3>& u)
    {
        double azimuth = std::atan2 (u[1], u[0]) * 180.0 / M_PI;
        if (azimuth < 0)
            azimuth += 360.0;
        const double elevation = std::asin (std::clamp (u[2], -1.0, 1.0)) * 180.0 / M_PI;
        const int a = int (std::lround (azimuth / HrtfGrid::azimuthStep)) % HrtfGrid::azimuths;
        const int e = int (std::lround ((elevation - HrtfGrid::lowestElevation) / HrtfGrid::elevationStep));
        return e * HrtfGrid::azimuths + a;
    }

    // mirrored: the right ear of (az, el) is the left ear of (-az, el), as the built-in filters are; otherwise both
    // ears of the nearest measurement.
    HrtfGrid measureGrid (bool mirrored)
    {
        int length = 0, err = 0;
        MYSOFA_EASY* easy = mysofa_open_no_norm (sofaPath, float (measuredRate), &length, &err);
        if (easy == nullptr || err != MYSOFA_OK)
        {
            std::fprintf (stderr, "cannot open %s (error %d)\n", sofaPath, err);
            std::exit (1);
        }
        const auto& hrtf = *easy->hrtf;
        for (unsigned i = 0; i < hrtf.DataDelay.elements; ++i)
            if (hrtf.DataDelay.values[i] != 0.0f)
            {
                std::fprintf (stderr, "%s has delays the grid would miss\n", sofaPath);
                std::exit (1);
            }
        // Looked up once per grid direction, so that a direction and its mirror image always use the same pair
        // of measurements (a direction half way between two measurements could otherwise look up differently).
        std::vector<int> nearest (size_t (HrtfGrid::directions));
        for (int d = 0; d < HrtfGrid::directions; ++d)
        {
            const auto u = HrtfGrid::direction (d);
            float c[3] = {float (u[0]), float (u[1]), float (u[2])};
            nearest[size_t (d)] = mysofa_lookup (easy->lookup, c);
            if (nearest[size_t (d)] < 0 || unsigned (nearest[size_t (d)]) >= hrtf.M)
            {
                std::fprintf (stderr, "no measurement found for grid direction %d\n", d);
                std::exit (1);
            }
        }
        auto ear = [&] (int measurement, int receiver)
        {
            const float* ir = hrtf.DataIR.values + (size_t (measurement) * hrtf.R + size_t (receiver)) * hrtf.N;
            return std::vector<float> (ir, ir + hrtf.N);
        };
        const auto grid = HrtfGrid::measure (
            measuredRate,
            [&] (const std::array<double, 3>& u)
            {
                const int d = gridIndex (u);
                if (!mirrored)
                    return BinauralDesign::Responses{ear (nearest[size_t (d)], 0), ear (nearest[size_t (d)], 1)};
                return BinauralDesign::Responses{ear (nearest[size_t (d)], 0),
                                                 ear (nearest[size_t (HrtfGrid::mirrored (d))], 0)};
            });
        mysofa_close (easy);
        return grid;
    }

    std::int16_t toInt16 (double v)
    {
        return std::int16_t (std::clamp (std::lround (v), -32767L, 32767L));
    }

    void writeGridTable (const std::string& path, const HrtfGrid& grid)
    {
        FILE* f = std::fopen (path.c_str (), "w");
        if (f == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str ());
            std::exit (1);
        }
        std::fprintf (f, "// Generated by tools/make_filters.cpp; do not edit by hand.\n");
        std::fprintf (f, "#include \"dsp/FilterTables.h\"\n\n");
        std::fprintf (f, "const std::int16_t hrtfGridLevelTable[hrtfGridTableDirections][hrtfGridTableBands] = {\n");
        for (int d = 0; d < HrtfGrid::directions; ++d)
        {
            std::fprintf (f, "    {");
            for (int b = 0; b < HrtfGrid::bands; ++b)
                std::fprintf (f, "%s%s%d", b == 0 ? "" : ",", b % 14 == 0 ? "\n        " : " ",
                              int (toInt16 (100.0 * double (grid.levels[size_t (d * HrtfGrid::bands + b)]))));
            std::fprintf (f, " },\n");
        }
        std::fprintf (f, "};\n\nconst std::int16_t hrtfGridTimeTable[hrtfGridTableDirections] = {");
        for (int d = 0; d < HrtfGrid::directions; ++d)
        {
            const double time = 0.5 * (double (grid.timeDifferences[size_t (d)]) -
                                       double (grid.timeDifferences[size_t (HrtfGrid::mirrored (d))]));
            std::fprintf (f, "%s%s%d", d == 0 ? "" : ",", d % 16 == 0 ? "\n    " : " ", int (toInt16 (1e7 * time)));
        }
        std::fprintf (f, "\n};\n");
        std::fclose (f);
    }

    void writeCoherenceTable (const std::string& path, const HrtfGrid& grid)
    {
        FILE* f = std::fopen (path.c_str (), "w");
        if (f == nullptr || grid.diffuseCoherence.size () != size_t (2 * HrtfGrid::bands))
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str ());
            std::exit (1);
        }
        std::fprintf (f, "// Generated by tools/make_filters.cpp; do not edit by hand.\n");
        std::fprintf (f, "#include \"dsp/FilterTables.h\"\n\n");
        std::fprintf (f, "const float hrtfGridCoherenceTable[hrtfGridTableBands] = {");
        for (int b = 0; b < HrtfGrid::bands; ++b)
            std::fprintf (f, "%s%s%.9gf", b == 0 ? "" : ",", b % 6 == 0 ? "\n    " : " ",
                          double (grid.diffuseCoherence[size_t (2 * b)]));
        std::fprintf (f, "\n};\n");
        std::fclose (f);
    }

    void printGrid (const HrtfGrid& grid)
    {
        std::printf ("head grid: time difference at azimuth 0 / 30 / 90 / 150 / 180 / 270: ");
        for (int azimuth : {0, 30, 90, 150, 180, 270})
        {
            const int d = (-HrtfGrid::lowestElevation / HrtfGrid::elevationStep) * HrtfGrid::azimuths +
                          azimuth / HrtfGrid::azimuthStep;
            std::printf (" %.3f", 1000.0 * double (grid.timeDifferences[size_t (d)]));
        }
        std::printf (" ms\n  level difference at azimuth 90, 500 Hz .. 16 kHz (octaves):");
        const int left =
            (-HrtfGrid::lowestElevation / HrtfGrid::elevationStep) * HrtfGrid::azimuths + 90 / HrtfGrid::azimuthStep;
        const int right = HrtfGrid::mirrored (left);
        for (int b = 14; b < HrtfGrid::bands; b += 6)
            std::printf (" %gHz %.1fdB", HrtfGrid::bandFrequency (b),
                         double (grid.levels[size_t (left * HrtfGrid::bands + b)]) -
                             double (grid.levels[size_t (right * HrtfGrid::bands + b)]));
        std::printf ("\n");
    }
} // namespace

int main ()
{
    const auto master = BinauralDesign::design (measuredRate, readResponses (), BinauralDesign::Ears::mirrored,
                                                BinauralDesign::builtInWindow ())
                            .left;

    std::vector<std::vector<Filter>> binaural, correction;
    for (int i = 0; i < 3; ++i)
    {
        const double rate = rates[i];
        std::array<Filter, 4> set;
        for (size_t c = 0; c < 4; ++c)
            set[c] = asFilter (
                FilterDesign::resampleResponse (master[c].data (), int (master[c].size ()), measuredRate, rate));
        std::vector<Filter> rounded (set.begin (), set.end ());
        binaural.push_back (rounded);

        std::printf ("binaural %g Hz: ITD(+90) below 700 Hz %.3f ms\n", rate, itdMs (set, rate, 700));
        std::printf ("  low-band ITD 1k %.3f 1.5k %.3f 2k %.3f\n", itdMs (set, rate, 1000), itdMs (set, rate, 1500),
                     itdMs (set, rate, 2000));
        const char* names = "WXYZ";
        for (int c = 0; c < 4; ++c)
        {
            const auto& h = rounded[size_t (c)];
            int peak = 0, first = -1, last = -1;
            double sum = 0;
            for (int k = 0; k < int (h.size ()); ++k)
            {
                sum += h[size_t (k)];
                if (std::abs (h[size_t (k)]) > std::abs (h[size_t (peak)]))
                    peak = k;
                if (h[size_t (k)] != 0.0)
                    last = k, first = first < 0 ? k : first;
            }
            std::printf ("  %c: taps %d..%d peak %d %.6f sum %.4f |", names[c], first, last, peak, h[size_t (peak)],
                         sum);
            for (double f : {30.0, 100.0, 1000.0, 2000.0, 4000.0, 8000.0})
                std::printf (" %gHz %.1fdB", f, dB (BinauralDesign::magnitudeAt (h, f, rate) * outputGain));
            std::printf ("\n");
        }

        std::vector<Filter> pair = {asFilter (FilterDesign::correctionFilter (FilterDesign::Correction::w, rate)),
                                    asFilter (FilterDesign::correctionFilter (FilterDesign::Correction::xyz, rate))};
        for (int c = 0; c < 2; ++c)
        {
            double sum = 0;
            for (double v : pair[size_t (c)])
                sum += v;
            std::printf ("correction %g Hz %s: tap31 %.6f sum %.6f |", rate, c == 0 ? "W  " : "XYZ",
                         pair[size_t (c)][31], sum);
            const auto which = c == 0 ? FilterDesign::Correction::w : FilterDesign::Correction::xyz;
            for (double f : FilterDesign::correctionCheckFrequencies)
                if (f < 0.5 * rate)
                    std::printf (" %g:%+.2f(%+.2f)", f, dB (BinauralDesign::magnitudeAt (pair[size_t (c)], f, rate)),
                                 FilterDesign::correctionTargetDb (which, f));
            std::printf ("\n");
        }
        correction.push_back (pair);
    }
    writeTable ("dsp/BinauralFilterTable.cpp", "dsp/FilterTables.h", "binauralFilterTable",
                "[filterRateSets][4][binauralTableTaps]", binaural, binauralTableTaps);
    writeTable ("dsp/CorrectionFilterTable.cpp", "dsp/FilterTables.h", "correctionFilterTable",
                "[filterRateSets][2][correctionFilterTaps]", correction, correctionFilterTaps);

    const auto grid = measureGrid (true);
    printGrid (grid);
    writeGridTable ("dsp/HrtfGridTable.cpp", grid);
    writeCoherenceTable ("dsp/HrtfGridCoherenceTable.cpp", measureGrid (false));
    return 0;
}
