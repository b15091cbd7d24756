/*
 * Tests the processor's engine chunk and how the processor and the controller take it in.
 * makeChunk builds chunks as a leading int32 1, a value count, the values as doubles and a
 * length-prefixed name; chunkValue and chunkName read them back by offset. The tests cover the
 * fresh chunk, round trips across instances and reactivation, and states that overlay one another
 * before a block runs. They also cover the controller's mirror of the processor state, refusal of
 * corrupt or foreign chunks, null streams, the controller's own state, and streams that write
 * short or report false sizes.
 */
#include "base/source/fstreamer.h"
#include "public.sdk/source/common/memorystream.h"
#include "test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Each value is (id * 37 mod 101) / 100 rounded to float, so it survives a single-precision round
// trip exactly. For example, id 3 gives 111 mod 101 = 10, so 0.1f, before the overrides below
// replace it.
std::vector<double> distinctValues()
{
    std::vector<double> values(185);
    for (int id = 0; id < 185; ++id)
        values[id] = static_cast<float>((id * 37 % 101) / 100.0);
    // Distinct effects, so the engine keeps all four selections as they are.
    values[1] = 1.0 / 18.0;
    // These four overrides are not rounded to float, which is why the expected values below also
    // pass through float.
    values[2] = 10.0 / 18.0;
    values[3] = 0.0;
    values[4] = 16.0 / 18.0;
    return values;
}

} // namespace

TEST(State, FreshProcessorStateIsTheEngineChunk)
{
    Instance plugin;
    const auto chunk = plugin.state();
    // 1496 bytes is the 8-byte header, 185 doubles (1480 bytes), one length byte and the 7 letters
    // of "Default".
    ASSERT_EQ(chunk.size(), 1496u);
    // The header is compared byte for byte, in the little-endian order appendInt32 writes.
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 8),
              (std::vector<uint8_t>{1, 0, 0, 0, 0xB9, 0, 0, 0}));
    EXPECT_EQ(chunkName(chunk), "Default");
    EXPECT_EQ(chunkValue(chunk, 1), 0.0);
    EXPECT_EQ(chunkValue(chunk, 145), 1.0);
    EXPECT_EQ(chunkValue(chunk, 146), 0.0);
}

TEST(State, RoundTripsBetweenInstancesBeforeAndAfterActivation)
{
    const auto values = distinctValues();
    const auto chunk = makeChunk(values, "Lead 2");
    // Each pass sets the same chunk, once on a stopped instance and once on an active one.
    for (bool activeWhileSet : {false, true})
    {
        SCOPED_TRACE(activeWhileSet ? "active" : "inactive");
        Instance plugin;
        // Stopped, the instance needs prepare again before blocks can run below.
        if (!activeWhileSet)
            plugin.instance.stop();
        ASSERT_EQ(plugin.instance.setProcessorState(chunk), kResultOk);
        // Read back at once, before any block ran.
        const auto back = plugin.state();
        // 1489 is the header, 185 values and the length byte; the 6 is the length of "Lead 2".
        ASSERT_EQ(back.size(), 1489u + 6u);
        for (int id = 0; id < 185; ++id)
            ASSERT_EQ(chunkValue(back, id), static_cast<double>(static_cast<float>(values[id]))) << id;
        EXPECT_EQ(chunkName(back), "Lead 2");

        // And after blocks and a reactivation the engine holds the same.
        std::string error;
        if (!activeWhileSet)
        {
            ASSERT_TRUE(plugin.instance.prepare({}, error)) << error;
        }
        plugin.run(2, 128);
        // Deactivating and reactivating must leave the held state byte for byte as it was.
        plugin.instance.component()->setActive(false);
        plugin.instance.component()->setActive(true);
        EXPECT_EQ(plugin.state(), back);

        // A second instance loaded from the read-back bytes must give back the very same bytes
        // after a block.
        Instance other;
        ASSERT_EQ(other.instance.setProcessorState(back), kResultOk);
        other.run(1, 64);
        EXPECT_EQ(other.state(), back);
    }
}

TEST(State, LaterStatesOverlayEarlierOnesNotYetProcessed)
{
    Instance plugin;
    auto full = distinctValues();
    ASSERT_EQ(plugin.instance.setProcessorState(makeChunk(full, "one")), kResultOk);
    // The second chunk carries only three values and an empty name.
    ASSERT_EQ(plugin.instance.setProcessorState(makeChunk({0.125, 0.0, 0.0}, "")), kResultOk);
    const auto before = plugin.state();
    plugin.run(1, 64);
    const auto after = plugin.state();
    // before equals after, so reading the state before any block already reflects both chunks
    // merged.
    EXPECT_EQ(before, after);
    // Value 0 comes from the later chunk and value 100 from the earlier one, and the empty name
    // leaves "one" in place.
    EXPECT_EQ(chunkValue(after, 0), 0.125);
    EXPECT_EQ(chunkValue(after, 100), static_cast<double>(static_cast<float>(full[100])));
    EXPECT_EQ(chunkName(after), "one");
}

TEST(State, ControllerMirrorsTheProcessorStateExceptTheProgram)
{
    Instance plugin;
    auto values = distinctValues();
    // 181 and 182 get non-default values so the controller's handling of each can be told apart.
    values[181] = 0.7;
    values[182] = 1.0;
    const auto chunk = makeChunk(values, "Mirror");
    ASSERT_EQ(plugin.instance.setProcessorState(chunk), kResultOk);
    // The controller is fed the processor's own output, not the hand-built chunk.
    ASSERT_EQ(plugin.instance.setControllerComponentState(plugin.state()), kResultOk);
    IEditController* controller = plugin.instance.controller();
    for (ParamID id : {0u, 9u, 44u, 77u, 110u, 145u, 178u, 183u, 184u})
        EXPECT_FLOAT_EQ(controller->getParamNormalized(id), static_cast<float>(values[id])) << id;
    // Parameter 181 reads 0.0 even though the chunk held 0.7, while 182 follows the chunk at 1.0.
    EXPECT_EQ(controller->getParamNormalized(181), 0.0);
    EXPECT_EQ(controller->getParamNormalized(182), 1.0);
}

TEST(State, BypassSurvivesTheHostsRoundTrip)
{
    Instance plugin;
    // The bypass change is queued, so a block is run before the chunk is read.
    plugin.instance.queueParameter(182, 1.0);
    plugin.run(1, 64);
    const auto chunk = plugin.state();
    Instance restored;
    // Only the controller of a fresh instance receives the chunk.
    restored.instance.setControllerComponentState(chunk);
    EXPECT_EQ(restored.instance.controller()->getParamNormalized(182), 1.0);
}

TEST(State, CorruptTruncatedForeignAndHugeStatesAreRefusedOrSafe)
{
    const auto good = makeChunk(distinctValues(), "Good");
    std::vector<uint8_t> nanState = good;
    {
        const double nan = std::nan("");
        // Offset 8 + 8 * 60 is value 60 in chunkValue's layout; the two states below poison values
        // 184 and 3 the same way.
        std::memcpy(nanState.data() + 8 + 8 * 60, &nan, 8);
    }
    std::vector<uint8_t> infState = good;
    {
        const double inf = -INFINITY;
        std::memcpy(infState.data() + 8 + 8 * 184, &inf, 8);
    }
    std::vector<uint8_t> beyondFloat = good;
    {
        // 1e300 is finite as a double but lies outside the range of float.
        const double big = 1e300;
        std::memcpy(beyondFloat.data() + 8 + 8 * 3, &big, 8);
    }
    // 70000 zero bytes with only the first and fifth bytes set, giving the same header as the
    // fresh chunk tested above; the rest reads as zero values.
    std::vector<uint8_t> huge(70000, 0);
    huge[0] = 1;
    huge[4] = 0xB9;

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        tresult result;
        bool changes;
    };
    // result is what setProcessorState must return, and changes says whether the state may differ
    // afterwards. The negative count is accepted with kResultOk yet must change nothing.
    const Case cases[] = {
        {"empty", {}, kResultFalse, false},
        {"NaN value", nanState, kResultFalse, false},
        {"infinite value", infState, kResultFalse, false},
        {"beyond single precision", beyondFloat, kResultFalse, false},
        {"far longer than a chunk: its start is read, as the controller reads it", huge, kResultOk, true},
        {"three bytes", {1, 2, 3}, kResultFalse, false},
        {"header only", {1, 0, 0, 0, 0xB9, 0, 0, 0}, kResultFalse, false},
        {"negative count", makeChunk({0.5}, "", -4), kResultOk, false},
        {"cut in the values", std::vector<uint8_t>(good.begin(), good.begin() + 100), kResultFalse, false},
        {"a newer layout", [&] { auto v2 = good; v2[0] = 2; return v2; }(), kResultFalse, false},
        {"text file", std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}),
         kResultFalse, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance plugin;
        // Parameter 0 is first moved to 0.42 and a block is run, so before is not the default
        // state and an unchanged state can be told from a reset.
        plugin.instance.queueParameter(0, 0.42);
        plugin.run(1, 32);
        const auto before = plugin.state();
        EXPECT_EQ(plugin.instance.setProcessorState(c.bytes), c.result);
        // Blocks run before the comparison, so it covers what the engine holds after processing,
        // not only what was just set.
        const auto out = plugin.run(2, 64);
        const auto after = plugin.state();
        if (!c.changes)
        {
            EXPECT_EQ(after, before);
        }
        // Even accepted chunks must leave every value finite.
        for (int id = 0; id < 185; ++id)
            ASSERT_TRUE(std::isfinite(chunkValue(after, id)));
        for (float v : out[0])
            ASSERT_TRUE(std::isfinite(v));

        // The controller refuses the same states whole, and takes the others as the
        // processor did.
        {
            const double before0 = plugin.instance.controller()->getParamNormalized(0);
            EXPECT_EQ(plugin.instance.setControllerComponentState(c.bytes), c.result);
            // Refused bytes must leave parameter 0 as it was; accepted bytes must give it the
            // processor's value.
            if (c.result == kResultFalse)
            {
                EXPECT_EQ(plugin.instance.controller()->getParamNormalized(0), before0);
            }
            else
            {
                EXPECT_FLOAT_EQ(plugin.instance.controller()->getParamNormalized(0), chunkValue(after, 0));
            }
        }
    }
}

TEST(State, NullAndUnsizableStreams)
{
    Instance plugin;
    // Every state call given a null stream must return kResultFalse.
    EXPECT_EQ(plugin.instance.component()->setState(nullptr), kResultFalse);
    EXPECT_EQ(plugin.instance.component()->getState(nullptr), kResultFalse);
    EXPECT_EQ(plugin.instance.controller()->setComponentState(nullptr), kResultFalse);
    EXPECT_EQ(plugin.instance.controller()->getState(nullptr), kResultFalse);
    EXPECT_EQ(plugin.instance.controller()->setState(nullptr), kResultFalse);
}

TEST(State, ControllerComponentStateEdgeCases)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        tresult result;
        double value0; // parameter 0 afterwards
        double value184;
    };
    std::vector<double> values190(190, 0.25);
    values190[184] = 0.75;
    std::vector<double> three = {0.5, 0.0, 0.0};
    auto shortList = makeChunk(distinctValues(), "");
    // 8 + 8 * 10 + 3 keeps the header, ten values and three bytes of the eleventh, while the count
    // still claims 185.
    shortList.resize(8 + 8 * 10 + 3);
    // A fresh controller reads 1.0 for parameter 0 and 0.0 for 184, as the refused cases show.
    // Count 190 still reaches 184 at 0.75. Count 3 sets parameter 0 but leaves 184 alone. Count 0
    // is accepted and changes neither.
    const Case cases[] = {
        {"count 190", makeChunk(values190, ""), kResultOk, 0.25, 0.75},
        {"count 3", makeChunk(three, ""), kResultOk, 0.5, 0.0},
        {"count 0", makeChunk({}, ""), kResultOk, 1.0, 0.0},
        {"ends early: refused whole", shortList, kResultFalse, 1.0, 0.0},
        {"a newer layout", [&] { auto v2 = makeChunk(three, ""); v2[0] = 2; return v2; }(), kResultFalse, 1.0, 0.0},
        {"four bytes", {1, 0, 0, 0}, kResultFalse, 1.0, 0.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance plugin;
        EXPECT_EQ(plugin.instance.setControllerComponentState(c.bytes), c.result);
        EXPECT_DOUBLE_EQ(plugin.instance.controller()->getParamNormalized(0), c.value0);
        EXPECT_DOUBLE_EQ(plugin.instance.controller()->getParamNormalized(184), c.value184);
    }
}

TEST(State, ControllerStateHoldsBypassAndEditorSizeAndIsNeverRead)
{
    Instance plugin;
    // Set on the controller alone, without passing through the processor.
    plugin.instance.controller()->setParamNormalized(182, 1.0);
    MemoryStream stream;
    ASSERT_EQ(plugin.instance.controller()->getState(&stream), kResultOk);
    // 24 bytes: a first byte of 5, bypass as a double at offset 8, and a double of 0.2 at offset
    // 16. Bytes 1 to 7 are not checked.
    ASSERT_EQ(stream.getSize(), 24);
    std::vector<uint8_t> bytes(stream.getData(), stream.getData() + stream.getSize());
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(readDouble(bytes, 8), 1.0);
    EXPECT_EQ(readDouble(bytes, 16), 0.2);
    // Rewound, the same bytes are offered back, and setState refuses them.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(plugin.instance.controller()->setState(&stream), kResultFalse);
}

TEST(State, StreamsThatFailOrLieAreHandled)
{
    Instance plugin;
    TestStream full;
    // With room for only 100 bytes, the chunk of well over a thousand bytes cannot be written
    // whole, so getState must not report success.
    full.writeCapacity = 100;
    EXPECT_NE(plugin.instance.component()->getState(&full), kResultOk);

    const auto good = makeChunk(distinctValues(), "Streamed");
    struct Case
    {
        const char* name;
        bool seekable;
        int64_t claimed;
        int64_t readLimit;
        tresult result;
    };
    // claimed is what seeking to the end reports, with -1 meaning the true size, and readLimit
    // caps each read. A stream that cannot seek is refused. A false end position, or reads of at
    // most 500 bytes, still load: the 1497-byte "Streamed" chunk then needs at least three reads.
    const Case cases[] = {
        {"plain", true, -1, INT64_MAX, kResultOk},
        {"not seekable", false, -1, INT64_MAX, kResultFalse},
        {"claims 2 GiB", true, int64_t(1) << 31, INT64_MAX, kResultOk},
        {"claims more than it holds", true, 4000, INT64_MAX, kResultOk},
        {"short reads", true, -1, 500, kResultOk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance fresh;
        TestStream stream(good);
        stream.seekable = c.seekable;
        stream.claimedSize = c.claimed;
        stream.readLimit = c.readLimit;
        EXPECT_EQ(fresh.instance.component()->setState(&stream), c.result);
        if (c.result == kResultOk)
        {
            EXPECT_EQ(chunkName(fresh.state()), "Streamed");
        }
    }
}
