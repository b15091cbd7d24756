#include "vst3/messages.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace TessaroMessage {

tresult sendInt(const ComponentBase& sender, const char* key, int64_t value)
{
    IMessage* message = sender.allocateMessage();
    if (!message)
        return kResultFalse;
    message->setMessageID(kIntMessage);
    tresult result = kResultFalse;
    if (IAttributeList* attributes = message->getAttributes())
    {
        attributes->setInt(key, value);
        result = sender.sendMessage(message);
    }
    message->release();
    return result;
}

tresult sendBinary(const ComponentBase& sender, const char* key, const void* data, uint32_t size)
{
    IMessage* message = sender.allocateMessage();
    if (!message)
        return kResultFalse;
    message->setMessageID(kBinaryMessage);
    tresult result = kResultFalse;
    if (IAttributeList* attributes = message->getAttributes())
    {
        // Some hosts refuse a null pointer even for an empty block.
        static const char kEmpty = 0;
        attributes->setBinary(key, data ? data : &kEmpty, data ? size : 0);
        result = sender.sendMessage(message);
    }
    message->release();
    return result;
}

bool hasId(IMessage* message, const char* id)
{
    if (!message)
        return false;
    const char* messageId = message->getMessageID();
    return messageId && std::strcmp(messageId, id) == 0;
}

bool readInt(IMessage* message, const char* key, int64_t& value)
{
    IAttributeList* attributes = message ? message->getAttributes() : nullptr;
    if (!attributes)
        return false;
    int64 v = 0;
    if (attributes->getInt(key, v) != kResultOk)
        return false;
    value = v;
    return true;
}

bool readBinary(IMessage* message, const char* key, const void*& data, uint32_t& size)
{
    IAttributeList* attributes = message ? message->getAttributes() : nullptr;
    if (!attributes)
        return false;
    const void* d = nullptr;
    uint32 s = 0;
    if (attributes->getBinary(key, d, s) != kResultOk)
        return false;
    if (!d)
        s = 0;
    data = d;
    size = s;
    return true;
}

} // namespace TessaroMessage
