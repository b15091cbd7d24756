#pragma once

// A small LV2 host for the benchmarks: one lilv world over the system's bundles and the
// build's own, and an instance that connects every port as a host would (audio to the
// benchmark's buffers, controls to values set by symbol, atom ports to an empty sequence
// and room for output, anything else to silence), with the features most plug-ins ask for.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "bench/bundle_bench_support.h"

namespace bench {

class UridMap
{
public:
    UridMap()
    {
        mapFeature = {this, [](LV2_URID_Map_Handle handle, const char* uri)
                      { return static_cast<UridMap*>(handle)->map(uri); }};
        unmapFeature = {this, [](LV2_URID_Unmap_Handle handle, LV2_URID urid) -> const char*
                        {
                            auto& names = static_cast<UridMap*>(handle)->names;
                            return urid >= 1 && urid <= names.size() ? names[urid - 1].c_str() : nullptr;
                        }};
    }
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri)
    {
        const auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        names.emplace_back(uri);
        return ids.emplace(uri, static_cast<LV2_URID>(names.size())).first->second;
    }

    LV2_URID_Map mapFeature{};
    LV2_URID_Unmap unmapFeature{};

private:
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> names;
};

// The one lilv world of the program: every bundle on the system plus the build's.
inline LilvWorld* lv2World()
{
    static LilvWorld* world = []
    {
        std::string path = buildDir() + "/lv2-bundles";
        if (const char* old = std::getenv("LV2_PATH"))
            path += std::string(":") + old;
        else
            path += ":/usr/lib/lv2:/usr/local/lib/lv2";
        setenv("LV2_PATH", path.c_str(), 1);
        LilvWorld* made = lilv_world_new();
        lilv_world_load_all(made);
        return made;
    }();
    return world;
}

inline const LilvPlugin* findLv2Plugin(const char* uri)
{
    LilvWorld* world = lv2World();
    LilvNode* node = lilv_new_uri(world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), node);
    lilv_node_free(node);
    return plugin;
}

// One running instance. Audio inputs and outputs are taken in port order; a mono plug-in
// has one of each. Control inputs start at their defaults.
class Lv2Instance
{
public:
    // Empty `error` on success; otherwise the instance is unusable and says why.
    Lv2Instance(const char* uri, double rate, int maxBlock)
    {
        plugin = findLv2Plugin(uri);
        if (!plugin)
        {
            error = "not installed";
            return;
        }
        LilvWorld* world = lv2World();
        maxBlockLength = maxBlock;
        sampleRateOption = static_cast<float>(rate);
        const LV2_URID intType = urids.map(LV2_ATOM__Int);
        options = {
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
             &maxBlockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
             &minBlockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
             &maxBlockLength},
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float),
             urids.map(LV2_ATOM__Float), &sampleRateOption},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        mapFeature = {LV2_URID__map, &urids.mapFeature};
        unmapFeature = {LV2_URID__unmap, &urids.unmapFeature};
        optionsFeature = {LV2_OPTIONS__options, options.data()};
        boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
        liveFeature = {LV2_CORE__isLive, nullptr};
        const LV2_Feature* features[] = {&mapFeature,     &unmapFeature, &optionsFeature,
                                         &boundedFeature, &liveFeature,  nullptr};

        // A plug-in that needs what this host does not offer is skipped, not run half-served.
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        LILV_FOREACH(nodes, i, required)
        {
            const char* feature = lilv_node_as_uri(lilv_nodes_get(required, i));
            bool offered = false;
            for (const LV2_Feature* f : features)
                offered = offered || (f && std::string(f->URI) == feature);
            if (!offered)
                error = std::string("needs ") + feature;
        }
        lilv_nodes_free(required);
        if (!error.empty())
            return;
        instance = lilv_plugin_instantiate(plugin, rate, features);
        if (!instance)
        {
            error = "instantiation failed";
            return;
        }

        LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
        LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        controls.assign(ports, 0.0f);
        silence.assign(static_cast<size_t>(maxBlock), 0.0f);
        scratch.assign(static_cast<size_t>(maxBlock), 0.0f);
        for (uint32_t i = 0; i < ports; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            const bool input = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass))
                (input ? audioIn : audioOut).push_back(i);
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                LilvNode* def = nullptr;
                LilvNode* min = nullptr;
                lilv_port_get_range(plugin, port, &def, &min, nullptr);
                controls[i] = def ? lilv_node_as_float(def) : (min ? lilv_node_as_float(min) : 0.0f);
                lilv_node_free(def);
                lilv_node_free(min);
                lilv_instance_connect_port(instance, i, &controls[i]);
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
            {
                atomBuffers.emplace_back(kAtomCapacity / sizeof(uint64_t), 0);
                auto* atom = reinterpret_cast<LV2_Atom_Sequence*>(atomBuffers.back().data());
                atom->atom.type = urids.map(LV2_ATOM__Sequence);
                atom->atom.size = input ? sizeof(LV2_Atom_Sequence_Body) : kAtomCapacity - sizeof(LV2_Atom);
                (input ? atomIn : atomOut).push_back(atom);
                lilv_instance_connect_port(instance, i, atom);
            }
            else
                lilv_instance_connect_port(instance, i, input ? silence.data() : scratch.data());
        }
        lilv_node_free(audioClass);
        lilv_node_free(controlClass);
        lilv_node_free(inputClass);
        lilv_node_free(atomClass);
        if (audioIn.empty() || audioOut.empty())
        {
            error = "no audio input or output";
            return;
        }
        for (uint32_t i : audioOut)
            lilv_instance_connect_port(instance, i, scratch.data());
        lilv_instance_activate(instance);
        active = true;
    }

    ~Lv2Instance()
    {
        if (active)
            lilv_instance_deactivate(instance);
        if (instance)
            lilv_instance_free(instance);
    }
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return error.empty(); }
    bool stereoOut() const { return audioOut.size() >= 2; }

    // Sets a control input by symbol; false when the plug-in has no such port.
    bool set(const char* symbol, float value)
    {
        LilvNode* node = lilv_new_string(lv2World(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node);
        lilv_node_free(node);
        if (!port)
            return false;
        controls[lilv_port_get_index(plugin, port)] = value;
        return true;
    }

    // The value of the scale point labelled `label` on the port `symbol` (an effect
    // selector's entry, for example); NaN when there is none.
    float scalePoint(const char* symbol, const char* label) const
    {
        LilvNode* node = lilv_new_string(lv2World(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, node);
        lilv_node_free(node);
        float value = NAN;
        if (!port)
            return value;
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH(scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            if (std::string(lilv_node_as_string(lilv_scale_point_get_label(point))) == label)
                value = lilv_node_as_float(lilv_scale_point_get_value(point));
        }
        lilv_scale_points_free(points);
        return value;
    }

    // Connects the first audio inputs and outputs to in[0..channels) and out[0..channels),
    // further ones (side chains, extra outputs) to silence and scratch.
    void connect(float* const* in, float* const* out, size_t channels)
    {
        for (size_t c = 0; c < audioIn.size(); ++c)
            lilv_instance_connect_port(instance, audioIn[c], c < channels ? in[c] : silence.data());
        for (size_t c = 0; c < audioOut.size(); ++c)
            lilv_instance_connect_port(instance, audioOut[c], c < channels ? out[c] : scratch.data());
    }

    // Puts a time:Position (playing at `bpm`, from beat 0) into the next block's first
    // input sequence, as a host does when its transport starts.
    void startTransport(float bpm)
    {
        if (atomIn.empty())
            return;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &urids.mapFeature);
        LV2_Atom_Forge_Frame sequence, object;
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn[0]), kAtomCapacity);
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_TIME__Position));
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge, bpm);
        lv2_atom_forge_key(&forge, urids.map(LV2_TIME__beat));
        lv2_atom_forge_double(&forge, 0.0);
        lv2_atom_forge_pop(&forge, &object);
        lv2_atom_forge_pop(&forge, &sequence);
    }

    // One block as hosts run it: afterwards the input sequences are empty again (hosts send
    // a position only when it jumps) and the output ones have room.
    void run(int frames)
    {
        for (LV2_Atom_Sequence* out : atomOut)
            out->atom.size = kAtomCapacity - sizeof(LV2_Atom);
        lilv_instance_run(instance, static_cast<uint32_t>(frames));
        for (LV2_Atom_Sequence* in : atomIn)
            in->atom.size = sizeof(LV2_Atom_Sequence_Body);
    }

    std::string error;

private:
    static constexpr uint32_t kAtomCapacity = 8192;

    UridMap urids;
    std::vector<LV2_Options_Option> options;
    int32_t maxBlockLength = 0;
    int32_t minBlockLength = 1;
    float sampleRateOption = 0.0f;
    LV2_Feature mapFeature{}, unmapFeature{}, optionsFeature{}, boundedFeature{}, liveFeature{};
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;
    std::vector<uint32_t> audioIn, audioOut;
    std::vector<float> controls, silence, scratch;
    std::vector<std::vector<uint64_t>> atomBuffers;
    std::vector<LV2_Atom_Sequence*> atomIn, atomOut;
};

} // namespace bench
