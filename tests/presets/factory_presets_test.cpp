// The factory library: its source format refuses what the parameter table does not know, and
// every shipped preset, loaded into the built bundle as a host loads a preset file, makes a
// sound of its own at a sane level from a musical signal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "tools/host/plugin_host.h"
#include "presets/factory_presets.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"
#include "support/musical_signal.h"

namespace {

// A source text and the error the parser must report, matched as a substring of the parser's
// message.
struct SourceCase
{
    const char* what;
    const char* text;
    const char* error; // empty: parses
};

// The cases show that a bare number is read as a title, that a family past stepvalue32 names a
// parameter that does not exist, and that with delaysync off delaytime has no "1/8 BAR" entry.
const SourceCase kSourceCases[] = {
    {"entries and numbers", "[A / B]\nabout: x\nfx1Id = delay\ndelaytime = 1/8 BAR\ndelayfdbk = 0.45\n", ""},
    {"a family", "[A / B]\nabout: x\nfx1Id = GATER\nstepvalue1..32 = 1, 0, 0\n", ""},
    {"unknown title", "[A / B]\nabout: x\nfx1Id = DELAY\ndelayfeedback = 0.4\n", "line 4: no parameter is titled \"delayfeedback\""},
    {"unknown entry", "[A / B]\nabout: x\nfx1Id = ECHO\n", "line 3: fx1Id has no entry \"ECHO\""},
    {"entry of the other scale", "[A / B]\nabout: x\ndelaysync = off\ndelaytime = 1/8 BAR\n", "line 4: delaytime has no entry"},
    {"out of range", "[A / B]\nabout: x\nmastervol = 1.5\n", "line 3: mastervol takes a normalised value 0..1"},
    {"not a number", "[A / B]\nabout: x\nmastervol = loud\n", "line 3: mastervol has no entry \"loud\""},
    {"unregistered id", "[A / B]\nabout: x\n69 = 0.5\n", "line 3: no parameter is titled \"69\""},
    {"family too long", "[A / B]\nabout: x\nstepvalue1..33 = 1\n", "line 3: no parameter is titled \"stepvalue33\""},
    {"same name twice", "[A / B]\nabout: x\n[C / B]\nabout: y\n", "line 3: the name \"B\" is used twice"},
    {"one effect twice", "[A / B]\nabout: x\nfx1Id = DELAY\nfx3Id = DELAY\n", "B: DELAY can sit in one slot only"},
    {"no file name", "[A / B/C]\nabout: x\n", "line 1: category and name must be usable as file names"},
    {"no about", "[A / B]\nmastervol = 0.5\n", "B has no about: line"},
    {"setting first", "mastervol = 0.5\n", "line 1: a setting before the first"},
};

class FactorySource : public ::testing::TestWithParam<SourceCase>
{
};

TEST_P(FactorySource, ResolvesThroughTheParameterTableOrSaysWhy)
{
    std::vector<FactoryPreset> presets;
    std::string error;
    const bool parsed = parseFactoryPresets(GetParam().text, presets, error);
    const std::string expected = GetParam().error;
    // A successful case must give exactly one preset, with category A and name B taken from "[A /
    // B]".
    if (expected.empty())
    {
        ASSERT_TRUE(parsed) << error;
        ASSERT_EQ(presets.size(), 1u);
        EXPECT_EQ(presets[0].category, "A");
        EXPECT_EQ(presets[0].name, "B");
    }
    else
    {
        EXPECT_FALSE(parsed);
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FactorySource, ::testing::ValuesIn(kSourceCases),
                         [](const auto& info) {
                             // Test names cannot hold spaces, so they become underscores.
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(FactorySourceValues, EntriesFamiliesAndScaleChoosersLandOnTheirValues)
{
    std::vector<FactoryPreset> presets;
    std::string error;
    // fx2Id is stored at kFx1Id + 1. The scale of delaytime and loopsize follows delaysync and
    // looprange. A family's values repeat to fill its range: loopsize1..3 gives STEP / 2T, NO
    // LOOP, STEP / 2T, and stepvalue1..4 gives 0.25, 1, 0.25, 1.
    ASSERT_TRUE(parseFactoryPresets("[A / B]\nabout: x\ndelaytime = 1/8 BAR\ndelaysync = on\nfx2Id = LOOPER\n"
                                    "looprange = Loop Sync With Ternary\nloopsize1..3 = STEP / 2T, NO LOOP\n"
                                    "stepvalue1..4 = 0.25, 1\n",
                                    presets, error))
        << error;
    const auto& v = presets[0].values;
    EXPECT_EQ(*scaleOf(kDelayTime, v[kDelaySync])->names.begin(), "1/128 BAR");
    EXPECT_EQ(scaleOf(kDelayTime, v[kDelaySync])->name(v[kDelayTime]), "1/8 BAR");
    EXPECT_EQ(effectIndexFromValue(v[kFx1Id + 1]), kLooper);
    EXPECT_EQ(scaleOf(kLoopSize1, v[kLoopRange])->name(v[kLoopSize1]), "STEP / 2T");
    EXPECT_EQ(scaleOf(kLoopSize1, v[kLoopRange])->name(v[kLoopSize1 + 1]), "NO LOOP");
    EXPECT_EQ(scaleOf(kLoopSize1, v[kLoopRange])->name(v[kLoopSize1 + 2]), "STEP / 2T");
    EXPECT_FLOAT_EQ(v[kStepValue1 + 2], 0.25f);
    EXPECT_FLOAT_EQ(v[kStepValue1 + 3], 1.0f);
    // Untouched values are a fresh instance's.
    EXPECT_FLOAT_EQ(v[kStepValue1 + 4], parameterTable()[kStepValue1 + 4].engineStart);
    EXPECT_FLOAT_EQ(v[kMasterVol], 1.0f);
}

// ---------------------------------------------------------------------------------------

struct ShippedPreset
{
    std::string category;
    std::string name;
    std::string chunk;
    EngineState state;
};

std::string factoryFolder()
{
    // The presets are read from the built bundle, so the test covers what is shipped, not the
    // source list.
    return TessaroHost::defaultBundlePath() + "/Contents/Resources/Presets";
}

std::vector<ShippedPreset> shippedPresets()
{
    std::vector<ShippedPreset> presets;
    const std::string folder = factoryFolder();
    for (const std::string& path : collectPresetFiles(folder))
    {
        ShippedPreset preset;
        // The path is made relative to the folder; the text up to its first slash is the category.
        const std::string relative = path.substr(folder.size() + 1);
        preset.category = relative.substr(0, relative.find('/'));
        preset.name = getBaseName(path);
        VST3PresetContents contents;
        EXPECT_TRUE(readVST3PresetFile(path, contents)) << path;
        preset.chunk = contents.componentState;
        // The file's component state is the engine chunk; the same bytes are later handed to each
        // fresh instance.
        preset.state = parseEngineChunk(preset.chunk.data(), preset.chunk.size());
        presets.push_back(std::move(preset));
    }
    return presets;
}

std::vector<int32_t> effectsOf(const EngineState& state)
{
    std::vector<int32_t> effects;
    for (int slot = 0; slot < 4; ++slot)
        if (const int32_t effect = effectIndexFromValue(state.values[kFx1Id + slot]); effect > kNoFx && state.values[kFx1Bypass + slot] >= 0.5)
            effects.push_back(effect);
    return effects;
}

TEST(FactoryLibrary, CoversEveryEffectWithChainsAndVariedRhythms)
{
    const auto presets = shippedPresets();
    // The library must hold 40 to 60 presets. Each effect must be used at least twice, a third of
    // the presets must be chains, and every gater pattern and every looper setting must be unique.
    ASSERT_GE(presets.size(), 40u) << "in " << factoryFolder();
    ASSERT_LE(presets.size(), 60u);

    std::map<int32_t, int> uses;
    size_t chains = 0;
    std::set<std::vector<double>> gaterPatterns, looperSettings;
    size_t gaters = 0, loopers = 0;
    std::set<std::string> names;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.name);
        EXPECT_TRUE(names.insert(preset.name).second) << "names are unique";
        EXPECT_EQ(preset.state.nameString(), preset.name) << "the preset carries its own name";
        const auto effects = effectsOf(preset.state);
        EXPECT_FALSE(effects.empty());
        for (int32_t effect : effects)
            ++uses[effect];
        // The bool adds 1 for each preset with three or more active effects.
        chains += effects.size() >= 3;
        const auto has = [&](int32_t effect) { return std::count(effects.begin(), effects.end(), effect) > 0; };
        if (has(kGater))
        {
            ++gaters;
            gaterPatterns.insert({preset.state.values.begin() + kStepValue1, preset.state.values.begin() + kStepValue1 + 32});
        }
        if (has(kLooper))
        {
            ++loopers;
            // The looper's settings run from kLoopSize1 through kLoopNbSlice + 1, compared as one
            // vector.
            std::vector<double> settings(preset.state.values.begin() + kLoopSize1, preset.state.values.begin() + kLoopNbSlice + 2);
            looperSettings.insert(settings);
        }
    }
    for (int32_t effect = 1; effect < kNumEffects; ++effect)
        EXPECT_GE(uses[effect], 2) << effectName(effect);
    // An integer form of "a third": 45 presets need at least 15 chains.
    EXPECT_GE(chains * 3, presets.size()) << "at least a third are chains of three or four";
    EXPECT_EQ(gaterPatterns.size(), gaters) << "every gater preset has its own pattern";
    EXPECT_EQ(looperSettings.size(), loopers) << "every looper preset has its own slices";
}

// The preset's component state set on a fresh instance as a host loading the file does,
// then the signal streamed with the transport running.
std::vector<float> render(TessaroHost::PluginModule& module, const std::string& chunk, const std::vector<float>& input,
                          double rate)
{
    // A new host and instance for each preset, so no state carries over from one preset to the
    // next.
    TessaroHost::HostApplication host;
    TessaroHost::PluginInstance instance(module, host);
    std::string error;
    TessaroHost::InstanceOptions options;
    options.sampleRate = rate;
    EXPECT_TRUE(instance.create(error)) << error;
    EXPECT_TRUE(instance.prepare(options, error)) << error;
    const std::vector<uint8_t> bytes(chunk.begin(), chunk.end());
    EXPECT_EQ(instance.setProcessorState(bytes), Steinberg::kResultOk);
    // The controller gets the same bytes, as it does when a host loads a preset file.
    instance.setControllerComponentState(bytes);
    instance.setTempo(120.0);
    instance.setPlaying(true);

    // The input is interleaved stereo, split into blocks of 512 frames with a shorter last block.
    // For example, 176400 frames give 344 full blocks and one of 272.
    const int frames = static_cast<int>(input.size() / 2);
    std::vector<float> output(input.size());
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    for (int start = 0; start < frames; start += 512)
    {
        const int n = std::min(512, frames - start);
        for (int i = 0; i < n; ++i)
        {
            inL[i] = input[2 * (start + i)];
            inR[i] = input[2 * (start + i) + 1];
        }
        float* ins[] = {inL.data(), inR.data()};
        float* outs[] = {outL.data(), outR.data()};
        EXPECT_EQ(instance.processBlock(ins, outs, n), Steinberg::kResultOk);
        for (int i = 0; i < n; ++i)
        {
            output[2 * (start + i)] = outL[i];
            output[2 * (start + i) + 1] = outR[i];
        }
    }
    instance.stop();
    return output;
}

// Energy of the difference against the energy of both, in dB: -inf for equal signals.
double differenceDb(const std::vector<float>& a, const std::vector<float>& b)
{
    // Both inputs must be the same length. Dividing by the two signals' summed energy keeps the
    // result symmetric. For example, b = 0.9a gives 10·log10(0.01/1.81) ≈ -22.6 dB, so a 10 %
    // level change alone counts as sounding alike.
    double diff = 0.0, energy = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        diff += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
        energy += static_cast<double>(a[i]) * a[i] + static_cast<double>(b[i]) * b[i];
    }
    return 10.0 * std::log10(diff / energy + 1e-30);
}

class FactorySound : public ::testing::TestWithParam<double>
{
};

TEST_P(FactorySound, EveryPresetIsFiniteBelowFullScaleAndUnlikeDryOrAnyOther)
{
    // Every shipped preset is rendered at this rate from the same musical signal. Each output must
    // be finite, peak at -0.3 dBFS or lower, have an RMS above -40 dBFS, and differ from the dry
    // signal and from every other preset's output.
    const double rate = GetParam();
    std::string error;
    auto module = TessaroHost::PluginModule::load(TessaroHost::defaultBundlePath(), error);
    ASSERT_NE(module, nullptr) << error;
    const auto presets = shippedPresets();
    ASSERT_FALSE(presets.empty());
    const std::vector<float> dry = musicalSignal(rate, 4.0); // two bars

    std::vector<std::vector<float>> outputs;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE(preset.category + " / " + preset.name);
        outputs.push_back(render(*module, preset.chunk, dry, rate));
        const auto& out = outputs.back();
        double peak = 0.0, energy = 0.0;
        bool finite = true;
        for (float s : out)
        {
            finite = finite && std::isfinite(s);
            peak = std::max(peak, std::fabs(static_cast<double>(s)));
            energy += static_cast<double>(s) * s;
        }
        ASSERT_TRUE(finite);
        // The 1e-30 keeps log10 finite when the output is all zeros.
        const double peakDb = 20.0 * std::log10(peak + 1e-30);
        const double rmsDb = 10.0 * std::log10(energy / out.size() + 1e-30);
        EXPECT_LE(peakDb, -0.3);
        EXPECT_GT(rmsDb, -40.0) << "the preset is not silent";
        EXPECT_GT(differenceDb(out, dry), -20.0) << "the preset changes the sound";
    }
    // Every output is kept, so each pair of presets is compared once.
    for (size_t a = 0; a < presets.size(); ++a)
        for (size_t b = a + 1; b < presets.size(); ++b)
            EXPECT_GT(differenceDb(outputs[a], outputs[b]), -20.0) << presets[a].name << " and " << presets[b].name << " sound alike";
}

INSTANTIATE_TEST_SUITE_P(Rates, FactorySound, ::testing::Values(44100.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

} // namespace
