// The diffuse-field target of the parametric decoder's diffuse part, measured three ways so that the way it is
// computed can be checked: the head's own measured responses (libmysofa, double precision, nearest measurements
// of a dense and of a 64-point even spread of directions), the head's grid as the decoder reads it
// (DiffuseFieldMix::headCovariance: levels and time differences only), and the standard decode's. Prints the
// band-summed interaural coherence per octave (|sum of cross-spectrum| / sqrt (product of summed powers)).
//
//   bench_diffuse_coherence [--sofa FILE]
//
// Default: the built-in head (its grid) against MIT_KEMAR_normal_pinna.sofa, the measurements it was made from.
#include "dsp/DiffuseFieldMix.h"
#include "dsp/FilterSet.h"
#include "dsp/HrtfSet.h"
#include "dsp/ParametricKernel.h"
#include "media/SofaFile.h"

#include <fftw3.h>
#include <mysofa.h>

#include <cmath>
#include <ctime>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using Complex = std::complex<double>;
    const char* const kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
    constexpr int fftSize = 4096;

    std::vector<Complex> spectrumOf (const float* x, int n)
    {
        std::vector<double> time (size_t (fftSize), 0.0);
        for (int i = 0; i < std::min (n, fftSize); ++i)
            time[size_t (i)] = double (x[i]);
        std::vector<Complex> s (size_t (fftSize / 2 + 1));
        fftw_plan p =
            fftw_plan_dft_r2c_1d (fftSize, time.data (), reinterpret_cast<fftw_complex*> (s.data ()), FFTW_ESTIMATE);
        fftw_execute (p);
        fftw_destroy_plan (p);
        return s;
    }

    // The mean covariance over `count` directions of a Fibonacci lattice, each the nearest measurement.
    std::vector<DiffuseFieldMix::Covariance> measuredCovariance (MYSOFA_HRTF* h, int count)
    {
        std::vector<DiffuseFieldMix::Covariance> sum (size_t (fftSize / 2 + 1));
        const double golden = M_PI * (3.0 - std::sqrt (5.0));
        for (int i = 0; i < count; ++i)
        {
            const double z = 1.0 - (2.0 * i + 1.0) / count, rho = std::sqrt (1.0 - z * z);
            const double u[3] = {rho * std::cos (golden * i), rho * std::sin (golden * i), z};
            unsigned best = 0;
            double bestCosine = -2.0;
            for (unsigned m = 0; m < h->M; ++m)
            {
                const float* p = h->SourcePosition.values + 3 * m;
                const double norm = std::sqrt (double (p[0]) * p[0] + double (p[1]) * p[1] + double (p[2]) * p[2]);
                const double c = (u[0] * p[0] + u[1] * p[1] + u[2] * p[2]) / norm;
                if (c > bestCosine + 1e-12)
                    bestCosine = c, best = m;
            }
            const auto l = spectrumOf (h->DataIR.values + size_t (best) * h->R * h->N, int (h->N));
            const auto r = spectrumOf (h->DataIR.values + (size_t (best) * h->R + 1) * h->N, int (h->N));
            for (size_t k = 0; k < sum.size (); ++k)
            {
                sum[k].left += std::norm (l[k]) / count;
                sum[k].right += std::norm (r[k]) / count;
                sum[k].cross += l[k] * std::conj (r[k]) / double (count);
            }
        }
        return sum;
    }

    double octaveCoherence (const std::vector<DiffuseFieldMix::Covariance>& c, double rate, double centre)
    {
        double l = 0.0, r = 0.0;
        Complex x;
        for (size_t k = 0; k < c.size (); ++k)
        {
            const double f = double (k) * rate / fftSize;
            if (f >= centre / std::sqrt (2.0) && f < centre * std::sqrt (2.0))
                l += c[k].left, r += c[k].right, x += c[k].cross;
        }
        return std::abs (x) / std::sqrt (l * r);
    }

    std::vector<DiffuseFieldMix::Covariance> standardCovariance (const BinauralFilters& f)
    {
        std::array<std::array<std::vector<Complex>, 4>, 2> s;
        for (size_t c = 0; c < 4; ++c)
        {
            s[0][c] = spectrumOf (f.left[c].data (), f.taps ());
            s[1][c] = f.mirrored () ? s[0][c] : spectrumOf (f.right[c].data (), f.taps ());
            if (f.mirrored () && c == 2)
                for (auto& v : s[1][c])
                    v = -v;
        }
        const auto m = DiffuseFieldMix::encodingMoments ();
        std::vector<DiffuseFieldMix::Covariance> out (size_t (fftSize / 2 + 1));
        for (size_t k = 0; k < out.size (); ++k)
        {
            std::array<std::array<Complex, 4>, 2> d;
            for (size_t e = 0; e < 2; ++e)
                for (size_t c = 0; c < 4; ++c)
                    d[e][c] = s[e][c][k];
            out[k] = DiffuseFieldMix::outputCovariance (d, m);
        }
        return out;
    }
} // namespace

int main (int argc, char** argv)
{
    std::string sofa;
    if (argc == 2 && std::strcmp (argv[1], "--table") == 0)
    {
        // The coherence of the KEMAR file's grid as SofaFile reads it: what tools/make_filters.cpp writes into the
        // built-in head's table (dsp/HrtfGridCoherenceTable.cpp), printed to compare.
        juce::String error;
        const auto kemar = SofaFile::loadHrtfSet (juce::File (kemarPath), error);
        if (kemar == nullptr)
            return 1;
        const auto& c = kemar->grid ().diffuseCoherence;
        for (int b = 0; b < HrtfGrid::bands; ++b)
            std::printf ("%s%.9gf", b == 0 ? "" : ", ", double (c[size_t (2 * b)]));
        std::printf ("\n");
        return 0;
    }
    if (argc == 3 && std::strcmp (argv[1], "--sofa") == 0)
        sofa = argv[2];
    else if (argc != 1)
    {
        std::fprintf (stderr, "usage: %s [--sofa FILE]\n", argv[0]);
        return 2;
    }
    const std::string measuredPath = sofa.empty () ? kemarPath : sofa;
    int err = 0;
    MYSOFA_HRTF* h = mysofa_load (measuredPath.c_str (), &err);
    if (h == nullptr || err != MYSOFA_OK || h->R != 2)
    {
        std::fprintf (stderr, "cannot read %s\n", measuredPath.c_str ());
        return 1;
    }
    mysofa_tocartesian (h);
    const double rate = h->DataSamplingRate.values[0];

    std::shared_ptr<const HrtfSet> set;
    BinauralFilters filters;
    const HrtfGrid* grid = &HrtfGrid::builtIn ();
    if (sofa.empty ())
    {
        filters.rate = rate;
        filters.left = FilterSet::forRate (rate)->binaural;
    }
    else
    {
        juce::String error;
        set = SofaFile::loadHrtfSet (juce::File::getCurrentWorkingDirectory ().getChildFile (sofa), error);
        if (set == nullptr)
            return 1;
        filters = *set->filtersForRate (rate);
        grid = &set->grid ();
    }

    std::vector<double> frequencies (size_t (fftSize / 2 + 1));
    for (size_t k = 0; k < frequencies.size (); ++k)
        frequencies[k] = double (k) * rate / fftSize;
    const auto dense = measuredCovariance (h, 2000), sparse = measuredCovariance (h, 64);
    const auto model = DiffuseFieldMix::headCovariance (*grid, frequencies);
    HrtfGrid withoutCoherence = *grid;
    withoutCoherence.diffuseCoherence.clear ();
    const auto delays = DiffuseFieldMix::headCovariance (withoutCoherence, frequencies);
    const auto standard = standardCovariance (filters);
    mysofa_free (h);

    std::printf ("head: %s (grid: %s), %.0f Hz\n", measuredPath.c_str (), sofa.empty () ? "built-in" : "from the file",
                 rate);
    std::printf ("band-summed interaural coherence of an isotropic diffuse field, per octave\n");
    std::printf ("   %-42s", "octave (Hz)");
    for (double f = 125; f <= 8000; f *= 2)
        std::printf (" %6.0f", f);
    std::printf ("\n");
    const std::pair<const char*, const std::vector<DiffuseFieldMix::Covariance>*> rows[] = {
        {"measured responses, 2000 directions", &dense},
        {"measured responses, 64 directions", &sparse},
        {"grid: measured diffuse coherence", &model},
        {"grid: levels and time differences only", &delays},
        {"standard decode", &standard}};
    for (const auto& [name, c] : rows)
    {
        std::printf ("   %-42s", name);
        for (double f = 125; f <= 8000; f *= 2)
            std::printf (" %6.3f", octaveCoherence (*c, rate, f));
        std::printf ("\n");
    }

    // What the head's side of the target costs (control thread, once per head and rate: ParametricHead), and
    // what a kernel made from it costs (each change of head): CPU time.
    for (const bool measured : {false, true})
    {
        auto g = std::make_shared<HrtfGrid> (*grid);
        if (!measured)
            g->diffuseCoherence.clear (); // the model instead of the measured coherence
        const auto started = std::clock ();
        for (int i = 0; i < 5; ++i)
            ParametricHead head (g, rate);
        std::printf ("%s: %.1f ms of CPU per head at %.0f Hz\n",
                     measured ? "head's diffuse field, measured coherence" : "head's diffuse field, model coherence",
                     1000.0 * double (std::clock () - started) / CLOCKS_PER_SEC / 5.0, rate);
    }
    const auto head = std::make_shared<const ParametricHead> (std::make_shared<const HrtfGrid> (*grid), rate);
    const auto started = std::clock ();
    for (int i = 0; i < 5; ++i)
        ParametricKernel kernel (filters, head);
    std::printf ("kernel made from it: %.1f ms of CPU per kernel at %.0f Hz\n",
                 1000.0 * double (std::clock () - started) / CLOCKS_PER_SEC / 5.0, rate);
    return 0;
}
