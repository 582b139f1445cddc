// Arbitrary bytes as a SOFA file: what loading a measured head does with them. libmysofa parses them; the checks
// before and after it, the design and the resampling to every rate are ours.
#include "media/SofaFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace
{
    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "fuzz_sofa_load: %s\n", what);
        __builtin_trap ();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock contents (data, size);
    juce::String error;
    const auto set = SofaFile::loadHrtfSet (contents, juce::File ("/fuzz/input.sofa"), error);
    if (set == nullptr)
    {
        if (error.isEmpty ())
            fail ("a refusal without a message"); // every refusal says why
        return 0;
    }

    // A set that loads serves the module's rates with finite filters no longer than the convolver takes.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto filters = set->filtersForRate (rate);
        if (filters == nullptr || filters->taps () > 2048 || filters->mirrored ())
            fail ("no filters, or too long, or mirrored");
        for (const auto* ear : {&filters->left, &filters->right})
            for (const auto& h : *ear)
                for (float v : h)
                    if (!std::isfinite (v))
                        fail ("a filter tap is not finite");
    }
    return 0;
}
