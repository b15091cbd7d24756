#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "engine/tessaro_fx.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kTempo = 128.0;
constexpr int kBlock = 512;
constexpr int kSourceFrames = 1 << 16;

// Two detuned tones, different per side: the gater and looper do the same work whatever
// the signal, this only keeps the figures honest about denormals and silence.
struct Source
{
    Source() : left(kSourceFrames), right(kSourceFrames)
    {
        for (int i = 0; i < kSourceFrames; ++i)
        {
            left[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 220.0 * i / kRate));
            right[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 221.3 * i / kRate));
        }
    }
    std::vector<float> left, right;
};

// One effect in slot 1 of a whole engine, with the host transport playing; index 0
// (NO FX) measures the frame alone, so an effect's own cost is its figure minus that one.
void BM_RhythmSlot(benchmark::State& state)
{
    bench::FlushToZero ftz;
    const int index = static_cast<int>(state.range(0));
    auto fx = bench::engineWithSlot1(index);
    // Sixteen slices with a mix of loop and gate lengths, so the looper retriggers often.
    fx->setParameter(kLoopNbSlice, 1.0);
    fx->setParameter(kLoopRange, 0.5);
    for (int s = 0; s < 16; ++s)
    {
        fx->setParameter(kLoopSize1 + s, (s % 8) / 7.0);
        fx->setParameter(kLoopGate1 + s, (s % 5) / 4.0);
    }
    fx->resume(kRate, kBlock);
    const Source src;
    bench::LoopingSource feed(src.left, src.right, kSourceFrames);
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    TransportRecord t;
    t.contextValid = t.transportPlaying = t.projectTimeMusicValid = t.tempoValid = true;
    t.tempo = kTempo;
    t.sampleRate = kRate;
    int64_t frames = 0;
    for (auto _ : state)
    {
        t.projectTimeSamples = frames;
        t.projectTimeMusic = frames * kTempo / (60.0 * kRate);
        fx->setTransport(t);
        feed.next(inL.data(), inR.data(), kBlock);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        fx->process(in, out, kBlock);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        frames += kBlock;
    }
    bench::reportFrames(state, frames);
}
BENCHMARK(BM_RhythmSlot)->Arg(kNoFx)->Arg(kGater)->Arg(kLooper);

} // namespace

BENCHMARK_MAIN();
