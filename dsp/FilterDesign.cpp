#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Zeroth-order modified Bessel function of the first kind, by its power series.
    double besselI0 (double x)
    {
        const double q = 0.25 * x * x;
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 200 && term > 1e-17 * sum; ++k)
        {
            term *= q / (double (k) * double (k));
            sum += term;
        }
        return sum;
    }

    // Interpolation kernel: a low-pass with its band edge half way between 0.44 and 0.5 of the lower rate
    // (pass band flat to 0.44, stop band below -90 dB from 0.5), in units of input samples.
    struct Kernel
    {
        double cutoff;    // cycles per input sample
        double halfWidth; // input samples on each side of the centre
        double beta;      // Kaiser window shape
        double windowNorm;

        Kernel (double fromRate, double toRate)
        {
            const double band = std::min (1.0, toRate / fromRate); // the lower rate, relative to the input's
            cutoff = 0.47 * band;
            const double transition = 0.06 * band; // cycles per input sample
            const double attenuation = 90.0;       // dB
            beta = 0.1102 * (attenuation - 8.7);   // Kaiser's rule
            const double taps = (attenuation - 8.0) / (2.285 * 2.0 * pi * transition);
            halfWidth = std::ceil (0.5 * taps);
            windowNorm = 1.0 / besselI0 (beta);
        }

        double operator() (double u) const
        {
            if (std::abs (u) >= halfWidth)
                return 0.0;
            const double r = u / halfWidth;
            const double window = besselI0 (beta * std::sqrt (1.0 - r * r)) * windowNorm;
            const double x = 2.0 * cutoff * u;
            const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
            return 2.0 * cutoff * sinc * window;
        }
    };

    // Desired magnitude in dB: linear in dB over log frequency between the points, flat outside.
    using ResponsePoints = std::array<std::pair<double, double>, 5>; // (Hz, dB)

    double desiredDb (const ResponsePoints& points, double f)
    {
        if (f <= points.front ().first)
            return points.front ().second;
        for (size_t i = 1; i < points.size (); ++i)
            if (f <= points[i].first)
            {
                const double f0 = points[i - 1].first, f1 = points[i].first;
                const double t = std::log (f / f0) / std::log (f1 / f0);
                return points[i - 1].second + t * (points[i].second - points[i - 1].second);
            }
        return points.back ().second;
    }

    // Gaussian elimination with partial pivoting.
    std::vector<double> solve (std::vector<std::vector<double>> a, std::vector<double> b)
    {
        const size_t n = b.size ();
        for (size_t col = 0; col < n; ++col)
        {
            size_t pivot = col;
            for (size_t r = col + 1; r < n; ++r)
                if (std::abs (a[r][col]) > std::abs (a[pivot][col]))
                    pivot = r;
            std::swap (a[col], a[pivot]);
            std::swap (b[col], b[pivot]);
            for (size_t r = col + 1; r < n; ++r)
            {
                const double m = a[r][col] / a[col][col];
                for (size_t c = col; c < n; ++c)
                    a[r][c] -= m * a[col][c];
                b[r] -= m * b[col];
            }
        }
        std::vector<double> x (n);
        for (size_t i = n; i-- > 0;)
        {
            double s = b[i];
            for (size_t c = i + 1; c < n; ++c)
                s -= a[i][c] * x[c];
            x[i] = s / a[i][i];
        }
        return x;
    }

    // Constant-initialised: the program's static start-up may design before this file's dynamic initialisation.
    constexpr ResponsePoints wPoints = {{{1000, 0.0}, {2000, 0.3}, {4000, 1.2}, {8000, 4.7}, {12000, 6.7}}};
    constexpr ResponsePoints xyzPoints = {{{500, 0.0}, {2000, -0.8}, {4000, -3.2}, {8000, -3.7}, {12000, 1.1}}};
} // namespace

std::vector<float> FilterDesign::resampleResponse (const float* response, int length, double fromRate, double toRate)
{
    while (length > 0 && response[length - 1] == 0.0f)
        --length;
    if (fromRate == toRate || length == 0)
        return std::vector<float> (response, response + length);

    const Kernel kernel (fromRate, toRate);
    const double step = fromRate / toRate; // input samples per output sample
    // Going down, the kernel is wider than the lead before the response's onset: the output is delayed by the
    // kernel's half width so that its ringing before the onset is kept.
    const int delay = toRate < fromRate ? int (std::ceil (kernel.halfWidth / step)) : 0;
    const int outLength = int (std::floor ((double (length - 1) + kernel.halfWidth) / step)) + 1 + delay;
    std::vector<float> out (static_cast<size_t> (outLength));
    for (int k = 0; k < outLength; ++k)
    {
        // Time of output tap k in input samples; the kernel reaches the inputs within halfWidth of it.
        const double t = double (k - delay) * step;
        const int first = std::max (0, int (std::ceil (t - kernel.halfWidth)));
        const int last = std::min (length - 1, int (std::floor (t + kernel.halfWidth)));
        double sum = 0.0;
        for (int m = first; m <= last; ++m)
            sum += double (response[m]) * kernel (t - double (m));
        // An impulse response keeps its frequency response when each tap also scales with the tap spacing.
        out[size_t (k)] = float (sum * step);
    }
    return out;
}

int FilterDesign::correctionTaps (double rate)
{
    return rate > 96000.0 ? 128 : 64;
}

std::vector<float> FilterDesign::correctionFilter (Correction which, double rate)
{
    const auto& points = which == Correction::w ? wPoints : xyzPoints;
    const int taps = correctionTaps (rate);
    const int centre = taps / 2 - 1;
    const int half = taps / 2 - 2; // taps centre - half .. centre + half; the others stay zero
    const int unknowns = half + 1;
    std::vector<std::vector<double>> ata (size_t (unknowns), std::vector<double> (size_t (unknowns), 0.0));
    std::vector<double> atb (size_t (unknowns), 0.0);
    std::vector<double> row (static_cast<size_t> (unknowns));
    auto addPoint = [&] (double f, double weight)
    {
        row[0] = 1.0;
        for (int k = 1; k <= half; ++k)
            row[size_t (k)] = 2.0 * std::cos (2.0 * pi * f * k / rate);
        const double target = std::pow (10.0, desiredDb (points, f) / 20.0);
        for (int i = 0; i < unknowns; ++i)
        {
            for (int j = 0; j < unknowns; ++j)
                ata[size_t (i)][size_t (j)] += weight * row[size_t (i)] * row[size_t (j)];
            atb[size_t (i)] += weight * row[size_t (i)] * target;
        }
    };
    for (int i = 0; i <= 2000; ++i)
        addPoint (0.5 * rate * i / 2000.0, 1.0);
    for (double f : correctionCheckFrequencies)
        if (f < 0.5 * rate)
            addPoint (f, 200.0);
    const auto a = solve (ata, atb);

    std::vector<float> h (static_cast<size_t> (taps), 0.0f);
    h[size_t (centre)] = float (a[0]);
    for (int k = 1; k <= half; ++k)
        h[size_t (centre - k)] = h[size_t (centre + k)] = float (a[size_t (k)]);
    return h;
}

double FilterDesign::correctionTargetDb (Correction which, double frequency)
{
    return desiredDb (which == Correction::w ? wPoints : xyzPoints, frequency);
}

std::array<float, 5> FilterDesign::lfeLowPass (double rate)
{
    const double w0 = 2.0 * pi * 120.0 / rate;
    const double alpha = std::sin (w0) / (2.0 * 0.7);
    const double c = std::cos (w0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - c) * 0.5 / a0;
    return {float (b0), float ((1.0 - c) / a0), float (b0), float (2.0 * c / a0), float (-(1.0 - alpha) / a0)};
}
