#include "dsp/HrtfGrid.h"

#include "dsp/FilterTables.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

static_assert (HrtfGrid::directions == hrtfGridTableDirections && HrtfGrid::bands == hrtfGridTableBands,
               "the built-in table has the grid's shape");

namespace
{
    using Complex = std::complex<double>;
    constexpr double pi = 3.14159265358979323846;
    constexpr double timeBandTop = 1500.0;  // Hz: where the time difference is measured below
    constexpr double longestTime = 1.5e-3;  // s: the farthest lag searched, either way
    constexpr double maxBinSpacing = 100.0; // Hz: of the transform the time difference is measured with
    constexpr double silence = 1e-20;       // power floor (-200 dB): a silent band has a level, not -infinity

    // Everything measuring responses of one length at one rate needs, made once for a whole grid.
    class Analyser
    {
    public:
        Analyser (double rate, int length) : taps (std::max (length, 1))
        {
            // Correlations of every lag the responses have, without wrapping around, and bins at most
            // maxBinSpacing apart (however short the responses), so that the band below timeBandTop has some.
            while (size < 2 * size_t (taps) || rate / double (size) > maxBinSpacing)
                size <<= 1;
            makeBandKernels (rate);
            for (size_t k = 1; k < size / 2 && double (k) * rate / double (size) < timeBandTop; ++k)
                timeBins.push_back (2.0 * pi * double (k) / double (size));
            maxLag = longestTime * rate;
            const int lags = int (maxLag);
            for (int lag = -lags; lag <= lags; ++lag)
                for (double theta : timeBins)
                    rotations.push_back (std::polar (1.0, theta * double (lag)));
        }

        int length () const noexcept { return taps; }

        /** Per band, of the last direction measured: the sums of |L|^2, |R|^2 and L conj (R) over the DFT bins in
            the band's sixth-octave (the bin nearest its centre where none falls in it). */
        void bandCovariance (std::array<Complex, 3>* out, double rate) const
        {
            const double binHz = rate / double (size);
            for (int b = 0; b < HrtfGrid::bands; ++b)
            {
                const double f = HrtfGrid::bandFrequency (b);
                const double top = 0.5 * rate;
                size_t first = size_t (std::ceil (f * std::pow (2.0, -1.0 / 12.0) / binHz));
                size_t end = size_t (std::ceil (std::min (f * std::pow (2.0, 1.0 / 12.0), top) / binHz));
                end = std::min (end, size / 2 + 1);
                if (first >= end)
                {
                    first = std::min (size_t (std::lround (std::min (f, top) / binHz)), size / 2);
                    end = first + 1;
                }
                std::array<Complex, 3> sum{};
                for (size_t k = first; k < end; ++k)
                {
                    sum[0] += std::norm (ears[k].first);
                    sum[1] += std::norm (ears[k].second);
                    sum[2] += ears[k].first * std::conj (ears[k].second);
                }
                out[b] = sum;
            }
        }

        /** Both ears' levels (HrtfGrid::bands dB each) and the time difference (s) of one direction. */
        void measure (const BinauralDesign::Responses& r, float* leftLevels, float* rightLevels, float& time,
                      double rate)
        {
            // Both ears in one transform: left in the real part, right in the imaginary part.
            spectrum.assign (size, 0.0);
            for (size_t k = 0; k < r.left.size () && k < size_t (taps); ++k)
                spectrum[k].real (double (r.left[k]));
            for (size_t k = 0; k < r.right.size () && k < size_t (taps); ++k)
                spectrum[k].imag (double (r.right[k]));
            BinauralDesign::fft (spectrum, false);

            cross.clear ();
            powers.resize (size);
            ears.resize (size / 2 + 1);
            for (size_t k = 0; k < size; ++k)
            {
                const Complex mirrored = std::conj (spectrum[(size - k) % size]);
                const Complex left = 0.5 * (spectrum[k] + mirrored);
                const Complex right = Complex (0.0, -0.5) * (spectrum[k] - mirrored);
                powers[k] = Complex (std::norm (left), std::norm (right));
                if (k >= 1 && k <= timeBins.size ())
                    cross.push_back (std::conj (left) * right);
                if (k <= size / 2)
                    ears[k] = {left, right};
            }
            // Autocorrelations of both ears (each power spectrum is real and even, so each inverse is real).
            BinauralDesign::fft (powers, true);
            bandLevels (leftLevels, rightLevels);
            time = float (correlationPeak () / rate);
        }

    private:
        int taps;
        size_t size = 4;                              // at least one group of four lags (bandLevels)
        std::vector<std::vector<double>> bandKernels; // [band][lag]; empty above the Nyquist frequency
        std::vector<double> timeBins;                 // rad / sample of the bins below timeBandTop, from bin 1
        double maxLag = 0;                            // samples
        std::vector<Complex> rotations;               // [lag][bin]: e^(j theta lag) at whole lags
        std::vector<Complex> spectrum, powers, cross;
        std::vector<std::pair<Complex, Complex>> ears; // [bin]: left, right of the last direction

        // The mean of |H|^2 over a band [w1, w2] (rad / sample) is sum over lags of the autocorrelation r(l)
        // times the mean of the lag's cosine: exact, as if the response were zero-padded without end.
        void makeBandKernels (double rate)
        {
            const double nyquist = 0.5 * rate;
            for (int b = 0; b < HrtfGrid::bands; ++b)
            {
                const double f = HrtfGrid::bandFrequency (b);
                const double lo = f * std::pow (2.0, -1.0 / 12.0),
                             hi = std::min (f * std::pow (2.0, 1.0 / 12.0), nyquist);
                std::vector<double> kernel;
                if (lo < hi)
                {
                    const double w1 = 2.0 * pi * lo / rate, w2 = 2.0 * pi * hi / rate;
                    kernel.resize ((size_t (taps) + 3) / 4 * 4, 0.0); // whole groups of four; size is larger
                    kernel[0] = 1.0;
                    for (int l = 1; l < taps; ++l)
                        kernel[size_t (l)] =
                            2.0 * (std::sin (w2 * double (l)) - std::sin (w1 * double (l))) / (double (l) * (w2 - w1));
                }
                bandKernels.push_back (std::move (kernel));
            }
        }

        void bandLevels (float* leftLevels, float* rightLevels) const
        {
            for (int b = 0; b < HrtfGrid::bands; ++b)
            {
                const auto& kernel = bandKernels[size_t (b)];
                if (kernel.empty ())
                {
                    // Above the Nyquist frequency: the highest measured band's level.
                    leftLevels[b] = b > 0 ? leftLevels[b - 1] : float (10.0 * std::log10 (silence));
                    rightLevels[b] = b > 0 ? rightLevels[b - 1] : float (10.0 * std::log10 (silence));
                    continue;
                }
                // Four partial sums per ear in a fixed order: the same result every time, without one long chain
                // of dependent additions (this loop is most of a grid's cost).
                std::array<double, 4> left{}, right{};
                for (size_t l = 0; l < kernel.size (); l += 4)
                    for (size_t j = 0; j < 4; ++j)
                    {
                        left[j] += kernel[l + j] * powers[l + j].real ();
                        right[j] += kernel[l + j] * powers[l + j].imag ();
                    }
                leftLevels[b] =
                    float (10.0 * std::log10 (std::max ((left[0] + left[1]) + (left[2] + left[3]), silence)));
                rightLevels[b] =
                    float (10.0 * std::log10 (std::max ((right[0] + right[1]) + (right[2] + right[3]), silence)));
            }
        }

        // The cross-correlation of the two ears below timeBandTop, and its first two derivatives, at a lag in
        // samples (positive: the right ear later).
        std::array<double, 3> correlationAt (double lag) const
        {
            std::array<double, 3> c{};
            for (size_t k = 0; k < cross.size (); ++k)
            {
                const Complex v = cross[k] * std::polar (1.0, timeBins[k] * lag);
                c[0] += v.real ();
                c[1] -= timeBins[k] * v.imag ();
                c[2] -= timeBins[k] * timeBins[k] * v.real ();
            }
            return c;
        }

        // Samples: the highest peak at whole lags within maxLag, refined between its neighbours by Newton's
        // method on the correlation's slope.
        double correlationPeak () const
        {
            const int lags = int (maxLag);
            int best = 0;
            double bestValue = -1e300;
            const size_t bins = timeBins.size ();
            for (int lag = -lags; lag <= lags; ++lag)
            {
                const Complex* rotation = rotations.data () + size_t (lag + lags) * bins;
                double value = 0.0;
                for (size_t k = 0; k < bins; ++k)
                    value += (cross[k] * rotation[k]).real ();
                // Of equal peaks (e.g. silence) the one nearest to no delay.
                if (value > bestValue || (value == bestValue && std::abs (lag) < std::abs (best)))
                    bestValue = value, best = lag;
            }
            double lag = double (best);
            for (int i = 0; i < 8; ++i)
            {
                const auto c = correlationAt (lag);
                if (!(c[2] < 0.0))
                    break; // not a maximum's neighbourhood (e.g. silence): keep the whole lag
                const double next = std::clamp (lag - c[1] / c[2], double (best) - 1.0, double (best) + 1.0);
                const bool settled = std::abs (next - lag) < 1e-9;
                lag = next;
                if (settled)
                    break;
            }
            return std::clamp (lag, -maxLag, maxLag);
        }
    };
} // namespace

double HrtfGrid::bandFrequency (int band)
{
    return 50.0 * std::pow (2.0, double (band) / 6.0);
}

std::array<double, 3> HrtfGrid::direction (int index)
{
    const double a = double ((index % azimuths) * azimuthStep) * M_PI / 180.0;
    const double e = double (lowestElevation + (index / azimuths) * elevationStep) * M_PI / 180.0;
    return {std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e)};
}

HrtfGrid::Neighbours HrtfGrid::neighbours (float x, float y, float z) noexcept
{
    const float horizontal = std::sqrt (x * x + y * y);
    float azimuth = std::atan2 (y, x) * float (180.0 / M_PI);
    if (azimuth < 0.0f)
        azimuth += 360.0f;
    const float elevation = std::atan2 (z, horizontal) * float (180.0 / M_PI);

    const float a = azimuth / float (azimuthStep);
    const int a0 = std::min (int (a), azimuths - 1);
    const float fa = std::clamp (a - float (a0), 0.0f, 1.0f);
    const int a1 = (a0 + 1) % azimuths;

    const float e =
        std::clamp ((elevation - float (lowestElevation)) / float (elevationStep), 0.0f, float (elevations - 1));
    const int e0 = std::min (int (e), elevations - 2);
    const float fe = std::clamp (e - float (e0), 0.0f, 1.0f);
    const int e1 = e0 + 1;

    return {{e0 * azimuths + a0, e0 * azimuths + a1, e1 * azimuths + a0, e1 * azimuths + a1},
            {(1.0f - fa) * (1.0f - fe), fa * (1.0f - fe), (1.0f - fa) * fe, fa * fe}};
}

float HrtfGrid::levelDb (int ear, const Neighbours& n, int band) const noexcept
{
    const float* ears = levels.data () + size_t (ear) * directions * bands + size_t (band);
    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        sum += n.weight[k] * ears[size_t (n.index[k]) * bands];
    return sum;
}

float HrtfGrid::timeDifference (const Neighbours& n) const noexcept
{
    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        sum += n.weight[k] * timeDifferences[size_t (n.index[k])];
    return sum;
}

int HrtfGrid::mirrored (int index)
{
    const int a = index % azimuths;
    return index - a + (azimuths - a) % azimuths;
}

const HrtfGrid& HrtfGrid::builtIn ()
{
    static const HrtfGrid grid = []
    {
        HrtfGrid g;
        g.levels.resize (size_t (2 * directions * bands));
        g.timeDifferences.resize (size_t (directions));
        for (int d = 0; d < directions; ++d)
        {
            for (int b = 0; b < bands; ++b)
            {
                g.levels[size_t (d * bands + b)] = float (hrtfGridLevelTable[d][b]) * 0.01f;
                g.levels[size_t ((directions + d) * bands + b)] = float (hrtfGridLevelTable[mirrored (d)][b]) * 0.01f;
            }
            g.timeDifferences[size_t (d)] = float (double (hrtfGridTimeTable[d]) * 1e-7);
        }
        g.diffuseCoherence.resize (size_t (2 * bands));
        for (int b = 0; b < bands; ++b)
        {
            g.diffuseCoherence[size_t (2 * b)] = hrtfGridCoherenceTable[b];
            g.diffuseCoherence[size_t (2 * b + 1)] = 0.0f; // the head is mirrored: a real cross-spectrum
        }
        return g;
    }();
    return grid;
}

HrtfGrid HrtfGrid::measure (double rate,
                            const std::function<BinauralDesign::Responses (const std::array<double, 3>&)>& responseAt)
{
    HrtfGrid g;
    g.levels.resize (size_t (2 * directions * bands));
    g.timeDifferences.resize (size_t (directions));
    std::unique_ptr<Analyser> analyser;
    BinauralDesign::Responses previous;
    // The diffuse field's covariance per band: the directions' sums weighted by the area each stands for.
    std::vector<std::array<Complex, 3>> diffuse (static_cast<size_t> (bands)), last (static_cast<size_t> (bands));
    for (int d = 0; d < directions; ++d)
    {
        auto responses = responseAt (direction (d));
        const auto u = direction (d);
        const double area = std::sqrt (u[0] * u[0] + u[1] * u[1]);
        auto addDiffuse = [&]
        {
            for (size_t b = 0; b < size_t (bands); ++b)
                for (size_t i = 0; i < 3; ++i)
                    diffuse[b][i] += area * last[b][i];
        };
        if (d > 0 && responses.left == previous.left && responses.right == previous.right)
        {
            addDiffuse ();
            // The same measurement as the last direction (near the poles, neighbouring grid directions often
            // share their nearest one): the same results.
            for (size_t ear = 0; ear < 2; ++ear)
                std::copy_n (g.levels.begin () + long ((ear * directions + size_t (d) - 1) * bands), bands,
                             g.levels.begin () + long ((ear * directions + size_t (d)) * bands));
            g.timeDifferences[size_t (d)] = g.timeDifferences[size_t (d) - 1];
            continue;
        }
        const int length = int (std::max (responses.left.size (), responses.right.size ()));
        if (analyser == nullptr || analyser->length () != length)
            analyser = std::make_unique<Analyser> (rate, length);
        analyser->measure (responses, g.levels.data () + size_t (d) * bands,
                           g.levels.data () + size_t (directions + d) * bands, g.timeDifferences[size_t (d)], rate);
        analyser->bandCovariance (last.data (), rate);
        addDiffuse ();
        previous = std::move (responses);
    }
    g.diffuseCoherence.resize (size_t (2 * bands));
    for (size_t b = 0; b < size_t (bands); ++b)
    {
        const double p = std::sqrt (diffuse[b][0].real () * diffuse[b][1].real ());
        const Complex c = p > 0.0 ? diffuse[b][2] / p : Complex (1.0);
        g.diffuseCoherence[2 * b] = float (c.real ());
        g.diffuseCoherence[2 * b + 1] = float (c.imag ());
    }
    return g;
}
