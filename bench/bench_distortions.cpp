#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/tessaro_fx.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kLength = 48000; // one second, looped

// A stereo "music-like" signal around -20 dBFS RMS: a few decaying plucked notes with
// harmonics, slightly different per channel, plus a little noise.
std::vector<float> makeSignal(int channel)
{
    std::vector<float> x(kLength, 0.0f);
    std::mt19937 rng(17 + channel);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const double notes[] = {110.0, 164.8, 220.0, 146.8, 196.0, 261.6, 130.8, 174.6};
    const int noteLength = kLength / 8;
    for (int n = 0; n < 8; ++n)
        for (int i = 0; i < noteLength; ++i)
        {
            const double t = i / kRate;
            const double envelope = std::exp(-3.0 * t);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2.0 * M_PI * notes[n] * h * (1.0 + 0.001 * channel) * t) / h;
            x[n * noteLength + i] = static_cast<float>(envelope * v) + noise(rng);
        }
    double energy = 0.0;
    for (float v : x)
        energy += v * v;
    const double scale = 0.1 / std::sqrt(energy / kLength);
    for (auto& v : x)
        v = static_cast<float>(v * scale);
    return x;
}

void runEffect(benchmark::State& state)
{
    const int effect = static_cast<int>(state.range(0));
    auto fx = std::make_unique<TessaroFX>();
    fx->setParameter(kFx1Id, effect / 18.0);
    fx->resume(kRate, kBlock);
    const std::vector<float> sourceL = makeSignal(0);
    const std::vector<float> sourceR = makeSignal(1);
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    int position = 0;
    for (auto _ : state)
    {
        std::memcpy(inL.data(), sourceL.data() + position, sizeof(float) * kBlock);
        std::memcpy(inR.data(), sourceR.data() + position, sizeof(float) * kBlock);
        fx->process(in, out, kBlock); // sets flush-to-zero for its duration
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        position += kBlock;
        if (position + kBlock > kLength)
            position = 0;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(runEffect)->Name("NoFx")->Arg(kNoFx);
BENCHMARK(runEffect)->Name("Distofuzz")->Arg(kDistofuzz);
BENCHMARK(runEffect)->Name("Rageclip")->Arg(kRageclip);
BENCHMARK(runEffect)->Name("FourBandFuzz")->Arg(kFourBandFuzz);
BENCHMARK(runEffect)->Name("BitReducer")->Arg(kBitReducer);
BENCHMARK(runEffect)->Name("Overdrive")->Arg(kOverdrive);

BENCHMARK_MAIN();
