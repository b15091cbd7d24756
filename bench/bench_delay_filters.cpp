#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include <xmmintrin.h>

#include "bench/bench_support.h"
#include "effects/delay.h"
#include "effects/filters.h"
#include "engine/tessaro_fx.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// One second of a music-like stereo signal around -20 dBFS: a detuned chord with
// harmonics, a plucked envelope on every beat and a little noise, different per side.
struct MusicSignal
{
    MusicSignal() : left(static_cast<size_t>(kRate)), right(static_cast<size_t>(kRate))
    {
        const double notes[] = {110.0, 164.8, 220.0, 277.2, 329.6};
        uint32_t seed = 12345u;
        for (size_t i = 0; i < left.size(); ++i)
        {
            const double t = static_cast<double>(i) / kRate;
            const double pluck = std::exp(-6.0 * std::fmod(t, 0.5));
            double l = 0.0;
            double r = 0.0;
            for (double f : notes)
                for (int h = 1; h <= 4; ++h)
                {
                    l += std::sin(2.0 * M_PI * f * h * t) / (h * h);
                    r += std::sin(2.0 * M_PI * f * 1.003 * h * t + 0.7) / (h * h);
                }
            seed = seed * 1664525u + 1013904223u;
            const double noise = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.05;
            left[i] = static_cast<float>(0.03 * pluck * l + 0.01 * noise);
            right[i] = static_cast<float>(0.03 * pluck * r - 0.01 * noise);
        }
    }

    std::vector<float> left;
    std::vector<float> right;
};

// The effect in slot 1 of a stereo engine at 48 kHz, 512-sample blocks, in place on fresh
// input each block as a host delivers it. Reported per stereo frame.
void runEffect(benchmark::State& state, int effect, void (*configure)(TessaroFX&))
{
    _mm_setcsr(_mm_getcsr() | 0x8040);
    static const MusicSignal signal;
    TessaroFX fx;
    fx.resume(kRate, kBlock);
    TransportRecord transport;
    transport.sampleRate = kRate;
    fx.setTransport(transport);
    if (configure != nullptr)
        configure(fx);
    fx.setParameter(kFx1Id, effectValue(effect));
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    float* buffers[2] = {left.data(), right.data()};
    // Starts over where the next block would no longer fit, as the source runs out.
    bench::LoopingSource source(signal.left, signal.right, signal.left.size() / kBlock * kBlock);
    for (auto _ : state)
    {
        source.next(left.data(), right.data(), kBlock);
        fx.process(buffers, buffers, kBlock);
        fx.takeStatus(nullptr, 0);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    bench::reportFrames(state, state.iterations() * kBlock, "ns_per_frame");
}

void BM_NoFxFrame(benchmark::State& state)
{
    runEffect(state, kNoFx, nullptr);
}

void BM_Delay(benchmark::State& state)
{
    runEffect(state, kDelay, [](TessaroFX& fx) {
        fx.setParameter(kDelayFdbk, 0.6);
        fx.setParameter(kDelayTune, 0.4);
    });
}

void BM_DelayPingPong(benchmark::State& state)
{
    runEffect(state, kDelay, [](TessaroFX& fx) {
        fx.setParameter(kDelayFdbk, 0.6);
        fx.setParameter(kDelayTune, 0.7);
        fx.setParameter(kDelayPing, 1.0);
    });
}

// CUTOFF, RESONANCE and ENV of a filter at mid settings, the envelope moving the corner
// on every sample.
template <int kCut>
void configureFilter(TessaroFX& fx)
{
    fx.setParameter(kCut, 0.5);
    fx.setParameter(kCut + 1, 0.5);
    fx.setParameter(kCut + 2, 0.5);
}

void BM_LpFilter(benchmark::State& state)
{
    runEffect(state, kLpFilter, configureFilter<kLpFiltCut>);
}

void BM_HpFilter(benchmark::State& state)
{
    runEffect(state, kHpFilter, configureFilter<kHpFiltCut>);
}

void BM_BpFilter(benchmark::State& state)
{
    runEffect(state, kBpFilter, configureFilter<kBpFiltCut>);
}

// The effect objects alone, called as the slot dispatch calls them.
template <typename Process>
void runDirect(benchmark::State& state, Process process)
{
    _mm_setcsr(_mm_getcsr() | 0x8040);
    static const MusicSignal signal;
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    float* buffers[2] = {left.data(), right.data()};
    // Starts over where the next block would no longer fit, as the source runs out.
    bench::LoopingSource source(signal.left, signal.right, signal.left.size() / kBlock * kBlock);
    for (auto _ : state)
    {
        source.next(left.data(), right.data(), kBlock);
        process(buffers);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    bench::reportFrames(state, state.iterations() * kBlock, "ns_per_frame");
}

void BM_DelayDirect(benchmark::State& state)
{
    Delay delay;
    delay.prepare(kRate, 120.0);
    delay.setFeedback(0.6);
    delay.setTune(0.4);
    runDirect(state, [&](float** buffers) { delay.process2(buffers, buffers, kBlock, 2); });
}

void BM_DelayPingPongDirect(benchmark::State& state)
{
    Delay delay;
    delay.prepare(kRate, 120.0);
    delay.setFeedback(0.6);
    delay.setTune(0.7);
    delay.setPingPong(true);
    runDirect(state, [&](float** buffers) { delay.process2(buffers, buffers, kBlock, 2); });
}

// The same on the baseline instructions, to compare with the wide path in one run.
void BM_DelayPingPongDirectBaseline(benchmark::State& state)
{
    Delay delay;
    delay.useBaselineVectors();
    delay.prepare(kRate, 120.0);
    delay.setFeedback(0.6);
    delay.setTune(0.7);
    delay.setPingPong(true);
    runDirect(state, [&](float** buffers) { delay.process2(buffers, buffers, kBlock, 2); });
}

void BM_LpFilterDirect(benchmark::State& state)
{
    LadderFilterEffect lp(LadderFilter::FilterMode::kLp24, 1.5f);
    lp.prepare(kRate);
    runDirect(state, [&](float** buffers) { lp.process(buffers, kBlock, 2, 0.5f, 0.5f, 0.5f); });
}

void BM_HpFilterDirect(benchmark::State& state)
{
    HighpassFilterEffect hp;
    hp.prepare(kRate);
    runDirect(state, [&](float** buffers) { hp.process(buffers, kBlock, 2, 0.5f, 0.5f, 0.5f); });
}

void BM_BpFilterDirect(benchmark::State& state)
{
    LadderFilterEffect bp(LadderFilter::FilterMode::kBp24, 2.0f);
    bp.prepare(kRate);
    runDirect(state, [&](float** buffers) { bp.process(buffers, kBlock, 2, 0.5f, 0.5f, 0.5f); });
}

BENCHMARK(BM_DelayDirect);
BENCHMARK(BM_DelayPingPongDirect);
BENCHMARK(BM_DelayPingPongDirectBaseline);
BENCHMARK(BM_LpFilterDirect);
BENCHMARK(BM_HpFilterDirect);
BENCHMARK(BM_BpFilterDirect);
BENCHMARK(BM_NoFxFrame);
BENCHMARK(BM_Delay);
BENCHMARK(BM_DelayPingPong);
BENCHMARK(BM_LpFilter);
BENCHMARK(BM_HpFilter);
BENCHMARK(BM_BpFilter);

} // namespace

BENCHMARK_MAIN();
