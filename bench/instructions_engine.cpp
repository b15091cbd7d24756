// Deterministic work for `valgrind --tool=callgrind`: the engine with the named effects in
// slots 1 to 4 (none: all at NO FX) runs 200 blocks of 512 frames at 48 kHz to warm up,
// then 100 more inside timed(), the only function collected. Instruction counts do not
// depend on what else the machine runs, so they can compare two builds on a busy machine.
// scripts/instructions.sh runs it and prints instructions per stereo frame.
#include "engine/parameters.h"
#include "engine/tessaro_fx.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>
#include <xmmintrin.h>

namespace {

void run(TessaroFX& fx, std::vector<float>& l, std::vector<float>& r, int blocks, unsigned& seed)
{
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 9) / 8388608.0f - 1.0f;
            l[i] = 0.1f * std::sin(0.03f * static_cast<float>(b * 512 + i)) + 0.01f * noise;
            r[i] = 0.1f * std::sin(0.021f * static_cast<float>(b * 512 + i)) - 0.01f * noise;
        }
        float* buffers[2] = {l.data(), r.data()};
        fx.process(buffers, buffers, 512);
    }
}

} // namespace

__attribute__((noinline)) void warm(TessaroFX& fx, std::vector<float>& l, std::vector<float>& r, int blocks,
                                    unsigned& seed)
{
    run(fx, l, r, blocks, seed);
}

__attribute__((noinline)) void timed(TessaroFX& fx, std::vector<float>& l, std::vector<float>& r, int blocks,
                                     unsigned& seed)
{
    run(fx, l, r, blocks, seed);
}

int main(int argc, char** argv)
{
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero, as the benchmarks run
    auto fx = std::make_unique<TessaroFX>();
    for (int k = 1; k < argc && k <= 4; ++k)
    {
        const int32_t effect = findEffect(argv[k]);
        if (effect < 0)
        {
            std::fprintf(stderr, "no effect named %s\n", argv[k]);
            return 2;
        }
        fx->setParameter(kFx1Id + k - 1, effectValue(effect));
    }
    fx->resume(48000.0, 512);
    std::vector<float> l(512), r(512);
    unsigned seed = 1;
    warm(*fx, l, r, 200, seed);
    timed(*fx, l, r, 100, seed);
    std::printf("%g\n", static_cast<double>(l[7]));
    return 0;
}
