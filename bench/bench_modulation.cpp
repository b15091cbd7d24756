/*
 * Times the modulation effects (chorus, flanger, phaser, vibrato, autopan) two ways: inside the
 * whole engine with the effect in slot 1, and as bare effect objects. Every benchmark shares one
 * cached stereo signal, built on the first call to music(). feedMusic copies a block of that
 * signal into two buffers and runs the processor on them in place. It then counts the frames, and
 * the per-frame cost is reported from that count.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "effects/chorus4.h"
#include "effects/flanger.h"
#include "effects/lfo.h"
#include "effects/phaser.h"
#include "effects/vibratox.h"
#include "engine/tessaro_fx.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// 48000 frames at kRate is one second of audio.
constexpr size_t kSignalLength = 48000;

// Two seconds' worth of a chord with slow level swells and a little noise, around
// -20 dBFS RMS, different on the two sides.
struct MusicSignal
{
    std::vector<float> left;
    std::vector<float> right;

    MusicSignal() : left(kSignalLength), right(kSignalLength)
    {
        // The fixed seed gives every run the same noise and therefore the same signal.
        std::mt19937 rng(1);
        std::normal_distribution<float> noise(0.0f, 0.005f);
        const double notes[] = {110.0, 164.8, 220.0, 277.2, 329.6, 440.0};
        for (size_t i = 0; i < kSignalLength; ++i)
        {
            const double t = static_cast<double>(i) / kRate;
            double l = 0.0;
            double r = 0.0;
            for (int k = 0; k < 6; ++k)
            {
                // The swell stays between 0.2 and 1.0, and partial k swells at 0.5 + 0.3k Hz, so
                // k=0 swells at 0.5 Hz and k=5 at 2.0 Hz.
                const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * (0.5 + 0.3 * k) * t);
                l += swell * std::sin(2.0 * M_PI * notes[k] * t + k);
                // The right side is detuned by 0.3% and offset by 2k radians, so the two channels
                // never match.
                r += swell * std::sin(2.0 * M_PI * notes[k] * 1.003 * t + 2 * k);
            }
            // Six partials of at most 1.0 each, scaled by 0.055, keep the peak near 0.33 before
            // the noise is added.
            left[i] = static_cast<float>(0.055 * l) + noise(rng);
            right[i] = static_cast<float>(0.055 * r) + noise(rng);
        }
    }
};

const MusicSignal& music()
{
    // The signal is built once and shared. Its first call comes before any timed loop, so building
    // it is never timed.
    static const MusicSignal signal;
    return signal;
}

// Feeds the music in place through run(io) a block at a time, then reports the frames.
template <typename Run>
void feedMusic(benchmark::State& state, Run&& run)
{
    const MusicSignal& signal = music();
    bench::LoopingSource feed(signal.left, signal.right, kSignalLength - kBlock);
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    int64_t frames = 0;
    for (auto _ : state)
    {
        feed.next(left.data(), right.data(), kBlock);
        // The input and output pointers are the same buffers, so each block is processed in place.
        float* io[2] = {left.data(), right.data()};
        run(io);
        // Together with ClobberMemory this forces the processed samples to be treated as used, so
        // the work cannot be optimised away.
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        frames += kBlock;
    }
    bench::reportFrames(state, frames, "ns_per_frame", 1e-9);
}

// The whole engine with the effect in slot 1 (index 0 for the bare engine's own cost).
void engineSlot(benchmark::State& state)
{
    bench::FlushToZero ftz;
    // The effect index comes from the Arg list in the BENCHMARK registration of engineSlot.
    const int effect = static_cast<int>(state.range(0));
    auto fx = bench::engineWithSlot1(effect);
    TransportRecord transport;
    transport.sampleRate = kRate;
    // The transport is set before resume, with the same sample rate that resume receives.
    fx->setTransport(transport);
    fx->resume(kRate, kBlock);
    feedMusic(state, [&](float** io) { fx->process(io, io, kBlock); });
    state.SetLabel(effectName(effect));
}

// One effect object on its own, as the engine's slot drives it.
template <typename Run>
void direct(benchmark::State& state, Run&& run)
{
    bench::FlushToZero ftz;
    feedMusic(state, run);
}

void directChorus(benchmark::State& state)
{
    auto chorus = std::make_unique<Chorus4>();
    chorus->init(static_cast<int>(kRate));
    direct(state, [&](float** io) {
        // The setters are called inside the timed lambda on every block, so their cost is counted
        // along with the processing.
        chorus->setLevel(0.7f);
        chorus->setDelay(0.4f);
        chorus->setRate(0.3f);
        chorus->setDepth(0.12f);
        chorus->setSpread(0.0f);
        chorus->process(io, io, kBlock);
    });
}

void directFlanger(benchmark::State& state)
{
    Flanger flanger;
    flanger.init(kRate);
    direct(state, [&](float** io) {
        flanger.setMix(0.47f);
        flanger.setDelay(0.1f);
        flanger.setRate(0.2f);
        flanger.setDepth(0.9f);
        flanger.setFeedback(0.75f);
        flanger.process(io, io, kBlock);
    });
}

void directPhaser(benchmark::State& state)
{
    PhaserSide left;
    PhaserSide right;
    left.resume(kRate, 440.0f, 4000.0f);
    // The right side is resumed with different frequency arguments from the left, so the two
    // channels are processed differently.
    right.resume(kRate, 420.0f, 2000.0f);
    direct(state, [&](float** io) {
        PhaserSide::processPair(left, right, io[0], io[1], kBlock);
    });
}

void directVibrato(benchmark::State& state)
{
    Vibratox left;
    Vibratox right;
    left.init(static_cast<float>(kRate));
    right.init(static_cast<float>(kRate));
    direct(state, [&](float** io) {
        for (Vibratox* v : {&left, &right})
        {
            v->setFrequency(10.75f);
            v->setDepth(0.75f);
            v->setWaveform(0);
        }
        Vibratox::processPair(left, right, io[0], io[1], kBlock);
    });
}

void directAutopan(benchmark::State& state)
{
    Lfo left;
    Lfo right;
    left.setSampleRate(kRate);
    right.setSampleRate(kRate);
    // Only the right LFO gets a phase offset, so the two sides are out of step.
    right.setPhaseOffset(1.0);
    direct(state, [&](float** io) { Lfo::applyPair(left, right, io[0], io[1], kBlock); });
}

} // namespace

// One run is made per listed effect; kNoFx measures the engine with no effect as a baseline.
BENCHMARK(engineSlot)->ArgName("effect")->Arg(kNoFx)->Arg(kStChorus)->Arg(kFlanger)->Arg(kPhaser)->Arg(kVibrato)->Arg(kAutopan);
BENCHMARK(directChorus);
BENCHMARK(directFlanger);
BENCHMARK(directPhaser);
BENCHMARK(directVibrato);
BENCHMARK(directAutopan);

BENCHMARK_MAIN();
