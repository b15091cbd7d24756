#pragma once

#include <cstdint>

#include "instance/message_keys.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

// The VST3 carriage of the instance's messages: an IMessage with the message ID and one
// attribute whose key names the message.
namespace TessaroMessage {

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
