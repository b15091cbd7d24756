#include "effects/rage_clip.h"

#include <cstdint>
#include <cstring>

namespace
{
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
typedef float PairF __attribute__((vector_size(2 * sizeof(float))));
typedef int64_t PairMask __attribute__((vector_size(2 * sizeof(int64_t))));

Pair absolute(Pair v)
{
    const PairMask mask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    return (Pair)((PairMask)v & mask);
}
} // namespace

void RageClipChannel::processPair(RageClipChannel& left, RageClipChannel& right, float* l, float* r, int count)
{
    // Lane 0 is the left channel, lane 1 the right; the arithmetic per lane is that of
    // processSample.
    const PairF a = {left.driveSmooth.a, right.driveSmooth.a};
    const PairF b = {left.driveSmooth.b, right.driveSmooth.b};
    const PairF drive = {left.drive, right.drive};
    const PairF driveIn = drive * b;
    const Pair coefficient = {left.coefficient, right.coefficient};
    const PairF outGain = {left.outGain, right.outGain};
    PairF z = {left.driveSmooth.z, right.driveSmooth.z};
    Pair s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = Pair{left.hp.state[k], right.hp.state[k]};

    for (int i = 0; i < count; ++i)
    {
        z = z * a + driveIn;
        const PairF scaled = 100.0f * z;
        const PairF gain = scaled > 4.0f ? scaled : PairF{4.0f, 4.0f};

        Pair in = {l[i], r[i]};
        for (Pair& state : s)
        {
            state += coefficient * (in - state);
            in -= state;
        }
        in = in < -1.0 ? Pair{-1.0, -1.0} : in;
        in = in > 1.0 ? Pair{1.0, 1.0} : in;

        const Pair y = __builtin_convertvector(__builtin_convertvector(in, PairF) * gain, Pair);
        const Pair u = absolute(y);
        const Pair y2 = y * y;
        const Pair f = y * ((0.88080249764587 * u + 0.940350192593669) * y2 + 2.42262961841169 * u + 2.39304178773957)
                       / (absolute(y + 0.876604976262445 * y * u) * (y2 + 2.36431790907668) + 2.39707251423435);
        PairF clipped = __builtin_convertvector(f, PairF);
        clipped = clipped < -kLimit ? PairF{-kLimit, -kLimit} : clipped;
        clipped = clipped > kLimit ? PairF{kLimit, kLimit} : clipped;
        const PairF out = clipped * outGain;
        l[i] = out[0];
        r[i] = out[1];
    }

    left.driveSmooth.z = z[0];
    right.driveSmooth.z = z[1];
    for (int k = 0; k < 3; ++k)
    {
        left.hp.state[k] = s[k][0];
        right.hp.state[k] = s[k][1];
    }
}
