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
#include "platform/vst3/host/plugin_host.h"

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

std::string bundlePath()
{
    if (std::getenv("TESSARO_BUILD_DIR"))
        return TessaroHost::defaultBundlePath();
    // The benchmark lives in <build>/bench: the bundle is next to that folder.
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir.substr(0, dir.find_last_of('/')) + "/Tessaro.vst3";
}

// Engine constructors create the settings folder: keep it out of the real home.
void useTemporaryHome()
{
    static bool done = false;
    if (done)
        return;
    char pattern[] = "/tmp/tessaro-bench-XXXXXX";
    if (const char* made = mkdtemp(pattern))
        setenv("HOME", made, 1);
    done = true;
}

struct Signal
{
    std::vector<float> inL = std::vector<float>(kFrames), inR = std::vector<float>(kFrames);
    std::vector<float> outL = std::vector<float>(kFrames), outR = std::vector<float>(kFrames);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    Signal()
    {
        for (int i = 0; i < kFrames; ++i)
            inL[i] = inR[i] = 0.25f * std::sin(0.03f * static_cast<float>(i));
    }
};

void setCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void runBundle(benchmark::State& state, int parameterChanges)
{
    useTemporaryHome();
    std::string error;
    auto module = TessaroHost::PluginModule::load(bundlePath(), error);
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
    Signal signal;
    int block = 0;
    for (auto _ : state)
    {
        for (int p = 0; p < parameterChanges; ++p)
            instance.queueParameter(static_cast<Steinberg::Vst::ParamID>(9 + p), 0.5 + 0.001 * (block % 7));
        instance.processBlock(signal.in, signal.out, kFrames);
        benchmark::DoNotOptimize(signal.outL.data());
        ++block;
    }
    setCounters(state);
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
    useTemporaryHome();
    auto engine = std::make_unique<TessaroFX>();
    engine->resume(kRate, kFrames);
    engine->transport.contextValid = true;
    engine->transport.transportPlaying = true;
    engine->transport.tempoValid = true;
    engine->transport.sampleRate = kRate;
    engine->transport.samplesPerBeat = kRate / 2.0;
    Signal signal;
    for (auto _ : state)
    {
        // The engine works in place; start each block from the same input as the bundle does.
        std::copy(signal.inL.begin(), signal.inL.end(), signal.outL.begin());
        std::copy(signal.inR.begin(), signal.inR.end(), signal.outR.begin());
        engine->process(signal.out, signal.out, kFrames);
        benchmark::DoNotOptimize(signal.outL.data());
    }
    setCounters(state);
}

} // namespace

BENCHMARK(BM_EngineBlockNoFx);
BENCHMARK(BM_BundleBlockNoFx);
BENCHMARK(BM_BundleBlockNoFxEightParameterChanges);
BENCHMARK_MAIN();
