/*
 * Supplies a shared, immutable filter set per sample rate. For the three built-in rates the sets
 * come from tables; for any other supported rate FilterDesign designs them. forRate checks the
 * rate, then looks it up in a process-wide cache under a mutex. It builds a set on the first
 * request and returns the same set to later callers. Both paths trim the binaural filters'
 * trailing zeros and bring all four to one length through setBinaural.
 */
#include "dsp/FilterSet.h"

#include "dsp/BinauralConvolver.h"
#include "dsp/CorrectionFilter.h"
#include "dsp/FilterDesign.h"
#include "dsp/FilterTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

// These asserts keep the designed tap limits within the convolvers' fixed capacities.
static_assert (FilterSet::maxBinauralTaps == BinauralConvolver::maxTaps);
static_assert (FilterSet::maxCorrectionTaps == CorrectionFilter::maxTaps);

namespace
{
    // The order must match the first index of the filter tables and builtInLowPass.
    constexpr double builtInRates[filterRateSets] = {44100.0, 48000.0, 96000.0};

    // Second-order low-pass at 120 Hz, Q 0.7, bilinear transform; y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.
    constexpr float builtInLowPass[filterRateSets][5] = {
        {7.2194263e-05f, 0.00014438853f, 7.2194263e-05f, 1.9755826f, -0.97587138f},
        {6.0999766e-05f, 0.00012199953f, 6.0999766e-05f, 1.9775659f, -0.97780997f},
        {1.5335158e-05f, 3.0670315e-05f, 1.5335158e-05f, 1.9887813f, -0.98884273f},
    };

    // The rate's built-in table, or -1.
    int builtInIndex (double sampleRate)
    {
        // Only exact equality matches, so a rate such as 44100.5 is designed rather than taken
        // from a table.
        for (int i = 0; i < filterRateSets; ++i)
            if (sampleRate == builtInRates[i])
                return i;
        return -1;
    }

    // The four binaural filters brought to one length (the longest without trailing zeros).
    void setBinaural (FilterSet& set, std::array<std::vector<float>, 4> filters)
    {
        // The shorter filters are padded with zeros to the longest trimmed length.
        size_t length = 0;
        for (const auto& h : filters)
            length = std::max (length, h.size ());
        for (size_t c = 0; c < 4; ++c)
        {
            filters[c].resize (length, 0.0f);
            set.binaural[c] = std::move (filters[c]);
        }
    }

    std::shared_ptr<const FilterSet> builtIn (int index)
    {
        auto set = std::make_shared<FilterSet> ();
        set->rate = builtInRates[index];
        std::array<std::vector<float>, 4> binaural;
        for (size_t c = 0; c < 4; ++c)
            binaural[c] = FilterDesign::resampleResponse (binauralFilterTable[index][c], binauralTableTaps, set->rate,
                                                          set->rate); // trims the table's zeros
        setBinaural (*set, std::move (binaural));
        for (size_t f = 0; f < 2; ++f)
            set->correction[f].assign (correctionFilterTable[index][f],
                                       correctionFilterTable[index][f] + correctionFilterTaps);
        std::copy_n (builtInLowPass[index], 5, set->lfe.begin ());
        return set;
    }
} // namespace

juce::Result FilterSet::checkRate (double sampleRate)
{
    // isfinite rejects NaN and infinities before the range test.
    if (std::isfinite (sampleRate) && sampleRate >= lowestRate && sampleRate <= highestRate)
        return juce::Result::ok ();
    return juce::Result::fail ("the sample rate of " + juce::String (sampleRate) +
                               " Hz is not supported: binaural, correction and LFE filters exist for " +
                               juce::String (lowestRate) + " to " + juce::String (highestRate) + " Hz");
}

std::shared_ptr<const FilterSet> FilterSet::design (double sampleRate)
{
    if (checkRate (sampleRate).failed ())
        return nullptr;

    // The binaural set is designed once, at the measured head's own rate (the 44.1 kHz table); every other rate
    // hears the same response through band-limited resampling.
    auto set = std::make_shared<FilterSet> ();
    set->rate = sampleRate;
    std::array<std::vector<float>, 4> binaural;
    for (size_t c = 0; c < 4; ++c)
        binaural[c] =
            FilterDesign::resampleResponse (binauralFilterTable[0][c], binauralTableTaps, builtInRates[0], sampleRate);
    setBinaural (*set, std::move (binaural));
    set->correction[0] = FilterDesign::correctionFilter (FilterDesign::Correction::w, sampleRate);
    set->correction[1] = FilterDesign::correctionFilter (FilterDesign::Correction::xyz, sampleRate);
    set->lfe = FilterDesign::lfeLowPass (sampleRate);
    // This check runs only in debug builds.
    jassert (set->binauralTaps () <= maxBinauralTaps && set->correctionTaps () <= maxCorrectionTaps);
    return set;
}

std::shared_ptr<const FilterSet> FilterSet::forRate (double sampleRate)
{
    if (checkRate (sampleRate).failed ())
        return nullptr;

    static std::mutex cacheMutex;
    static std::map<double, std::shared_ptr<const FilterSet>> cache;
    // The lock is held while a set is designed, so concurrent first requests for a rate wait, and
    // each rate is built once.
    const std::lock_guard<std::mutex> lock (cacheMutex);
    // operator[] inserts an empty pointer for a new rate, which the test below fills.
    auto& set = cache[sampleRate];
    if (set == nullptr)
    {
        const int index = builtInIndex (sampleRate);
        set = index >= 0 ? builtIn (index) : design (sampleRate);
    }
    return set;
}
