#pragma once

// Pieces the engine and effect benchmarks share: the denormal guard, the per-frame
// figures, an engine with one effect selected and a looping stereo source.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>
#include <xmmintrin.h>

#include "engine/tessaro_fx.h"

namespace bench {

// Sets flush-to-zero and denormals-are-zero for its lifetime, as hosts usually do.
class FlushToZero
{
public:
    FlushToZero() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushToZero() { _mm_setcsr(saved); }

private:
    unsigned int saved;
};

// Reports the frames processed as items, and the time per frame under `counter`; the
// frame count is scaled by `scale` first (1e-9 gives the figure in nanoseconds).
inline void reportFrames(benchmark::State& state, int64_t frames, const char* counter = "time/frame",
                         double scale = 1.0)
{
    state.SetItemsProcessed(frames);
    state.counters[counter] = benchmark::Counter(static_cast<double>(frames) * scale,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A fresh engine with `effect` in slot 1, not yet resumed.
inline std::unique_ptr<TessaroFX> engineWithSlot1(int effect)
{
    auto fx = std::make_unique<TessaroFX>();
    fx->setParameter(kFx1Id, effectValue(effect));
    return fx;
}

// Hands out a stereo source block after block, starting over `wrap` frames on, the way a
// host keeps feeding audio.
class LoopingSource
{
public:
    LoopingSource(const std::vector<float>& left, const std::vector<float>& right, size_t wrap)
        : left(left), right(right), wrap(wrap)
    {
    }

    void next(float* outLeft, float* outRight, size_t frames)
    {
        std::memcpy(outLeft, left.data() + position, sizeof(float) * frames);
        std::memcpy(outRight, right.data() + position, sizeof(float) * frames);
        position = (position + frames) % wrap;
    }

private:
    const std::vector<float>& left;
    const std::vector<float>& right;
    size_t wrap;
    size_t position = 0;
};

} // namespace bench
