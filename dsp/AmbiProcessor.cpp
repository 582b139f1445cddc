/*
 * Holds the filter-set-dependent stages (binaural, correction, 5.1 surround, focus) together with
 * the rotation and the virtual-microphone decoder. Control calls take controlMutex and build or
 * swap kernels through load(). Processing calls forward to the stages without locking.
 * prepareForRate chooses the filters for a rate. setHrtfSet records a head and crossfades to it if
 * filters are loaded, otherwise the next load picks it up. Format conversions and the plain stereo
 * decoder are static per-frame arithmetic.
 */
#include "dsp/AmbiProcessor.h"
#include "dsp/Ramp.h"

// Loads the 48 kHz set at once so the stages have kernels before any prepare. load is called with
// controlMutex held here and in every other caller shown.
AmbiProcessor::AmbiProcessor ()
{
    const std::lock_guard<std::mutex> lock (controlMutex);
    load (FilterSet::forRate (48000.0).get ());
}

juce::Result AmbiProcessor::checkRate (double sampleRate)
{
    return FilterSet::checkRate (sampleRate);
}

// Uses the chosen head's filters for set.rate when it has them. When there is no head, or the head
// has none for that rate, it falls back to the set's built-in left-ear filters.
std::shared_ptr<const BinauralFilters> AmbiProcessor::binauralFilters (const HrtfSet* head, const FilterSet& set)
{
    if (head != nullptr)
        if (auto filters = head->filtersForRate (set.rate))
            return filters;
    auto builtIn = std::make_shared<BinauralFilters> ();
    builtIn->rate = set.rate;
    builtIn->left = set.binaural; // mirrored: the right ear is the left with Y negated
    return builtIn;
}

std::unique_ptr<ParametricKernel> AmbiProcessor::makeParametricKernel (const HrtfSet* head,
                                                                       const BinauralFilters& filters)
{
    // The head's grid and diffuse field are made once per head and rate and shared, not made for each kernel: a
    // change of head designs only what depends on the filters.
    auto parametricHead =
        head != nullptr ? head->parametricHeadForRate (filters.rate) : ParametricHead::builtIn (filters.rate);
    if (parametricHead == nullptr)
        return nullptr; // a rate the module does not serve: no filters were loaded for it either
    // The kernel takes the shared head by move, so heads shared with other kernels are not
    // rebuilt.
    return std::make_unique<ParametricKernel> (filters, std::move (parametricHead));
}

// A null set puts empty kernels into binaural, correction and surround and records rate 0.
// Rotation and the custom stereo microphones are not touched on either path.
void AmbiProcessor::load (const FilterSet* set)
{
    if (set == nullptr)
    {
        binaural.prepare (nullptr, nullptr);
        correction.prepare ({nullptr, nullptr}, 0);
        surround.prepare ({});
        loadedRate.store (0.0, std::memory_order_relaxed);
        return;
    }
    // Both renderings' kernels, whichever is chosen: the parametric one takes a millisecond or two to make, and
    // a switch later on then needs nothing made on its way.
    const auto filters = binauralFilters (chosenSet.get (), *set);
    // Both kernels are built from the same filters, so switching rendering later needs no new
    // design.
    binaural.prepare (std::make_unique<BinauralKernel> (*filters), makeParametricKernel (chosenSet.get (), *filters));
    correction.prepare ({set->correction[0].data (), set->correction[1].data ()}, set->correctionTaps ());
    surround.prepare (set->lfe);
    focusFilter.prepare (set->rate);
    loadedRate.store (set->rate, std::memory_order_relaxed);
}

// When forRate yields no set, load silences the filtered stages and the failure carries
// checkRate's message for the user. Either way the rotation returns to identity at once.
juce::Result AmbiProcessor::prepareForRate (double sampleRate)
{
    const std::lock_guard<std::mutex> lock (controlMutex);
    const auto set = FilterSet::forRate (sampleRate);
    load (set.get ());
    resetRotation (0.0, 0.0, 0.0);
    return set != nullptr ? juce::Result::ok () : checkRate (sampleRate);
}

void AmbiProcessor::prepare (int rateIndex)
{
    static constexpr double rates[] = {44100.0, 48000.0, 96000.0};
    // For example, index 1 gives 48000. Index 3 or -1 gives 0.0, which goes through the same
    // refusal path. The Result is dropped.
    prepareForRate (rateIndex >= 0 && rateIndex < 3 ? rates[rateIndex] : 0.0);
}

void AmbiProcessor::setHrtfSet (std::shared_ptr<const HrtfSet> set)
{
    const std::lock_guard<std::mutex> lock (controlMutex);
    // Stored under the lock, so a later prepareForRate's load builds its kernels from this head.
    chosenSet = std::move (set);
    // Without filters loaded there is nothing to fade: the next prepare loads the choice.
    if (const auto set = FilterSet::forRate (loadedRate.load (std::memory_order_relaxed)))
    {
        // The filters come from the loaded rate, so the new head's kernels match the running
        // stages and only a crossfade is needed.
        const auto filters = binauralFilters (chosenSet.get (), *set);
        binaural.crossfadeTo (std::make_unique<BinauralKernel> (*filters),
                              makeParametricKernel (chosenSet.get (), *filters));
    }
}

void AmbiProcessor::setBinauralRendering (BinauralRendering r) noexcept
{
    binaural.setRendering (r);
}

BinauralRendering AmbiProcessor::binauralRendering () const noexcept
{
    return binaural.rendering ();
}

int AmbiProcessor::binauralLatencyFrames () const noexcept
{
    return binaural.latencyFrames ();
}

void AmbiProcessor::settleBinauralRendering () noexcept
{
    binaural.settle ();
}

// Returns a copy of the pointer taken under the lock. The caller keeps its head alive even if
// setHrtfSet replaces it straight after.
std::shared_ptr<const HrtfSet> AmbiProcessor::hrtfSet () const
{
    const std::lock_guard<std::mutex> lock (controlMutex);
    return chosenSet;
}

// All four inputs are read into locals before any write, which is what allows in == out. For
// example, AmbiX (1, 0.2, 0.3, 0.4) becomes FuMa (0.70794576, 0.4, 0.2, 0.3).
void AmbiProcessor::ambixToFuma (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i, in += 4, out += 4)
    {
        const float w = in[0], y = in[1], z = in[2], x = in[3];
        out[0] = w * 0.70794576f;
        out[1] = x;
        out[2] = y;
        out[3] = z;
    }
}

void AmbiProcessor::setRotation (double roll, double vertical, double horizontal, int sampleRate) noexcept
{
    rotation.setTarget (roll, vertical, horizontal, sampleRate);
}

void AmbiProcessor::resetRotation (double roll, double vertical, double horizontal) noexcept
{
    rotation.resetTo (roll, vertical, horizontal);
}

void AmbiProcessor::rotate (const float* in, float* out, int n) noexcept
{
    rotation.process (in, out, n);
}

void AmbiProcessor::setHeadRotation (const RotationState::Matrix& fieldMatrix) noexcept
{
    rotation.setHead (fieldMatrix);
}

// Follows the head using the ramp length in frames that rampFrames gives for this rate.
void AmbiProcessor::followHeadRotation (int sampleRate) noexcept
{
    rotation.followHead (rampFrames (sampleRate));
}

void AmbiProcessor::applyHeadRotation (bool applied) noexcept
{
    rotation.applyHead (applied);
}

void AmbiProcessor::decodeStereo (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i, in += 4, out += 6)
    {
        const float w = in[0], x = in[1], y = in[2];
        const float t = (w + w) + x;
        out[0] = (t + y) * 0.3548134f;
        out[1] = (t - y) * 0.3548134f;
    }
}

void AmbiProcessor::decodeBinaural (const float* in, float* out, int n) noexcept
{
    binaural.process (in, out, n);
}

void AmbiProcessor::decodeBinauralLong (const float* in, float* out, int n) noexcept
{
    binaural.processLong (in, out, n);
}

void AmbiProcessor::decodeSurround51 (const float* in, float* out, int n) noexcept
{
    surround.process (in, out, n);
}

void AmbiProcessor::decodeCustomStereo (const float* in, float* out, int n) noexcept
{
    customStereo.process (in, out, n);
}

void AmbiProcessor::setCustomStereoAngles (double leftAzimuth, double leftElevation, double rightAzimuth,
                                           double rightElevation, int sampleRate) noexcept
{
    customStereo.setAngles (leftAzimuth, leftElevation, rightAzimuth, rightElevation, sampleRate);
}

namespace
{
    // For one microphone position, the +1/-1 weight of capsules a, b, c and d in each of X, Y and
    // Z.
    struct Signs
    {
        float x[4], y[4], z[4];
    };

    // Signs of capsules (a, b, c, d) in X, Y, Z for each microphone position (X front, Y left, Z up).
    constexpr Signs aToBSigns[4] = {
        {{1, 1, -1, -1}, {1, -1, 1, -1}, {1, -1, -1, 1}}, // upright
        {{1, 1, -1, -1}, {-1, 1, -1, 1}, {-1, 1, 1, -1}}, // upside down
        {{1, -1, -1, 1}, {1, -1, 1, -1}, {-1, -1, 1, 1}}, // endfire
        {{1, -1, -1, 1}, {-1, 1, -1, 1}, {1, 1, -1, -1}}, // endfire inverted
    };

    // Multiplying by +-1 is exact and x + (-y) == x - y, so this is the plain signed sum of the capsules, written
    // branch-free so the loops vectorise.
    inline float signedSum (const float* s, float a, float b, float c, float d) noexcept
    {
        return ((s[0] * a + s[1] * b) + s[2] * c) + s[3] * d;
    }

    // Converts to int so that out-of-range enum values are refused before they index aToBSigns.
    bool isKnown (MicPosition position) noexcept
    {
        const int p = static_cast<int> (position);
        return p >= 0 && p <= 3;
    }
} // namespace

// An unknown position returns before any write, leaving out unchanged. Inputs go into locals
// first, so in-place use works. Example, upright: a = 1, b = c = d = 0 gives W 0.40831938 and X =
// Y = Z = 1.
void AmbiProcessor::aFormatToFuma (const float* in, float* out, MicPosition position, int n) noexcept
{
    if (!isKnown (position))
        return;
    const Signs& s = aToBSigns[static_cast<int> (position)];
    for (int i = 0; i < n; ++i, in += 4, out += 4)
    {
        const float a = in[0], b = in[1], c = in[2], d = in[3];
        const float w = 0.40831938f * (a + b + c + d);
        const float x = signedSum (s.x, a, b, c, d), y = signedSum (s.y, a, b, c, d), z = signedSum (s.z, a, b, c, d);
        out[0] = w;
        out[1] = x;
        out[2] = y;
        out[3] = z;
    }
}

void AmbiProcessor::aFormatToAmbix (const float* in, float* out, MicPosition position, int n) noexcept
{
    if (!isKnown (position))
        return;
    const Signs& s = aToBSigns[static_cast<int> (position)];
    for (int i = 0; i < n; ++i, in += 4, out += 4)
    {
        const float a = in[0], b = in[1], c = in[2], d = in[3];
        // This is aFormatToFuma's W times 1.4125376. Because 1.4125376 × 0.70794576 ≈ 1, passing
        // this output through ambixToFuma gives back aFormatToFuma's W, up to rounding.
        const float w = ((a + b + c + d) * 1.4125376f) * 0.40831938f;
        const float x = signedSum (s.x, a, b, c, d), y = signedSum (s.y, a, b, c, d), z = signedSum (s.z, a, b, c, d);
        // Written in AmbiX order (W, Y, Z, X), the order ambixToFuma reads.
        out[0] = w;
        out[1] = y;
        out[2] = z;
        out[3] = x;
    }
}

void AmbiProcessor::correctionFilter (const float* in, float* out, bool on, int n) noexcept
{
    correction.process (in, out, on, n);
}
