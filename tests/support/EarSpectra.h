#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace measures
{
    /** The one measure of two ears' levels and coherence per octave, shared by the tests and the benchmarks:
        Welch estimates of both ears' power spectra and their cross-spectrum (Hann windows of `segment` samples,
        half overlapping, double precision, FFTW). Each figure sums the bins of the octave around a centre
        frequency (centre / sqrt 2 up to, not including, centre x sqrt 2). Silent ears give non-finite levels,
        which fail any comparison. */
    class EarSpectra final
    {
    public:
        static constexpr int segment = 4096;

        /** Two ears at rate Hz, from sample `from` on (as far as the shorter goes). */
        EarSpectra (const std::vector<double>& left, const std::vector<double>& right, double rate,
                    std::size_t from = 0);

        /** An ear's power summed over the octave around centre Hz (0 left, 1 right). */
        double power (int ear, double centre) const;

        /** The left ear times the conjugate of the right, summed over the octave around centre Hz. */
        std::complex<double> cross (double centre) const;

        /** Left over right, dB, in the octave around centre Hz. */
        double levelDifferenceDb (double centre) const;

        /** The mean of both ears' power in the octave around centre Hz, dB. */
        double meanLevelDb (double centre) const;

        /** Interaural coherence in the octave around centre Hz: |summed cross-spectrum| / sqrt (product of the
            summed power spectra), 0 to 1. */
        double coherence (double centre) const;

    private:
        double rate;
        std::vector<double> ll, rr;
        std::vector<std::complex<double>> lr;

        template <typename T> T octaveSum (const std::vector<T>& v, double centre) const;
    };
} // namespace measures
