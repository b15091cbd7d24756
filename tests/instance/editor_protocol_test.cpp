// The editor's messages as bytes: every kind survives the trip, and bytes that are cut
// short, too long or of no known kind are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "instance/editor_protocol.h"

namespace {

using namespace TessaroMessage;

// Which of number or bytes travels depends on carriesNumber(kind).
struct Case
{
    Kind kind;
    int64_t number;
    std::string bytes;
};

std::vector<Case> everyKind()
{
    const float peaks[2] = {0.5f, -0.25f};
    const double hidden[HiddenParameters::count] = {0.6};
    // The chunk is filled with varied byte values, including zeros.
    std::string chunk(1633, '\0');
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 7);
    // One case per kind; the size check in the round-trip test makes a new kind without a case
    // fail. The negative and 47-bit numbers exercise sign and width, and 16383 audio bytes stays
    // within the limit that 16385 breaks below.
    return {
        {Kind::StatusTick, 1, {}},
        {Kind::GetPresetName, 1, {}},
        {Kind::GetPresetIndex, 1, {}},
        {Kind::SavePresetIndex, -3, {}},
        {Kind::GetChunk, 1, {}},
        {Kind::ImportChunk, 0, chunk},
        {Kind::LoadPresetChunk, 0, chunk},
        {Kind::ChangePresetName, 0, "Night Drive"},
        {Kind::EditorOpen, 0, {}},
        {Kind::SetHiddenValues, 0, std::string(reinterpret_cast<const char*>(hidden), sizeof hidden)},
        {Kind::AudioData, 0, std::string(16383, '\x7f')},
        {Kind::MasterVumeter, 0, std::string(reinterpret_cast<const char*>(peaks), sizeof peaks)},
        {Kind::UpdateSequencer, 31, {}},
        {Kind::UpdateLooper, 0x7fffffffffffLL, {}},
        {Kind::SendPresetName, 0, {}},
        {Kind::SendPresetIndex, -1, {}},
        {Kind::CopyComponentChunk, 0, chunk},
        {Kind::SendHiddenValues, 0, std::string(reinterpret_cast<const char*>(hidden), sizeof hidden)},
    };
}

Message messageOf(const Case& c)
{
    return carriesNumber(c.kind) ? Message::withNumber(c.kind, c.number)
                                 : Message::withBytes(c.kind, c.bytes.data(), c.bytes.size());
}

TEST(EditorProtocol, EveryMessageSurvivesEncodingAndKeepsItsKey)
{
    const auto cases = everyKind();
    ASSERT_EQ(cases.size(), static_cast<size_t>(Kind::Count));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(keyOf(c.kind));
        const std::string bytes = encode(messageOf(c));
        // encodedSize must predict exactly what encode produces.
        ASSERT_EQ(bytes.size(), encodedSize(messageOf(c)));
        Message back;
        ASSERT_TRUE(decode(bytes.data(), bytes.size(), back));
        EXPECT_EQ(back.kind, c.kind);
        // Number-less kinds decode with number 0, and number kinds decode with empty text.
        EXPECT_EQ(back.number, carriesNumber(c.kind) ? c.number : 0);
        EXPECT_EQ(back.text(), c.bytes);

        // The writer that never allocates writes the same bytes and refuses a short buffer.
        std::vector<uint8_t> out(bytes.size());
        EXPECT_EQ(encode(messageOf(c), out.data(), out.size()), bytes.size());
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes);
        // A buffer one byte short makes encode write nothing and return 0.
        EXPECT_EQ(encode(messageOf(c), out.data(), out.size() - 1), 0u);

        Kind kind{};
        ASSERT_TRUE(kindOfKey(keyOf(c.kind), carriesNumber(c.kind), kind));
        EXPECT_EQ(kind, c.kind);
        // kindOfKey succeeds only when the number-or-bytes flag matches the kind.
        EXPECT_FALSE(kindOfKey(keyOf(c.kind), !carriesNumber(c.kind), kind)) << "a key names one kind of value";
    }
}

TEST(EditorProtocol, RefusesTruncatedOversizedAndForeignBytes)
{
    for (const Case& c : everyKind())
    {
        SCOPED_TRACE(keyOf(c.kind));
        const std::string bytes = encode(messageOf(c));
        Message back;
        // The last cut leaves kHeaderSize − 1 bytes, one short of a full header. The guard skips
        // cuts longer than the message.
        for (size_t cut : {size_t{1}, size_t{2}, bytes.size() - kHeaderSize + 1})
        {
            if (cut <= bytes.size())
            {
                EXPECT_FALSE(decode(bytes.data(), bytes.size() - cut, back)) << "cut by " << cut;
            }
        }
        // A single extra byte is enough to refuse a message.
        EXPECT_FALSE(decode((bytes + "x").data(), bytes.size() + 1, back)) << "a trailing byte";
    }

    struct Bad
    {
        const char* what;
        Message message;
    };
    const std::string big(70000, 'a');
    const float three[3] = {};
    const Bad bad[] = {
        {"chunk beyond the largest state", Message::withBytes(Kind::LoadPresetChunk, big.data(), big.size())},
        {"name beyond any name", Message::withBytes(Kind::ChangePresetName, big.data(), 5000)},
        {"scope beyond the ring", Message::withBytes(Kind::AudioData, big.data(), 16385)},
        {"three levels", Message::withBytes(Kind::MasterVumeter, three, sizeof three)},
        {"hidden values of another count", Message::withBytes(Kind::SendHiddenValues, big.data(), 16)},
        {"a number with bytes", Message{Kind::GetChunk, 1, reinterpret_cast<const uint8_t*>("x"), 1}},
        {"no kind", Message{Kind::Count, 0, nullptr, 0}},
    };
    for (const Bad& b : bad)
    {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(isValid(b.message));
        EXPECT_TRUE(encode(b.message).empty());
    }

    // Hand-made headers: unknown kind, a length that lies, a number of the wrong width.
    const uint8_t unknownKind[] = {static_cast<uint8_t>(Kind::Count), 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t lyingLength[] = {static_cast<uint8_t>(Kind::SendPresetName), 0xff, 0xff, 0xff, 0x7f, 'a'};
    const uint8_t negativeLength[] = {static_cast<uint8_t>(Kind::SendPresetName), 0xff, 0xff, 0xff, 0xff};
    const uint8_t shortNumber[] = {static_cast<uint8_t>(Kind::GetChunk), 4, 0, 0, 0, 1, 0, 0, 0};
    Message back;
    EXPECT_FALSE(decode(unknownKind, sizeof unknownKind, back));
    EXPECT_FALSE(decode(lyingLength, sizeof lyingLength, back));
    EXPECT_FALSE(decode(negativeLength, sizeof negativeLength, back));
    EXPECT_FALSE(decode(shortNumber, sizeof shortNumber, back));
    // A null pointer with length 0 is refused.
    EXPECT_FALSE(decode(nullptr, 0, back));
    // 70000 raw bytes are refused as a message.
    EXPECT_FALSE(decode(big.data(), big.size(), back));
}

TEST(EditorProtocol, HiddenValuesTravelAsTheirNumbers)
{
    const HiddenValues values{0.8};
    const HiddenValuesPayload payload = hiddenValuesPayload(values);
    HiddenValues back{};
    // The payload is the values' own bytes; a 4-byte slice of it is refused below.
    ASSERT_TRUE(readHiddenValues(Message::withBytes(Kind::SetHiddenValues, payload.bytes, sizeof payload.bytes), back));
    EXPECT_EQ(back, values);
    EXPECT_FALSE(readHiddenValues(Message::withBytes(Kind::SetHiddenValues, payload.bytes, 4), back));
}

} // namespace
