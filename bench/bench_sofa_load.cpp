// Loading a typical measured head: libmysofa's KEMAR head sampled onto 1,500 directions spread evenly over the
// sphere and cut to 256 taps, written as a SOFA file, read and designed into filters for 44.1, 48 and 96 kHz
// (SofaFile::loadHrtfSet, as the program does when the user picks a file). Target: <= 0.3 s. The counter
// "seconds" is the time of one load.
#include "media/SofaFile.h"
#include "tests/fixtures/SofaFixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    const juce::File& typicalSet ()
    {
        static const juce::TemporaryFile file (".sofa");
        static const bool written = sofa_fixtures::write (sofa_fixtures::sampledKemar (1500, 256), file.getFile ());
        if (!written)
        {
            std::fprintf (stderr, "bench_sofa_load: cannot write the measured set\n");
            std::exit (1);
        }
        return file.getFile ();
    }

    void loadTypicalSet (benchmark::State& state)
    {
        const auto& file = typicalSet ();
        for (auto _ : state)
        {
            juce::String error;
            auto set = SofaFile::loadHrtfSet (file, error);
            if (set == nullptr)
            {
                state.SkipWithError (error.toRawUTF8 ());
                break;
            }
            benchmark::DoNotOptimize (set);
        }
        state.counters["seconds"] = benchmark::Counter (double (state.iterations ()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

BENCHMARK (loadTypicalSet)->Unit (benchmark::kMillisecond)->MinTime (2.0);
