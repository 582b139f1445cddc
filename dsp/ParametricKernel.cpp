#include "dsp/ParametricKernel.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <mutex>

namespace
{
    constexpr double outputGain = 1.1220185; // the standard decoder's +1 dB
    constexpr int smallestFftSize = 128;
    constexpr int sizes = 7; // 128 .. 8192
    static_assert ((smallestFftSize << (sizes - 1)) == 2 * ParametricKernel::maxFrameLength);

    int log2Of (int size) noexcept
    {
        int n = 0;
        while ((1 << n) < size)
            ++n;
        return n;
    }

    // FuMa W, X, Y, Z of a unit plane wave from a unit vector.
    std::array<double, 4> encode (const std::array<double, 3>& u) noexcept
    {
        return {std::sqrt (0.5), u[0], u[1], u[2]};
    }
} // namespace

const ParametricKernel::Plans& ParametricKernel::plansFor (int fftSize)
{
    // FFTW's planner is not thread-safe.
    static std::mutex plannerMutex;
    static std::array<Plans, sizes> plans;
    {
        const std::lock_guard<std::mutex> lock (plannerMutex);
        if (plans[0].forward == nullptr)
        {
            for (int i = 0; i < sizes; ++i)
            {
                const int size = smallestFftSize << i;
                float* time = fftwf_alloc_real (size_t (size));
                fftwf_complex* freq = fftwf_alloc_complex (size_t (size / 2 + 1));
                // Estimated plans are deterministic: the same input gives the same output in every run.
                plans[size_t (i)].forward = fftwf_plan_dft_r2c_1d (size, time, freq, FFTW_ESTIMATE);
                plans[size_t (i)].inverse =
                    fftwf_plan_dft_c2r_1d (size, freq, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
                fftwf_free (freq);
                fftwf_free (time);
            }
        }
    }
    const int index = std::clamp (log2Of (fftSize) - log2Of (smallestFftSize), 0, sizes - 1);
    jassert ((smallestFftSize << index) == fftSize);
    return plans[size_t (index)];
}

ParametricKernel::ParametricKernel (const BinauralFilters& filters,
                                    std::shared_ptr<const ParametricHead> parametricHead)
    : rate (filters.rate), frameLength (frameLengthForRate (filters.rate)), fftSize (2 * frameLength),
      hop (frameLength / 2), bins (frameLength + 1), twoEared (!filters.mirrored ()), lead (leadOf (filters)),
      plans (plansFor (fftSize)), head (std::move (parametricHead)), grid (*head->grid)
{
    jassert (fftSize <= 2 * maxFrameLength);
    jassert (head->rate == rate && head->bins == bins);
    window.resize (size_t (frameLength));
    for (int n = 0; n < frameLength; ++n)
        window[size_t (n)] =
            float (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * double (n) / double (frameLength)));
    designFilterSpectra (filters);
    designGridMapping ();
    designEqualisation ();
    designDiffuseMix ();
}

int ParametricKernel::frameLengthForRate (double r) noexcept
{
    int n = 64;
    while (n < maxFrameLength && double (n) < r * 0.0213)
        n *= 2;
    return n;
}

double ParametricKernel::leadOf (const BinauralFilters& filters)
{
    // Where the standard decode of a plane wave from the left peaks in the left ear: the direct part's near ear
    // is put there, so direct and diffuse parts of a tile arrive together.
    const int taps = filters.taps ();
    int peak = 0;
    double largest = 0.0;
    for (int k = 0; k < taps; ++k)
    {
        const double h = std::sqrt (0.5) * filters.left[0][size_t (k)] + filters.left[2][size_t (k)];
        if (std::abs (h) > largest)
        {
            largest = std::abs (h);
            peak = k;
        }
    }
    return filters.rate > 0.0 ? double (peak) / filters.rate : 0.0;
}

void ParametricKernel::designFilterSpectra (const BinauralFilters& filters)
{
    const int count = twoEared ? 8 : 4;
    filterRe.assign (size_t (count * bins), 0.0f);
    filterIm.assign (size_t (count * bins), 0.0f);

    // Filters longer than frameLength + 1 taps would wrap around the frame: they are cut with a half-Hann fade.
    const int kept = std::min (filters.taps (), frameLength + 1);
    const int fade = filters.taps () > kept ? std::min (64, kept) : 0;

    const Plans& p = plans;
    float* time = fftwf_alloc_real (size_t (fftSize));
    fftwf_complex* freq = fftwf_alloc_complex (size_t (bins));
    for (int f = 0; f < count; ++f)
    {
        const std::vector<float>& h = f < 4 ? filters.left[size_t (f)] : filters.right[size_t (f - 4)];
        std::fill_n (time, fftSize, 0.0f);
        for (int k = 0; k < kept; ++k)
        {
            double g = outputGain / double (fftSize);
            if (k >= kept - fade)
                g *= 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * double (k - (kept - fade) + 1) /
                                           double (fade + 1));
            time[k] = float (g * double (h[size_t (k)]));
        }
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (p.forward), time, freq);
        for (int b = 0; b < bins; ++b)
        {
            filterRe[size_t (f * bins + b)] = freq[b][0];
            filterIm[size_t (f * bins + b)] = freq[b][1];
        }
    }
    fftwf_free (freq);
    fftwf_free (time);
}

void ParametricKernel::designGridMapping ()
{
    gridBand.resize (size_t (bins));
    gridFraction.resize (size_t (bins));
    for (int k = 0; k < bins; ++k)
    {
        const double f = double (k) * rate / double (fftSize);
        const double position =
            f > 0.0 ? std::clamp (6.0 * std::log2 (f / HrtfGrid::bandFrequency (0)), 0.0, double (HrtfGrid::bands - 1))
                    : 0.0;
        const int below = std::min (int (position), HrtfGrid::bands - 2);
        gridBand[size_t (k)] = below;
        gridFraction[size_t (k)] = float (std::clamp (position - double (below), 0.0, 1.0));
    }
}

void ParametricKernel::designEqualisation ()
{
    // Area weights of the grid's directions: cos (elevation), the rows being evenly spaced. Both means are sums
    // over directions of quantities linear in what varies with frequency, so the directions are summed first:
    // the standard decode's power through the second moments of the plane-wave encoding, the head's through its
    // power per grid frequency (ParametricHead::diffusePower, interpolated linearly in between, as the decoder does).
    std::array<std::array<double, 4>, 4> moments{};
    for (int d = 0; d < HrtfGrid::directions; ++d)
    {
        const auto u = HrtfGrid::direction (d);
        const double w = std::sqrt (u[0] * u[0] + u[1] * u[1]);
        const auto b = encode (u);
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j)
                moments[i][j] += w * b[i] * b[j];
    }
    const std::vector<double>& headPower = head->diffusePower;

    gain.resize (size_t (bins));
    for (int k = 0; k < bins; ++k)
    {
        double standard = 0.0;
        for (int e = 0; e < 2; ++e)
        {
            std::array<std::complex<double>, 4> spectrum;
            for (int c = 0; c < 4; ++c)
            {
                const int f = twoEared ? 4 * e + c : c;
                const double sign = !twoEared && e == 1 && c == 2 ? -1.0 : 1.0;
                spectrum[size_t (c)] =
                    sign * std::complex<double> (filterRe[size_t (f * bins + k)], filterIm[size_t (f * bins + k)]);
            }
            for (size_t i = 0; i < 4; ++i)
                for (size_t j = 0; j < 4; ++j)
                    standard += moments[i][j] * (spectrum[i] * std::conj (spectrum[j])).real ();
        }
        const int below = gridBand[size_t (k)];
        const double fraction = gridFraction[size_t (k)];
        const double head = (1.0 - fraction) * headPower[size_t (below)] + fraction * headPower[size_t (below + 1)];
        gain[size_t (k)] = head > 0.0 && std::isfinite (head) ? float (std::sqrt (standard / head)) : 0.0f;
    }
}

void ParametricKernel::designDiffuseMix ()
{
    // The diffuse part is the standard decode mixed, per bin, from its diffuse-field covariance to the head's
    // (with G, the direct part's equalisation, so the diffuse part's level is the direct part's on average over
    // directions, which G makes the standard decode's). A mirrored set stays mirrored: both covariances are then
    // symmetric between the ears, and the mix scales the ears' sum and difference (W, X, Z and Y) on their own.
    const auto& headCovariance = head->diffuseCovariance;
    const auto moments = DiffuseFieldMix::encodingMoments ();
    diffuseTarget.resize (size_t (bins));
    for (int k = 0; k < bins; ++k)
    {
        std::array<std::array<std::complex<double>, 4>, 2> spectra;
        for (int e = 0; e < 2; ++e)
            for (int c = 0; c < 4; ++c)
            {
                const int f = twoEared ? 4 * e + c : c;
                const double sign = !twoEared && e == 1 && c == 2 ? -1.0 : 1.0;
                spectra[size_t (e)][size_t (c)] =
                    sign * std::complex<double> (filterRe[size_t (f * bins + k)], filterIm[size_t (f * bins + k)]);
            }
        DiffuseFieldMix::Covariance target = headCovariance[size_t (k)];
        const double g2 = double (gain[size_t (k)]) * double (gain[size_t (k)]);
        target.left *= g2;
        target.right *= g2;
        target.cross *= g2;
        if (!twoEared)
        {
            // Symmetric: equal powers, a real cross term.
            target.left = target.right = 0.5 * (target.left + target.right);
            target.cross = target.cross.real ();
        }
        diffuseTarget[size_t (k)] = {float (target.left), float (target.right), float (target.cross.real ()),
                                     float (target.cross.imag ())};
        const auto standard = DiffuseFieldMix::outputCovariance (spectra, moments);
        const auto t = DiffuseFieldMix::mixBetween (standard, target);
        for (int e = 0; e < (twoEared ? 2 : 1); ++e)
            for (int c = 0; c < 4; ++c)
            {
                const std::complex<double> v =
                    t[size_t (2 * e)] * spectra[0][size_t (c)] + t[size_t (2 * e + 1)] * spectra[1][size_t (c)];
                const int f = 4 * e + c;
                filterRe[size_t (f * bins + k)] = float (v.real ());
                filterIm[size_t (f * bins + k)] = float (v.imag ());
            }
    }
}
