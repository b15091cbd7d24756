/*
 * Carries preset messages over VST3. send builds an IMessage through the host application and
 * hands it to the receiver's notify. The chunk and state callbacks wrap the given bytes in a
 * memory stream for the controller. Each stream borrows the string's bytes, so it must not outlive
 * the call that uses it.
 */
#include "vst3/connection_messenger.h"

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"

#include "vst3/messages.h"

using namespace Steinberg;

namespace {

// A stream over bytes the caller keeps alive; the SDK stream does not copy them.
IPtr<MemoryStream> streamOver(const std::string& bytes)
{
    // The false argument adopts the new stream's single reference, so the temporary IPtr frees it
    // at the end of the caller's statement.
    return IPtr<MemoryStream>(
        new MemoryStream(const_cast<char*>(bytes.data()), static_cast<TSize>(bytes.size())), false);
}

} // namespace

ConnectionMessenger::ConnectionMessenger(FUnknown* hostContext, Vst::IConnectionPoint* receiver,
                                         Vst::IEditController* controller)
    : hostContext(hostContext), receiver(receiver), controller(controller)
{
}

bool ConnectionMessenger::send(const TessaroMessage::Message& message)
{
    FUnknownPtr<Vst::IHostApplication> host(hostContext);
    if (!host || receiver == nullptr)
        return false;
    // allocateMessage hands back an owned reference; adopting it releases the carrier on every
    // return path.
    IPtr<Vst::IMessage> carrier(Vst::allocateMessage(host), false);
    if (!carrier || carrier->getAttributes() == nullptr)
        return false;
    TessaroMessage::fill(*carrier, message);
    return receiver->notify(carrier) == kResultOk;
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
