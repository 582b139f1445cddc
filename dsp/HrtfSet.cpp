/*
 * Keeps one master set of binaural filters at its own rate and caches, per sample rate, resampled
 * copies and parametric heads built from the head grid. The constructor fits the master's filters
 * to one length and fills both caches for 44.1, 48 and 96 kHz. Lookups for other rates build the
 * missing entry under cacheMutex on first request, and later calls return that same shared object.
 */
#include "dsp/HrtfSet.h"

#include "dsp/BinauralConvolver.h"
#include "dsp/FilterDesign.h"
#include "dsp/FilterSet.h"

#include <algorithm>
#include <cmath>

namespace
{
    std::vector<float> resampled (const std::vector<float>& h, double fromRate, double toRate)
    {
        return FilterDesign::resampleResponse (h.data (), int (h.size ()), fromRate, toRate);
    }

    // All filters brought to one length (the longest), at most maxTaps: a longer set is cut with a half-Hann
    // fade over its last eighth, as a longer measurement is windowed by the design.
    void fitLength (std::array<std::vector<float>, 4>& left, std::array<std::vector<float>, 4>& right)
    {
        size_t length = 0;
        for (const auto* ear : {&left, &right})
            for (const auto& h : *ear)
                length = std::max (length, h.size ());
        const size_t taps = std::min (length, size_t (BinauralConvolver::maxTaps));
        const bool cut = length > taps;
        // The fade covers the last eighth, e.g. taps 800 gives fade 100: gains run from 0.5 (1 +
        // cos (pi / 101)), just under 1, at k 700 down to 0.5 (1 + cos (100 pi / 101)), near 0, at
        // k 799.
        const size_t fade = taps / 8;
        for (auto* ear : {&left, &right})
            for (auto& h : *ear)
            {
                if (h.empty ())
                    continue; // a mirrored set's right ear stays empty
                // Shorter filters are padded with zeros, so every non-empty filter ends with the
                // same length.
                h.resize (taps, 0.0f);
                if (cut)
                    for (size_t k = taps - fade; k < taps; ++k)
                        h[k] *=
                            float (0.5 * (1.0 + std::cos (M_PI * double (k - (taps - fade) + 1) / double (fade + 1))));
            }
    }
} // namespace

HrtfSet::HrtfSet (Facts facts, BinauralFilters designed, std::shared_ptr<const HrtfGrid> grid)
    : setFacts (std::move (facts)), headGrid (std::move (grid))
{
    jassert (FilterSet::checkRate (designed.rate).wasOk ());
    fitLength (designed.left, designed.right);
    master = std::make_shared<const BinauralFilters> (std::move (designed));
    // The master's own rate is served by the master itself, so it is never resampled.
    cache[master->rate] = master;
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        if (cache.count (rate) == 0)
            cache[rate] = make (rate);
        parametricHeads[rate] = makeParametricHead (rate);
    }
}

std::shared_ptr<const BinauralFilters> HrtfSet::filtersForRate (double sampleRate) const
{
    // A rejected rate returns nullptr and leaves the cache without an entry for it.
    if (FilterSet::checkRate (sampleRate).failed ())
        return nullptr;
    const std::lock_guard<std::mutex> lock (cacheMutex);
    // operator[] inserts an empty entry for a new rate, which the next line fills.
    auto& filters = cache[sampleRate];
    if (filters == nullptr)
        filters = make (sampleRate);
    return filters;
}

std::shared_ptr<const ParametricHead> HrtfSet::parametricHeadForRate (double sampleRate) const
{
    if (FilterSet::checkRate (sampleRate).failed ())
        return nullptr;
    const std::lock_guard<std::mutex> lock (cacheMutex);
    auto& head = parametricHeads[sampleRate];
    if (head == nullptr)
        head = makeParametricHead (sampleRate);
    return head;
}

// Called with cacheMutex held, or from the constructor.
std::shared_ptr<const ParametricHead> HrtfSet::makeParametricHead (double sampleRate) const
{
    // With no measured grid the built-in head is used.
    if (headGrid == nullptr)
        return ParametricHead::builtIn (sampleRate);
    return std::make_shared<const ParametricHead> (headGrid, sampleRate);
}

// Called with cacheMutex held, or from the constructor.
std::shared_ptr<const BinauralFilters> HrtfSet::make (double sampleRate) const
{
    auto filters = std::make_shared<BinauralFilters> ();
    filters->rate = sampleRate;
    for (size_t c = 0; c < 4; ++c)
    {
        // Each rate is resampled from the master, never from another cached rate.
        filters->left[c] = resampled (master->left[c], master->rate, sampleRate);
        if (!master->mirrored ())
            filters->right[c] = resampled (master->right[c], master->rate, sampleRate);
    }
    // Resampling changes the filters' lengths, so they are fitted to one length again.
    fitLength (filters->left, filters->right);
    return filters;
}
