// The factory presets as LV2 hosts find them: pset:Preset entries of the bundle, in banks
// named after the categories, whose port values and state are those of the same preset's
// .vstpreset file, so a preset sounds the same in both formats.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <lv2/presets/presets.h>

#include "engine/engine_state.h"
#include "lv2/lv2_ports.h"
#include "lv2_test_support.h"
#include "tools/host/plugin_host.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"
#include "support/musical_signal.h"

namespace {

struct NodeFree
{
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

struct Vst3Preset
{
    std::string category;
    std::string componentState;
    EngineState state;
};

// Every shipped .vstpreset by name.
std::map<std::string, Vst3Preset> vst3Presets()
{
    std::map<std::string, Vst3Preset> presets;
    const std::string folder = TessaroHost::defaultBundlePath() + "/Contents/Resources/Presets";
    for (const std::string& path : collectPresetFiles(folder))
    {
        VST3PresetContents contents;
        EXPECT_TRUE(readVST3PresetFile(path, contents)) << path;
        const std::string relative = path.substr(folder.size() + 1);
        presets[getBaseName(path)] = {relative.substr(0, relative.find('/')), contents.componentState,
                                      parseEngineChunk(contents.componentState.data(), contents.componentState.size())};
    }
    return presets;
}

const char* const kLabel = "http://www.w3.org/2000/01/rdf-schema#label";

// Every pset:Preset of the plug-in by its label; an unlabelled one fails the test.
std::map<std::string, Node> lv2Presets()
{
    std::map<std::string, Node> presets;
    LilvWorld* world = Lv2Test::world();
    const LilvPlugin* plugin = Lv2Test::tessaroPlugin();
    if (!plugin)
        return presets;
    Node presetClass(lilv_new_uri(world, LV2_PRESETS__Preset));
    Node label(lilv_new_uri(world, kLabel));
    LilvNodes* related = lilv_plugin_get_related(plugin, presetClass.get());
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get(related, i);
        lilv_world_load_resource(world, preset);
        Node name(lilv_world_get(world, preset, label.get(), nullptr));
        if (!name)
        {
            ADD_FAILURE() << lilv_node_as_uri(preset) << " has no label";
            continue;
        }
        presets[lilv_node_as_string(name.get())] = Node(lilv_node_duplicate(preset));
    }
    lilv_nodes_free(related);
    return presets;
}

// The preset applied through lilv's state API, as LV2 hosts apply presets.
void applyLv2Preset(Lv2Test::Instance& instance, const LilvNode* preset)
{
    LilvState* state = lilv_state_new_from_world(Lv2Test::world(), Lv2Test::urids().mapFeature(), preset);
    ASSERT_NE(state, nullptr);
    instance.restoreState(state);
    lilv_state_free(state);
}

TEST(Lv2Presets, EveryFactoryPresetIsListedInItsBankWithTheVst3PresetsValues)
{
    LilvWorld* world = Lv2Test::world();
    const auto vst3 = vst3Presets();
    ASSERT_GE(vst3.size(), 40u);
    const auto lv2 = lv2Presets();
    EXPECT_EQ(lv2.size(), vst3.size());

    Node bankProperty(lilv_new_uri(world, LV2_PRESETS__bank));
    Node label(lilv_new_uri(world, kLabel));
    for (const auto& [title, preset] : lv2)
    {
        SCOPED_TRACE(title);
        const auto found = vst3.find(title);
        ASSERT_NE(found, vst3.end()) << "an LV2 preset without its VST3 twin";

        Node bank(lilv_world_get(world, preset.get(), bankProperty.get(), nullptr));
        ASSERT_NE(bank, nullptr);
        Node bankName(lilv_world_get(world, bank.get(), label.get(), nullptr));
        ASSERT_NE(bankName, nullptr);
        EXPECT_EQ(lilv_node_as_string(bankName.get()), found->second.category);

        // Restored as a host applies a preset: every port takes the preset's value.
        Lv2Test::Instance instance;
        ASSERT_TRUE(instance.ok());
        applyLv2Preset(instance, preset.get());
        for (const auto& port : TessaroLv2::controlPorts())
        {
            const double expected = found->second.state.values[static_cast<size_t>(port.id)];
            const double restored = TessaroLv2::normalizedValue(port, instance.control(port.symbol));
            const double step = port.kind == TessaroLv2::PortKind::Enumeration && port.maximum > 0 ? 0.5 / port.maximum : 1e-6;
            EXPECT_NEAR(restored, expected, step) << port.symbol;
        }
    }
}

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

struct Stereo
{
    std::vector<float> left, right;
};

// Every preset rendered with the transport playing at 120 BPM from the song's start, so
// the gater and the looper run: once through the VST3 bundle with the .vstpreset's chunk
// as component state, as a host restoring a preset sets it, and once through the LV2
// bundle with the pset:Preset applied. The two must agree to the bit.
TEST(Lv2Presets, EveryFactoryPresetSoundsTheSameAsItsVst3Twin)
{
    const auto vst3 = vst3Presets();
    ASSERT_FALSE(vst3.empty());
    const auto lv2 = lv2Presets();
    const std::vector<float> interleaved = musicalSignal(kRate, 0.75);
    Stereo in;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2)
    {
        in.left.push_back(interleaved[i]);
        in.right.push_back(interleaved[i + 1]);
    }
    const size_t frames = in.left.size();

    for (const auto& [title, preset] : vst3)
    {
        SCOPED_TRACE(title);
        const auto twin = lv2.find(title);
        ASSERT_NE(twin, lv2.end());

        TessaroHost::InstanceOptions vst3Options;
        vst3Options.sampleRate = kRate;
        vst3Options.maxBlockSize = kBlock;
        Instance vst3Plugin(vst3Options);
        const std::vector<uint8_t> bytes(preset.componentState.begin(), preset.componentState.end());
        ASSERT_EQ(vst3Plugin.instance.setProcessorState(bytes), Steinberg::kResultOk);
        vst3Plugin.instance.setControllerComponentState(bytes);
        vst3Plugin.instance.setTempo(120.0);
        vst3Plugin.instance.setPlaying(true);

        Lv2Test::Options lv2Options;
        lv2Options.sampleRate = kRate;
        lv2Options.maxBlockLength = kBlock;
        Lv2Test::Instance lv2Plugin(lv2Options);
        ASSERT_TRUE(lv2Plugin.ok());
        applyLv2Preset(lv2Plugin, twin->second.get());
        lv2Plugin.queuePosition(positionOf(true, 120.0, 0.0, 0));

        Stereo viaVst3{std::vector<float>(frames), std::vector<float>(frames)};
        Stereo viaLv2 = viaVst3;
        for (size_t at = 0; at < frames; at += kBlock)
        {
            const int n = static_cast<int>(std::min<size_t>(kBlock, frames - at));
            float* inputs[2] = {in.left.data() + at, in.right.data() + at};
            float* outputs[2] = {viaVst3.left.data() + at, viaVst3.right.data() + at};
            ASSERT_EQ(vst3Plugin.instance.processBlock(inputs, outputs, n), Steinberg::kResultOk);
            lv2Plugin.run(in.left.data() + at, in.right.data() + at, viaLv2.left.data() + at,
                          viaLv2.right.data() + at, static_cast<uint32_t>(n));
        }
        EXPECT_EQ(firstDifference(viaVst3.left, viaLv2.left), -1);
        EXPECT_EQ(firstDifference(viaVst3.right, viaLv2.right), -1);
        // Two silent renders would agree for the wrong reason.
        EXPECT_NE(firstDifference(viaVst3.left, std::vector<float>(frames)), -1);
    }
}

} // namespace
