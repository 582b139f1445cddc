#pragma once

#include "dsp/HrtfGrid.h"

#include <juce_core/juce_core.h>

#include <array>
#include <complex>
#include <vector>

/** How the parametric binaural decoder gives its diffuse part the head's own interaural coherence and level.

    In an isotropic diffuse field the standard virtual-loudspeaker decode is far more coherent between the ears
    than a head is (about 0.25 against 0.03 at 1 and 2 kHz): the ambience sits inside the head. A first-order
    diffuse field has four mutually uncorrelated components, so its standard decode (two ears) is never fully
    coherent, and a fixed 2x2 mix of the two ears per frequency, T = C_head^1/2 C_standard^-1/2, turns the
    standard decode's 2x2 diffuse-field covariance into the head's: no decorrelator, so nothing is smeared in
    time, and nothing runs on the audio thread (the kernel folds T into the standard filters' spectra).

    Covariances are per frequency, of the two ears (left, right, and left times the conjugate of right) in a
    field of unit power spread evenly over the sphere:
    - the head's (target): powers, the mean over the grid's directions, weighted by the area each stands for
      (cos elevation), of |H_L|^2 and |H_R|^2 (the grid's levels interpolated between its frequencies in power,
      as the decoder's direct part reads them); the cross term, the grid's measured diffuse-field coherence
      (HrtfGrid::diffuseCoherence, interpolated between its frequencies) times the root of the powers' product.
      A grid without one falls back on |H_L| |H_R| exp (j w itd), levels and time differences alone: that
      model misses the head's own phase differences below 1 kHz (0.75 against 0.63 at 250 Hz, 0.16 against
      0.00 at 500 Hz for KEMAR; bench_diffuse_coherence measures it);
    - the standard decode's: D M D^H, D the two ears' filter spectra (2 x 4) and M the second moments of the
      FuMa encoding of a unit plane wave over the sphere (encodingMoments).

    Plain functions of plain data: call on a control or worker thread (they allocate). */
class DiffuseFieldMix final
{
public:
    /** One frequency's covariance of the two ears. */
    struct Covariance
    {
        double left = 0.0, right = 0.0; // power
        std::complex<double> cross;     // left times the conjugate of right
        double coherence () const noexcept;
    };

    /** A 2x2 mix of the ears, row-major: out_e = sum_e' m[2 e + e'] in_e'. */
    using Mix = std::array<std::complex<double>, 4>;

    /** The head's diffuse-field covariance at each of `frequencies` (Hz), from its grid: powers of the responses
        as HrtfGrid stores them (no equalisation). */
    static std::vector<Covariance> headCovariance (const HrtfGrid& grid, const std::vector<double>& frequencies);

    /** The second moments (4 x 4, row-major) of the FuMa encoding (sqrt 0.5, x, y, z) of a unit plane wave, averaged
        over the whole sphere: what the four components of an isotropic diffuse field of unit power carry. */
    static std::array<double, 16> encodingMoments ();

    /** The covariance of two ears' outputs for an input of second moments m: spectra[e][c] the filter of FuMa
        component c into ear e at one frequency. */
    static Covariance outputCovariance (const std::array<std::array<std::complex<double>, 4>, 2>& spectra,
                                        const std::array<double, 16>& m);

    /** The mix that turns a field of covariance `from` into one of covariance `to`: to^1/2 from^-1/2 (Hermitian
        square roots). `from` is regularised by a small share of its trace, so a nearly coherent pair (the lowest
        frequencies, where head and decode both approach 1) gives a bounded mix; zero power gives 0. */
    static Mix mixBetween (const Covariance& from, const Covariance& to);
};
