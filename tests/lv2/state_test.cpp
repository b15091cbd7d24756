// State through LV2: the engine chunk and the hidden values, saved and restored through
// lilv's state API and through the state interface as hosts call it; interchangeable with
// the VST3 component state and a .vstpreset's chunk.
#include <atomic>
#include <cstdlib>
#include <thread>
#include <memory>
#include <set>

#include <lv2/atom/atom.h>

#include "engine/engine_state.h"
#include "instance/hidden_parameters.h"
#include "lv2_test_support.h"
#include "presets/preset_file.h"

namespace
{

// State keys, both under the plug-in's URI prefix.
const std::string kChunkKey = std::string(TessaroLv2::kUriPrefix) + "chunk";
const std::string kHiddenKey = std::string(TessaroLv2::kUriPrefix) + "hidden";

// Frees lilv states held by StatePtr when they go out of scope.
struct StateFree
{
    void operator()(LilvState* state) const { lilv_state_free(state); }
};
using StatePtr = std::unique_ptr<LilvState, StateFree>;

// The type can be overridden to check that a chunk of the wrong atom type is refused.
Lv2Test::Property chunkProperty(const std::string& bytes, const char* type = LV2_ATOM__Chunk)
{
    return {kChunkKey, type, bytes};
}

// Builds an atom Vector body: the header gives the child size and type, then the values follow.
// For {0.6} that is an 8-byte header plus one 8-byte double. The child size stays sizeof(double)
// even when childType names another type, so only the type is wrong.
Lv2Test::Property hiddenProperty(std::vector<double> values, const char* childType = LV2_ATOM__Double)
{
    LV2_Atom_Vector_Body body{sizeof(double), Lv2Test::urids().map(childType)};
    std::string bytes(reinterpret_cast<const char*>(&body), sizeof body);
    bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
    return {kHiddenKey, LV2_ATOM__Vector, bytes};
}

std::string toString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A state no fresh engine has: four slots, odd values, a name.
std::vector<uint8_t> distinctiveChunk()
{
    // The unqualified Instance is the VST3 test instance, not Lv2Test::Instance; its state is the
    // source the LV2 side must match.
    Instance vst3;
    vst3.instance.queueParameter(kFx1Id, effectValue(kDelay));
    vst3.instance.queueParameter(kFx1Id + 1, effectValue(kReverb));
    vst3.instance.queueParameter(kFx1Id + 2, effectValue(kGater));
    vst3.instance.queueParameter(kDelayTime, 0.25);
    vst3.instance.queueParameter(kRev3Size, 0.125);
    vst3.instance.queueParameter(kMasterVol, 0.75);
    vst3.instance.queueParameter(kStepValue1 + 1, 0.5);
    // The run lets the queued parameter changes reach the processor before the name is set and the
    // state is read.
    vst3.run(1, 64);
    const std::string name = "Lead 2";
    vst3.instance.sendToProcessor("BinaryMessage", "changepresetname", name.data(), static_cast<uint32_t>(name.size()));
    return vst3.state();
}

// Renders the same input through a VST3 and an LV2 instance that hold the same state.
void expectSameSound(const std::vector<uint8_t>& vst3State, Lv2Test::Instance& lv2)
{
    // Feeds both instances 4096 frames in eight blocks of 512 and requires outputs equal to the
    // bit.
    Instance vst3;
    ASSERT_EQ(vst3.instance.setProcessorState(vst3State), Steinberg::kResultOk);
    const Signal in(4096, 48000.0);
    std::vector<float> vl(4096), vr(4096), ll(4096), lr(4096);
    for (size_t at = 0; at < 4096; at += 512)
    {
        float* inputs[2] = {const_cast<float*>(in.left.data() + at), const_cast<float*>(in.right.data() + at)};
        float* outputs[2] = {vl.data() + at, vr.data() + at};
        vst3.instance.processBlock(inputs, outputs, 512);
        if (at == 0)
            lv2.queuePosition({0.0f, 120.0f, 0, 0.0f, 0.0, 4.0f, 4, 0});
        lv2.run(in.left.data() + at, in.right.data() + at, ll.data() + at, lr.data() + at, 512);
    }
    EXPECT_EQ(firstDifference(vl, ll), -1);
    EXPECT_EQ(firstDifference(vr, lr), -1);
}

} // namespace

TEST(Lv2State, RoundTripThroughLilvStateApi)
{
    // Its state is built from the VST3 chunk plus an editor size of 0.6 in the hidden property.
    Lv2Test::Instance a;
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(Lv2Test::restoreProperties(a, {chunkProperty(toString(distinctiveChunk())), hiddenProperty({0.6})}),
              LV2_STATE_SUCCESS);
    std::vector<float> silence(64), out(64);
    a.run(silence.data(), silence.data(), out.data(), out.data(), 64);
    ASSERT_TRUE(a.setControl("mastervol", 0.5f));
    // This second run lets the new mastervol value, set between runs, reach the engine, so the
    // saved chunk should hold 0.5.
    a.run(silence.data(), silence.data(), out.data(), out.data(), 64);

    StatePtr saved(a.saveState());
    ASSERT_TRUE(saved);
    // The state is serialized to text and parsed back, so the round trip includes lilv's own
    // format.
    char* text = lilv_state_to_string(Lv2Test::world(), Lv2Test::urids().mapFeature(), Lv2Test::urids().unmapFeature(),
                                      saved.get(), "urn:corvane:tessaro:test-state", nullptr);
    ASSERT_NE(text, nullptr);
    StatePtr loaded(lilv_state_new_from_string(Lv2Test::world(), Lv2Test::urids().mapFeature(), text));
    lilv_free(text);
    ASSERT_TRUE(loaded);

    Lv2Test::Instance b;
    // b gets no direct restore of its own, only lilv's, which sets its ports and properties; the
    // run then applies them before the chunk is read.
    b.restoreState(loaded.get());
    b.run(silence.data(), silence.data(), out.data(), out.data(), 64);
    const std::string chunk = b.savedChunk();
    EXPECT_EQ(chunk, a.savedChunk());
    EXPECT_EQ(chunkName(std::vector<uint8_t>(chunk.begin(), chunk.end())), "Lead 2");
    EXPECT_EQ(chunkValue(std::vector<uint8_t>(chunk.begin(), chunk.end()), kMasterVol), 0.5);
    for (const std::string& symbol : a.controlSymbols())
        EXPECT_EQ(b.control(symbol), a.control(symbol)) << symbol;
    StatePtr again(b.saveState());
    // Saving b again must give a state equal to a's, port values included.
    EXPECT_TRUE(lilv_state_equals(saved.get(), again.get()));
}

TEST(Lv2State, Vst3ChunkAndPresetFileAndLv2StateAreInterchangeable)
{
    // The chunk is wrapped in a preset file and parsed out again, so the LV2 restore is given the
    // preset's component state.
    const std::vector<uint8_t> vst3Chunk = distinctiveChunk();
    VST3PresetContents preset;
    ASSERT_TRUE(parseVST3Preset(buildVST3Preset(toString(vst3Chunk)), preset));

    Lv2Test::Instance lv2;
    ASSERT_EQ(Lv2Test::restoreProperties(lv2, {chunkProperty(preset.componentState)}), LV2_STATE_SUCCESS);
    const std::string lv2Chunk = lv2.savedChunk();
    EXPECT_EQ(lv2Chunk, toString(vst3Chunk));
    expectSameSound(vst3Chunk, lv2);

    // And back: the LV2 state restores a VST3 instance to the same bytes.
    Instance vst3;
    ASSERT_EQ(vst3.instance.setProcessorState(std::vector<uint8_t>(lv2Chunk.begin(), lv2Chunk.end())),
              Steinberg::kResultOk);
    EXPECT_EQ(toString(vst3.state()), lv2Chunk);
}

TEST(Lv2State, DamagedStatesAreRefusedWithNothingApplied)
{
    const std::string good = toString(distinctiveChunk());
    // 185 values of 0.5; chunkWith changes one of them in a copy, so each damaged chunk differs
    // from a valid one in a single value.
    std::vector<double> values(185, 0.5);
    auto chunkWith = [&values](int id, double v)
    {
        std::vector<double> copy = values;
        copy[static_cast<size_t>(id)] = v;
        return toString(makeChunk(copy, "Bad"));
    };
    const struct
    {
        const char* name;
        std::vector<Lv2Test::Property> properties;
        LV2_State_Status status;
    } cases[] = {
        {"no chunk", {hiddenProperty({0.5})}, LV2_STATE_ERR_NO_PROPERTY},
        {"empty chunk", {chunkProperty("")}, LV2_STATE_ERR_BAD_TYPE},
        {"chunk of another type", {chunkProperty(good, LV2_ATOM__String)}, LV2_STATE_ERR_BAD_TYPE},
        {"chunk larger than any of ours", {chunkProperty(good + std::string(70000, '\0'))}, LV2_STATE_ERR_BAD_TYPE},
        {"not a number", {chunkProperty(chunkWith(10, std::nan("")))}, LV2_STATE_ERR_BAD_TYPE},
        {"infinite", {chunkProperty(chunkWith(178, INFINITY))}, LV2_STATE_ERR_BAD_TYPE},
        {"beyond single precision", {chunkProperty(chunkWith(42, 1e300))}, LV2_STATE_ERR_BAD_TYPE},
        {"a host-visible value beyond 1", {chunkProperty(chunkWith(kMasterVol, 2.0))}, LV2_STATE_ERR_BAD_TYPE},
        {"editor size out of range",
         {chunkProperty(toString(makeChunk(values, "Bad"))), hiddenProperty({1.5})},
         LV2_STATE_ERR_BAD_TYPE},
        {"editor size of another type",
         {chunkProperty(toString(makeChunk(values, "Bad"))), hiddenProperty({0.5}, LV2_ATOM__Float)},
         LV2_STATE_ERR_BAD_TYPE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh instance, first given the good state with editor size 0.4, so any
        // change from the damaged restore would show.
        Lv2Test::Instance lv2;
        ASSERT_EQ(Lv2Test::restoreProperties(lv2, {chunkProperty(good), hiddenProperty({0.4})}), LV2_STATE_SUCCESS);
        EXPECT_EQ(Lv2Test::restoreProperties(lv2, c.properties), c.status);
        std::vector<float> silence(64), out(64);
        lv2.run(silence.data(), silence.data(), out.data(), out.data(), 64);
        // The run comes before the check, so a change applied only in the audio thread would also
        // be caught.
        EXPECT_EQ(lv2.savedChunk(), good);
        // The editor size the good state gave is still what the instance saves.
        const LV2_URID hiddenKey = Lv2Test::urids().map(kHiddenKey.c_str());
        struct Sink
        {
            LV2_URID key;
            // -1 stays if the plug-in stores no hidden value, which the expectation then catches.
            double value = -1.0;
        } sink{hiddenKey};
        const auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
        {
            auto* s = static_cast<Sink*>(handle);
            // The size check keeps the copy inside the stored value; the first double follows the
            // vector header.
            if (key == s->key && size >= sizeof(LV2_Atom_Vector_Body) + sizeof(double))
                std::memcpy(&s->value, static_cast<const char*>(value) + sizeof(LV2_Atom_Vector_Body), sizeof(double));
            return LV2_STATE_SUCCESS;
        };
        lv2.stateInterface()->save(lilv_instance_get_handle(lv2.lilv()), store, &sink, LV2_STATE_IS_POD, nullptr);
        EXPECT_EQ(sink.value, 0.4);
    }
}

TEST(Lv2State, ChunkMessageFromTheEditorAppliesAtItsFrame)
{
    // The editor hands a preset's chunk over the atom input; the values apply in the block.
    const std::vector<uint8_t> chunk = distinctiveChunk();
    Lv2Test::Instance lv2;
    // No frame is given, so the message sits at frame 0 of the next block.
    lv2.queueChunkMessage("setchunkvst2", toString(chunk));
    std::vector<float> silence(64), out(64);
    lv2.run(silence.data(), silence.data(), out.data(), out.data(), 64);
    const std::string saved = lv2.savedChunk();
    // Checks the first effect slot, a delay time, a reverb size and the master volume.
    for (int id : {int(kFx1Id), int(kDelayTime), int(kRev3Size), int(kMasterVol)})
        EXPECT_EQ(chunkValue(std::vector<uint8_t>(saved.begin(), saved.end()), id), chunkValue(chunk, id)) << id;

    // A damaged chunk changes nothing.
    std::vector<double> values(185, std::nan(""));
    lv2.queueChunkMessage("setchunkvst2", toString(makeChunk(values, "")));
    lv2.run(silence.data(), silence.data(), out.data(), out.data(), 64);
    EXPECT_EQ(lv2.savedChunk(), saved);
}

TEST(Lv2Thread, StateSavesWhileAudioRuns)
{
    // Hosts may save while run() streams on the audio thread, and the editor's chunks,
    // names and requests arrive in run(): every saved chunk must be whole, with one of the
    // names given. Run under ThreadSanitizer.
    Lv2Test::Instance lv2;
    ASSERT_TRUE(lv2.ok());
    const std::string chunk = toString(distinctiveChunk());
    const std::set<std::string> names = {"Default", "Lead 2", "Short", "A much longer preset name"};
    std::atomic<bool> done{false};
    // Only this thread queues events and calls run(); the main thread only saves, so the two meet
    // only inside the plug-in.
    std::thread audio([&] {
        std::vector<float> in(64, 0.1f), out(64);
        lv2.queueLongMessage("editoropen", 1);
        for (int block = 0; !done.load(std::memory_order_relaxed); ++block)
        {
            // Every 16 blocks the chunk is sent at block 0, a chunk request at block 4 and a
            // rename at block 8; the rename alternates between "Short" and the long name, one per
            // 32 blocks.
            if (block % 16 == 0)
                lv2.queueChunkMessage("setchunkvst2", chunk);
            if (block % 16 == 8)
                lv2.queueChunkMessage("changepresetname", block % 32 == 8 ? "Short" : "A much longer preset name");
            if (block % 16 == 4)
                lv2.queueLongMessage("getchunk", 1);
            lv2.run(in.data(), in.data(), out.data(), out.data(), 64);
        }
    });
    // Two hundred saves taken while the audio thread runs; each must have every parameter finite
    // and a name from the set, which would fail for a save caught half updated.
    for (int i = 0; i < 200; ++i)
    {
        const std::string saved = lv2.savedChunk();
        ASSERT_GE(saved.size(), 1489u);
        const std::vector<uint8_t> bytes(saved.begin(), saved.end());
        for (int id = 0; id < kNumParameters; ++id)
            ASSERT_TRUE(std::isfinite(chunkValue(bytes, id)));
        const std::string name = parseEngineChunk(saved.data(), saved.size()).nameString();
        ASSERT_TRUE(names.count(name)) << name;
    }
    // The flag stops the loop, and join waits for the running block to finish before lv2 is
    // destroyed.
    done = true;
    audio.join();
}
