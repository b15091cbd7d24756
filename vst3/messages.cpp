/*
 * Moves the instance's messages in and out of VST3 IMessage objects. fill chooses the message ID
 * by whether the kind carries a number and stores one attribute under the kind's key. send wraps
 * fill with allocation, sending and release. read reverses fill for a set of accepted kinds:
 * numbers travel as int attributes and everything else as binary.
 */
#include "vst3/messages.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace TessaroMessage {

namespace {

bool hasId(IMessage* message, const char* id)
{
    const char* messageId = message->getMessageID();
    // A message may have no ID, so null counts as a mismatch.
    return messageId && std::strcmp(messageId, id) == 0;
}

} // namespace

void fill(IMessage& carrier, const Message& message)
{
    IAttributeList* attributes = carrier.getAttributes();
    if (!attributes)
        return;
    if (carriesNumber(message.kind))
    {
        carrier.setMessageID(kIntMessage);
        attributes->setInt(keyOf(message.kind), message.number);
    }
    else
    {
        carrier.setMessageID(kBinaryMessage);
        // Some hosts refuse a null pointer even for an empty block.
        static const char kEmpty = 0;
        attributes->setBinary(keyOf(message.kind), message.bytes ? static_cast<const void*>(message.bytes) : &kEmpty,
                              message.bytes ? message.size : 0);
    }
}

tresult send(const ComponentBase& sender, const Message& message)
{
    IMessage* carrier = sender.allocateMessage();
    if (!carrier)
        return kResultFalse;
    tresult result = kResultFalse;
    if (carrier->getAttributes())
    {
        fill(*carrier, message);
        result = sender.sendMessage(carrier);
    }
    // Released on every path after allocation, whether or not it was sent, since allocateMessage
    // hands back an owned reference.
    carrier->release();
    return result;
}

bool read(IMessage* carrier, std::initializer_list<Kind> kinds, Message& message)
{
    IAttributeList* attributes = carrier ? carrier->getAttributes() : nullptr;
    if (!attributes)
        return false;
    const bool numbers = hasId(carrier, kIntMessage);
    if (!numbers && !hasId(carrier, kBinaryMessage))
        return false;
    for (const Kind kind : kinds)
    {
        // Kinds of the other carriage are skipped, so a number kind is never read from a
        // BinaryMessage even when the key matches.
        if (carriesNumber(kind) != numbers)
            continue;
        if (numbers)
        {
            int64 value = 0;
            if (attributes->getInt(keyOf(kind), value) != kResultOk)
                continue;
            message = Message::withNumber(kind, value);
            return true;
        }
        const void* data = nullptr;
        uint32 size = 0;
        if (attributes->getBinary(keyOf(kind), data, size) != kResultOk)
            continue;
        // A null data pointer is read as an empty block, whatever size the host reports.
        message = Message::withBytes(kind, data, data ? size : 0);
        return true;
    }
    return false;
}

} // namespace TessaroMessage
