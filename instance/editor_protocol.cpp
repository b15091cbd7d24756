/*
 * Keeps each message kind's wire rules in one table indexed by Kind: its key, whether it carries a
 * number, and its fixed or largest payload size. encode writes a 5-byte header of kind and
 * little-endian length, then the payload. decode reverses this and refuses any length that does
 * not match the bytes given. Number kinds put 8 bytes on the wire while their Message keeps size
 * 0, so decode checks validity only after filling the fields.
 */
#include "instance/editor_protocol.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/tessaro_fx.h"

namespace TessaroMessage {

namespace {

// A nonzero fixedSize demands exactly that many bytes; otherwise any size up to maxSize is
// accepted.
struct KindInfo
{
    const char* key;
    bool number;
    uint32_t fixedSize; // 0: any size up to maxSize
    uint32_t maxSize;
};

constexpr uint32_t kNumberSize = 8;
constexpr uint32_t kHiddenSize = HiddenParameters::count * sizeof(double);
// A name travels without terminator; the chunk keeps 127 bytes of it, but an editor may
// send a longer one and hear it back.
constexpr uint32_t kLongestName = 4096;
constexpr uint32_t kLongestChunk = 64 * 1024;

const KindInfo& info(Kind kind)
{
    // Rows must stay in Kind's order, since a kind's numeric value indexes this array.
    static const KindInfo table[] = {
        {kStatusTick, true, kNumberSize, kNumberSize},
        {kGetPresetName, true, kNumberSize, kNumberSize},
        {kGetCurrentPresetIndex, true, kNumberSize, kNumberSize},
        {kSaveCurrentPresetIndex, true, kNumberSize, kNumberSize},
        {kGetChunk, true, kNumberSize, kNumberSize},
        {kImportChunk, false, 0, kLongestChunk},
        {kLoadPresetChunk, false, 0, kLongestChunk},
        {kChangePresetName, false, 0, kLongestName},
        {kEditorOpen, true, kNumberSize, kNumberSize},
        {kSetHiddenValues, false, kHiddenSize, kHiddenSize},
        {kAudioData, false, 0, TessaroFX::kScopeSize},
        {kMasterVumeter, false, 2 * sizeof(float), 2 * sizeof(float)},
        {kUpdateSequencer, true, kNumberSize, kNumberSize},
        {kUpdateLooper, true, kNumberSize, kNumberSize},
        {kSendPresetName, false, 0, kLongestName},
        {kSendCurrentPresetIndex, true, kNumberSize, kNumberSize},
        {kCopyComponentChunk, false, 0, kLongestChunk},
        {kSendHiddenValues, false, kHiddenSize, kHiddenSize},
    };
    static_assert(sizeof table / sizeof table[0] == static_cast<size_t>(Kind::Count), "one entry per kind");
    return table[static_cast<size_t>(kind)];
}

bool isKnown(Kind kind)
{
    return static_cast<size_t>(kind) < static_cast<size_t>(Kind::Count);
}

// Number kinds occupy 8 bytes on the wire, whatever the size field says.
uint32_t payloadSize(const Message& message)
{
    return carriesNumber(message.kind) ? kNumberSize : message.size;
}

} // namespace

static_assert(kLongestChunk <= kLongestPayload && kLongestName <= kLongestPayload, "payloads fit a message");

int32_t Message::number32() const
{
    // Out-of-range numbers clamp instead of wrapping, so 5000000000 gives 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

bool carriesNumber(Kind kind)
{
    return isKnown(kind) && info(kind).number;
}

const char* keyOf(Kind kind)
{
    return isKnown(kind) ? info(kind).key : "";
}

bool kindOfKey(const char* key, bool number, Kind& kind)
{
    if (!key)
        return false;
    for (size_t i = 0; i < static_cast<size_t>(Kind::Count); ++i)
    {
        const auto k = static_cast<Kind>(i);
        // The number flag must match too, so a bytes value under a number kind's key finds
        // nothing.
        if (info(k).number == number && std::strcmp(info(k).key, key) == 0)
        {
            kind = k;
            return true;
        }
    }
    return false;
}

uint32_t maxPayload(Kind kind)
{
    return isKnown(kind) ? info(kind).maxSize : 0;
}

bool isValid(const Message& message)
{
    if (!isKnown(message.kind))
        return false;
    const KindInfo& k = info(message.kind);
    // A number kind keeps its value in `number`, so any byte count makes it invalid.
    if (k.number)
        return message.size == 0;
    // A nonzero size without a pointer is refused; an empty payload may have none.
    if (message.size > 0 && !message.bytes)
        return false;
    // For example, MasterVumeter must be exactly 8 bytes, while AudioData takes anything up to the
    // scope size.
    return k.fixedSize ? message.size == k.fixedSize : message.size <= k.maxSize;
}

size_t encodedSize(const Message& message)
{
    return kHeaderSize + payloadSize(message);
}

size_t encode(const Message& message, uint8_t* out, size_t capacity)
{
    if (!out || !isValid(message))
        return 0;
    const uint32_t payload = payloadSize(message);
    const size_t total = kHeaderSize + payload;
    if (total > capacity)
        return 0;
    // Byte 0 holds the kind and bytes 1 to 4 the payload length, lowest byte first, so a length of
    // 8 becomes 08 00 00 00.
    out[0] = static_cast<uint8_t>(message.kind);
    for (int i = 0; i < 4; ++i)
        out[1 + i] = static_cast<uint8_t>(payload >> (8 * i));
    // A number goes out lowest byte first through its unsigned bits, so -1 becomes eight 0xFF
    // bytes.
    if (carriesNumber(message.kind))
        for (int i = 0; i < 8; ++i)
            out[kHeaderSize + i] = static_cast<uint8_t>(static_cast<uint64_t>(message.number) >> (8 * i));
    else if (payload > 0)
        std::memcpy(out + kHeaderSize, message.bytes, payload);
    return total;
}

std::string encode(const Message& message)
{
    if (!isValid(message))
        return {};
    std::string out(encodedSize(message), '\0');
    // Cannot fail here: the message is valid and the string is exactly its encoded size.
    encode(message, reinterpret_cast<uint8_t*>(&out[0]), out.size());
    return out;
}

bool decode(const void* data, size_t size, Message& message)
{
    // Input shorter than a header or longer than the largest message is refused before any byte is
    // read.
    if (!data || size < kHeaderSize || size > kLongestMessage)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    const auto kind = static_cast<Kind>(in[0]);
    if (!isKnown(kind))
        return false;
    const int32_t payload = le::readInt32(in + 1);
    // The length must cover exactly the bytes given, so both truncated input and trailing bytes
    // are refused.
    if (payload < 0 || static_cast<size_t>(payload) != size - kHeaderSize)
        return false;
    Message decoded;
    decoded.kind = kind;
    if (carriesNumber(kind))
    {
        if (payload != static_cast<int32_t>(kNumberSize))
            return false;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(in[kHeaderSize + i]) << (8 * i);
        decoded.number = static_cast<int64_t>(bits);
    }
    else
    {
        // Points into the input without copying, so the message is usable only while data lives.
        decoded.bytes = in + kHeaderSize;
        decoded.size = static_cast<uint32_t>(payload);
    }
    // Applies the per-kind size rules, e.g. a 9-byte MasterVumeter payload fails here.
    if (!isValid(decoded))
        return false;
    message = decoded;
    return true;
}

HiddenValuesPayload hiddenValuesPayload(const HiddenValues& values)
{
    HiddenValuesPayload payload{};
    for (size_t i = 0; i < values.size(); ++i)
    {
        uint64_t bits = 0;
        // Copies the double's bit pattern, then writes it lowest byte first at offset 8*i.
        std::memcpy(&bits, &values[i], sizeof bits);
        for (size_t b = 0; b < 8; ++b)
            payload.bytes[8 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
    return payload;
}

bool readHiddenValues(const Message& message, HiddenValues& values)
{
    // The size must be exactly count doubles; otherwise values stay unchanged.
    if (!message.bytes || message.size != sizeof(HiddenValuesPayload::bytes))
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = le::readDouble(message.bytes + 8 * i);
    return true;
}

} // namespace TessaroMessage
