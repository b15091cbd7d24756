#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "effects/reverb.h"
#include "effects/synthverb.h"
#include "engine/tessaro_fx.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kSourceFrames = 1 << 16;

// A few detuned partials under slow swells plus a little noise, different per side,
// around -20 dBFS RMS: enough movement that nothing settles into a trivial state.
struct MusicSource
{
    MusicSource() : left(kSourceFrames), right(kSourceFrames)
    {
        std::mt19937 gen(7);
        std::normal_distribution<float> hiss(0.0f, 0.01f);
        const double freqs[] = {110.0, 164.8, 220.5, 329.6, 440.0, 659.3};
        for (int i = 0; i < kSourceFrames; ++i)
        {
            const double t = i / kRate;
            double l = 0.0, r = 0.0;
            for (int k = 0; k < 6; ++k)
            {
                const double swell = 0.5 + 0.5 * std::sin(2.0 * M_PI * (0.7 + 0.3 * k) * t + k);
                l += swell * std::sin(2.0 * M_PI * freqs[k] * t) / (k + 1);
                r += swell * std::sin(2.0 * M_PI * freqs[k] * 1.003 * t + 0.5 * k) / (k + 1);
            }
            left[i] = static_cast<float>(0.08 * l) + hiss(gen);
            right[i] = static_cast<float>(0.08 * r) + hiss(gen);
        }
    }
    std::vector<float> left, right;
};

const MusicSource& source()
{
    static const MusicSource s;
    return s;
}

// Feeds the music source through run(left, right) a block at a time, then reports the
// frames.
template <typename Run>
void feedSource(benchmark::State& state, Run&& run)
{
    std::vector<float> l(kBlock), r(kBlock);
    const MusicSource& src = source();
    bench::LoopingSource feed(src.left, src.right, kSourceFrames);
    int64_t frames = 0;
    for (auto _ : state)
    {
        feed.next(l.data(), r.data(), kBlock);
        run(l.data(), r.data());
        frames += kBlock;
    }
    bench::reportFrames(state, frames);
}

// One effect in slot 1 of a whole engine, as a host would run it; index 0 measures the
// frame alone.
void BM_EngineSlot(benchmark::State& state)
{
    bench::FlushToZero ftz;
    const int index = static_cast<int>(state.range(0));
    auto fx = bench::engineWithSlot1(index);
    fx->resume(kRate, kBlock);
    std::vector<float> outL(kBlock), outR(kBlock);
    feedSource(state, [&](float* l, float* r) {
        float* in[2] = {l, r};
        float* out[2] = {outL.data(), outR.data()};
        fx->process(in, out, kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}
BENCHMARK(BM_EngineSlot)->Arg(kNoFx)->Arg(kReverb)->Arg(kSynthverb);

template <typename Run>
void runDirect(benchmark::State& state, Run&& run)
{
    bench::FlushToZero ftz;
    feedSource(state, [&](float* l, float* r) {
        run(l, r);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
    });
}

void BM_ReverbDirect(benchmark::State& state)
{
    auto fx = std::make_unique<ReverbEngine>();
    fx->prepare(kRate);
    runDirect(state, [&](float* l, float* r) { fx->process(l, r, kBlock); });
}
BENCHMARK(BM_ReverbDirect);

void BM_SynthverbDirect(benchmark::State& state)
{
    auto fx = std::make_unique<revmodel>();
    runDirect(state, [&](float* l, float* r) { fx->processreplace(l, r, l, r, kBlock, 1); });
}
BENCHMARK(BM_SynthverbDirect);

} // namespace

BENCHMARK_MAIN();
