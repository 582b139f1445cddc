// The live energy map's cost: one second of 48 kHz FuMa (a noise plane wave plus a weaker diffuse field) through
// EnergyMap with the live decay, in the 64-frame chunks playback hands over. The time per iteration is the share of
// one core the analysis takes while playing (1 s of audio per iteration): 20 ms of CPU time is 2 %.
#include "dsp/EnergyMap.h"
#include "dsp/FumaFeed.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
    std::vector<float> testSignal (double rate, double seconds)
    {
        std::mt19937 random (5);
        std::normal_distribution<float> normal (0.0f, 0.2f);
        const size_t frames = size_t (rate * seconds);
        std::vector<float> fuma (4 * frames);
        const float gain[4] = {0.70710678f, 0.5f, 0.8660254f, 0.0f}; // from azimuth 60
        for (size_t n = 0; n < frames; ++n)
        {
            const float s = normal (random);
            for (size_t c = 0; c < 4; ++c)
                fuma[4 * n + c] = gain[c] * s + 0.3f * normal (random);
        }
        return fuma;
    }

    void liveAnalysis (benchmark::State& state)
    {
        const double rate = double (state.range (0));
        const auto fuma = testSignal (rate, 1.0);
        EnergyMap map;
        map.prepare (rate, EnergyMap::liveDecaySeconds);
        const int frames = int (fuma.size () / 4);
        for (auto _ : state)
        {
            for (int k = 0; k < frames; k += 64)
                map.process (fuma.data () + 4 * k, std::min (64, frames - k));
            benchmark::DoNotOptimize (map.values ().data ());
        }
    }

    // The audio thread's side: one 64-frame chunk pushed into the feed and pulled on the same thread.
    void feedPush (benchmark::State& state)
    {
        FumaFeed feed;
        feed.setEnabled (true);
        const auto fuma = testSignal (48000.0, 0.01);
        std::vector<float> out (4 * 64);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (feed.push (fuma.data (), 64));
            benchmark::DoNotOptimize (feed.pull (out.data (), 64));
        }
    }
} // namespace

BENCHMARK (liveAnalysis)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (feedPush);
