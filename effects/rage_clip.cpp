#include "effects/rage_clip.h"
#include "effects/dsp/wide_vectors.h"

#include <cstdint>
#include <cstring>

namespace
{

// Two stereo samples, left and right interleaved; the compiler maps these to whatever
// SIMD width the target has.
typedef double Quad __attribute__((vector_size(4 * sizeof(double))));
typedef float QuadF __attribute__((vector_size(4 * sizeof(float))));
typedef int64_t QuadMask __attribute__((vector_size(4 * sizeof(int64_t))));

constexpr int kChunk = 64;

// By reference: returning these by value would depend on the target's vector ABI.
TESSARO_INLINE void clipQuad(const float* in, QuadF outGain, QuadF& out)
{
    QuadF scaled;
    std::memcpy(&scaled, in, sizeof scaled);
    const Quad y = __builtin_convertvector(scaled, Quad);
    const QuadMask absMask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                              0x7fffffffffffffffLL};
    const Quad u = (Quad)((QuadMask)y & absMask);
    const Quad y2 = y * y;
    const Quad f = y * ((0.88080249764587 * u + 0.940350192593669) * y2 + 2.42262961841169 * u + 2.39304178773957)
                   / ((Quad)((QuadMask)(y + 0.876604976262445 * y * u) & absMask) * (y2 + 2.36431790907668)
                      + 2.39707251423435);
    const QuadF clipped = __builtin_convertvector(f, QuadF);
    // max(-limit, x) is x < -limit ? -limit : x and min(limit, x) is x > limit ? limit : x,
    // with a NaN passed through as the scalar clamp passes it.
    __m128 limited;
    std::memcpy(&limited, &clipped, sizeof limited);
    limited = _mm_min_ps(_mm_set1_ps(RageClipChannel::kLimit), _mm_max_ps(_mm_set1_ps(-RageClipChannel::kLimit), limited));
    std::memcpy(&out, &limited, sizeof out);
    out *= outGain;
}

// The clipper's second half for n stereo samples: `scaled` holds n (left, right) pairs of
// the high-passed input times its gain, interleaved; l and r take the results. Nothing
// here is recursive, so it works on two samples of both channels at once.
TESSARO_INLINE void clipChunk(const float* scaled, float left, float right, float* l, float* r, int n)
{
    const QuadF outGain = {left, right, left, right};
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        QuadF first, second;
        clipQuad(scaled + 2 * i, outGain, first);
        clipQuad(scaled + 2 * i + 4, outGain, second);
        const QuadF lefts = {first[0], first[2], second[0], second[2]};
        const QuadF rights = {first[1], first[3], second[1], second[3]};
        std::memcpy(l + i, &lefts, sizeof lefts);
        std::memcpy(r + i, &rights, sizeof rights);
    }
    for (; i < n; i += 2)
    {
        QuadF out;
        clipQuad(scaled + 2 * i, outGain, out);
        l[i] = out[0];
        r[i] = out[1];
        if (i + 1 < n)
        {
            l[i + 1] = out[2];
            r[i + 1] = out[3];
        }
    }
}

TESSARO_WIDE void clipChunkWide(const float* scaled, float left, float right, float* l, float* r, int n)
{
    clipChunk(scaled, left, right, l, r, n);
}

void clipChunkBaseline(const float* scaled, float left, float right, float* l, float* r, int n)
{
    clipChunk(scaled, left, right, l, r, n);
}

} // namespace

RageClipChannel::RageClipChannel() : wideVectors(cpuHasWideVectors()) {}

void RageClipChannel::processPair(RageClipChannel& left, RageClipChannel& right, float* l, float* r, int count)
{
    // Lane 0 is the left channel, lane 1 the right; the arithmetic per lane is that of
    // processSample. The recursions (drive smoother and high-pass) run first, sample by
    // sample, for a chunk; the clipper then takes the chunk two samples at a time.
    const __m128 a = _mm_setr_ps(left.driveSmooth.a, right.driveSmooth.a, 0.0f, 0.0f);
    const __m128 driveIn = _mm_mul_ps(_mm_setr_ps(left.drive, right.drive, 0.0f, 0.0f),
                                      _mm_setr_ps(left.driveSmooth.b, right.driveSmooth.b, 0.0f, 0.0f));
    const __m128d coefficient = _mm_setr_pd(left.coefficient, right.coefficient);
    __m128 z = _mm_setr_ps(left.driveSmooth.z, right.driveSmooth.z, 0.0f, 0.0f);
    __m128d s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = _mm_setr_pd(left.hp.state[k], right.hp.state[k]);
    const bool wide = left.wideVectors && right.wideVectors;

    alignas(32) float scaled[2 * kChunk + 2];
    for (int start = 0; start < count; start += kChunk)
    {
        const int n = std::min(kChunk, count - start);
        const float* inL = l + start;
        const float* inR = r + start;
        for (int i = 0; i < n; ++i)
        {
            z = _mm_add_ps(_mm_mul_ps(z, a), driveIn);
            // max(x, 4) is x > 4 ? x : 4.
            const __m128 gain = _mm_max_ps(_mm_mul_ps(_mm_set1_ps(100.0f), z), _mm_set1_ps(4.0f));
            __m128d in = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(inL + i), _mm_load_ss(inR + i)));
            for (__m128d& state : s)
            {
                state = _mm_add_pd(state, _mm_mul_pd(coefficient, _mm_sub_pd(in, state)));
                in = _mm_sub_pd(in, state);
            }
            in = StereoThreeStageHighpass::clamp(in);
            const __m128 y = _mm_mul_ps(_mm_cvtpd_ps(in), gain);
            _mm_storel_pi(reinterpret_cast<__m64*>(scaled + 2 * i), y);
        }
        // An odd last sample goes through the clipper with a silent partner.
        scaled[2 * n] = scaled[2 * n + 1] = 0.0f;
        if (wide)
            clipChunkWide(scaled, left.outGain, right.outGain, l + start, r + start, n);
        else
            clipChunkBaseline(scaled, left.outGain, right.outGain, l + start, r + start, n);
    }

    left.driveSmooth.z = _mm_cvtss_f32(z);
    right.driveSmooth.z = _mm_cvtss_f32(_mm_shuffle_ps(z, z, 1));
    for (int k = 0; k < 3; ++k)
    {
        left.hp.state[k] = _mm_cvtsd_f64(s[k]);
        right.hp.state[k] = _mm_cvtsd_f64(_mm_unpackhi_pd(s[k], s[k]));
    }
}
