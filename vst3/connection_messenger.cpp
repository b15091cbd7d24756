#include "vst3/connection_messenger.h"

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"

#include "instance/message_keys.h"

using namespace Steinberg;

namespace {

// A stream over bytes the caller keeps alive; the SDK stream does not copy them.
IPtr<MemoryStream> streamOver(const std::string& bytes)
{
    return IPtr<MemoryStream>(
        new MemoryStream(const_cast<char*>(bytes.data()), static_cast<TSize>(bytes.size())), false);
}

} // namespace

ConnectionMessenger::ConnectionMessenger(FUnknown* hostContext, Vst::IConnectionPoint* receiver,
                                         Vst::IEditController* controller)
    : hostContext(hostContext), receiver(receiver), controller(controller)
{
}

bool ConnectionMessenger::sendBinaryMessage(const char* key, const void* data, uint32_t size)
{
    FUnknownPtr<Vst::IHostApplication> host(hostContext);
    if (!host || receiver == nullptr)
        return false;
    IPtr<Vst::IMessage> message(Vst::allocateMessage(host), false);
    if (!message || message->getAttributes() == nullptr)
        return false;
    message->setMessageID(TessaroMessage::kBinaryMessage);
    message->getAttributes()->setBinary(key, data, size);
    return receiver->notify(message) == kResultOk;
}

bool ConnectionMessenger::sendIntMessage(const char* key, int64_t value)
{
    FUnknownPtr<Vst::IHostApplication> host(hostContext);
    if (!host || receiver == nullptr)
        return false;
    IPtr<Vst::IMessage> message(Vst::allocateMessage(host), false);
    if (!message || message->getAttributes() == nullptr)
        return false;
    message->setMessageID(TessaroMessage::kIntMessage);
    message->getAttributes()->setInt(key, value);
    return receiver->notify(message) == kResultOk;
}

void ConnectionMessenger::engineChunkTaken(const std::string& chunk)
{
    if (controller != nullptr)
        controller->setComponentState(streamOver(chunk));
}

void ConnectionMessenger::controllerStateLoaded(const std::string& state)
{
    if (controller != nullptr)
        controller->setState(streamOver(state));
}
