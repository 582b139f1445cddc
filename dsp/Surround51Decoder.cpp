#include "dsp/Surround51Decoder.h"

#include <cmath>

namespace
{
    std::array<float, 4> cardioidRow (double azimuth)
    {
        return {float (std::sqrt (2.0) * 0.5), float (std::cos (azimuth) * 0.5 * std::cos (0.0)),
                float (std::sin (azimuth) * 0.5 * std::cos (0.0)), float (std::sin (0.0) * 0.5)};
    }

    // Second-order low-pass at 120 Hz, Q 0.7, bilinear transform; y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.
    constexpr float lfeCoefficients[3][5] = {
        {7.2194263e-05f, 0.00014438853f, 7.2194263e-05f, 1.9755826f, -0.97587138f},
        {6.0999766e-05f, 0.00012199953f, 6.0999766e-05f, 1.9775659f, -0.97780997f},
        {1.5335158e-05f, 3.0670315e-05f, 1.5335158e-05f, 1.9887813f, -0.98884273f},
    };
} // namespace

Surround51Decoder::Surround51Decoder ()
    : rows{cardioidRow (0.5235987756), cardioidRow (-0.5235987756), cardioidRow (0.0), cardioidRow (1.9198621772),
           cardioidRow (-1.9198621772)}
{
}

void Surround51Decoder::prepare (int rateSet) noexcept
{
    for (size_t i = 0; i < 5; ++i)
        lfe[i] = lfeCoefficients[rateSet][i];
    x1 = x2 = y1 = y2 = 0.0f;
}

void Surround51Decoder::process (const float* __restrict in, float* __restrict out, int n) noexcept
{
    static constexpr int outputOfRow[5] = {0, 1, 2, 4, 5};
    for (int i = 0; i < n; ++i)
    {
        const float w = in[4 * i], x = in[4 * i + 1], y = in[4 * i + 2], z = in[4 * i + 3];
        for (size_t r = 0; r < 5; ++r)
            out[6 * i + outputOfRow[r]] = rows[r][0] * w + rows[r][1] * x + rows[r][2] * y + rows[r][3] * z;
    }
    // The low-pass is a recurrence; kept apart so the matrix loop above stays free of it.
    const float b0 = lfe[0], b1 = lfe[1], b2 = lfe[2], a1 = lfe[3], a2 = lfe[4];
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int i = 0; i < n; ++i)
    {
        const float w = in[4 * i];
        const float lowPassed = b0 * w + b1 * px1 + b2 * px2 + a1 * py1 + a2 * py2;
        px2 = px1;
        px1 = w;
        py2 = py1;
        py1 = lowPassed;
        out[6 * i + 3] = lowPassed;
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}
