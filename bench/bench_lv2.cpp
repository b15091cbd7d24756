// Host-side cost of each format: one 512-sample stereo block through the LV2 bundle (found
// and instantiated by lilv, driven through run with an atom sequence as hosts connect it)
// next to the same block through the VST3 bundle's process, all four slots at NO FX, the
// transport playing. The engine's work is the same in both; the difference is what each
// adapter adds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "bench/bundle_bench_support.h"
#include "bench/lv2_bench_support.h"
#include "tools/host/plugin_host.h"

namespace
{

constexpr int kFrames = 512;
constexpr double kRate = 48000.0;

void BM_Lv2RunNoFx(benchmark::State& state)
{
    bench::useTemporaryHome();
    // Overwrites any existing LV2_PATH, so lilv_world_load_all scans only the build's bundle
    // directory and the plugin found is the one just built.
    setenv("LV2_PATH", (bench::buildDir() + "/lv2-bundles").c_str(), 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    // The URI node is needed only for the lookup. The plugin pointer is owned by the world and
    // stays valid until lilv_world_free.
    LilvNode* uri = lilv_new_uri(world, "urn:corvane:tessaro:1");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (!plugin)
    {
        state.SkipWithError("Tessaro.lv2 not found");
        lilv_world_free(world);
        return;
    }
    bench::UridMap urids;
    const int32_t block = kFrames;
    // The only option offered is the maximum block length, typed as an atom Int and pointing at
    // block. The all-zero entry ends the array.
    LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof block,
                                     urids.map(LV2_ATOM__Int), &block},
                                    {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Feature mapFeature{LV2_URID__map, &urids.mapFeature};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
    // The feature list ends with a null pointer. URID map and options are the two features passed.
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, kRate, features);

    bench::SineBlock signal(kFrames);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // One float per port, sized before any pointer into it is handed out and never resized, so the
    // addresses connected below stay valid.
    std::vector<float> controls(ports, 0.0f);
    // Static so that the 4 KiB atom buffers stay off the stack. The 8-byte alignment matches the
    // 64-bit alignment that atoms use.
    alignas(8) static uint8_t control[4096];
    alignas(8) static uint8_t notify[4096];
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (!lilv_port_is_a(plugin, port, controlClass))
            continue;
        LilvNode* def = nullptr;
        lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
        // A control port with no default in its range starts at 0.
        controls[i] = def ? lilv_node_as_float(def) : 0.0f;
        lilv_node_free(def);
        lilv_instance_connect_port(instance, i, &controls[i]);
    }
    lilv_node_free(controlClass);
    // Ports 0 to 5 are wired by index as audio in left and right, audio out left and right, the
    // control sequence and the notify output.
    lilv_instance_connect_port(instance, 0, signal.inL.data());
    lilv_instance_connect_port(instance, 1, signal.inR.data());
    lilv_instance_connect_port(instance, 2, signal.outL.data());
    lilv_instance_connect_port(instance, 3, signal.outR.data());
    lilv_instance_connect_port(instance, 4, control);
    lilv_instance_connect_port(instance, 5, notify);
    lilv_instance_activate(instance);

    // The transport starts playing in the first block; afterwards the sequence is empty,
    // as hosts send a position only when it jumps.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.mapFeature);
    LV2_Atom_Forge_Frame sequence, object;
    lv2_atom_forge_set_buffer(&forge, control, sizeof control);
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    lv2_atom_forge_frame_time(&forge, 0);
    lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_TIME__Position));
    lv2_atom_forge_key(&forge, urids.map(LV2_TIME__speed));
    lv2_atom_forge_float(&forge, 1.0f);
    lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge, 120.0f);
    lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beat));
    lv2_atom_forge_double(&forge, 0.0);
    lv2_atom_forge_pop(&forge, &object);
    lv2_atom_forge_pop(&forge, &sequence);
    auto* notifyAtom = reinterpret_cast<LV2_Atom*>(notify);
    // The host sets the output sequence's size to its free capacity before each run, and the
    // plugin writes its own content size back.
    notifyAtom->size = sizeof notify - sizeof(LV2_Atom);
    // This first run carries the position object (speed 1, 120 bpm, beat 0). It happens before the
    // timed loop, so starting the transport is not measured.
    lilv_instance_run(instance, kFrames);

    const LV2_URID sequenceType = urids.map(LV2_ATOM__Sequence);
    for (auto _ : state)
    {
        // What a host does per block: an empty input sequence, room in the output.
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(control);
        // Rewritten every block: a sequence atom whose size covers only the body header holds no
        // events.
        in->atom.type = sequenceType;
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        notifyAtom->size = sizeof notify - sizeof(LV2_Atom);
        lilv_instance_run(instance, kFrames);
        benchmark::DoNotOptimize(signal.outL.data());
    }
    bench::setFrameCounters(state, kFrames);
    // Deactivates and frees the instance first, then the world that owns the plugin description.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    lilv_world_free(world);
}

void BM_Vst3ProcessNoFx(benchmark::State& state)
{
    bench::useTemporaryHome();
    std::string error;
    // The VST3 bundle comes from the same build directory, so both formats are measured from one
    // build.
    auto module = TessaroHost::PluginModule::load(bench::buildDir() + "/Tessaro.vst3", error);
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
    // Set to playing so that both adapters handle a running transport.
    instance.setPlaying(true);
    bench::SineBlock signal(kFrames);
    for (auto _ : state)
    {
        instance.processBlock(signal.in, signal.out, kFrames);
        benchmark::DoNotOptimize(signal.outL.data());
    }
    bench::setFrameCounters(state, kFrames);
}

} // namespace

BENCHMARK(BM_Lv2RunNoFx);
BENCHMARK(BM_Vst3ProcessNoFx);
BENCHMARK_MAIN();
