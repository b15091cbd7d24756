// The factory presets as LV2 hosts find them: pset:Preset entries of the bundle, in banks
// named after the categories, that set every port to the value the same preset's
// .vstpreset file holds, so both formats start a preset from the same settings.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <lv2/presets/presets.h>

#include "engine/engine_state.h"
#include "lv2/lv2_ports.h"
#include "lv2_test_support.h"
#include "platform/vst3/host/plugin_host.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

namespace {

struct NodeFree
{
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

// Name -> (category, engine values) of every shipped .vstpreset.
std::map<std::string, std::pair<std::string, EngineState>> vst3Presets()
{
    std::map<std::string, std::pair<std::string, EngineState>> presets;
    const std::string folder = TessaroHost::defaultBundlePath() + "/Contents/Resources/Presets";
    for (const std::string& path : collectPresetFiles(folder))
    {
        std::string chunk;
        EXPECT_TRUE(readPresetEngineChunk(path, chunk)) << path;
        const std::string relative = path.substr(folder.size() + 1);
        presets[getBaseName(path)] = {relative.substr(0, relative.find('/')), parseEngineChunk(chunk.data(), chunk.size())};
    }
    return presets;
}

TEST(Lv2Presets, EveryFactoryPresetIsListedInItsBankWithTheVst3PresetsValues)
{
    LilvWorld* world = Lv2Test::world();
    const LilvPlugin* plugin = Lv2Test::tessaroPlugin();
    ASSERT_NE(plugin, nullptr);
    const auto vst3 = vst3Presets();
    ASSERT_GE(vst3.size(), 40u);

    Node presetClass(lilv_new_uri(world, LV2_PRESETS__Preset));
    Node bankProperty(lilv_new_uri(world, LV2_PRESETS__bank));
    Node label(lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label"));
    LilvNodes* related = lilv_plugin_get_related(plugin, presetClass.get());
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(lilv_nodes_size(related), vst3.size());

    size_t checked = 0;
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get(related, i);
        lilv_world_load_resource(world, preset);
        Node name(lilv_world_get(world, preset, label.get(), nullptr));
        ASSERT_NE(name, nullptr) << lilv_node_as_uri(preset);
        const std::string title = lilv_node_as_string(name.get());
        SCOPED_TRACE(title);
        const auto found = vst3.find(title);
        ASSERT_NE(found, vst3.end()) << "an LV2 preset without its VST3 twin";

        Node bank(lilv_world_get(world, preset, bankProperty.get(), nullptr));
        ASSERT_NE(bank, nullptr);
        Node bankName(lilv_world_get(world, bank.get(), label.get(), nullptr));
        ASSERT_NE(bankName, nullptr);
        EXPECT_EQ(lilv_node_as_string(bankName.get()), found->second.first);

        // Restored as a host applies a preset: every port takes the preset's value.
        LilvState* state = lilv_state_new_from_world(world, Lv2Test::urids().mapFeature(), preset);
        ASSERT_NE(state, nullptr);
        Lv2Test::Instance instance;
        ASSERT_TRUE(instance.ok());
        instance.restoreState(state);
        lilv_state_free(state);
        for (const auto& port : TessaroLv2::controlPorts())
        {
            const double expected = found->second.second.values[static_cast<size_t>(port.id)];
            const double restored = TessaroLv2::normalizedValue(port, instance.control(port.symbol));
            const double step = port.kind == TessaroLv2::PortKind::Enumeration && port.maximum > 0 ? 0.5 / port.maximum : 1e-6;
            EXPECT_NEAR(restored, expected, step) << port.symbol;
        }
        ++checked;
    }
    lilv_nodes_free(related);
    EXPECT_EQ(checked, vst3.size());
}

} // namespace
