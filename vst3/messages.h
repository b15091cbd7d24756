#pragma once

#include <cstdint>
#include <initializer_list>

#include "instance/editor_protocol.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vstcomponentbase.h"

// The VST3 carriage of the instance's messages: an IMessage with the ID "IntMessage" or
// "BinaryMessage" and one attribute whose key names the message.
namespace TessaroMessage {

// Allocates a message from the sender's host, fills it, sends it to the connected peer and
// releases it. When the host cannot allocate a message nothing is sent and kResultFalse
// is returned; otherwise the peer's answer.
Steinberg::tresult send(const Steinberg::Vst::ComponentBase& sender, const Message& message);
// Fills a message allocated elsewhere.
void fill(Steinberg::Vst::IMessage& carrier, const Message& message);

// Reads a received message as the first of the given kinds whose key it carries with the
// matching ID, looking in the order given. False when it carries none of them. The bytes
// are the attribute's, as long as the message lives; their size is not checked here.
bool read(Steinberg::Vst::IMessage* carrier, std::initializer_list<Kind> kinds, Message& message);

} // namespace TessaroMessage
