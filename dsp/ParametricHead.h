#pragma once

#include "dsp/DiffuseFieldMix.h"
#include "dsp/HrtfGrid.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

/** One head as the parametric binaural decoder reads it at one rate: its grid, and its isotropic diffuse field in
    the frequency layout of that rate's kernels. Made once per head and rate, then shared by every kernel made from
    the head (ParametricKernel), so a change of head designs only what depends on the filters.

    Both were once made for each kernel, and under a sanitizer that made each change of head slow enough for a
    stress test's two hundred changes to outlast its recording: the diffuse field takes about 4 ms of CPU at 48 kHz
    in an optimised build (ten times that under a sanitizer), and a copy of the grid (0.4 MB) about 14 ms under
    ThreadSanitizer. HrtfSet keeps one per rate beside its filters; builtIn keeps the built-in head's.

    Immutable once made, shared through std::shared_ptr<const ParametricHead>. Thread-safety: construct on a
    control or worker thread (it allocates); then only read, from any thread. builtIn: control or worker threads,
    never the audio thread (it may measure, under a lock). */
class ParametricHead final
{
public:
    /** grid: the head's (not null), kept; rate: Hz, the kernels' (ParametricKernel::frameLengthForRate). */
    ParametricHead (std::shared_ptr<const HrtfGrid> grid, double rate);

    /** The built-in head (HrtfGrid::builtIn) at a rate: made the first time a rate is asked for, then kept for the
        life of the process. */
    static std::shared_ptr<const ParametricHead> builtIn (double rate);

    const std::shared_ptr<const HrtfGrid> grid;
    const double rate;
    const int bins; // ParametricKernel::frameLengthForRate (rate) + 1: 0 .. rate / 2

    /** [bin]: the head's diffuse-field covariance of the two ears at the bin's frequency, for a field of unit power
        (DiffuseFieldMix::headCovariance; no equalisation). */
    std::vector<DiffuseFieldMix::Covariance> diffuseCovariance;

    /** [grid band]: both ears' power summed over the grid's directions, each weighted by the area it stands for
        (cos elevation): the denominator of the direct part's equalisation (ParametricKernel). */
    std::vector<double> diffusePower;

private:
    JUCE_DECLARE_NON_COPYABLE (ParametricHead)
};
