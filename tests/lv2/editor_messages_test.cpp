// The plug-in's side of the editor's messages: status only while an editor is open, at its
// pace, and the replies an editor asks for, all on the notify port.
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/util.h>

#include "engine/engine_state.h"
#include "instance/editor_protocol.h"
#include "lv2_test_support.h"

namespace
{

// Every message the plug-in wrote in one run, by its key, with its value's bytes (a number
// as 8 little-endian bytes).
std::multimap<std::string, std::string> notified(const Lv2Test::Instance& plugin)
{
    // Keys come from keyOf of each message's kind, and the multimap keeps repeats, so a count says
    // how many times a message was sent.
    std::multimap<std::string, std::string> out;
    // Every event on the notify port is expected to carry this one atom type, the prefix joined
    // with the message type.
    const LV2_URID type = Lv2Test::urids().map((std::string(TessaroLv2::kUriPrefix) + TessaroLv2::kMessageType).c_str());
    LV2_ATOM_SEQUENCE_FOREACH(plugin.notifyOutput(), event)
    {
        TessaroMessage::Message message;
        EXPECT_EQ(event->body.type, type);
        // A body that fails to decode fails the test, but its bytes are still recorded below.
        EXPECT_TRUE(TessaroMessage::decode(LV2_ATOM_BODY_CONST(&event->body), event->body.size, message));
        const std::string encoded(static_cast<const char*>(LV2_ATOM_BODY_CONST(&event->body)), event->body.size);
        // The first kHeaderSize bytes are dropped, so each value holds only the payload that
        // follows the header.
        out.emplace(TessaroMessage::keyOf(message.kind), encoded.substr(TessaroMessage::kHeaderSize));
    }
    return out;
}

class EditorMessages : public ::testing::Test
{
protected:
    // Renders blocks of 512 frames, each fed the same sine of peak level on both inputs, and reads
    // the notify port after every run so the result spans all blocks.
    std::multimap<std::string, std::string> run(int blocks, float level = 0.5f)
    {
        std::multimap<std::string, std::string> all;
        std::vector<float> in(512), out(512), outRight(512);
        for (int b = 0; b < blocks; ++b)
        {
            // 0.05 radians per sample; with the default level of 0.5 the input peaks near 0.5,
            // well above the 0.1 the level check asks for.
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = level * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
            plugin.run(in.data(), in.data(), out.data(), outRight.data(), 512);
            // merge moves every node out of the temporary, since a multimap accepts duplicate
            // keys.
            all.merge(notified(plugin));
        }
        return all;
    }

    Lv2Test::Instance plugin;
};

TEST_F(EditorMessages, StatusFlowsEveryTenthOfASecondOnlyWhileAnEditorIsOpen)
{
    ASSERT_TRUE(plugin.ok());
    using namespace TessaroMessage;
    EXPECT_EQ(run(20).count(kMasterVumeter), 0u) << "no editor";

    plugin.queueLongMessage(kEditorOpen, 1);
    // 47 blocks of 512 frames at 48 kHz: 24064 frames, five ticks of 4800.
    const auto open = run(47);
    // Five ticks give five level messages and five audio-data messages.
    EXPECT_EQ(open.count(kMasterVumeter), 5u);
    EXPECT_EQ(open.count(kAudioData), 5u);
    const auto levels = open.find(kMasterVumeter)->second;
    // The level payload is exactly two floats.
    ASSERT_EQ(levels.size(), 2 * sizeof(float));
    float peaks[2];
    std::memcpy(peaks, levels.data(), sizeof peaks);
    EXPECT_GT(peaks[0], 0.1f);

    // A value of 0 closes the editor and stops the status messages again.
    plugin.queueLongMessage(kEditorOpen, 0);
    EXPECT_EQ(run(20).count(kMasterVumeter), 0u) << "closed";
}

TEST_F(EditorMessages, RepliesCarryTheNameTheIndexAndTheCurrentChunk)
{
    ASSERT_TRUE(plugin.ok());
    using namespace TessaroMessage;
    ASSERT_TRUE(plugin.setControl("mastervol", 0.25f));
    // One block is run first so the new master volume is in place before the requests.
    run(1);
    plugin.queueChunkMessage(kChangePresetName, "Night Drive");
    plugin.queueLongMessage(kSaveCurrentPresetIndex, 7);
    plugin.queueLongMessage(kGetCurrentPresetIndex, 1);
    plugin.queueLongMessage(kGetChunk, 1);
    // All four requests are answered within the single block that follows them.
    const auto replies = run(1);
    ASSERT_EQ(replies.count(kSendPresetName), 1u);
    EXPECT_EQ(replies.find(kSendPresetName)->second, "Night Drive");
    ASSERT_EQ(replies.count(kSendCurrentPresetIndex), 1u);
    int64_t index = 0;
    // The index comes back as an 8-byte integer.
    std::memcpy(&index, replies.find(kSendCurrentPresetIndex)->second.data(), sizeof index);
    EXPECT_EQ(index, 7);
    ASSERT_EQ(replies.count(kCopyComponentChunk), 1u);
    const std::string chunk = replies.find(kCopyComponentChunk)->second;
    EXPECT_EQ(chunk, plugin.savedChunk()) << "the reply is what a saved state holds";
    // The chunk already holds the name queued in the same block, so the rename is applied before
    // the chunk is built.
    EXPECT_EQ(parseEngineChunk(chunk.data(), chunk.size()).nameString(), "Night Drive");
}

} // namespace
