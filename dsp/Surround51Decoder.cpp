#include "dsp/Surround51Decoder.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    std::array<float, 4> cardioidRow (double azimuth)
    {
        return {float (std::sqrt (2.0) * 0.5), float (std::cos (azimuth) * 0.5 * std::cos (0.0)),
                float (std::sin (azimuth) * 0.5 * std::cos (0.0)), float (std::sin (0.0) * 0.5)};
    }
} // namespace

Surround51Decoder::Surround51Decoder ()
    : rows{cardioidRow (0.5235987756), cardioidRow (-0.5235987756), cardioidRow (0.0), cardioidRow (1.9198621772),
           cardioidRow (-1.9198621772)}
{
}

void Surround51Decoder::prepare (const std::array<float, 5>& lowPass) noexcept
{
    lfe = lowPass;
    x1 = x2 = y1 = y2 = 0.0f;
}

void Surround51Decoder::process (const float* __restrict in, float* __restrict out, int n) noexcept
{
    // The matrix in locals (the compiler cannot otherwise tell that the stores leave it unchanged). The
    // low-pass recurrence is latency-bound; sharing the loop lets the matrix arithmetic fill its gaps.
    float m[5][4];
    for (size_t r = 0; r < 5; ++r)
        for (size_t k = 0; k < 4; ++k)
            m[r][k] = rows[r][k];
    const float b0 = lfe[0], b1 = lfe[1], b2 = lfe[2], a1 = lfe[3], a2 = lfe[4];
    float px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    // y = b0 w + b1 x1 + b2 x2 + a1 y1 + a2 y2, summed left to right (the order its rounding depends on).
    const auto lowPass = [&] (float w) noexcept
    {
        const float lowPassed = b0 * w + b1 * px1 + b2 * px2 + a1 * py1 + a2 * py2;
        px2 = px1;
        px1 = w;
        py2 = py1;
        py1 = lowPassed;
        return lowPassed;
    };
    int i = 0;
#if defined(__SSE2__)
    // Outputs 0, 1, 2 (and a placeholder for the LFE) in one vector, 4 and 5 in another: every lane forms
    // ((m0 w + m1 x) + m2 y) + m3 z, as the scalar loop below.
    __m128 front[4], back[4];
    for (int k = 0; k < 4; ++k)
    {
        front[k] = _mm_setr_ps (m[0][k], m[1][k], m[2][k], 0.0f);
        back[k] = _mm_setr_ps (m[3][k], m[4][k], 0.0f, 0.0f);
    }
    for (; i < n; ++i)
    {
        const __m128 frame = _mm_loadu_ps (in + 4 * i);
        const __m128 w4 = _mm_shuffle_ps (frame, frame, 0x00), x4 = _mm_shuffle_ps (frame, frame, 0x55);
        const __m128 y4 = _mm_shuffle_ps (frame, frame, 0xaa), z4 = _mm_shuffle_ps (frame, frame, 0xff);
        float* o = out + 6 * i;
        _mm_storeu_ps (o, _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (front[0], w4), _mm_mul_ps (front[1], x4)),
                                                  _mm_mul_ps (front[2], y4)),
                                      _mm_mul_ps (front[3], z4)));
        _mm_storel_pi (reinterpret_cast<__m64*> (o + 4),
                       _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (back[0], w4), _mm_mul_ps (back[1], x4)),
                                               _mm_mul_ps (back[2], y4)),
                                   _mm_mul_ps (back[3], z4)));
        const float w = in[4 * i];
        o[3] = lowPass (w);
    }
#endif
    for (; i < n; ++i)
    {
        const float w = in[4 * i], x = in[4 * i + 1], y = in[4 * i + 2], z = in[4 * i + 3];
        float* o = out + 6 * i;
        o[0] = m[0][0] * w + m[0][1] * x + m[0][2] * y + m[0][3] * z;
        o[1] = m[1][0] * w + m[1][1] * x + m[1][2] * y + m[1][3] * z;
        o[2] = m[2][0] * w + m[2][1] * x + m[2][2] * y + m[2][3] * z;
        o[4] = m[3][0] * w + m[3][1] * x + m[3][2] * y + m[3][3] * z;
        o[5] = m[4][0] * w + m[4][1] * x + m[4][2] * y + m[4][3] * z;
        o[3] = lowPass (w);
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}
