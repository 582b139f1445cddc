#include "dsp/HrtfGrid.h"

#include <algorithm>
#include <cmath>

double HrtfGrid::bandFrequency (int band)
{
    return 50.0 * std::pow (2.0, double (band) / 6.0);
}

std::array<double, 3> HrtfGrid::direction (int index)
{
    const double a = double ((index % azimuths) * azimuthStep) * M_PI / 180.0;
    const double e = double (lowestElevation + (index / azimuths) * elevationStep) * M_PI / 180.0;
    return {std::cos (a) * std::cos (e), std::sin (a) * std::cos (e), std::sin (e)};
}

HrtfGrid::Neighbours HrtfGrid::neighbours (float x, float y, float z) noexcept
{
    const float horizontal = std::sqrt (x * x + y * y);
    float azimuth = std::atan2 (y, x) * float (180.0 / M_PI);
    if (azimuth < 0.0f)
        azimuth += 360.0f;
    const float elevation = std::atan2 (z, horizontal) * float (180.0 / M_PI);

    const float a = azimuth / float (azimuthStep);
    const int a0 = std::min (int (a), azimuths - 1);
    const float fa = std::clamp (a - float (a0), 0.0f, 1.0f);
    const int a1 = (a0 + 1) % azimuths;

    const float e =
        std::clamp ((elevation - float (lowestElevation)) / float (elevationStep), 0.0f, float (elevations - 1));
    const int e0 = std::min (int (e), elevations - 2);
    const float fe = std::clamp (e - float (e0), 0.0f, 1.0f);
    const int e1 = e0 + 1;

    return {{e0 * azimuths + a0, e0 * azimuths + a1, e1 * azimuths + a0, e1 * azimuths + a1},
            {(1.0f - fa) * (1.0f - fe), fa * (1.0f - fe), (1.0f - fa) * fe, fa * fe}};
}

float HrtfGrid::levelDb (int ear, const Neighbours& n, int band) const noexcept
{
    const float* ears = levels.data () + size_t (ear) * directions * bands + size_t (band);
    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        sum += n.weight[k] * ears[size_t (n.index[k]) * bands];
    return sum;
}

float HrtfGrid::timeDifference (const Neighbours& n) const noexcept
{
    float sum = 0.0f;
    for (size_t k = 0; k < 4; ++k)
        sum += n.weight[k] * timeDifferences[size_t (n.index[k])];
    return sum;
}

// Placeholder until the measured table lands: a rigid-sphere-like head (Woodworth time difference, a
// high-frequency shadow on the far side), so the decoder can be built and run against something.
const HrtfGrid& HrtfGrid::builtIn ()
{
    static const HrtfGrid grid = []
    {
        HrtfGrid g;
        g.levels.resize (size_t (2 * directions * bands));
        g.timeDifferences.resize (size_t (directions));
        for (int d = 0; d < directions; ++d)
        {
            const auto u = direction (d);
            const double lateral = std::asin (std::clamp (u[1], -1.0, 1.0));
            g.timeDifferences[size_t (d)] = float (0.0875 / 343.0 * (lateral + std::sin (lateral)));
            for (int b = 0; b < bands; ++b)
            {
                const double shadow = 10.0 * std::min (1.0, bandFrequency (b) / 4000.0);
                g.levels[size_t (d * bands + b)] = float (shadow * u[1]);
                g.levels[size_t ((directions + d) * bands + b)] = float (-shadow * u[1]);
            }
        }
        return g;
    }();
    return grid;
}

HrtfGrid HrtfGrid::measure (double, const std::function<BinauralDesign::Responses (const std::array<double, 3>&)>&)
{
    return builtIn ();
}
