// Throughput of the signal-processing module on 64-frame blocks at 48 kHz. The counter "xRealTime" is how many
// times faster than real time one core runs (frames per second / 48000). Targets: binaural >= 500, others >= 5000.
#include "dsp/AmbiProcessor.h"
#include "player/OutputMode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
    // Every benchmark calls the processor with this many frames per call; `run` uses it both to
    // step through the input and to count the frames it reports.
    constexpr int block = 64;
    constexpr int blocks = 256; // a 16384-frame signal, cycled

    // Holds one processor, the input signal and the buffers. Each benchmark builds its own Fixture
    // inside `run`, so none of them shares state or settings with another.
    struct Fixture
    {
        Fixture ()
        {
            // The fixed seed 1 gives every benchmark the same noise input, so their timings can be
            // compared.
            std::mt19937 rng (1);
            std::uniform_real_distribution<float> d (-0.5f, 0.5f);
            for (auto& v : input)
                v = d (rng);
            // The processor is prepared, and its rotation and custom stereo angles are set, once
            // before any timing. The timed loop then covers only the processing calls.
            dsp->prepare (1);
            dsp->setRotation (10, 20, 30, 48000);
            dsp->setCustomStereoAngles (300, 0, 60, 0, 48000);
        }
        std::unique_ptr<AmbiProcessor> dsp = std::make_unique<AmbiProcessor> ();
        // The input holds 256 blocks of interleaved 4-channel frames. `work` holds one block of 4
        // channels, and `output` holds one block of 6, enough for the 5.1 decoder, which has the
        // widest output here.
        std::vector<float> input = std::vector<float> (size_t (block * blocks * 4));
        std::vector<float> work = std::vector<float> (size_t (block * 4));
        std::vector<float> output = std::vector<float> (size_t (block * 6));
    };

    template <typename Fn> void run (benchmark::State& state, Fn&& fn)
    {
        Fixture f;
        int b = 0;
        for (auto _ : state)
        {
            // Block b starts 4 * 64 * b floats in. b wraps from 255 back to 0, so the 16384-frame
            // signal is cycled for as long as the benchmark runs.
            fn (f, f.input.data () + size_t (4 * block * b));
            // These stop the compiler from dropping processing whose result is never read. This
            // covers the benchmarks that write only to `work`.
            benchmark::DoNotOptimize (f.output.data ());
            benchmark::ClobberMemory ();
            b = (b + 1) % blocks;
        }
        // Items are frames. With kIsRate the counter is divided by the elapsed time: for example,
        // 1,000,000 iterations of 64 frames in 1 s gives 64e6 / 48000 ≈ 1333.
        state.SetItemsProcessed (int64_t (state.iterations ()) * block);
        state.counters["xRealTime"] =
            benchmark::Counter (double (state.iterations ()) * block / 48000.0, benchmark::Counter::kIsRate);
    }

    void decodeStereo (benchmark::State& s)
    {
        // The stereo decode is static, so it uses only the fixture's buffers and not its
        // processor.
        run (s, [] (Fixture& f, const float* in) { AmbiProcessor::decodeStereo (in, f.output.data (), block); });
    }
    void decodeBinaural (benchmark::State& s)
    {
        run (s, [] (Fixture& f, const float* in) { f.dsp->decodeBinaural (in, f.output.data (), block); });
    }
    void decodeSurround51 (benchmark::State& s)
    {
        run (s, [] (Fixture& f, const float* in) { f.dsp->decodeSurround51 (in, f.output.data (), block); });
    }
    void decodeCustomStereo (benchmark::State& s)
    {
        run (s, [] (Fixture& f, const float* in) { f.dsp->decodeCustomStereo (in, f.output.data (), block); });
    }
    void correctionFilter (benchmark::State& s)
    {
        run (s, [] (Fixture& f, const float* in) { f.dsp->correctionFilter (in, f.work.data (), true, block); });
    }
    void rotate (benchmark::State& s)
    {
        run (s, [] (Fixture& f, const float* in) { f.dsp->rotate (in, f.work.data (), block); });
    }
    void aFormatToFuma (benchmark::State& s)
    {
        run (s, [] (Fixture& f, const float* in)
             { AmbiProcessor::aFormatToFuma (in, f.work.data (), MicPosition::Upright, block); });
    }

    // The whole playback chain for one mode: A-format -> FuMa -> correction -> rotation (not in custom stereo)
    // -> decoder.
    void chain (benchmark::State& s)
    {
        // DenseRange (0, 3) below passes 0 to 3, which toOutputMode turns into the four modes.
        const auto mode = toOutputMode (int (s.range (0)));
        run (s,
             [mode] (Fixture& f, const float* in)
             {
                 float* w = f.work.data ();
                 // After the A-format stage every step reads and writes `w` in place, so the
                 // stages must run in this order.
                 AmbiProcessor::aFormatToFuma (in, w, MicPosition::Upright, block);
                 f.dsp->correctionFilter (w, w, true, block);
                 if (mode != OutputMode::CustomStereo)
                     f.dsp->rotate (w, w, block);
                 switch (mode)
                 {
                     case OutputMode::Stereo:
                         AmbiProcessor::decodeStereo (w, f.output.data (), block);
                         break;
                     case OutputMode::Binaural:
                         f.dsp->decodeBinaural (w, f.output.data (), block);
                         break;
                     case OutputMode::Surround51:
                         f.dsp->decodeSurround51 (w, f.output.data (), block);
                         break;
                     case OutputMode::CustomStereo:
                         f.dsp->decodeCustomStereo (w, f.output.data (), block);
                         break;
                 }
             });
    }
} // namespace

BENCHMARK (decodeStereo);
BENCHMARK (decodeBinaural);
BENCHMARK (decodeSurround51);
BENCHMARK (decodeCustomStereo);
BENCHMARK (correctionFilter);
BENCHMARK (rotate);
BENCHMARK (aFormatToFuma);
BENCHMARK (chain)->ArgName ("mode")->DenseRange (0, 3);
