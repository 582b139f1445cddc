/*
 * Turns sixteen directions' measured ear responses into one FuMa decoder filter per component and
 * ear. design () first finds the earliest onset and builds one diffuse-field equaliser from every
 * response. For each ear it then sums the direction responses with their decode gains
 * (decodeThrough), convolves them with the equaliser, shifts out the leading delay and cuts them
 * to the window (windowed). The response to a frontal wave then sets one sign and one gain for the
 * whole set, and the doubles are rounded to float only at the end. fft and magnitudeAt are the
 * shared numeric tools.
 */
#include "dsp/BinauralDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double outputGain = 1.1220185;                            // the binaural decoder's +1 dB
    const double stereoFrontGain = (std::sqrt (2.0) + 1.0) * 0.3548134; // stereo decoder, frontal wave
    constexpr int maxConvolverTaps = 2048;                              // BinauralConvolver::maxTaps

    using Filter = std::vector<double>;
    using Complex = std::complex<double>;

    // Mean magnitude over 200 Hz .. 8 kHz on a log grid: a rough loudness of a broadband response.
    double loudness (const Filter& h, double rate)
    {
        double sum = 0;
        int count = 0;
        // Steps a twelfth of an octave: 200 * 2^(k/12) stays at or below 8 kHz for k = 0..63, so
        // count ends at 64. The result is the root of the mean squared magnitude over those
        // points.
        for (double f = 200.0; f <= 8000.0; f *= std::pow (2.0, 1.0 / 12.0), ++count)
            sum += BinauralDesign::magnitudeAt (h, f, rate) * BinauralDesign::magnitudeAt (h, f, rate);
        return std::sqrt (sum / count);
    }

    // FFT length of the equaliser analysis: responses longer than this are cut to their first 8192
    // taps; at 48 kHz one bin is 5.86 Hz.
    constexpr size_t eqSize = 8192;

    // Minimum-phase filter (length taps, faded out) whose magnitude is the inverse of the diffuse-field average of
    // the given responses, smoothed over a third of an octave and limited to +12 dB of boost over its median in
    // 200 Hz .. 8 kHz. Removes what all directions share (the measurement loudspeaker, the ear canal) and keeps
    // what tells directions apart.
    Filter diffuseFieldEqualiser (const std::vector<const std::vector<float>*>& responses, double rate, int taps)
    {
        // Bins 0..4096 only: the real input's spectrum above Nyquist mirrors these.
        std::vector<double> power (eqSize / 2 + 1, 0.0);
        for (const auto* r : responses)
        {
            // Each response is zero-padded to eqSize before the transform.
            std::vector<Complex> a (eqSize, 0.0);
            for (size_t k = 0; k < r->size () && k < eqSize; ++k)
                a[k] = (*r)[k];
            BinauralDesign::fft (a, false);
            for (size_t b = 0; b <= eqSize / 2; ++b)
                power[b] += std::norm (a[b]) / double (responses.size ());
        }
        const double binHz = rate / double (eqSize);
        std::vector<double> gainDb (eqSize / 2 + 1);
        for (size_t b = 0; b <= eqSize / 2; ++b)
        {
            // Bins below 60 Hz reuse the 60 Hz band and bins above 16 kHz the 16 kHz band, so both
            // ends continue flat.
            const double f = std::clamp (double (b) * binHz, 60.0, 16000.0);
            // A third of an octave centred on f. At 1 kHz and 48 kHz: lo 890.9 Hz, hi 1122.5 Hz,
            // bins 152..191, 40 bins averaged.
            const double lo = f * std::pow (2.0, -1.0 / 6.0), hi = f * std::pow (2.0, 1.0 / 6.0);
            double sum = 0;
            int count = 0;
            for (size_t i = size_t (lo / binHz); i <= size_t (hi / binHz) && i <= eqSize / 2; ++i, ++count)
                sum += power[i];
            // A silent band (a response band-limited below 16 kHz) must not ask for infinite gain: the ceiling
            // below limits it like any other deep notch.
            gainDb[b] = -10.0 * std::log10 (std::max (sum / std::max (count, 1), 1e-30));
        }
        // Gains inside 200 Hz .. 8 kHz only, to find the median that the boost limit is measured
        // from.
        std::vector<double> mid;
        for (size_t b = 0; b <= eqSize / 2; ++b)
            if (double (b) * binHz >= 200.0 && double (b) * binHz <= 8000.0)
                mid.push_back (gainDb[b]);
        if (mid.empty ()) // a rate too low for the band: use everything
            mid = gainDb;
        // nth_element finds the median (the upper one for an even count) without a full sort; it
        // reorders only the copy in mid.
        std::nth_element (mid.begin (), mid.begin () + long (mid.size () / 2), mid.end ());
        // Only boosts are limited: a median of 3 dB caps every gain at 15 dB, and cuts stay as
        // deep as they are.
        const double ceiling = mid[mid.size () / 2] + 12.0;
        for (auto& g : gainDb)
            g = std::min (g, ceiling);

        // Minimum phase from the real cepstrum of the log magnitude.
        std::vector<Complex> c (eqSize);
        // dB * ln10 / 20 is ln|H|. Mirroring the upper half makes the log spectrum real and even,
        // so its inverse transform is a real cepstrum.
        for (size_t b = 0; b < eqSize; ++b)
            c[b] = gainDb[b <= eqSize / 2 ? b : eqSize - b] * std::log (10.0) / 20.0;
        BinauralDesign::fft (c, true);
        // Doubles the causal cepstrum and zeroes the anticausal half, keeping c[0] and c[N/2]. The
        // exponential of the transformed result is then the minimum-phase spectrum with the same
        // magnitude.
        for (size_t i = 1; i < eqSize / 2; ++i)
        {
            c[i] *= 2.0;
            c[eqSize - i] = 0.0;
        }
        BinauralDesign::fft (c, false);
        for (auto& v : c)
            v = std::exp (v);
        BinauralDesign::fft (c, true);
        // Keeps the first taps samples of the 8192-point impulse (taps = rate / 200: 240 at 48
        // kHz, so fade = 60).
        Filter e (static_cast<size_t> (taps));
        const int fade = taps / 4;
        for (int k = 0; k < taps; ++k)
        {
            double v = c[size_t (k)].real ();
            if (k >= taps - fade)
                v *= 0.5 * (1.0 + std::cos (pi * double (k - (taps - fade) + 1) / double (fade + 1)));
            e[size_t (k)] = v;
        }
        return e;
    }

    // Full linear convolution by direct summation: the output has a.size () + b.size () - 1 taps.
    Filter convolve (const Filter& a, const Filter& b)
    {
        Filter out (a.size () + b.size () - 1, 0.0);
        for (size_t i = 0; i < a.size (); ++i)
            for (size_t j = 0; j < b.size (); ++j)
                out[i + j] += a[i] * b[j];
        return out;
    }

    // First tap above a tenth of the response's peak; the length when it is silent.
    int onsetOf (const std::vector<float>& h)
    {
        float peak = 0;
        for (float v : h)
            peak = std::max (peak, std::abs (v));
        for (size_t k = 0; k < h.size (); ++k)
            if (std::abs (h[k]) > 0.1f * peak)
                return int (k);
        // A silent response returns its length, so it never lowers the minimum onset taken in
        // design ().
        return int (h.size ());
    }

    using Ear = std::array<Filter, 4>;

    // Sum over directions of each component's decode gain times the direction's response.
    Ear decodeThrough (const std::vector<const std::vector<float>*>& perDirection, size_t length)
    {
        const auto directions = BinauralDesign::directions ();
        const double n = double (directions.size ());
        Ear full;
        for (auto& f : full)
            f.assign (length, 0.0);
        for (size_t d = 0; d < directions.size (); ++d)
        {
            const auto& u = directions[d];
            const auto& h = *perDirection[d];
            // perDirection must hold one response per direction, in directions () order. full[c]
            // becomes the ear's response to a unit signal on component c; responses are read only
            // up to length taps.
            const double gains[4] = {std::sqrt (2.0) / n, 3.0 * u[0] / n, 3.0 * u[1] / n, 3.0 * u[2] / n};
            for (int c = 0; c < 4; ++c)
                for (size_t k = 0; k < length && k < h.size (); ++k)
                    full[size_t (c)][k] += gains[c] * h[k];
        }
        return full;
    }

    // Equalised, shifted by `shift` taps and cut to the window.
    Ear windowed (const Ear& full, int shift, const BinauralDesign::Window& w)
    {
        const int length = int (full[0].size ());
        Ear out;
        for (int c = 0; c < 4; ++c)
        {
            out[size_t (c)].assign (size_t (w.taps), 0.0);
            // Taps after lastTap keep the zeros from assign.
            for (int k = 0; k <= w.lastTap; ++k)
            {
                const int src = k + shift;
                // Reading past the end of the full filter gives zero, so a large shift only
                // shortens the result.
                double v = src < length ? full[size_t (c)][size_t (src)] : 0.0;
                // For the built-in window (lastTap 405, fadeLength 64) the fade covers taps
                // 342..405.
                const int fadeStart = w.lastTap - w.fadeLength + 1;
                if (k >= fadeStart)
                    v *= 0.5 * (1.0 + std::cos (pi * double (k - fadeStart + 1) / double (w.fadeLength + 1)));
                out[size_t (c)][size_t (k)] = v;
            }
        }
        return out;
    }

    // What an ear hears of a frontal plane wave (W = 1/sqrt2, X = 1).
    Filter frontOf (const Ear& ear)
    {
        Filter front (ear[0].size ());
        for (size_t k = 0; k < front.size (); ++k)
            front[k] = ear[0][k] / std::sqrt (2.0) + ear[1][k];
        return front;
    }

    // +1 or -1: the sign of the largest sample of the response.
    double polarityOf (const Filter& front)
    {
        // The comparison is strict, so of equal peaks the earliest decides.
        size_t peak = 0;
        for (size_t k = 0; k < front.size (); ++k)
            if (std::abs (front[k]) > std::abs (front[peak]))
                peak = k;
        return front[peak] < 0 ? -1.0 : 1.0;
    }

    std::array<std::vector<float>, 4> rounded (const Ear& ear)
    {
        std::array<std::vector<float>, 4> out;
        for (size_t c = 0; c < 4; ++c)
            for (double v : ear[c])
                out[c].push_back (float (v));
        return out;
    }
} // namespace

std::array<std::array<double, 3>, BinauralDesign::loudspeakers> BinauralDesign::directions ()
{
    std::array<std::array<double, 3>, loudspeakers> layout;
    const double elevation = std::atan (std::sqrt (0.5));
    size_t i = 0;
    for (double e : {elevation, -elevation})
        for (int k = 0; k < 8; ++k)
        {
            const double az = (22.5 + 45.0 * k) * pi / 180.0;
            layout[i++] = {std::cos (az) * std::cos (e), std::sin (az) * std::cos (e), std::sin (e)};
        }
    return layout;
}

int BinauralDesign::maxMeasuredTaps (double rate)
{
    // 44.1 kHz gives lround (940.8) = 941 taps; 96 kHz gives 2048; 192 kHz would give 4096 and is
    // capped at 2048.
    return std::min (maxConvolverTaps, int (std::lround (rate * 1024.0 / 48000.0)));
}

BinauralDesign::Window BinauralDesign::measuredWindow (double rate, int length)
{
    // A response of 256 taps at 48 kHz convolved with the 240-tap equaliser gives 495 taps; the
    // window is then {495, 494, 61}.
    const int designed = length + int (rate / 200.0) - 1; // the responses convolved with the equaliser
    const int taps = std::max (1, std::min (maxMeasuredTaps (rate), designed));
    return {taps, taps - 1, taps / 8};
}

BinauralFilters BinauralDesign::design (double rate, const std::vector<Responses>& responses, Ears ears,
                                        const Window& window)
{
    // Every response is taken to be as long as the first direction's left ear.
    const size_t length = responses.empty () ? 0 : responses[0].left.size ();
    std::vector<const std::vector<float>*> lefts, rights, all;
    int onset = int (length);
    for (const auto& r : responses)
    {
        lefts.push_back (&r.left);
        rights.push_back (&r.right);
        all.push_back (&r.left);
        all.push_back (&r.right);
        // A mirrored set takes its onset from the left ears only, as only the left ear is built.
        onset = std::min (onset, onsetOf (r.left));
        if (ears == Ears::both)
            onset = std::min (onset, onsetOf (r.right));
    }

    // The equaliser is built from both ears' responses even for a mirrored set, and the same one
    // is applied to every filter.
    const Filter equaliser = diffuseFieldEqualiser (all, rate, int (rate / 200.0));
    // 12 taps at 44.1 kHz and 13 at 48 kHz; when the onset is earlier than the lead, nothing is
    // shifted.
    const int lead = int (std::lround (12.0 * rate / 44100.0)); // kept before the earliest onset
    const int shift = std::max (0, onset - lead);

    // The left ear's full filters are built inside the lambda, so that only the windowed result is
    // kept.
    Ear left = windowed (
        [&]
        {
            Ear full = decodeThrough (lefts, length);
            for (auto& f : full)
                f = convolve (f, equaliser);
            return full;
        }(),
        shift, window);
    Ear right;
    if (ears == Ears::both)
    {
        Ear full = decodeThrough (rights, length);
        for (auto& f : full)
            f = convolve (f, equaliser);
        right = windowed (full, shift, window);
    }

    double polarity = 0, level = 0;
    if (ears == Ears::mirrored)
    {
        const Filter front = frontOf (left);
        polarity = polarityOf (front);
        // A mirrored set takes its sign and level from the left ear alone.
        level = loudness (front, rate);
    }
    else
    {
        // Both ears get one polarity and one gain, from what they hear together: a head's asymmetry stays.
        const Filter frontL = frontOf (left), frontR = frontOf (right);
        Filter sum (frontL.size ());
        for (size_t k = 0; k < sum.size (); ++k)
            sum[k] = frontL[k] + frontR[k];
        polarity = polarityOf (sum);
        const double l = loudness (frontL, rate), r = loudness (frontR, rate);
        // Root mean square of the two ears' loudness.
        level = std::sqrt ((l * l + r * r) / 2.0);
    }
    // Makes level * |scale| * outputGain equal stereoFrontGain, and turns the frontal response's
    // largest sample positive.
    const double scale = polarity * stereoFrontGain / (outputGain * level);
    // For a mirrored set right holds empty vectors, so only the left ear is scaled.
    for (auto* ear : {&left, &right})
        for (auto& f : *ear)
            for (auto& v : f)
                v *= scale;

    BinauralFilters filters;
    filters.rate = rate;
    filters.left = rounded (left);
    if (ears == Ears::both)
        filters.right = rounded (right);
    return filters;
}

// Evaluates the transform at any frequency, not just at bin centres, in time proportional to the
// filter length.
double BinauralDesign::magnitudeAt (const std::vector<double>& h, double frequency, double rate)
{
    double re = 0, im = 0;
    for (size_t k = 0; k < h.size (); ++k)
    {
        const double phase = -2.0 * pi * frequency * double (k) / rate;
        re += h[k] * std::cos (phase);
        im += h[k] * std::sin (phase);
    }
    return std::hypot (re, im);
}

// The size must be a power of two: a bit-reversal permutation, then in-place radix-2 butterflies.
// Forward uses exp(-i...), inverse exp(+i...) and the 1 / n scaling.
void BinauralDesign::fft (std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size ();
    // j counts i in bit-reversed order: carries run from the top bit down. Each pair is swapped
    // once, when i < j.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w = std::polar (1.0, (inverse ? 2.0 : -2.0) * pi / double (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            // The twiddle factor is advanced by repeated multiplication rather than recomputed, in
            // a fixed order.
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    if (inverse)
        for (auto& v : a)
            v /= double (n);
}
