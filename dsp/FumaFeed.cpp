#include "dsp/FumaFeed.h"

#include <algorithm>

namespace
{
    // Built during static initialisation, as AmbiDsp::shared is, so the first push on the audio thread finds it
    // ready instead of allocating there.
    [[maybe_unused]] FumaFeed& sharedAtStartUp = FumaFeed::shared ();
} // namespace

FumaFeed::FumaFeed () : ring (size_t (4 * capacityFrames), 0.0f) {}

FumaFeed& FumaFeed::shared ()
{
    static FumaFeed feed;
    return feed;
}

bool FumaFeed::push (const float* frames, int n) noexcept
{
    if (!enabled () || n <= 0)
        return false;
    // AbstractFifo keeps one slot free: a ring of capacityFrames holds capacityFrames - 1.
    if (fifo.getFreeSpace () < n)
    {
        droppedBlocks.fetch_add (1, std::memory_order_relaxed);
        return false;
    }
    const auto scope = fifo.write (n);
    std::copy_n (frames, 4 * scope.blockSize1, ring.data () + 4 * scope.startIndex1);
    std::copy_n (frames + 4 * scope.blockSize1, 4 * scope.blockSize2, ring.data () + 4 * scope.startIndex2);
    return true;
}

int FumaFeed::pull (float* dest, int maxFrames) noexcept
{
    const auto scope = fifo.read (std::min (maxFrames, fifo.getNumReady ()));
    std::copy_n (ring.data () + 4 * scope.startIndex1, 4 * scope.blockSize1, dest);
    std::copy_n (ring.data () + 4 * scope.startIndex2, 4 * scope.blockSize2, dest + 4 * scope.blockSize1);
    return scope.blockSize1 + scope.blockSize2;
}

void FumaFeed::clear () noexcept
{
    fifo.read (fifo.getNumReady ());
}
