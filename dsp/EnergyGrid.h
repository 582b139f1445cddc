#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A near-uniform grid of directions over the sphere, about spacingDegrees apart, on which an energy map is
    accumulated (EnergyMap), and the small smoothing kernel that spreads one direction's energy over its
    neighbours.

    Layout: rows of constant elevation, rowCount of them, centred at +89, +87 .. -89 degrees (top row first). A row
    at elevation e holds round (360 cos e / spacingDegrees) points (at least one), evenly spaced in azimuth from
    +180 downwards (+180, then towards the left-hand side's +90, the front's 0, the right's -90): neighbours in a
    row are about spacingDegrees apart on the sphere as in a column. Point indices run row after row, each row
    from azimuth +180 down, the order in which an equirectangular picture reads them (left to right, top to
    bottom). Azimuth and elevation are in degrees in the conventions of docs/conventions.md: azimuth from the
    front towards the left, elevation upwards.

    Kernel: one direction's weight w goes to every point within kernelRadiusDegrees of it, each receiving w k / sum
    k with k = (1 - (d / r)^2)^2 (d the chord to the point, r the chord of the radius): smooth, compact, and
    normalised, so the map's total is the total weight spread, whatever the direction.

    Immutable once constructed (it allocates); then every member may be called from any thread, and spread
    neither allocates nor locks. */
class EnergyGrid final
{
public:
    static constexpr double spacingDegrees = 2.0;
    static constexpr double kernelRadiusDegrees = 6.0;
    static constexpr int rowCount = 90;

    EnergyGrid ();

    /** Number of points. */
    int size () const noexcept { return int (elevations.size ()); }
    int rowStart (int row) const noexcept { return firstOfRow[size_t (row)]; }
    int rowLength (int row) const noexcept { return firstOfRow[size_t (row + 1)] - firstOfRow[size_t (row)]; }
    static double rowElevation (int row) noexcept;

    /** Degrees. */
    double azimuth (int point) const noexcept { return azimuths[size_t (point)]; }
    double elevation (int point) const noexcept { return elevations[size_t (point)]; }

    /** The point nearest a direction (degrees). */
    int nearest (double azimuthDegrees, double elevationDegrees) const noexcept;

    /** Adds weight, spread by the kernel around the unit vector (x, y, z) (x front, y left, z up), to map (size ()
        values). */
    void spread (float x, float y, float z, float weight, float* map) const noexcept;

private:
    /** The points of a row within the kernel's reach of azimuth a (degrees): the first index and the count, which
        may wrap past the row's end (to be read modulo the row's length). */
    void rowReach (int row, double a, double cosLatitude, int& first, int& count) const noexcept;

    std::vector<int> firstOfRow; // per row, and one more
    std::vector<double> rowCos;  // per row: the cosine of its elevation
    std::vector<double> azimuths, elevations;
    std::vector<float> unit; // x, y, z per point

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnergyGrid)
};
