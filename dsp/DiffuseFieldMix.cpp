#include "dsp/DiffuseFieldMix.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Complex = std::complex<double>;
    // A 2x2 Hermitian matrix [[a, c], [conj c, d]].
    struct Hermitian
    {
        double a = 0.0, d = 0.0;
        Complex c;
    };

    // The positive semi-definite square root: (A + sqrt (det A) I) / sqrt (trace A + 2 sqrt (det A)).
    Hermitian squareRoot (const Hermitian& m) noexcept
    {
        const double s = std::sqrt (std::max (0.0, m.a * m.d - std::norm (m.c)));
        const double t = std::sqrt (std::max (0.0, m.a + m.d + 2.0 * s));
        if (!(t > 0.0))
            return {};
        return {(m.a + s) / t, (m.d + s) / t, m.c / t};
    }

    // Where a head is not measured, its grid repeats the nearest frequency it has.
    double gridPosition (double f) noexcept
    {
        if (!(f > 0.0))
            return 0.0;
        return std::clamp (6.0 * std::log2 (f / HrtfGrid::bandFrequency (0)), 0.0, double (HrtfGrid::bands - 1));
    }

    double areaWeight (const std::array<double, 3>& u) noexcept
    {
        return std::sqrt (u[0] * u[0] + u[1] * u[1]);
    }
} // namespace

double DiffuseFieldMix::Covariance::coherence () const noexcept
{
    const double p = std::sqrt (left * right);
    return p > 0.0 ? std::abs (cross) / p : 0.0;
}

std::vector<DiffuseFieldMix::Covariance> DiffuseFieldMix::headCovariance (const HrtfGrid& grid,
                                                                          const std::vector<double>& frequencies)
{
    // Summed direction by direction in a fixed order, in double precision: the same grid gives the same target.
    std::vector<Covariance> sum (frequencies.size ());
    std::vector<int> below (frequencies.size ());
    std::vector<double> fraction (frequencies.size ());
    for (size_t k = 0; k < frequencies.size (); ++k)
    {
        const double position = gridPosition (frequencies[k]);
        below[k] = std::min (int (position), HrtfGrid::bands - 2);
        fraction[k] = std::clamp (position - double (below[k]), 0.0, 1.0);
    }
    const size_t perEar = size_t (HrtfGrid::directions) * HrtfGrid::bands;
    double weights = 0.0;
    std::array<std::array<double, HrtfGrid::bands>, 2> power;
    const bool measured = grid.diffuseCoherence.size () == size_t (2 * HrtfGrid::bands);
    for (int d = 0; d < HrtfGrid::directions; ++d)
    {
        const double w = areaWeight (HrtfGrid::direction (d));
        if (!(w > 1e-9))
            continue;
        weights += w;
        for (size_t e = 0; e < 2; ++e)
        {
            const float* levels = grid.levels.data () + e * perEar + size_t (d) * HrtfGrid::bands;
            for (size_t g = 0; g < size_t (HrtfGrid::bands); ++g)
                power[e][g] = std::pow (10.0, double (levels[g]) / 10.0);
        }
        const double itd = double (grid.timeDifferences[size_t (d)]);
        for (size_t k = 0; k < frequencies.size (); ++k)
        {
            const size_t g = size_t (below[k]);
            const double l = power[0][g] + fraction[k] * (power[0][g + 1] - power[0][g]);
            const double r = power[1][g] + fraction[k] * (power[1][g + 1] - power[1][g]);
            sum[k].left += w * l;
            sum[k].right += w * r;
            if (!measured)
            {
                // The direct part puts the lagging ear itd later: left times conj (right) turns by +w itd.
                const double phase = 2.0 * juce::MathConstants<double>::pi * frequencies[k] * itd;
                sum[k].cross += w * std::sqrt (l * r) * Complex (std::cos (phase), std::sin (phase));
            }
        }
    }
    for (size_t k = 0; k < sum.size (); ++k)
    {
        auto& c = sum[k];
        c.left /= weights;
        c.right /= weights;
        c.cross /= weights;
        if (measured)
        {
            // The measured coherence, interpolated between the grid's frequencies.
            const size_t g = size_t (below[k]);
            const Complex low (grid.diffuseCoherence[2 * g], grid.diffuseCoherence[2 * g + 1]);
            const Complex high (grid.diffuseCoherence[2 * g + 2], grid.diffuseCoherence[2 * g + 3]);
            c.cross = (low + fraction[k] * (high - low)) * std::sqrt (c.left * c.right);
        }
    }
    return sum;
}

std::array<double, 16> DiffuseFieldMix::encodingMoments ()
{
    // Over the whole sphere: W^2 = 1/2, X^2 = Y^2 = Z^2 = 1/3, nothing across. (The grid's directions would not
    // do: it has none below -40 degrees, and its mean would lean upwards, W with Z.)
    return {0.5, 0.0, 0.0, 0.0, 0.0, 1.0 / 3.0, 0.0, 0.0, 0.0, 0.0, 1.0 / 3.0, 0.0, 0.0, 0.0, 0.0, 1.0 / 3.0};
}

DiffuseFieldMix::Covariance
DiffuseFieldMix::outputCovariance (const std::array<std::array<std::complex<double>, 4>, 2>& spectra,
                                   const std::array<double, 16>& m)
{
    // Ear e times the conjugate of ear e': sum_ij D_ei m_ij conj (D_e'j).
    auto product = [&] (size_t e, size_t f)
    {
        Complex s;
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < 4; ++j)
                s += spectra[e][i] * m[4 * i + j] * std::conj (spectra[f][j]);
        return s;
    };
    return {product (0, 0).real (), product (1, 1).real (), product (0, 1)};
}

DiffuseFieldMix::Mix DiffuseFieldMix::mixBetween (const Covariance& from, const Covariance& to)
{
    // 1e-4 of the trace keeps the inverse below about 100 times the ears' level (40 dB) where the two are nearly
    // one signal.
    const double floor = 1.0e-4 * (from.left + from.right);
    if (!(from.left + from.right > 0.0) || !(to.left + to.right > 0.0))
        return {};
    const Hermitian source = squareRoot ({from.left + floor, from.right + floor, from.cross});
    const Hermitian target = squareRoot ({to.left, to.right, to.cross});
    const double det = source.a * source.d - std::norm (source.c);
    if (!(det > 0.0))
        return {};
    // source^-1 = [[d, -c], [-conj c, a]] / det.
    const Complex i00 = source.d / det, i01 = -source.c / det, i10 = -std::conj (source.c) / det, i11 = source.a / det;
    const Complex t00 = target.a, t01 = target.c, t10 = std::conj (target.c), t11 = target.d;
    return {t00 * i00 + t01 * i10, t00 * i01 + t01 * i11, t10 * i00 + t11 * i10, t10 * i01 + t11 * i11};
}
