#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

// A small LV2 host on lilv: finds Tessaro.lv2 through a lilv world whose LV2_PATH is the
// build folder, instantiates it with the features a host gives, connects every port and
// runs blocks with time:Position events, as hosts do.
namespace Lv2Test
{

// URIs to integers and back, for one test program; safe from any thread, as hosts' maps are.
class UridMap
{
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    mutable std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris;
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};

UridMap& urids();
// The build's folder of LV2 bundles.
std::string lv2Path();
LilvWorld* world();
// The plug-in as the world found it; null (with a test failure) when it was not found.
const LilvPlugin* tessaroPlugin();

// A time:Position as a host sends it; fields left empty are not sent.
struct Position
{
    std::optional<float> speed;
    std::optional<float> beatsPerMinute;
    std::optional<int64_t> bar;
    std::optional<float> barBeat;
    std::optional<double> beat;
    std::optional<float> beatsPerBar;
    std::optional<int32_t> beatUnit;
    std::optional<int64_t> frame;
};

struct Options
{
    double sampleRate = 48000.0;
    int32_t maxBlockLength = 512; // given as an option unless 0
};

class Instance
{
public:
    explicit Instance(const Options& options = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return instance != nullptr; }
    LilvInstance* lilv() const { return instance; }

    // Control ports by symbol; false when there is no such port.
    bool setControl(const std::string& symbol, float value);
    float control(const std::string& symbol) const;
    const std::vector<std::string>& controlSymbols() const { return symbols; }

    // Control ports by index, as an editor writes them.
    bool setControlAt(uint32_t index, float value);
    float controlAt(uint32_t index) const { return index < controls.size() ? controls[index] : 0.0f; }
    uint32_t indexOf(const std::string& symbol) const;

    // Events for the next run, at a frame within it.
    void queuePosition(const Position& position, uint32_t frame = 0);
    void queueChunkMessage(const char* key, const std::string& bytes, uint32_t frame = 0);
    void queueAtom(const LV2_Atom* atom, uint32_t frame = 0);
    void queueLongMessage(const char* key, int64_t value, uint32_t frame = 0);
    // One encoded editor message.
    void queueMessage(const std::string& encoded, uint32_t frame = 0);
    // What the plug-in wrote to its notify port in the last run.
    const LV2_Atom_Sequence* notifyOutput() const
    {
        return reinterpret_cast<const LV2_Atom_Sequence*>(notifyBuffer.data());
    }

    // One run of `frames` frames from the two input channels into the two outputs.
    void run(const float* left, const float* right, float* outLeft, float* outRight, uint32_t frames);

    // The plug-in's state interface, and its saved engine chunk.
    const LV2_State_Interface* stateInterface() const;
    std::string savedChunk();

    // Through lilv's state API, port values included.
    LilvState* saveState();
    void restoreState(const LilvState* state);

private:
    void forgeEvent(uint32_t frame);

    LilvInstance* instance = nullptr;
    std::unordered_map<std::string, uint32_t> portIndex;
    std::vector<std::string> symbols;
    std::vector<float> controls;
    std::vector<uint8_t> controlBuffer;
    std::vector<uint8_t> notifyBuffer;
    LV2_Atom_Forge forge;
    LV2_Atom_Forge_Frame sequenceFrame;
    bool sequenceOpen = false;
    int32_t maxBlock = 0;
    std::vector<LV2_Options_Option> optionList;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
};

// In a sanitizer build the bundle needs the sanitizer runtimes, which a program built
// without them (lv2apply, jalv) only has when they are preloaded: the ones this test
// runs with, as NAME=value entries for its environment; none in a plain build. The
// program's own leaks are not ours to judge.
std::vector<std::string> sanitizerEnvironment();

// Runs an LV2_State_Interface::restore with the given properties, as a host holding them
// would: key URI -> (type URI, bytes).
struct Property
{
    std::string key;
    std::string type;
    std::string bytes;
};
LV2_State_Status restoreProperties(Instance& instance, const std::vector<Property>& properties);

} // namespace Lv2Test
