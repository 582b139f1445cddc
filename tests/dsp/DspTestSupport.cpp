/*
 * Replaces the global allocation and deallocation functions with malloc-based ones that count, per
 * thread, the allocations made while an AllocationCounter is alive. It also supplies signal
 * helpers for the DSP tests. These build four-float plane-wave frames and clicks and fill uniform
 * or normal noise from a seeded Mersenne Twister, so runs repeat. Others pull one channel out of
 * interleaved frames or measure a response's magnitude at one frequency, or a signal's summed
 * square.
 */
#include "DspTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

namespace
{
    // Kept per thread, so allocations by other threads are never counted.
    thread_local bool counting = false;
    thread_local int64_t allocations = 0;
} // namespace

// Replaced global allocation functions: count what the current thread allocates while counting is on.
void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;
    // A zero-size request becomes one byte, because malloc(0) may return null, and null here would
    // make new throw.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc ();
}
// Forwards to the scalar form, so each array allocation is counted once.
void* operator new[] (std::size_t size)
{
    return operator new (size);
}
void* operator new (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    const std::size_t a = static_cast<std::size_t> (align);
    // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at 64-byte alignment becomes 128.
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc ();
}
void* operator new[] (std::size_t size, std::align_val_t align)
{
    return operator new (size, align);
}
// Every delete form uses std::free, which releases blocks from both malloc and aligned_alloc.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace dsptest
{
    std::vector<float> planeWaveFrame (double azimuthDegrees, double elevationDegrees, float s)
    {
        // Example: azimuth 90, elevation 0 and s = 1 give about {0.7071, 0, 1, 0}. The first entry
        // is s/sqrt 2 for any direction.
        const double a = azimuthDegrees * M_PI / 180.0, e = elevationDegrees * M_PI / 180.0;
        return {float (s / std::sqrt (2.0)), float (s * std::cos (a) * std::cos (e)),
                float (s * std::sin (a) * std::cos (e)), float (s * std::sin (e))};
    }

    std::vector<float> planeWaveClick (double azimuthDegrees, double elevationDegrees, int frames)
    {
        // Only the first frame holds the unit plane wave; every later frame stays zero.
        std::vector<float> out (size_t (frames) * 4, 0.0f);
        const auto f = planeWaveFrame (azimuthDegrees, elevationDegrees, 1.0f);
        std::copy (f.begin (), f.end (), out.begin ());
        return out;
    }

    std::vector<float> noise (int frames, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-1.0f, 1.0f);
        std::vector<float> v (size_t (frames) * 4);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    std::vector<double> gaussianNoise (std::size_t frames, double deviation, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> d (0.0, deviation);
        std::vector<double> v (frames);
        for (auto& x : v)
            x = d (rng);
        return v;
    }

    // Takes every stride-th value from index c: with stride 4 and c = 2, eight floats give values
    // 2 and 6.
    std::vector<double> channel (const std::vector<float>& frames, int stride, int c)
    {
        std::vector<double> out;
        for (size_t i = size_t (c); i < frames.size (); i += size_t (stride))
            out.push_back (frames[i]);
        return out;
    }

    // Sums h[k] e^(-j 2 pi f k / rate), the response at one frequency, and returns its modulus.
    // For example, h = {1, 1} at rate / 2 gives 0.
    double magnitude (const std::vector<double>& h, double frequency, double rate)
    {
        double re = 0, im = 0;
        for (size_t k = 0; k < h.size (); ++k)
        {
            const double ph = -2.0 * M_PI * frequency * double (k) / rate;
            re += h[k] * std::cos (ph);
            im += h[k] * std::sin (ph);
        }
        return std::hypot (re, im);
    }

    double magnitudeDb (const std::vector<double>& h, double frequency, double rate)
    {
        // A magnitude of 0 gives minus infinity.
        return 20.0 * std::log10 (magnitude (h, frequency, rate));
    }

    double energy (const std::vector<double>& x)
    {
        double e = 0;
        for (double v : x)
            e += v * v;
        return e;
    }

    // Zeroes this thread's count before turning counting on. The destructor turns it off, and the
    // count stays as it was.
    AllocationCounter::AllocationCounter ()
    {
        allocations = 0;
        counting = true;
    }
    AllocationCounter::~AllocationCounter ()
    {
        counting = false;
    }
    int64_t AllocationCounter::count () const
    {
        return allocations;
    }
} // namespace dsptest
