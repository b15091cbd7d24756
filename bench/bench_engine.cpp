#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "engine/tessaro_fx.h"

namespace {

// Runs the whole frame with `effects` in slots 1 to 4 (empty: all at NO FX) on blocks of
// state.range(0) samples. Reported per stereo frame.
void runEngineFrame(benchmark::State& state, const std::vector<int>& effects)
{
    const int n = static_cast<int>(state.range(0));
    TessaroFX fx;
    for (size_t slot = 0; slot < effects.size(); ++slot)
        fx.setParameter(kFx1Id + static_cast<int>(slot), effectValue(effects[slot]));
    fx.resume(48000, n);
    std::vector<float> l(n), r(n), outL(n), outR(n);
    for (int i = 0; i < n; ++i)
    {
        l[i] = 0.1f * std::sin(0.01f * i);
        r[i] = 0.1f * std::cos(0.013f * i);
    }
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (auto _ : state)
    {
        fx.process(in, out, n);
        // Keep the reader's side of the scope ring moving as the status tick would.
        fx.takeStatus(nullptr, 0);
        benchmark::DoNotOptimize(outL.data());
    }
    bench::reportFrames(state, state.iterations() * n, "ns_per_frame");
}

// The frame alone: four slots at NO FX, master dry/wet, smoothed volume, the switching
// fade check and both taps.
void BM_EngineFrameNoFx(benchmark::State& state)
{
    runEngineFrame(state, {});
}
BENCHMARK(BM_EngineFrameNoFx)->Arg(64)->Arg(512);

// The frame with all four slots running cheap effects, so the slot dispatch weighs as
// much as it can against the effects' own work.
void BM_EngineFrameFourSlots(benchmark::State& state)
{
    runEngineFrame(state, {kBitReducer, kLpFilter, kPhaser, kAutopan});
}
BENCHMARK(BM_EngineFrameFourSlots)->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
