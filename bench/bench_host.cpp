// Host-side cost of the plug-in: one 512-sample stereo block through the real bundle
// (loaded with dlopen, driven through IAudioProcessor::process) next to the same block
// through the engine alone, all four slots at NO FX. The difference is what the module
// adds: parameter queues, transport copy, state mailbox, buffer copy and output check.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/tessaro_fx.h"
#include "bench/bundle_bench_support.h"
#include "tools/host/plugin_host.h"

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

void runBundle(benchmark::State& state, int parameterChanges)
{
    bench::useTemporaryHome();
    std::string error;
    auto module = TessaroHost::PluginModule::load(bench::vst3BundlePath(), error);
    if (!module)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    TessaroHost::HostApplication host;
    TessaroHost::PluginInstance instance(*module, host);
    TessaroHost::InstanceOptions options;
    options.sampleRate = kRate;
    options.maxBlockSize = kFrames;
    if (!instance.create(error) || !instance.prepare(options, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    instance.setPlaying(true);
    bench::SineBlock signal(kFrames);
    int block = 0;
    for (auto _ : state)
    {
        for (int p = 0; p < parameterChanges; ++p)
            instance.queueParameter(static_cast<Steinberg::Vst::ParamID>(9 + p), 0.5 + 0.001 * (block % 7));
        instance.processBlock(signal.in, signal.out, kFrames);
        benchmark::DoNotOptimize(signal.outL.data());
        ++block;
    }
    bench::setFrameCounters(state, kFrames);
}

void BM_BundleBlockNoFx(benchmark::State& state)
{
    runBundle(state, 0);
}

void BM_BundleBlockNoFxEightParameterChanges(benchmark::State& state)
{
    runBundle(state, 8);
}

void BM_EngineBlockNoFx(benchmark::State& state)
{
    bench::useTemporaryHome();
    auto engine = std::make_unique<TessaroFX>();
    engine->resume(kRate, kFrames);
    TransportRecord transport;
    transport.contextValid = true;
    transport.transportPlaying = true;
    transport.tempoValid = true;
    transport.sampleRate = kRate;
    transport.samplesPerBeat = kRate / 2.0;
    engine->setTransport(transport);
    bench::SineBlock signal(kFrames);
    for (auto _ : state)
    {
        // The engine works in place; start each block from the same input as the bundle does.
        std::copy(signal.inL.begin(), signal.inL.end(), signal.outL.begin());
        std::copy(signal.inR.begin(), signal.inR.end(), signal.outR.begin());
        engine->process(signal.out, signal.out, kFrames);
        benchmark::DoNotOptimize(signal.outL.data());
    }
    bench::setFrameCounters(state, kFrames);
}

} // namespace

BENCHMARK(BM_EngineBlockNoFx);
BENCHMARK(BM_BundleBlockNoFx);
BENCHMARK(BM_BundleBlockNoFxEightParameterChanges);
BENCHMARK_MAIN();
