// Arbitrary bytes as the library file: what loading the library does with them.
#include "library/AssetLibraryStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto tree = AssetLibraryStore::parse (data, size);

    if (!tree.isValid ())
        return 0;

    if (tree.getType ().toString ().isEmpty ())
        __builtin_trap ();

    // What was read is saved in the same form, and reads back as the same tree (compared as bytes: a NaN
    // property value equals nothing, not even itself).
    juce::MemoryOutputStream first;
    tree.writeToStream (first);
    const auto again = AssetLibraryStore::parse (first.getData (), first.getDataSize ());

    if (!again.isValid ())
        __builtin_trap ();

    juce::MemoryOutputStream second;
    again.writeToStream (second);

    if (first.getMemoryBlock () != second.getMemoryBlock ())
        __builtin_trap ();

    return 0;
}
