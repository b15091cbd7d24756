/*
 * Measures the CPU cost per stereo frame of each distortion effect, once as bare effect objects
 * and once in slot 1 of a whole engine. Both paths loop one second of the synthetic two-channel
 * signal from makeSignal in 512-sample blocks and report through setFrameCounter. The direct runs
 * hold a DenormalGuard for their whole duration so that their float mode matches the engine's
 * process, which sets the mode itself in the engine runs. The baseline variant of the four-band
 * fuzz runs beside the default one, so both figures come from a single run.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "effects/bit_reducer.h"
#include "effects/circuit_fuzz.h"
#include "effects/overdrive.h"
#include "effects/quadrafuzz.h"
#include "effects/rage_clip.h"
#include "engine/tessaro_fx.h"

#include <xmmintrin.h>

namespace
{
// Flush-to-zero and denormals-are-zero for the scope, as the engine's process sets them.
class DenormalGuard
{
public:
    // Sets bits 15 and 6 of MXCSR (flush-to-zero and denormals-are-zero) on top of the current
    // mode. The destructor restores the saved word, so the mode holds only until the guard's scope
    // ends.
    DenormalGuard() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~DenormalGuard() { _mm_setcsr(saved); }

private:
    unsigned int saved;
};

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
    // Eight notes of 6000 samples each fill the 48000 samples exactly. Each note's envelope
    // restarts at t = 0, so a new pluck begins every 0.125 s.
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
    // Normalises the RMS to 0.1, which is -20 dBFS; for example, a raw RMS of 0.5 gives a scale of
    // 0.2. The noise is scaled along with the notes.
    const double scale = 0.1 / std::sqrt(energy / kLength);
    for (auto& v : x)
        v = static_cast<float>(v * scale);
    return x;
}

// ns per stereo frame from CPU time.
void setFrameCounter(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBlock);
    // With kIsRate and kInvert the counter reports CPU seconds divided by frames*1e-9, which is ns
    // per frame. For example, 1000 iterations are 512000 frames, and 0.01 s spent over them gives
    // about 19.5 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One effect in slot 1 of a whole engine.
void runEffect(benchmark::State& state)
{
    const int effect = static_cast<int>(state.range(0));
    auto fx = std::make_unique<TessaroFX>();
    fx->setParameter(kFx1Id, effectValue(effect));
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
        // 48000 is not a multiple of 512, so the last block that fits starts at 47104. The next
        // start, 47616, would run past the end, so it wraps to 0 and the last 384 samples are
        // never used.
        if (position + kBlock > kLength)
            position = 0;
    }
    setFrameCounter(state);
}


// The effect objects alone, as the engine's slot dispatch calls them, without the
// engine's own per-block work (dry copy, master stage, meters).
template <typename Process>
void runDirect(benchmark::State& state, Process process)
{
    const std::vector<float> sourceL = makeSignal(0);
    const std::vector<float> sourceR = makeSignal(1);
    std::vector<float> l(kBlock), r(kBlock);
    int position = 0;
    for (auto _ : state)
    {
        std::memcpy(l.data(), sourceL.data() + position, sizeof(float) * kBlock);
        std::memcpy(r.data(), sourceR.data() + position, sizeof(float) * kBlock);
        process(l.data(), r.data());
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        position += kBlock;
        if (position + kBlock > kLength)
            position = 0;
    }
    setFrameCounter(state);
}

void directDistofuzz(benchmark::State& state)
{
    // The guard lives until this function returns, so it covers every iteration inside runDirect.
    DenormalGuard guard;
    Fuzz l, r;
    l.init();
    r.init();
    runDirect(state, [&](float* a, float* b) { Fuzz::processPair(l, r, a, b, kBlock); });
}

void directRageclip(benchmark::State& state)
{
    DenormalGuard guard;
    RageClipChannel l, r;
    l.resume(kRate);
    r.resume(kRate);
    runDirect(state, [&](float* a, float* b) {
        // Setting the controls happens inside the timed loop, so its cost on every block is part
        // of the figure.
        l.setControls(0.1f, 0.5f);
        r.setControls(0.1f, 0.5f);
        RageClipChannel::processPair(l, r, a, b, kBlock);
    });
}

void directFourBandFuzz(benchmark::State& state)
{
    DenormalGuard guard;
    Quadrafuzz l, r;
    runDirect(state, [&](float* a, float* b) { Quadrafuzz::processPair(l, r, a, b, kBlock); });
}

// The same on the baseline instructions, to compare with the wide path in one run.
void directFourBandFuzzBaseline(benchmark::State& state)
{
    DenormalGuard guard;
    Quadrafuzz l, r;
    l.useBaselineVectors();
    r.useBaselineVectors();
    runDirect(state, [&](float* a, float* b) { Quadrafuzz::processPair(l, r, a, b, kBlock); });
}

void directBitReducer(benchmark::State& state)
{
    DenormalGuard guard;
    BitReduzer reducer;
    runDirect(state, [&](float* a, float* b) {
        reducer.setReduceRate(0.3f);
        reducer.setDryWet(0.8f);
        float* channels[2] = {a, b};
        reducer.process(channels, kBlock);
    });
}

void directOverdrive(benchmark::State& state)
{
    DenormalGuard guard;
    Overdrive l, r;
    runDirect(state, [&](float* a, float* b) {
        for (Overdrive* o : {&l, &r})
        {
            o->setDrive(0.5f);
            o->setDryWet(0.5f);
        }
        Overdrive::processPair(l, r, a, b, kBlock);
    });
}
} // namespace

BENCHMARK(directDistofuzz);
BENCHMARK(directRageclip);
BENCHMARK(directFourBandFuzz);
BENCHMARK(directFourBandFuzzBaseline);
BENCHMARK(directBitReducer);
BENCHMARK(directOverdrive);

// Each registration passes the effect index as range(0), which runEffect puts into slot 1. NoFx
// gives the figure with no effect in the slot.
BENCHMARK(runEffect)->Name("NoFx")->Arg(kNoFx);
BENCHMARK(runEffect)->Name("Distofuzz")->Arg(kDistofuzz);
BENCHMARK(runEffect)->Name("Rageclip")->Arg(kRageclip);
BENCHMARK(runEffect)->Name("FourBandFuzz")->Arg(kFourBandFuzz);
BENCHMARK(runEffect)->Name("BitReducer")->Arg(kBitReducer);
BENCHMARK(runEffect)->Name("Overdrive")->Arg(kOverdrive);

BENCHMARK_MAIN();
