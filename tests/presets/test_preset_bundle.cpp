/*
 * Runs the preset session against the built plug-in bundle loaded through the test host, checking
 * what processor and controller actually hold after a load. BundleRig creates and prepares one
 * plug-in instance, wraps it in a BundleMessenger, and builds a PresetSession on that messenger
 * with a back-pointer so replies reach the session. The fixture loads the module for each test
 * inside a temporary HOME. Each test compares processor state bytes and normalized controller
 * values before and after saving, importing, refusing or mutating files.
 */
#include <memory>

#include "tools/host/plugin_host.h"
#include "preset_test_support.h"
#include "tests/support/bundle_messenger.h"
#include "presets/preset_file.h"

namespace {

using TessaroHost::HostApplication;
using TessaroHost::PluginInstance;
using TessaroHost::PluginModule;

// One plug-in instance of the built bundle with a preset session on its controller.
struct BundleRig
{
    // host is declared before instance and so already exists when instance takes it; created is
    // false if either create or prepare fails, and tests assert on it before using the rig.
    explicit BundleRig(PluginModule& module) : instance(module, host)
    {
        std::string error;
        created = instance.create(error) && instance.prepare(TessaroHost::InstanceOptions{}, error);
        EXPECT_TRUE(created) << error;
        // The session is given the messenger first, then the messenger learns of the session, the
        // same two-way link SessionRig makes.
        messenger = std::make_unique<BundleMessenger>(host, instance);
        session = std::make_unique<PresetSession>(messenger.get());
        messenger->session = session.get();
    }

    // The processor's saved state is an engine chunk, so tests hand it straight to
    // parseEngineChunk or compare it byte for byte.
    std::string processorState()
    {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(instance.getProcessorState(bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    // One normalized value per parameter ID, from 0 to kNumParameters − 1, read from the
    // controller.
    std::vector<double> controllerValues()
    {
        std::vector<double> values;
        for (int id = 0; id < kNumParameters; ++id)
            values.push_back(instance.controller()->getParamNormalized(id));
        return values;
    }

    HostApplication host;
    PluginInstance instance;
    bool created = false;
    std::unique_ptr<BundleMessenger> messenger;
    std::unique_ptr<PresetSession> session;
};

class PresetBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        module = PluginModule::load(TessaroHost::defaultBundlePath(), error);
        // A fatal failure in SetUp keeps the test body from running when the bundle cannot be
        // loaded.
        ASSERT_NE(module, nullptr) << "the built bundle is needed: " << error;
    }

    // Declared before module, so HOME already points at the temporary folder when SetUp loads the
    // bundle, and the module is released before HOME is restored.
    ScopedHome home; // the plug-in writes its settings into the home folder
    std::unique_ptr<PluginModule> module;
};

} // namespace

TEST_F(PresetBundle, SavedPresetRestoresEngineAndControllerAndTakesTheFileName)
{
    const std::string path = home.path() + "/Warm Pad.vstpreset";
    std::string saved;
    {
        // The source rig lives in its own scope, so its instance is gone before the file is
        // checked and another instance loads it.
        BundleRig source(*module);
        ASSERT_TRUE(source.created);
        for (int id : {0, 5, 12, 40, 100, 150})
            source.instance.queueParameter(id, 0.3125);
        source.instance.flushParameters();
        // Names the engine "Source" so the final check shows the loaded name comes from the file
        // name, not from the saved state.
        ASSERT_FALSE(source.messenger->send(TessaroMessage::Message::withBytes(TessaroMessage::Kind::ChangePresetName, "Source", 6)));
        saved = source.processorState();
        ASSERT_TRUE(source.session->writeVST3Preset(path));
    }
    // The file on disk must be exactly what buildVST3Preset makes from the processor state.
    EXPECT_EQ(readBytes(path), buildVST3Preset(saved));

    BundleRig target(*module);
    ASSERT_TRUE(target.created);
    ASSERT_TRUE(target.session->loadPreset(path));

    // Engine values must match exactly; controller values only within 1e-9.
    const EngineState expected = parseEngineChunk(saved.data(), saved.size());
    const std::string loaded = target.processorState();
    const EngineState state = parseEngineChunk(loaded.data(), loaded.size());
    ASSERT_EQ(state.count, kNumParameters);
    const std::vector<double> controller = target.controllerValues();
    for (int id = 0; id < kNumParameters; ++id)
    {
        EXPECT_EQ(state.values[id], expected.values[id]) << id;
        // The program parameter is never set from a state, and some IDs are engine-only.
        if (id != 181 && parameterTable()[id].kind != ParamKind::Unregistered)
        {
            EXPECT_NEAR(controller[id], expected.values[id], 1e-9) << id;
        }
    }
    EXPECT_EQ(state.nameString(), "Warm Pad");
}

TEST_F(PresetBundle, ImportsOlderProgramsAndBanks)
{
    // Each format gets its own seed, 0.5 or 0.75, and a fresh rig, so a value left from the first
    // import cannot pass the second.
    for (const std::string format : {"FPCh", "FBCh"})
    {
        const std::string chunk = sampleChunk("Imported", format == "FPCh" ? 0.5f : 0.75f);
        const std::string path = home.path() + "/old." + (format == "FPCh" ? "fxp" : "fxb");
        writeBytes(path, makeVST2Preset(chunk, format));

        BundleRig rig(*module);
        ASSERT_TRUE(rig.created);
        ASSERT_TRUE(rig.session->loadPreset(path)) << format;
        const EngineState expected = parseEngineChunk(chunk.data(), chunk.size());
        const std::string loaded = rig.processorState();
        const EngineState state = parseEngineChunk(loaded.data(), loaded.size());
        for (int id = 0; id < kNumParameters; ++id)
            EXPECT_EQ(state.values[id], expected.values[id]) << format << " " << id;
        EXPECT_EQ(state.nameString(), "Imported") << format;
    }
}

TEST_F(PresetBundle, RefusedFilesLeaveProcessorAndControllerAlone)
{
    const std::string chunk = sampleChunk("Bad");
    // The class ID in bytes 8 to 39 is replaced, and the bank's chunk size at offset 156 is set
    // near 2 GB in a far smaller file.
    std::string otherClass = buildVST3Preset(chunk);
    otherClass.replace(8, 32, "0123456789ABCDEF0123456789ABCDEF");
    std::string hugeChunk = makeVST2Preset(chunk, "FBCh");
    hugeChunk.replace(156, 4, big32(0x7FFFFFFFu));
    writeBytes(home.path() + "/other.vstpreset", otherClass);
    // Cutting at 1000 bytes ends the file inside the component chunk, which starts at byte 48 and
    // runs well past that point.
    writeBytes(home.path() + "/cut.vstpreset", buildVST3Preset(chunk).substr(0, 1000));
    writeBytes(home.path() + "/huge.fxb", hugeChunk);
    writeBytes(home.path() + "/foreign.fxp", makeVST2Preset(chunk, "FPCh", "abcd"));

    BundleRig rig(*module);
    ASSERT_TRUE(rig.created);
    const std::string before = rig.processorState();
    const std::vector<double> controllerBefore = rig.controllerValues();
    // All four loads use one rig, so each refusal is checked against the state from before the
    // first one.
    for (const std::string name : {"other.vstpreset", "cut.vstpreset", "huge.fxb", "foreign.fxp"})
    {
        EXPECT_FALSE(rig.session->loadPreset(home.path() + "/" + name)) << name;
        EXPECT_EQ(rig.processorState(), before) << name;
        EXPECT_EQ(rig.controllerValues(), controllerBefore) << name;
    }
}

// The plug-in itself under mutated files: every refusal leaves its state as it was, and
// whatever is accepted leaves processor and controller agreeing on every value.
TEST_F(PresetBundle, MutatedFilesNeverHalfLoad)
{
    const std::string chunk = sampleChunk("Fuzz", 0.5f);
    const struct
    {
        const char* name;
        std::string bytes;
        bool vst3;
    } seeds[] = {
        {"seed.vstpreset", buildVST3Preset(chunk), true},
        {"seed.fxp", makeVST2Preset(chunk, "FPCh"), false},
        {"seed.fxb", makeVST2Preset(chunk, "FBCh"), false},
    };
    // One rig for every load, so anything a half-finished load left behind would show up in later
    // rounds.
    BundleRig rig(*module);
    ASSERT_TRUE(rig.created);
    // A fixed seed gives the same 450 mutated files on every run, so a failure can be replayed
    // from its round and file name.
    std::mt19937 random(1213u);
    int accepted = 0;
    for (int round = 0; round < 150; ++round)
    {
        for (const auto& seed : seeds)
        {
            const std::string path = home.path() + "/" + seed.name;
            writeBytes(path, mutatePresetBytes(seed.bytes, seed.vst3, random));
            const std::string before = rig.processorState();
            // A refusal must leave the processor state byte for byte as it was just before this
            // load.
            if (!rig.session->loadPreset(path))
            {
                ASSERT_EQ(rig.processorState(), before) << seed.name << " round " << round;
                continue;
            }
            ++accepted;
            const std::string after = rig.processorState();
            const EngineState state = parseEngineChunk(after.data(), after.size());
            const std::vector<double> controller = rig.controllerValues();
            // After an accepted load the controller must agree with the processor state, skipping
            // the same IDs as the first test.
            for (int id = 0; id < kNumParameters; ++id)
            {
                if (id != 181 && parameterTable()[id].kind != ParamKind::Unregistered)
                {
                    ASSERT_NEAR(controller[id], state.values[id], 1e-6) << seed.name << " id " << id;
                }
            }
        }
    }
    // Guards against mutations so harsh that the accept path is never exercised: more than 20 of
    // the 450 files must load.
    EXPECT_GT(accepted, 20);
}
