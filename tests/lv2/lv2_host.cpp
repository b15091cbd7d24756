/*
 * Hosts the plug-in for tests on top of lilv. One process-wide URID map and one lilv world, found
 * through a build-folder LV2_PATH, serve every Instance, which instantiates the plug-in with URID,
 * options and bounded-block features and wires its ports to buffers it owns. Control ports point
 * straight into the controls vector, so a value set between runs is read at the next run. Queued
 * events are forged into a single atom sequence in controlBuffer, which run() closes before
 * calling the plug-in. State goes out and back through the plug-in's state interface with
 * capturing callbacks, or through lilv's state API, which reads and writes port values by symbol.
 */
#include "lv2_host.h"

#include "instance/editor_protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>

#include "lv2/lv2_ports.h"

namespace Lv2Test
{

namespace
{

// Capacity of each atom buffer: the event input the forge writes into and the notify output the
// plug-in writes into.
constexpr size_t kAtomBufferBytes = 64 * 1024;

// lilv's port-value getter for saving state, with data as the Instance; it reports the control's
// current value as an atom Float, and an unknown symbol reads as 0.
const void* portValue(const char* symbol, void* data, uint32_t* size, uint32_t* type)
{
    auto* instance = static_cast<Instance*>(data);
    // The returned pointer must stay valid after this function returns, so the value lives in
    // per-thread static storage rather than on the stack; each call overwrites it.
    static thread_local float value;
    value = instance->control(symbol);
    *size = sizeof(float);
    *type = urids().map(LV2_ATOM__Float);
    return &value;
}

// lilv's port-value setter for restoring state; Float, Double and Int values are narrowed to
// float, and any other size or type pair leaves the port unchanged.
void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
{
    auto* instance = static_cast<Instance*>(data);
    if (size == sizeof(float) && type == urids().map(LV2_ATOM__Float))
        instance->setControl(symbol, *static_cast<const float*>(value));
    else if (size == sizeof(double) && type == urids().map(LV2_ATOM__Double))
        instance->setControl(symbol, static_cast<float>(*static_cast<const double*>(value)));
    else if (size == sizeof(int32_t) && type == urids().map(LV2_ATOM__Int))
        instance->setControl(symbol, static_cast<float>(*static_cast<const int32_t*>(value)));
}

} // namespace

// The lambdas capture nothing, so they convert to the plain function pointers the LV2 structs
// need; the handle is this, so the map must stay at one address, which the function-local static
// in urids() ensures.
UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->map(uri); };
    unmapData.handle = this;
    unmapData.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid)
    { return static_cast<UridMap*>(handle)->unmap(urid); };
}

// The first URI mapped gets 1, the next 2 and so on, because the id is the count of stored URIs
// after the new one is added; 0 is never handed out. Mapping a known URI returns its existing id.
LV2_URID UridMap::map(const char* uri)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = ids.find(uri);
    if (found != ids.end())
        return found->second;
    // A deque keeps existing strings in place as it grows, so c_str() pointers handed out by unmap
    // remain valid.
    uris.emplace_back(uri);
    const auto id = static_cast<LV2_URID>(uris.size());
    ids.emplace(uri, id);
    return id;
}

const char* UridMap::unmap(LV2_URID urid) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // Ids 0 and anything past the last one issued give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

std::string lv2Path()
{
    // Without the variable the bundles are looked for under the working directory.
    const char* build = std::getenv("TESSARO_BUILD_DIR");
    return std::string(build ? build : ".") + "/lv2-bundles";
}

// Scans this process's memory map for loaded sanitizer runtimes so a child program can preload the
// same ones.
std::vector<std::string> sanitizerEnvironment()
{
    std::ifstream maps("/proc/self/maps");
    std::string line, preload;
    while (std::getline(maps, line))
    {
        // Only mapped files have a path, which starts at the first slash of the line; anonymous
        // mappings are skipped.
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        const std::string name = path.substr(path.find_last_of('/') + 1);
        // A library mapped in several regions appears on several lines, so a path already
        // collected is skipped.
        if (preload.find(path) != std::string::npos)
            continue;
        // The address sanitizer's runtime insists on coming first.
        if (name.rfind("libasan.so", 0) == 0 || name.rfind("libtsan.so", 0) == 0)
            preload = path + (preload.empty() ? "" : ":") + preload;
        else if (name.rfind("libubsan.so", 0) == 0)
            preload += (preload.empty() ? "" : ":") + path;
    }
    if (preload.empty())
        return {};
    return {"ASAN_OPTIONS=detect_leaks=0", "LD_PRELOAD=" + preload};
}

// One map for the whole test program, so every instance, the forge and serialized lilv state all
// agree on the same ids.
UridMap& urids()
{
    static UridMap map;
    return map;
}

LilvWorld* world()
{
    // Built once on first use. setenv overwrites any LV2_PATH already in the environment, and it
    // must be set before lilv_world_new for the world to search those folders.
    static LilvWorld* made = []
    {
        // The build's bundle folder first, so the bundle under test wins over an installed
        // one; the system folder for the vocabularies.
        const std::string path = lv2Path() + ":/usr/lib/lv2";
        setenv("LV2_PATH", path.c_str(), 1);
        LilvWorld* w = lilv_world_new();
        lilv_world_load_all(w);
        return w;
    }();
    return made;
}

const LilvPlugin* tessaroPlugin()
{
    // The lookup runs once; a missing plug-in stays null, and each later call records another test
    // failure.
    static const LilvPlugin* plugin = []
    {
        LilvNode* uri = lilv_new_uri(world(), TessaroLv2::kUri);
        const LilvPlugin* found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri);
        lilv_node_free(uri);
        return found;
    }();
    if (!plugin)
        ADD_FAILURE() << "Tessaro.lv2 not found under " << std::getenv("LV2_PATH");
    return plugin;
}

// When the plug-in is missing or fails to instantiate, the constructor returns early with instance
// null; ok() reports this, and the port vectors stay empty.
Instance::Instance(const Options& options) : maxBlock(options.maxBlockLength)
{
    const LilvPlugin* plugin = tessaroPlugin();
    if (!plugin)
        return;
    UridMap& map = urids();
    // These are static so the pointers in the features and options stay valid for every instance;
    // minBlock is always 1.
    static const int32_t minBlock = 1;
    static LV2_Feature mapFeature{LV2_URID__map, map.mapFeature()};
    static LV2_Feature unmapFeature{LV2_URID__unmap, map.unmapFeature()};
    static LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_URID intType = map.map(LV2_ATOM__Int);
    // A maxBlockLength of 0 leaves out both block-length options and the boundedBlockLength
    // feature, as a host without bounded blocks would.
    if (maxBlock > 0)
    {
        optionList.push_back(
            {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock});
        // This option points at the member maxBlock, which stays put because Instance can be
        // neither copied nor assigned.
        optionList.push_back(
            {LV2_OPTIONS_INSTANCE, 0, map.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock});
    }
    // A zeroed entry terminates the options array.
    optionList.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    // The options feature points into optionList's storage, so optionList must not grow after this
    // line.
    featureStore.push_back({LV2_OPTIONS__options, optionList.data()});
    features = {&mapFeature, &unmapFeature, &featureStore[0]};
    if (maxBlock > 0)
        features.push_back(&bounded);
    // The feature list handed to the plug-in and to the state calls is null-terminated.
    features.push_back(nullptr);

    instance = lilv_plugin_instantiate(plugin, options.sampleRate, features.data());
    if (!instance)
        return;

    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    // One slot per port index, not only per control port; connect_port takes addresses inside this
    // vector, so it must never be resized afterwards.
    controls.assign(count, 0.0f);
    controlBuffer.assign(kAtomBufferBytes, 0);
    notifyBuffer.assign(kAtomBufferBytes, 0);
    LilvNode* controlClass = lilv_new_uri(world(), LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri(world(), LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world(), LV2_CORE__InputPort);
    for (uint32_t i = 0; i < count; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        portIndex[symbol] = i;
        if (lilv_port_is_a(plugin, port, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range(plugin, port, &def, nullptr, nullptr);
            // A control port with no declared default starts at 0.
            controls[i] = def ? lilv_node_as_float(def) : 0.0f;
            lilv_node_free(def);
            symbols.push_back(symbol);
            lilv_instance_connect_port(instance, i, &controls[i]);
        }
        else if (lilv_port_is_a(plugin, port, atomClass))
            lilv_instance_connect_port(
                instance, i, lilv_port_is_a(plugin, port, inputClass) ? controlBuffer.data() : notifyBuffer.data());
    }
    lilv_node_free(controlClass);
    lilv_node_free(atomClass);
    lilv_node_free(inputClass);
    // The forge maps its atom types through the shared map, so event types match the ids the
    // plug-in gets.
    lv2_atom_forge_init(&forge, map.mapFeature());
    lilv_instance_activate(instance);
}

Instance::~Instance()
{
    if (instance)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
}

// Writes only the host-side slot; the plug-in reads it at the next run through the connected
// pointer.
bool Instance::setControl(const std::string& symbol, float value)
{
    const auto found = portIndex.find(symbol);
    if (found == portIndex.end())
        return false;
    controls[found->second] = value;
    return true;
}

float Instance::control(const std::string& symbol) const
{
    const auto found = portIndex.find(symbol);
    // Unknown symbols read as 0, the same as an unset control.
    return found == portIndex.end() ? 0.0f : controls[found->second];
}

bool Instance::setControlAt(uint32_t index, float value)
{
    if (index >= controls.size())
        return false;
    controls[index] = value;
    return true;
}

uint32_t Instance::indexOf(const std::string& symbol) const
{
    const auto found = portIndex.find(symbol);
    // UINT32_MAX marks an unknown symbol.
    return found == portIndex.end() ? UINT32_MAX : found->second;
}

void Instance::queueAtom(const LV2_Atom* atom, uint32_t frame)
{
    forgeEvent(frame);
    // Copies the whole atom, header and body, after the event's frame time.
    lv2_atom_forge_write(&forge, atom, lv2_atom_total_size(atom));
}

// The first event of a block opens a sequence at the start of controlBuffer; later events up to
// the next run() are appended to it.
void Instance::forgeEvent(uint32_t frame)
{
    if (!sequenceOpen)
    {
        lv2_atom_forge_set_buffer(&forge, controlBuffer.data(), controlBuffer.size());
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
        sequenceOpen = true;
    }
    lv2_atom_forge_frame_time(&forge, frame);
}

void Instance::queuePosition(const Position& p, uint32_t frame)
{
    UridMap& map = urids();
    forgeEvent(frame);
    LV2_Atom_Forge_Frame object;
    // The object gets a key only for each field the Position holds, in this fixed order; the types
    // follow the optional fields' types.
    lv2_atom_forge_object(&forge, &object, 0, map.map(LV2_TIME__Position));
    if (p.frame)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__frame));
        lv2_atom_forge_long(&forge, *p.frame);
    }
    if (p.speed)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__speed));
        lv2_atom_forge_float(&forge, *p.speed);
    }
    if (p.bar)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__bar));
        lv2_atom_forge_long(&forge, *p.bar);
    }
    if (p.barBeat)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__barBeat));
        lv2_atom_forge_float(&forge, *p.barBeat);
    }
    if (p.beat)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__beat));
        lv2_atom_forge_double(&forge, *p.beat);
    }
    if (p.beatUnit)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__beatUnit));
        lv2_atom_forge_int(&forge, *p.beatUnit);
    }
    if (p.beatsPerBar)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__beatsPerBar));
        lv2_atom_forge_float(&forge, *p.beatsPerBar);
    }
    if (p.beatsPerMinute)
    {
        lv2_atom_forge_key(&forge, map.map(LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge, *p.beatsPerMinute);
    }
    lv2_atom_forge_pop(&forge, &object);
}

void Instance::queueChunkMessage(const char* key, const std::string& bytes, uint32_t frame)
{
    TessaroMessage::Kind kind{};
    // The flag selects byte-carrying kinds here and number-carrying kinds in queueLongMessage; a
    // key that does not match queues nothing.
    if (TessaroMessage::kindOfKey(key, false, kind))
        queueMessage(TessaroMessage::encode(TessaroMessage::Message::withBytes(kind, bytes.data(), bytes.size())), frame);
}

void Instance::queueLongMessage(const char* key, int64_t value, uint32_t frame)
{
    TessaroMessage::Kind kind{};
    if (TessaroMessage::kindOfKey(key, true, kind))
        queueMessage(TessaroMessage::encode(TessaroMessage::Message::withNumber(kind, value)), frame);
}

void Instance::queueMessage(const std::string& encoded, uint32_t frame)
{
    forgeEvent(frame);
    // The atom header carries the plug-in's message type URI, and the encoded bytes follow as its
    // body.
    lv2_atom_forge_atom(&forge, static_cast<uint32_t>(encoded.size()),
                        urids().map((std::string(TessaroLv2::kUriPrefix) + TessaroLv2::kMessageType).c_str()));
    lv2_atom_forge_write(&forge, encoded.data(), static_cast<uint32_t>(encoded.size()));
}

void Instance::run(const float* left, const float* right, float* outLeft, float* outRight, uint32_t frames)
{
    // With no event queued, an empty sequence is opened so the plug-in still finds a valid one.
    if (!sequenceOpen)
    {
        lv2_atom_forge_set_buffer(&forge, controlBuffer.data(), controlBuffer.size());
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    }
    // Closing the sequence frame sets its final size; clearing the flag makes the next queued
    // event restart at the buffer's start, which drops the events just consumed.
    lv2_atom_forge_pop(&forge, &sequenceFrame);
    sequenceOpen = false;
    // The host tells the plug-in how much room its output has.
    auto* notify = reinterpret_cast<LV2_Atom*>(notifyBuffer.data());
    // With 64 KiB buffers this offers 65536 minus the 8-byte atom header, 65528 bytes, for the
    // plug-in's output.
    notify->size = static_cast<uint32_t>(notifyBuffer.size() - sizeof(LV2_Atom));
    notify->type = 0;

    const float* inputs[2] = {left, right};
    float* outputs[2] = {outLeft, outRight};
    // Audio ports are found by symbol; at() throws if the plug-in lacks one of them.
    const char* audio[] = {"in_l", "in_r", "out_l", "out_r"};
    for (int i = 0; i < 4; ++i)
        lilv_instance_connect_port(instance, portIndex.at(audio[i]),
                                   i < 2 ? const_cast<float*>(inputs[i]) : outputs[i - 2]);
    // frames is meant to be at most the maxBlockLength the instance was given, when one was given.
    lilv_instance_run(instance, frames);
}

const LV2_State_Interface* Instance::stateInterface() const
{
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

// Saves through the plug-in's state interface and keeps only the value stored under the chunk key;
// if no such value is stored, the result is empty.
std::string Instance::savedChunk()
{
    std::string chunk;
    const LV2_URID key = urids().map((std::string(TessaroLv2::kUriPrefix) + "chunk").c_str());
    struct Sink
    {
        LV2_URID key;
        std::string* chunk;
    } sink{key, &chunk};
    const auto store = [](LV2_State_Handle handle, uint32_t k, const void* value, size_t size, uint32_t, uint32_t)
    {
        auto* s = static_cast<Sink*>(handle);
        if (k == s->key)
            s->chunk->assign(static_cast<const char*>(value), size);
        return LV2_STATE_SUCCESS;
    };
    // A save that reports failure records a test failure, but whatever chunk was captured is still
    // returned.
    EXPECT_EQ(
        stateInterface()->save(lilv_instance_get_handle(instance), store, &sink, LV2_STATE_IS_POD, features.data()),
        LV2_STATE_SUCCESS);
    return chunk;
}

LilvState* Instance::saveState()
{
    // No directories are given; portValue, with this Instance, lets lilv record each control
    // port's value next to the plug-in's own properties.
    return lilv_state_new_from_instance(tessaroPlugin(), instance, urids().mapFeature(), nullptr, nullptr, nullptr,
                                        nullptr, portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                        features.data());
}

void Instance::restoreState(const LilvState* state)
{
    // setPortValue writes restored port values into the controls slots, and the plug-in reads them
    // at its next run.
    lilv_state_restore(state, instance, setPortValue, this, 0, features.data());
}

// Feeds the given properties to the plug-in's restore and returns its status.
LV2_State_Status restoreProperties(Instance& instance, const std::vector<Property>& properties)
{
    struct Source
    {
        // Entries point into the caller's vector, which outlives the restore call.
        std::vector<std::pair<LV2_URID, const Property*>> entries;
    } source;
    for (const Property& p : properties)
        source.entries.emplace_back(urids().map(p.key.c_str()), &p);
    const auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                             uint32_t* flags) -> const void*
    {
        // A linear search in the caller's order, so a key given twice resolves to its first entry;
        // a key not given yields null, which the plug-in sees as absent.
        for (const auto& [k, p] : static_cast<Source*>(handle)->entries)
            if (k == key)
            {
                *size = p->bytes.size();
                *type = urids().map(p->type.c_str());
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return p->bytes.data();
            }
        return nullptr;
    };
    // Restore gets no features here, unlike the save calls above.
    return instance.stateInterface()->restore(lilv_instance_get_handle(instance.lilv()), retrieve, &source, 0, nullptr);
}

} // namespace Lv2Test
