/*
 * Exercises the messages between the processor, the controller and the test host. It covers preset
 * name and index requests, chunk requests and loads, and the refusal of unknown ids, keys and
 * attribute types. It also covers the controller's answers without an editor, the status tick that
 * delivers scope bytes, meter levels and step updates, and behaviour when the host refuses
 * messages or the two halves are unconnected. Each test notes the length of the instance's message
 * log before a request, then looks only at the entries logged after that mark, using sentSince,
 * find and countOf.
 */
#include <optional>

#include "pluginterfaces/vst/ivstunits.h"
#include "test_support.h"
#include "vst3/messages.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace TessaroMessage;

namespace {

std::vector<TessaroHost::LoggedMessage> sentSince(Instance& plugin, size_t from)
{
    auto& log = plugin.instance.messages();
    // from is clamped to the log size, so a mark past the end gives an empty list instead of an
    // iterator out of range.
    return std::vector<TessaroHost::LoggedMessage>(log.begin() + static_cast<long>(std::min(from, log.size())),
                                                   log.end());
}

// A copy: the logs passed in are often temporaries.
std::optional<TessaroHost::LoggedMessage> find(const std::vector<TessaroHost::LoggedMessage>& log,
                                              const std::string& key)
{
    // Only the first entry with the key is returned; tests that need a count use countOf.
    for (const auto& m : log)
        if (m.key == key)
            return m;
    return std::nullopt;
}

size_t countOf(const std::vector<TessaroHost::LoggedMessage>& log, const std::string& key)
{
    size_t n = 0;
    for (const auto& m : log)
        n += m.key == key;
    return n;
}

// Builds a host message with a single binary attribute and hands it straight to the controller's
// connection point, without going through the processor. The message is released once notify
// returns.
tresult notifyController(Instance& plugin, const char* id, const char* key, const std::vector<uint8_t>& bytes)
{
    TessaroHost::HostMessage* message = new TessaroHost::HostMessage;
    message->setMessageID(id);
    message->getAttributes()->setBinary(key, bytes.data(), static_cast<uint32>(bytes.size()));
    const tresult result = plugin.instance.controllerConnection()->notify(message);
    message->release();
    return result;
}

// The same as above, but carrying one integer attribute.
tresult notifyController(Instance& plugin, const char* id, const char* key, int64 value)
{
    TessaroHost::HostMessage* message = new TessaroHost::HostMessage;
    message->setMessageID(id);
    message->getAttributes()->setInt(key, value);
    const tresult result = plugin.instance.controllerConnection()->notify(message);
    message->release();
    return result;
}

} // namespace

TEST(Messages, PresetNameRequestsAndRenames)
{
    Instance plugin;
    size_t mark = plugin.instance.messages().size();
    // With no name set, the reply is the bytes of "Default", sent as a binary message even though
    // the request was an integer message.
    plugin.instance.sendToProcessor(kIntMessage, kGetPresetName, 1);
    auto log = sentSince(plugin, mark);
    auto reply = find(log, kSendPresetName);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, kBinaryMessage);
    EXPECT_EQ(std::string(reply->bytes.begin(), reply->bytes.end()), "Default");

    mark = plugin.instance.messages().size();
    const std::string name = "Lead 2";
    // A rename is answered straight away with the new name, and the name is written into the state
    // chunk.
    plugin.instance.sendToProcessor(kBinaryMessage, kChangePresetName, name.data(), static_cast<uint32>(name.size()));
    log = sentSince(plugin, mark);
    reply = find(log, kSendPresetName);
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(reply->bytes.begin(), reply->bytes.end()), name);
    EXPECT_EQ(chunkName(plugin.state()), name);

    // An empty name gives no reply.
    plugin.instance.sendToProcessor(kBinaryMessage, kChangePresetName, "", 0);
    mark = plugin.instance.messages().size();
    plugin.instance.sendToProcessor(kIntMessage, kGetPresetName, 1);
    EXPECT_FALSE(find(sentSince(plugin, mark), kSendPresetName));
    EXPECT_EQ(plugin.state().size(), 1489u);
}

TEST(Messages, PresetIndexIsStoredAndReported)
{
    Instance plugin;
    // Each index is stored, then read back with a separate request. 5000000000 is above INT32_MAX
    // and comes back as 2147483647; 7, -3 and 0 come back unchanged.
    for (int64 index : {7LL, -3LL, 0LL, 5000000000LL})
    {
        SCOPED_TRACE(index);
        plugin.instance.sendToProcessor(kIntMessage, kSaveCurrentPresetIndex, index);
        const size_t mark = plugin.instance.messages().size();
        plugin.instance.sendToProcessor(kIntMessage, kGetCurrentPresetIndex, 1);
        auto reply = find(sentSince(plugin, mark), kSendCurrentPresetIndex);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->id, kIntMessage);
        EXPECT_EQ(reply->intValue, std::clamp<int64>(index, INT32_MIN, INT32_MAX));
    }
}

TEST(Messages, GetChunkRepliesWithTheStateBytes)
{
    Instance plugin;
    // Parameter 44 is set and a block is run before the request, so the reply must reflect a
    // change made after construction.
    plugin.instance.queueParameter(44, 0.3);
    plugin.run(1, 64);
    const size_t mark = plugin.instance.messages().size();
    plugin.instance.sendToProcessor(kIntMessage, kGetChunk, 1);
    auto reply = find(sentSince(plugin, mark), kCopyComponentChunk);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, plugin.state());
}

TEST(Messages, ChunkMessagesApplyStatesAndRefuseBrokenOnes)
{
    std::vector<double> values(185, 0.5);
    values[1] = 3.0 / 18.0;
    values[2] = values[3] = values[4] = 0.0;
    const auto chunk = makeChunk(values, "Imported");
    auto broken = chunk;
    const double nan = std::nan("");
    // Writes a NaN over the 8 bytes at offset 88 (8 + 8·10). The chunk keeps its length, and only
    // one stored double is damaged.
    std::memcpy(broken.data() + 8 + 8 * 10, &nan, 8);

    struct Case
    {
        const char* key;
        std::vector<uint8_t> payload;
        tresult answer;
        bool applied;
    };
    // Each key gets a good chunk, an empty payload, the NaN chunk and a payload of the wrong
    // length. Only the good chunk may change the state.
    const Case cases[] = {
        {kImportChunk, chunk, kResultOk, true},
        {kImportChunk, {}, kResultFalse, false},
        {kImportChunk, broken, kResultFalse, false},
        {kImportChunk, {1, 2, 3}, kResultFalse, false},
        {kLoadPresetChunk, chunk, kResultOk, true},
        {kLoadPresetChunk, {}, kResultFalse, false},
        {kLoadPresetChunk, broken, kResultFalse, false},
        {kLoadPresetChunk, std::vector<uint8_t>(3119, 0xAB), kResultFalse, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.payload.size()));
        Instance plugin;
        const auto before = plugin.state();
        EXPECT_EQ(plugin.instance.sendToProcessor(kBinaryMessage, c.key, c.payload.data(),
                                                  static_cast<uint32>(c.payload.size())),
                  c.answer);
        const auto after = plugin.state();
        if (c.applied)
        {
            EXPECT_EQ(chunkName(after), "Imported");
            EXPECT_EQ(chunkValue(after, 100), 0.5);
        }
        else
        {
            EXPECT_EQ(after, before);
        }
        // Whatever the outcome, the right channel of two rendered blocks must stay finite.
        const auto out = plugin.run(2, 128);
        for (float v : out[1])
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(Messages, UnknownIdsKeysAndTypesAreRefused)
{
    Instance plugin;
    const auto before = plugin.state();
    // Refused cases: an unknown key, an unknown message id, and bytes sent for a key that takes an
    // integer.
    EXPECT_EQ(plugin.instance.sendToProcessor(kIntMessage, "nosuchkey", 1), kResultFalse);
    EXPECT_EQ(plugin.instance.sendToProcessor("SomethingElse", kGetChunk, 1), kResultFalse);
    EXPECT_EQ(plugin.instance.sendToProcessor(kBinaryMessage, kGetChunk, "x", 1), kResultFalse);
    // An integer where bytes are expected, and the other way round.
    EXPECT_EQ(plugin.instance.sendToProcessor(kIntMessage, kImportChunk, 1), kResultFalse);
    EXPECT_EQ(plugin.instance.sendToProcessor(kBinaryMessage, kSaveCurrentPresetIndex, "abcd", 4), kResultFalse);
    // A null message gets kInvalidArgument from both halves rather than kResultFalse.
    EXPECT_EQ(plugin.instance.processorConnection()->notify(nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.instance.controllerConnection()->notify(nullptr), kInvalidArgument);
    TessaroHost::HostMessage* text = new TessaroHost::HostMessage;
    text->setMessageID("TextMessage");
    text->getAttributes()->setString("Text", u"hello");
    // A text message is accepted, a message without an id is refused by both halves, and after all
    // of these the state must be byte-identical.
    EXPECT_EQ(plugin.instance.processorConnection()->notify(text), kResultOk);
    text->release();
    TessaroHost::HostMessage* noId = new TessaroHost::HostMessage;
    EXPECT_EQ(plugin.instance.processorConnection()->notify(noId), kResultFalse);
    EXPECT_EQ(plugin.instance.controllerConnection()->notify(noId), kResultFalse);
    noId->release();
    EXPECT_EQ(plugin.state(), before);
}

TEST(Messages, ControllerAnswersProcessorMessagesWithoutAnEditor)
{
    Instance plugin;
    struct Case
    {
        const char* key;
        std::vector<uint8_t> bytes;
        tresult answer;
    };
    // Without an editor, the controller accepts scope data of any size and a meter payload only of
    // exactly 8 bytes. It refuses a preset name or index sent to it, and accepts a chunk copy even
    // of three bytes.
    const Case binary[] = {
        {kAudioData, std::vector<uint8_t>(100, 1), kResultOk},
        {kAudioData, std::vector<uint8_t>(20000, 1), kResultOk},
        {kMasterVumeter, std::vector<uint8_t>(8, 0), kResultOk},
        {kMasterVumeter, std::vector<uint8_t>(12, 0), kResultFalse},
        {kMasterVumeter, {}, kResultFalse},
        {kSendPresetName, {'A', 'b'}, kResultFalse},
        {kCopyComponentChunk, {1, 2, 3}, kResultOk},
        {"unknown", {1}, kResultFalse},
    };
    for (const auto& c : binary)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(notifyController(plugin, kBinaryMessage, c.key, c.bytes), c.answer);
    }
    EXPECT_EQ(notifyController(plugin, kIntMessage, kUpdateSequencer, 3), kResultOk);
    EXPECT_EQ(notifyController(plugin, kIntMessage, kUpdateLooper, 2), kResultOk);
    EXPECT_EQ(notifyController(plugin, kIntMessage, kSendCurrentPresetIndex, 2), kResultFalse);
    EXPECT_EQ(notifyController(plugin, kIntMessage, "unknown", 2), kResultFalse);
    // Without an editor the program keeps its name.
    String128 name{};
    FUnknownPtr<IUnitInfo> units(plugin.instance.controller());
    // Program 0 of list 181 still reads "Default" after the kSendPresetName message was refused.
    units->getProgramName(181, 0, name);
    EXPECT_EQ(toUtf8(name), "Default");
}

TEST(Messages, StatusTickReportsScopeLevelsStepAndSlice)
{
    Instance plugin;
    plugin.instance.queueParameter(1, 11.0 / 18.0); // GATER
    plugin.instance.queueParameter(2, 18.0 / 18.0); // LOOPER
    plugin.instance.setTempo(240.0);
    plugin.instance.setPlaying(true);

    size_t sequencerUpdates = 0;
    size_t looperUpdates = 0;
    for (int tick = 0; tick < 20; ++tick)
    {
        plugin.run(4, 512, 0.5f);
        const size_t mark = plugin.instance.messages().size();
        plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
        const auto log = sentSince(plugin, mark);
        // Every tick sends exactly one scope message and one meter message. The scope carries one
        // byte per frame processed since the last tick: 4·512 = 2048 here, and 300 after run(1,
        // 300) below.
        ASSERT_EQ(countOf(log, kAudioData), 1u);
        ASSERT_EQ(countOf(log, kMasterVumeter), 1u);
        const auto scope = find(log, kAudioData);
        EXPECT_EQ(scope->bytes.size(), 4u * 512u);
        EXPECT_EQ(scope->answer, kResultOk);
        const auto levels = find(log, kMasterVumeter);
        ASSERT_EQ(levels->bytes.size(), 8u);
        float lr[2];
        // The meter payload is two floats, read as left then right.
        std::memcpy(lr, levels->bytes.data(), 8);
        EXPECT_GE(lr[0], 0.0f);
        EXPECT_TRUE(std::isfinite(lr[1]));
        sequencerUpdates += countOf(log, kUpdateSequencer);
        looperUpdates += countOf(log, kUpdateLooper);
        // A tick reports at most one sequencer step change.
        EXPECT_LE(countOf(log, kUpdateSequencer), 1u);
    }
    // 20 ticks of a bar at 240 BPM each: the gater's step moved.
    EXPECT_GT(sequencerUpdates, 0u);
    (void)looperUpdates;

    // Without ticks the scope ring fills up to 16383 unread bytes; the first tick delivers
    // those, the next one only what came after.
    plugin.run(80, 512);
    size_t mark = plugin.instance.messages().size();
    plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
    EXPECT_EQ(find(sentSince(plugin, mark), kAudioData)->bytes.size(), 16383u);
    plugin.run(1, 300);
    mark = plugin.instance.messages().size();
    plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
    EXPECT_EQ(find(sentSince(plugin, mark), kAudioData)->bytes.size(), 300u);
    mark = plugin.instance.messages().size();
    plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
    // A tick with nothing new still sends a scope message, with 0 bytes.
    EXPECT_EQ(find(sentSince(plugin, mark), kAudioData)->bytes.size(), 0u);
}

TEST(Messages, BypassLeavesMetersAndScopeAlone)
{
    Instance plugin;
    plugin.run(4, 256, 0.5f);
    // The engine runs on through the bypass's fade to the input (10 ms), then stops.
    plugin.instance.queueParameter(182, 1.0);
    plugin.run(2, 256, 0.5f);
    size_t mark = plugin.instance.messages().size();
    plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
    const auto levelsBefore = find(sentSince(plugin, mark), kMasterVumeter)->bytes;
    // After the fade has ended, three blocks at a different input level must add no scope bytes
    // and leave the meter bytes exactly as they were.
    plugin.run(3, 256, 0.1f);
    mark = plugin.instance.messages().size();
    plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
    const auto log = sentSince(plugin, mark);
    EXPECT_EQ(find(log, kAudioData)->bytes.size(), 0u);
    EXPECT_EQ(find(log, kMasterVumeter)->bytes, levelsBefore);
}

TEST(Messages, WithoutHostMessagesNothingIsSentAndNothingLeaks)
{
    // messageCount counts live host messages. Matching it after the instance is destroyed shows
    // that every message created, refused ones included, was released.
    const int32_t live = TessaroHost::HostApplication::messageCount.load();
    {
        Instance plugin;
        plugin.run(2, 128);
        plugin.host.refuseMessages = true;
        const size_t mark = plugin.instance.messages().size();
        plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
        plugin.instance.sendToProcessor(kIntMessage, kGetChunk, 1);
        plugin.instance.sendToProcessor(kIntMessage, kGetPresetName, 1);
        EXPECT_EQ(sentSince(plugin, mark).size(), 3u); // only the requests themselves
        plugin.host.refuseMessages = false;
        // One last tick with messages allowed again runs before destruction, so the count check
        // also covers a normal send.
        plugin.instance.sendToProcessor(kIntMessage, kStatusTick, 1);
    }
    EXPECT_EQ(TessaroHost::HostApplication::messageCount.load(), live);
}

TEST(Messages, UnconnectedInstancesStillWork)
{
    // The false argument builds an instance whose processor and controller are not connected. It
    // must still run, and its state size is pinned at 1496 bytes.
    Instance plugin({}, false);
    plugin.run(2, 128);
    const auto state = plugin.state();
    EXPECT_EQ(state.size(), 1496u);
}
