#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "instance/hidden_parameters.h"

// The messages between the editor and the audio side of an instance, as typed values with
// one encoding to and from bytes. A format only carries them: as the encoded bytes (one
// atom type, a queue), or, where the wire was fixed long ago, as one integer or byte-block
// attribute whose key names the message.
namespace TessaroMessage {

constexpr const char* kIntMessage = "IntMessage";
constexpr const char* kBinaryMessage = "BinaryMessage";

// The editor's status (scope, meters, step, slice) comes this often while it is open.
constexpr int kStatusIntervalMs = 100;

// The keys that name each message where a wire carries a key and a value.
// To the audio side.
constexpr const char* kStatusTick = "linuxtimer";
constexpr const char* kGetPresetName = "getpresetname";
constexpr const char* kGetCurrentPresetIndex = "getcurrentpresetindex";
constexpr const char* kSaveCurrentPresetIndex = "savecurrentpresetindex";
constexpr const char* kGetChunk = "getchunk";
constexpr const char* kImportChunk = "setchunkvst2";
constexpr const char* kLoadPresetChunk = "LoadVST3Preset";
constexpr const char* kChangePresetName = "changepresetname";
// Audio sides that send status on their own pace: 1 when an editor opens, 0 when it closes.
constexpr const char* kEditorOpen = "editoropen";
// The values kept beside the parameters (HiddenParameters), all of them.
constexpr const char* kSetHiddenValues = "sethiddenvalues";
// To the editor.
constexpr const char* kAudioData = "AudioData";
constexpr const char* kMasterVumeter = "processmastervumeter";
constexpr const char* kUpdateSequencer = "UpdateSequencer";
constexpr const char* kUpdateLooper = "UpdateLooper";
constexpr const char* kSendPresetName = "sendpresetname";
constexpr const char* kSendCurrentPresetIndex = "sendcurrentpresetindex";
constexpr const char* kCopyComponentChunk = "copycomponentchunk";
constexpr const char* kSendHiddenValues = "sendhiddenvalues";

enum class Kind : uint8_t
{
    // To the audio side.
    StatusTick,        // number: 1
    GetPresetName,     // number: 1
    GetPresetIndex,    // number: 1
    SavePresetIndex,   // number: the editor's current preset index
    GetChunk,          // number: 1 (a save is about to be written)
    ImportChunk,       // bytes: an engine chunk from an older preset format
    LoadPresetChunk,   // bytes: the engine chunk of a preset file
    ChangePresetName,  // bytes: the new name
    EditorOpen,        // number: 1 open, 0 closed
    SetHiddenValues,   // bytes: HiddenParameters::count doubles (the editor size first)
    // To the editor.
    AudioData,         // bytes: oscilloscope bytes, oldest first
    MasterVumeter,     // bytes: two floats, left and right peak
    UpdateSequencer,   // number: the gater's step
    UpdateLooper,      // number: the looper's slice
    SendPresetName,    // bytes: the name
    SendPresetIndex,   // number: the current preset index
    CopyComponentChunk,// bytes: the engine chunk, reply to GetChunk
    SendHiddenValues,  // bytes: as SetHiddenValues
    Count
};

// One message. Numbers travel in `number`; bytes are viewed, not owned: they live as long
// as what they were decoded from or built over.
struct Message
{
    Kind kind = Kind::StatusTick;
    int64_t number = 0;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;

    static Message withNumber(Kind kind, int64_t value) { return {kind, value, nullptr, 0}; }
    static Message withBytes(Kind kind, const void* data, size_t size)
    {
        return {kind, 0, static_cast<const uint8_t*>(data), static_cast<uint32_t>(size)};
    }
    std::string text() const { return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string(); }
    // The number as a 32-bit index or step, clamped.
    int32_t number32() const;
};

// True for the kinds whose value is a number, false for bytes.
bool carriesNumber(Kind kind);
// The key that names a kind on a keyed wire, and back (the key and whether the value was a
// number must both match). False for an unknown key.
const char* keyOf(Kind kind);
bool kindOfKey(const char* key, bool number, Kind& kind);

// The most bytes a message of this kind may carry; a longer one is refused.
uint32_t maxPayload(Kind kind);
// True when the payload fits its kind: a number kind has no bytes; fixed-size kinds have
// exactly their size; the others at most maxPayload.
bool isValid(const Message& message);

// Encoding: kind (1 byte), payload length (4 bytes, little-endian), payload (a number as
// 8 bytes, little-endian). The longest encoded message.
constexpr size_t kHeaderSize = 5;
constexpr size_t kLongestPayload = 64 * 1024;
constexpr size_t kLongestMessage = kHeaderSize + kLongestPayload;

size_t encodedSize(const Message& message);
// Writes the message into out, which has room for capacity bytes, without allocating;
// returns the bytes written, 0 when it is not valid or does not fit.
size_t encode(const Message& message, uint8_t* out, size_t capacity);
std::string encode(const Message& message);
// Reads one message that fills the bytes exactly; false for truncated, oversized, unknown
// or malformed bytes. The message views the input.
bool decode(const void* data, size_t size, Message& message);

// The hidden values as a SetHiddenValues or SendHiddenValues payload, and back. Reading
// takes the values that fit their store and leaves the rest.
using HiddenValues = std::array<double, HiddenParameters::count>;
struct HiddenValuesPayload
{
    uint8_t bytes[HiddenParameters::count * sizeof(double)];
};
HiddenValuesPayload hiddenValuesPayload(const HiddenValues& values);
// False, leaving values alone, when the message carries no hidden values.
bool readHiddenValues(const Message& message, HiddenValues& values);

} // namespace TessaroMessage
