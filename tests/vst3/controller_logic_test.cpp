// The controller, the wrapper and the listeners linked directly, with a stand-in editor.
#include <fstream>
#include <sys/stat.h>

#include "test_support.h"
#include "vst3/host_name.h"
#include "vst3/messages.h"
#include "vst3/parameter_listener.h"
#include "vst3/plugin_wrapper.h"
#include "vst3/tessaro.h"
#include "vst3/tessaro_controller.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Records every call the controller forwards to an editor, so that tests can read what an open
// editor would have been shown.
struct FakeEditor : EditorLink
{
    // Returns `acceptHidden`, which lets a test make the editor refuse a hidden value.
    bool setHiddenParameter(int32_t index, double value) override
    {
        hidden.emplace_back(index, value);
        return acceptHidden;
    }
    void setParameter(int32_t id, double value) override { parameters.emplace_back(id, value); }
    void processOscilloscope(const int8_t* bytes, int32_t size, int32_t flag) override
    {
        scope.assign(bytes, bytes + size);
        scopeFlag = flag;
        ++scopeCalls;
    }
    // Reads exactly two levels, one per channel.
    void processMasterVumeter(const float* levels) override
    {
        meters[0] = levels[0];
        meters[1] = levels[1];
    }
    void updateSequencer(int32_t step) override { steps.push_back(step); }
    void updateLooper(int32_t slice) override { slices.push_back(slice); }
    // Returns true only when the name differs from the one already shown. The preset-name test
    // expects a repeated name to cause no new host restart.
    bool updatePresetName(const std::string& name) override
    {
        const bool changed = name != shownName;
        shownName = name;
        return changed;
    }
    void setCurrentPresetIndex(int32_t index) override { presetIndex = index; }
    void copyComponentChunk(const void* data, int32_t size) override
    {
        chunk.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }

    // Each recorder starts empty or at -1, so a test can tell whether a call arrived at all.
    bool acceptHidden = true;
    std::vector<std::pair<int32_t, double>> hidden;
    std::vector<std::pair<int32_t, double>> parameters;
    std::vector<int8_t> scope;
    int32_t scopeFlag = -1;
    int scopeCalls = 0;
    float meters[2] = {-1, -1};
    std::vector<int32_t> steps, slices;
    std::string shownName;
    int32_t presetIndex = -1;
    std::vector<uint8_t> chunk;
};

// A controller and a processor linked into this program, connected directly.
struct Pair
{
    // Both parts are initialized with the same host, the controller gets the recording handler,
    // and the two are connected in both directions before any test runs.
    explicit Pair(const std::string& hostName = "Tessaro Test Host") : host(hostName)
    {
        controller = new TessaroController;
        processor = new Tessaro;
        EXPECT_EQ(controller->initialize(&host), kResultOk);
        EXPECT_EQ(processor->initialize(&host), kResultOk);
        controller->setComponentHandler(&handler);
        processor->connect(controller);
        controller->connect(processor);
    }
    // Tears down in the reverse order of the constructor: disconnect, drop the handler, terminate,
    // and release last.
    ~Pair()
    {
        processor->disconnect(controller);
        controller->disconnect(processor);
        controller->setComponentHandler(nullptr);
        controller->terminate();
        processor->terminate();
        controller->release();
        processor->release();
    }

    TessaroHost::HostApplication host;
    TessaroHost::ComponentHandler handler;
    TessaroController* controller;
    Tessaro* processor;
};

} // namespace

TEST(ControllerLogic, ProcessorMessagesReachTheOpenEditorOnly)
{
    Pair pair;
    FakeEditor editor;
    PluginWrapper wrapper(pair.controller);

    // Closed editor: nothing arrives.
    wrapper.sendIntMessage(TessaroMessage::kStatusTick, 1);
    EXPECT_EQ(editor.scopeCalls, 0);

    // Until this point the controller had no editor, so the status tick above delivered nothing.
    pair.controller->setEditor(&editor);
    // Each block is 256 samples at 44100 Hz.
    ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
    pair.processor->setupProcessing(setup);
    pair.processor->setActive(true);
    // Input and output share the same buffers, filled with a constant 0.5.
    std::vector<float> l(256, 0.5f), r(256, 0.5f);
    float* ch[2] = {l.data(), r.data()};
    AudioBusBuffers in, out;
    in.numChannels = out.numChannels = 2;
    in.channelBuffers32 = out.channelBuffers32 = ch;
    ProcessData data;
    data.numSamples = 256;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    pair.processor->process(data);

    // After one processed block the tick delivers the block's 256 scope bytes with flag 0, and a
    // left meter above 0 and no higher than the input level 0.5.
    wrapper.sendIntMessage(TessaroMessage::kStatusTick, 1);
    EXPECT_EQ(editor.scopeCalls, 1);
    EXPECT_EQ(editor.scope.size(), 256u);
    EXPECT_EQ(editor.scopeFlag, 0);
    EXPECT_GT(editor.meters[0], 0.0f);
    EXPECT_LE(editor.meters[0], 0.5f);

    wrapper.sendIntMessage(TessaroMessage::kGetPresetName, 1);
    EXPECT_EQ(editor.shownName, "Default");
    const std::string name = "Lead 2";
    pair.handler.restarts.clear();
    // A new name must reach the editor, rename program 0 of list 181, and ask the host for exactly
    // one kParamValuesChanged restart.
    wrapper.sendBinaryMessage(TessaroMessage::kChangePresetName, name.data(), static_cast<uint32_t>(name.size()));
    EXPECT_EQ(editor.shownName, "Lead 2");
    String128 program{};
    pair.controller->getProgramName(181, 0, program);
    EXPECT_EQ(toUtf8(program), "Lead 2");
    EXPECT_EQ(pair.handler.restarts, std::vector<int32>{kParamValuesChanged});
    // The same name again changes nothing the host needs to hear about.
    wrapper.sendIntMessage(TessaroMessage::kGetPresetName, 1);
    EXPECT_EQ(pair.handler.restarts.size(), 1u);

    // The saved index, 4, is what a later request sends back to the editor.
    wrapper.sendIntMessage(TessaroMessage::kSaveCurrentPresetIndex, 4);
    wrapper.sendIntMessage(TessaroMessage::kGetCurrentPresetIndex, 1);
    EXPECT_EQ(editor.presetIndex, 4);

    wrapper.sendIntMessage(TessaroMessage::kGetChunk, 1);
    // 1495 is 8 + 8 × 185 = 1488 bytes of header and values, plus 7 bytes of name data.
    EXPECT_EQ(editor.chunk.size(), 1495u);
    EXPECT_EQ(chunkName(editor.chunk), "Lead 2");

    // Once the editor is unlinked, ticks reach it no more.
    pair.controller->setEditor(nullptr);
    wrapper.sendIntMessage(TessaroMessage::kStatusTick, 1);
    EXPECT_EQ(editor.scopeCalls, 1);
    pair.processor->setActive(false);
}

TEST(ControllerLogic, TransportIsCopiedFromTheProcessContext)
{
    Pair pair;
    ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
    pair.processor->setupProcessing(setup);
    pair.processor->setActive(true);
    // A reference into the engine, so every check below sees the values left by the latest process
    // call.
    const TransportRecord& t = pair.processor->getEngine().transport();

    struct Case
    {
        const char* name;
        uint32 state;
        double tempo;
        double expectedTempo;
        double expectedSamplesPerBeat;
        bool playing;
    };
    // samplesPerBeat is 48000 × 60 / tempo. At 90 that gives 32000. Without the tempo flag the
    // tempo reads 120, giving 24000. A zero tempo is kept as 0 and gives 22050. `playing` follows
    // the kPlaying flag alone.
    const Case cases[] = {
        {"tempo valid and playing", ProcessContext::kTempoValid | ProcessContext::kPlaying, 90.0, 90.0, 32000.0, true},
        {"no tempo flag", ProcessContext::kPlaying, 90.0, 120.0, 24000.0, true},
        {"tempo zero", ProcessContext::kTempoValid, 0.0, 0.0, 22050.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProcessContext context{};
        // The music-time and cycle flags are set in every case. The bar-position flag never is, so
        // `barPositionMusic` must read 0.
        context.state = c.state | ProcessContext::kProjectTimeMusicValid | ProcessContext::kCycleActive;
        context.tempo = c.tempo;
        context.sampleRate = 48000.0;
        context.timeSigNumerator = 3;
        context.timeSigDenominator = 8;
        context.projectTimeSamples = 12345;
        context.continousTimeSamples = 678;
        context.systemTime = 42;
        context.projectTimeMusic = 7.5;
        context.barPositionMusic = 6.0; // flag not set: reads 0
        context.cycleStartMusic = 4.0;
        context.cycleEndMusic = 8.0;
        ProcessData data;
        data.numSamples = 0;
        data.processContext = &context;
        // Zero samples, so only the context is copied and no audio is touched.
        pair.processor->process(data);
        EXPECT_TRUE(t.contextValid);
        EXPECT_EQ(t.transportPlaying, c.playing);
        EXPECT_TRUE(t.cycleActive);
        EXPECT_TRUE(t.projectTimeMusicValid);
        EXPECT_FALSE(t.barPositionValid);
        EXPECT_EQ(t.tempo, c.expectedTempo);
        EXPECT_EQ(t.samplesPerBeat, c.expectedSamplesPerBeat);
        EXPECT_EQ(t.timeSigNumerator, 3.0);
        EXPECT_EQ(t.timeSigDenominator, 8.0);
        EXPECT_EQ(t.projectTimeSamples, 12345);
        EXPECT_EQ(t.continuousTimeSamples, 678);
        EXPECT_EQ(t.systemTime, 42);
        EXPECT_EQ(t.projectTimeMusic, 7.5);
        EXPECT_EQ(t.barPositionMusic, 0.0);
        EXPECT_EQ(t.sampleRate, 48000.0);
        EXPECT_EQ(t.cycleStartMusic, 4.0);
        EXPECT_EQ(t.cycleEndMusic, 8.0);
    }

    // A block without a context keeps the last values.
    ProcessData data;
    // No context this time: the tempo stays 0 from the last case and the position stays 12345.
    data.numSamples = 0;
    pair.processor->process(data);
    EXPECT_EQ(t.tempo, 0.0);
    EXPECT_EQ(t.projectTimeSamples, 12345);
    pair.processor->setActive(false);
}

TEST(ControllerLogic, BypassDoesNotRunTheEngine)
{
    Pair pair;
    ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
    pair.processor->setupProcessing(setup);
    pair.processor->setActive(true);
    // Parameter 182 set to 1 is the bypass this test turns on.
    pair.processor->getEngine().setParameter(182, 1.0);
    std::vector<float> l(128, 0.9f), r(128, 0.9f), ol(128), orr(128);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    outBus.channelBuffers32 = out;
    ProcessData data;
    data.numSamples = 128;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    pair.processor->process(data);
    int8_t scope[16];
    // With the engine skipped, no scope bytes and no peak were gathered, and the output is a plain
    // copy of the input.
    const TessaroFX::Status status = pair.processor->getEngine().takeStatus(scope, 16);
    EXPECT_EQ(status.scopeCount, 0);
    EXPECT_EQ(status.peaks[0], 0.0f);
    EXPECT_EQ(ol, l);
    pair.processor->setActive(false);
}

TEST(ControllerLogic, WrapperParametersAndHiddenValues)
{
    Pair pair;
    FakeEditor editor;
    PluginWrapper wrapper(pair.controller);
    PluginWrapper empty(nullptr);

    // An accepted value is stored and reported to the component handler as one edit with id 0 and
    // value 0.25.
    EXPECT_TRUE(wrapper.setParameterAutomated(0, 0.25));
    EXPECT_EQ(wrapper.getParameter(0), 0.25);
    ASSERT_EQ(pair.handler.edits.size(), 1u);
    EXPECT_EQ(pair.handler.edits[0].id, 0u);
    EXPECT_EQ(pair.handler.edits[0].value, 0.25);
    EXPECT_FALSE(wrapper.setParameterAutomated(31, 0.5)); // not a controller parameter
    // NaN is refused.
    EXPECT_FALSE(wrapper.setParameterAutomated(0, std::nan("")));

    // Hidden value 0 starts at 0.2. Indices 1 and -1 read 0.
    EXPECT_EQ(wrapper.getHiddenParameter(0), 0.2);
    EXPECT_EQ(wrapper.getHiddenParameter(1), 0.0);
    EXPECT_EQ(wrapper.getHiddenParameter(-1), 0.0);
    EXPECT_TRUE(wrapper.setHiddenParameter(0, 0.6)); // stored even without an editor
    EXPECT_EQ(wrapper.getHiddenParameter(0), 0.6);
    // Only values in [0, 1] are stored, and only at index 0. A refused call leaves 0.6 in place.
    EXPECT_FALSE(wrapper.setHiddenParameter(0, 1.5));
    EXPECT_FALSE(wrapper.setHiddenParameter(1, 0.5));
    EXPECT_FALSE(wrapper.setHiddenParameter(0, std::nan("")));
    EXPECT_EQ(wrapper.getHiddenParameter(0), 0.6);

    pair.controller->setEditor(&editor);
    // With an editor linked the value is passed on as well. setHiddenParamNormalized then returns
    // the editor's answer, and returns kResultFalse when no editor is linked.
    EXPECT_TRUE(wrapper.setHiddenParameter(0, 1.0));
    EXPECT_EQ(editor.hidden, (std::vector<std::pair<int32_t, double>>{{0, 1.0}}));
    EXPECT_EQ(pair.controller->setHiddenParamNormalized(0, 0.4), kResultOk);
    editor.acceptHidden = false;
    EXPECT_EQ(pair.controller->setHiddenParamNormalized(0, 0.4), kResultFalse);
    pair.controller->setEditor(nullptr);
    EXPECT_EQ(pair.controller->setHiddenParamNormalized(0, 0.4), kResultFalse);

    // A wrapper around no controller returns defaults and ignores messages without failing.
    EXPECT_EQ(empty.getParameter(0), 0.0);
    EXPECT_FALSE(empty.setParameterAutomated(0, 0.5));
    EXPECT_EQ(empty.getHostName(), "");
    EXPECT_FALSE(empty.setHiddenParameter(0, 0.5));
    EXPECT_EQ(empty.getHiddenParameter(0), 0.0);
    empty.sendIntMessage("linuxtimer", 1);
    empty.sendBinaryMessage("AudioData", nullptr, 0);

    // The controller's own state carries the hidden value.
    TestStream stream;
    // The double at byte offset 16 of the controller state holds hidden value 0.
    pair.controller->getState(&stream);
    EXPECT_EQ(readDouble(stream.data, 16), 1.0);
}

TEST(ControllerLogic, ParameterListenerFollowsEveryChangeWhileLinked)
{
    Pair pair;
    FakeEditor editor;
    ParameterListener listener;
    // Ids without a parameter object are skipped.
    for (ParamID id = 0; id < 185; ++id)
        if (Parameter* p = pair.controller->getParameterObject(id))
            p->addDependent(&listener);

    // The listener only forwards changes while it has an editor.
    pair.controller->setParamNormalized(44, 0.3);
    EXPECT_TRUE(editor.parameters.empty()); // no editor linked

    listener.editor = &editor;
    pair.controller->setParamNormalized(44, 0.7);
    std::vector<uint8_t> chunk = makeChunk(std::vector<double>(185, 0.125), "");
    TestStream stream(chunk);
    pair.controller->setComponentState(&stream);
    ASSERT_FALSE(editor.parameters.empty());
    // The first change seen is the direct set of 44 to 0.7. The component state then pushes its
    // 0.125 values, id 160 among them.
    EXPECT_EQ(editor.parameters.front(), (std::pair<int32_t, double>{44, 0.7}));
    bool sawStep = false;
    for (const auto& [id, value] : editor.parameters)
        sawStep |= id == 160 && value == 0.125;
    EXPECT_TRUE(sawStep);

    // Other messages and objects are ignored.
    const size_t count = editor.parameters.size();
    // Only kChanged from a parameter is forwarded. kWillChange, other objects and null are
    // ignored.
    listener.update(pair.controller->getParameterObject(0), IDependent::kWillChange);
    listener.update(&pair.host, IDependent::kChanged);
    listener.update(nullptr, IDependent::kChanged);
    EXPECT_EQ(editor.parameters.size(), count);

    for (ParamID id = 0; id < 185; ++id)
        if (Parameter* p = pair.controller->getParameterObject(id))
            p->removeDependent(&listener);
}

TEST(ControllerLogic, HostNamesAndTheSizingRule)
{
    struct Case
    {
        const char* name;
        bool renoise;
    };
    // The match ignores case and accepts "renoise" anywhere in the name. "AudioPluginServer64"
    // counts, with or without ".exe", while "AudioPluginServer32" does not.
    const Case cases[] = {{"Renoise", true},          {"RENOISE 3.4", true}, {"my renoise build", true},
                          {"AudioPluginServer64", true}, {"audiopluginserver64.exe", true},
                          {"Ardour", false},           {"", false},           {"AudioPluginServer32", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isRenoise(c.name), c.renoise);
        Pair pair(c.name);
        EXPECT_EQ(PluginWrapper(pair.controller).getHostName(), c.name);
    }
    // Without a host object the name is empty.
    EXPECT_EQ(hostApplicationName(nullptr), "");
}

TEST(ControllerLogic, KnobModeIsForcedLinear)
{
    Pair pair;
    // Whatever mode is requested, the controller accepts it and leaves the host knob mode linear.
    for (KnobMode mode : {kCircularMode, kRelativCircularMode, kLinearMode})
    {
        EXPECT_EQ(pair.controller->setKnobMode(mode), kResultOk);
        EXPECT_EQ(EditController::getHostKnobMode(), kLinearMode);
    }
}

TEST(ControllerLogic, EditorSizeComesFromTheSettingsFile)
{
    struct Case
    {
        const char* file;
        double size;
    };
    // The Resize value under [Plugin] sets hidden value 0. Missing, empty or out-of-range values
    // give the default 0.2, as with 1.5, -0.5 and 2, while "abc" gives 0.0.
    const Case cases[] = {
        {nullptr, 0.2},
        {"[Plugin]\nResize=0.6\n", 0.6},
        {"[Plugin]\nResize=1.5\n", 0.2},
        {"[Plugin]\nResize=-0.5\n", 0.2},
        {"[Plugin]\nResize=2\n", 0.2},
        {"[Plugin]\nResize=0.4\n", 0.4},
        {"[Plugin]\nResize=\n", 0.2},
        {"[Plugin]\nResize=abc\n", 0.0},
        {"[Other]\nResize=0.9\n", 0.2},
        {"garbage without sections", 0.2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file ? c.file : "no file");
        // Each case runs under a fresh home directory, so no settings file is left over from an
        // earlier case.
        TemporaryHome home;
        if (c.file)
        {
            mkdir((home.path + "/.corvane").c_str(), 0775);
            mkdir((home.path + "/.corvane/Tessaro").c_str(), 0775);
            // The settings file is written before the Pair is built, so the controller can read it
            // during initialize.
            std::ofstream(home.path + "/.corvane/Tessaro/TessaroFX.conf") << c.file;
        }
        Pair pair;
        EXPECT_DOUBLE_EQ(pair.controller->hiddenParameters.getParamValue(0), c.size);
    }
}

TEST(ControllerLogic, CreatingAnInstanceMakesTheSettingsFolderButNoFile)
{
    TemporaryHome home;
    {
        // Creating and destroying a plugin instance must leave the settings folder in place but
        // write no settings file.
        Instance plugin;
    }
    struct stat info{};
    EXPECT_EQ(stat((home.path + "/.corvane/Tessaro").c_str(), &info), 0);
    EXPECT_NE(stat((home.path + "/.corvane/Tessaro/TessaroFX.conf").c_str(), &info), 0);
}

TEST(ControllerLogic, ReceiveTextIsEchoedToStandardError)
{
    Pair pair;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pair.controller->receiveText("hello"), kResultOk);
    // The controller echoes the text with a fixed prefix and newline. The processor accepts text
    // without echoing it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[AGainController] received: hello\n");
    EXPECT_EQ(pair.processor->receiveText("ignored"), kResultOk);
}

// Processor, controller and an open editor take or refuse every chunk alike, and afterwards
// show the same value for every parameter: cut at every field boundary, or damaged.
TEST(ControllerLogic, ProcessorControllerAndEditorAgreeOnEveryChunkTheyAreGiven)
{
    // Builds 185 values of ((id + salt) × 37 mod 101) / 100, rounded to float; salt 0 gives id 3
    // the value 111 mod 101 / 100 = 0.1. Values 1-4 are then replaced by effect numbers divided by
    // 18, so salt 0 sets them to 1, 10, 0 and 16 over 18.
    auto valuesOf = [](int salt) {
        std::vector<double> values(185);
        for (int id = 0; id < 185; ++id)
            values[id] = static_cast<float>(((id + salt) * 37 % 101) / 100.0);
        const int effects[] = {1 + salt, 10 + salt, 0, 16 - salt};
        for (int slot = 0; slot < 4; ++slot)
            values[1 + slot] = static_cast<float>(effects[slot] / 18.0);
        return values;
    };
    const auto base = makeChunk(valuesOf(0), "Base");
    const auto otherValues = valuesOf(1);
    const auto other = makeChunk(otherValues, "Other");

    struct Case
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    // Cuts inside the header, at every 8-byte value boundary from 8 up to 1488, and at 1489 and
    // 1492 past the values.
    std::vector<size_t> cuts = {0, 3, 4, 7};
    for (size_t p = 8; p <= 8 + 8 * 185; p += 8)
        cuts.push_back(p);
    for (size_t p : {1489u, 1492u})
        cuts.push_back(p);
    for (size_t p : cuts)
        cases.push_back({"cut at " + std::to_string(p), std::vector<uint8_t>(other.begin(), other.begin() + p)});
    // Each damaged case is a full copy of `other` with one change applied.
    auto damaged = [&](const std::string& name, auto change) {
        auto bytes = other;
        change(bytes);
        cases.push_back({name, bytes});
    };
    // Value `id` sits at byte 8 + 8 × id, after the 8-byte header.
    auto putDouble = [](std::vector<uint8_t>& bytes, int id, double v) { std::memcpy(&bytes[8 + 8 * id], &v, 8); };
    damaged("version 2", [](auto& b) { b[0] = 2; });
    damaged("version 0", [](auto& b) { b[0] = 0; });
    damaged("NaN value", [&](auto& b) { putDouble(b, 60, std::nan("")); });
    damaged("host value above 1", [&](auto& b) { putDouble(b, 44, 1.5); });
    damaged("host value below 0", [&](auto& b) { putDouble(b, 0, -1e-9); });
    // Byte 1488 follows the last value; 0x90 there is the negative name length the case is named
    // for.
    damaged("name length negative", [](auto& b) { b[8 + 8 * 185] = 0x90; });
    // The optional third argument overrides the value count written into the chunk.
    cases.push_back({"count -4", makeChunk(otherValues, "", -4)});
    cases.push_back({"count 0", makeChunk({}, "")});
    cases.push_back({"count 3", makeChunk({otherValues.begin(), otherValues.begin() + 3}, "")});
    cases.push_back({"count 300 with 185 values", makeChunk(otherValues, "Long", 300)});
    auto longer = otherValues;
    longer.resize(190, 0.5);
    cases.push_back({"count 190", makeChunk(longer, "")});
    cases.push_back({"whole", other});

    Pair pair;
    FakeEditor editor;
    ParameterListener listener;
    listener.editor = &editor;
    std::vector<ParamID> ids;
    for (ParamID id = 0; id < 185; ++id)
        if (Parameter* p = pair.controller->getParameterObject(id))
        {
            p->addDependent(&listener);
            if (id != TessaroController::kProgramListId) // the controller never takes it from a state
                ids.push_back(id);
        }
    std::vector<double> shown(185);
    for (ParamID id : ids)
        shown[id] = pair.controller->getParamNormalized(id); // what the editor showed on opening
    // Applies every forwarded parameter change to `shown`, so it mirrors what an open editor would
    // now display.
    auto editorCatchesUp = [&] {
        for (const auto& [id, value] : editor.parameters)
            shown[static_cast<size_t>(id)] = value;
        editor.parameters.clear();
    };
    // Processor and controller each read their own stream over the same bytes. Their results must
    // match, and the editor then catches up.
    auto give = [&](const std::vector<uint8_t>& bytes) {
        TestStream toProcessor(bytes), toController(bytes);
        const tresult processorResult = pair.processor->setState(&toProcessor);
        EXPECT_EQ(pair.controller->setComponentState(&toController), processorResult);
        editorCatchesUp();
        return processorResult;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from `base`, so a refused chunk must leave the base values in place
        // everywhere.
        ASSERT_EQ(give(base), kResultOk);
        const tresult result = give(c.bytes);
        TestStream saved;
        ASSERT_EQ(pair.processor->getState(&saved), kResultOk);
        for (ParamID id : ids)
        {
            // The processor's saved state is the reference; both the controller's values and the
            // editor's must equal it for every id.
            const double played = chunkValue(saved.data, static_cast<int>(id));
            ASSERT_EQ(pair.controller->getParamNormalized(id), played) << id << (result == kResultOk ? " taken" : " refused");
            ASSERT_EQ(shown[id], played) << id;
        }
    }
    for (ParamID id = 0; id < 185; ++id)
        if (Parameter* p = pair.controller->getParameterObject(id))
            p->removeDependent(&listener);
}
