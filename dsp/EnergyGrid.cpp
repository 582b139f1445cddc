/*
 * Builds a near-uniform grid of sphere directions in rows of constant elevation, storing each
 * point's azimuth, elevation and unit vector, plus each row's first index and elevation cosine.
 * spread converts a unit vector to azimuth and elevation, picks the rows whose centres fall within
 * the kernel radius in elevation, and asks rowReach for each row's run of candidate points, which
 * may wrap past the row's end. It then sums the kernel over those points and adds normalised
 * shares to the caller's map. nearest is a linear scan by dot product, which spread uses only when
 * the kernel sum is zero. The constructor fills every table, and nothing changes afterwards.
 */
#include "dsp/EnergyGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double degree = juce::MathConstants<double>::pi / 180.0;
    // The kernel's reach as a cosine and as a squared chord, and the haversine of its radius.
    const double reachCos = std::cos (EnergyGrid::kernelRadiusDegrees * degree);
    // For unit vectors the squared chord is 2 - 2 cos d, so the kernel compares dot products
    // without an acos per point: a 6 degree radius gives about 0.01096.
    const float reachChord2 = float (2.0 - 2.0 * reachCos);
    const double reachHaversine = 0.5 * (1.0 - reachCos);
} // namespace

double EnergyGrid::rowElevation (int row) noexcept
{
    // Row 0 is centred at 89 and row 89 at -89, so no row sits on a pole, where cos e would be 0.
    return 90.0 - spacingDegrees * (double (row) + 0.5);
}

EnergyGrid::EnergyGrid ()
{
    firstOfRow.reserve (rowCount + 1);
    for (int r = 0; r < rowCount; ++r)
    {
        firstOfRow.push_back (size ());
        const double e = rowElevation (r);
        rowCos.push_back (std::cos (e * degree));
        // The point count follows the row's circumference: at 89 degrees, 360 x 0.01745 / 2 =
        // 3.14, which rounds to 3 points; at 1 degree it is 180 points. max keeps every row
        // non-empty.
        const int n = std::max (1, int (std::lround (360.0 * std::cos (e * degree) / spacingDegrees)));
        for (int j = 0; j < n; ++j)
        {
            // j = 0 is +180 and the last point is 180 - 360 (n - 1) / n, so -180 never duplicates
            // +180.
            const double a = 180.0 - 360.0 * double (j) / double (n);
            azimuths.push_back (a);
            elevations.push_back (e);
            unit.push_back (float (std::cos (a * degree) * std::cos (e * degree)));
            unit.push_back (float (std::sin (a * degree) * std::cos (e * degree)));
            unit.push_back (float (std::sin (e * degree)));
        }
    }
    // The sentinel lets rowLength read firstOfRow[row + 1] for the last row too.
    firstOfRow.push_back (size ());
}

int EnergyGrid::nearest (double azimuthDegrees, double elevationDegrees) const noexcept
{
    const double a = azimuthDegrees * degree, e = elevationDegrees * degree;
    const float x = float (std::cos (a) * std::cos (e)), y = float (std::sin (a) * std::cos (e)),
                z = float (std::sin (e));
    int best = 0;
    // This starts below any dot product of unit vectors, so the first point always replaces it;
    // the strict > keeps the lower index on ties.
    float bestDot = -2.0f;
    for (int p = 0; p < size (); ++p)
    {
        const float* u = unit.data () + 3 * p;
        const float dot = u[0] * x + u[1] * y + u[2] * z;
        if (dot > bestDot)
        {
            bestDot = dot;
            best = p;
        }
    }
    return best;
}

void EnergyGrid::rowReach (int row, double a, double cosLatitude, int& first, int& count) const noexcept
{
    const int n = rowLength (row);
    // Haversine: a point of the row at azimuth distance da is within the radius when
    // hav (de) + cos e cos e_row hav (da) <= hav (radius); bounding hav (de) by 0 keeps every such point.
    const double across = cosLatitude * rowCos[size_t (row)];
    // A zero product occurs for a direction at a pole. Forcing ratio 2 there takes the whole row.
    const double ratio = across > 0.0 ? reachHaversine / across : 2.0;
    // When the bound on hav (da) reaches 1, every azimuth qualifies.
    if (ratio >= 1.0)
    {
        first = 0;
        count = n;
        return;
    }
    // half is the azimuth half-width that solves hav (half) = ratio.
    const double half = 2.0 * std::asin (std::sqrt (ratio)) / degree;
    const double step = 360.0 / double (n);
    // Point j sits at 180 - j step, so azimuths within [a - half, a + half] map to j in [low,
    // high]. Example: n 180, step 2, a 179, half 7 gives low -3, high 4, count 8 and first 177,
    // wrapping to points 177 through 4.
    const int low = int (std::ceil ((180.0 - (a + half)) / step));
    const int high = int (std::floor ((180.0 - (a - half)) / step));
    count = std::min (n, high - low + 1);
    // Since % can be negative in C++, adding n brings low into 0 .. n - 1.
    first = ((low % n) + n) % n;
}

void EnergyGrid::spread (float x, float y, float z, float weight, float* map) const noexcept
{
    const double e = std::asin (std::clamp (double (z), -1.0, 1.0)) / degree;
    const double a = std::atan2 (double (y), double (x)) / degree;
    const double cosLatitude = std::cos (e * degree);
    // Both bounds take the row whose band contains e - radius or e + radius. The floor guards
    // against a negative argument near the top.
    const int lastRow = std::min (rowCount - 1, int ((90.0 - (e - kernelRadiusDegrees)) / spacingDegrees));
    const int firstRow = std::max (0, int (std::floor ((90.0 - (e + kernelRadiusDegrees)) / spacingDegrees)));

    auto kernel = [&] (int p) noexcept
    {
        const float* u = unit.data () + 3 * p;
        const float chord2 = 2.0f - 2.0f * (u[0] * x + u[1] * y + u[2] * z);
        // Example: a point 3 degrees away has chord2 0.00274, t = 0.75 and k = 0.5625.
        const float t = 1.0f - chord2 / reachChord2;
        return t > 0.0f ? t * t : 0.0f;
    };
    // The rows within reach and their points, found once for both passes.
    struct Reach
    {
        int start, n, first, count;
    };
    // A fixed stack array avoids any allocation. reached never exceeds rowCount.
    Reach reach[rowCount];
    int reached = 0;
    for (int r = firstRow; r <= lastRow; ++r)
    {
        Reach& q = reach[reached++];
        q.start = rowStart (r);
        q.n = rowLength (r);
        rowReach (r, a, cosLatitude, q.first, q.count);
    }
    auto forEachReached = [&] (auto&& fn) noexcept
    {
        for (int i = 0; i < reached; ++i)
        {
            const Reach& q = reach[i];
            for (int k = 0, j = q.first; k < q.count; ++k, j = (j + 1 == q.n ? 0 : j + 1))
                fn (q.start + j);
        }
    };

    float sum = 0.0f;
    forEachReached ([&] (int p) noexcept { sum += kernel (p); });
    // The negated test also routes a NaN sum here.
    if (!(sum > 0.0f))
    {
        // Between points wider apart than the radius (never, with this grid's spacing): the nearest row's point.
        map[nearest (a, e)] += weight;
        return;
    }
    // Computing the kernel again in the second pass avoids storing per-point values. The shares
    // then sum to weight.
    const float scale = weight / sum;
    forEachReached ([&] (int p) noexcept { map[p] += scale * kernel (p); });
}
