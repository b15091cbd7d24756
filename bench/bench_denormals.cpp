// Decaying tails: each effect in slot 1 gets a one-second loud burst, then 30 s of silence
// and 30 s of noise at -300 dBFS, on a thread whose host left flush-to-zero off. The
// figures are the CPU cost per block of each part and the ratio of the quiet parts to the
// loud one, all from the same run; a tail that went subnormal shows as a ratio well above 1.
//   bench_denormals --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "bench/bench_support.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kLoudSeconds = 1.0;
constexpr double kSilentSeconds = 30.0;
constexpr double kNoiseSeconds = 30.0;
constexpr float kMinus300dB = 1e-15f;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_Tail(benchmark::State& state)
{
    const int effect = static_cast<int>(state.range(0));
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved & ~0x8040u);
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    const int blocksPerSecond = static_cast<int>(kRate / kBlock);
    double loud = 0.0, silent = 0.0, noise = 0.0;
    int64_t iterations = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto fx = bench::engineWithSlot1(effect);
        fx->setParameter(kFx1Bypass, 1.0);
        fx->setParameter(kMasterDryWet, 1.0);
        fx->resume(kRate, kBlock);
        std::mt19937 random(effect);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        state.ResumeTiming();

        auto run = [&](double seconds, float amplitude) {
            double spent = 0.0;
            const int blocks = static_cast<int>(seconds * blocksPerSecond);
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    left[i] = amplitude * unit(random);
                    right[i] = amplitude * unit(random);
                }
                const double start = threadSeconds();
                fx->process(channels, channels, kBlock);
                spent += threadSeconds() - start;
                benchmark::DoNotOptimize(left.data());
            }
            return spent / blocks;
        };
        loud += run(kLoudSeconds, 1.0f);
        silent += run(kSilentSeconds, 0.0f);
        noise += run(kNoiseSeconds, kMinus300dB);
        ++iterations;
    }
    _mm_setcsr(saved);
    const double n = static_cast<double>(iterations);
    state.counters["loud us/block"] = 1e6 * loud / n;
    state.counters["silent us/block"] = 1e6 * silent / n;
    state.counters["-300dB us/block"] = 1e6 * noise / n;
    state.counters["silent/loud"] = silent / loud;
    state.counters["-300dB/loud"] = noise / loud;
}

} // namespace

int main(int argc, char** argv)
{
    for (int effect = 1; effect < kNumEffects; ++effect)
        benchmark::RegisterBenchmark((std::string("Tail/") + effectName(effect)).c_str(), BM_Tail)
            ->Arg(effect)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
