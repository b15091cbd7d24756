#pragma once

#include <cstdint>

#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

// Message IDs and attribute keys between processor and controller. Every message carries
// one attribute whose key names it: an integer for "IntMessage", bytes for "BinaryMessage".
namespace TessaroMessage {

constexpr const char* kIntMessage = "IntMessage";
constexpr const char* kBinaryMessage = "BinaryMessage";

// To the processor.
constexpr const char* kLinuxTimer = "linuxtimer";
constexpr const char* kGetPresetName = "getpresetname";
constexpr const char* kGetCurrentPresetIndex = "getcurrentpresetindex";
constexpr const char* kSaveCurrentPresetIndex = "savecurrentpresetindex";
constexpr const char* kGetChunk = "getchunk";
constexpr const char* kSetChunkVst2 = "setchunkvst2";
constexpr const char* kLoadVst3Preset = "LoadVST3Preset";
constexpr const char* kChangePresetName = "changepresetname";

// To the controller.
constexpr const char* kAudioData = "AudioData";
constexpr const char* kMasterVumeter = "processmastervumeter";
constexpr const char* kUpdateSequencer = "UpdateSequencer";
constexpr const char* kUpdateLooper = "UpdateLooper";
constexpr const char* kSendPresetName = "sendpresetname";
constexpr const char* kSendCurrentPresetIndex = "sendcurrentpresetindex";
constexpr const char* kCopyComponentChunk = "copycomponentchunk";

// Allocates a message from the sender's host, fills it, sends it to the connected peer and
// releases it. When the host cannot allocate a message nothing is sent and kResultFalse
// is returned; otherwise the peer's answer.
Steinberg::tresult sendInt(const Steinberg::Vst::ComponentBase& sender, const char* key, int64_t value);
Steinberg::tresult sendBinary(const Steinberg::Vst::ComponentBase& sender, const char* key, const void* data,
                              uint32_t size);

// True when the message has the given ID (compared byte for byte).
bool hasId(Steinberg::Vst::IMessage* message, const char* id);

// Reads one attribute of a received message; false when the message lacks it.
bool readInt(Steinberg::Vst::IMessage* message, const char* key, int64_t& value);
bool readBinary(Steinberg::Vst::IMessage* message, const char* key, const void*& data, uint32_t& size);

} // namespace TessaroMessage
