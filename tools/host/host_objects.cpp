/*
 * Implements the host-side objects a plug-in talks to in tests. Attribute lists keep typed values
 * in a map keyed by attribute name, and each message owns one list. The application hands out new
 * messages and lists, a proxy forwards and logs messages between processor and controller,
 * fixed-size queues carry parameter changes, and a handler records edits. Classes built with the
 * SDK's implement macro delete themselves when their count reaches zero. Classes built with the
 * owned-refcount macro only count, and whoever holds them by value keeps them alive.
 */
#include "tools/host/host_objects.h"

#include <cstring>

namespace TessaroHost {

// Objects that the host owns by value: counting references, never deleting themselves.
#define TESSARO_HOST_OWNED_REFCOUNT(Class)                                                                            \
    uint32 PLUGIN_API Class::addRef() { return ++__funknownRefCount; }                                               \
    uint32 PLUGIN_API Class::release() { return --__funknownRefCount; }

// Shared by every HostApplication. HostMessage's constructor and destructor adjust it, so it
// counts live messages however they were created.
std::atomic<int32_t> HostApplication::messageCount{0};

HostAttributeList::HostAttributeList()
{
    FUNKNOWN_CTOR
}

HostAttributeList::~HostAttributeList()
{
    FUNKNOWN_DTOR
}

// The SDK macro supplies reference counting that deletes the list at zero, and answers queries for
// FUnknown and IAttributeList.
IMPLEMENT_FUNKNOWN_METHODS(HostAttributeList, Vst::IAttributeList, Vst::IAttributeList::iid)

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value)
{
    // Attribute ids are C strings; a null id is rejected.
    if (!id)
        return kInvalidArgument;
    Value v;
    v.kind = Value::Kind::Int;
    v.intValue = value;
    // Assignment replaces whatever the key held, of any kind, so the last setter wins.
    entries[id] = std::move(v);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value)
{
    if (!id)
        return kInvalidArgument;
    const auto it = entries.find(id);
    // A key holding another kind counts as absent: getInt after setFloat on the same key returns
    // kResultFalse and leaves value untouched.
    if (it == entries.end() || it->second.kind != Value::Kind::Int)
        return kResultFalse;
    value = it->second.intValue;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value)
{
    if (!id)
        return kInvalidArgument;
    Value v;
    v.kind = Value::Kind::Float;
    v.floatValue = value;
    entries[id] = std::move(v);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value)
{
    if (!id)
        return kInvalidArgument;
    const auto it = entries.find(id);
    if (it == entries.end() || it->second.kind != Value::Kind::Float)
        return kResultFalse;
    value = it->second.floatValue;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const Vst::TChar* string)
{
    if (!id || !string)
        return kInvalidArgument;
    Value v;
    v.kind = Value::Kind::String;
    // Copied up to the terminator, so the caller's buffer need not outlive the call.
    v.stringValue = string;
    entries[id] = std::move(v);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    // sizeInBytes counts bytes, not characters; less than one character's worth leaves no room for
    // the terminator.
    if (!id || !string || sizeInBytes < sizeof(Vst::TChar))
        return kInvalidArgument;
    const auto it = entries.find(id);
    if (it == entries.end() || it->second.kind != Value::Kind::String)
        return kResultFalse;
    // One unit is held back for the terminator. 10 bytes give 5 units, so at most 4 characters are
    // copied, and longer strings are cut without an error.
    const size_t capacity = sizeInBytes / sizeof(Vst::TChar) - 1;
    const size_t n = std::min(capacity, it->second.stringValue.size());
    std::memcpy(string, it->second.stringValue.data(), n * sizeof(Vst::TChar));
    string[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // A null pointer is accepted only with a size of zero, which stores an empty binary value.
    if (!id || (!data && sizeInBytes > 0))
        return kInvalidArgument;
    Value v;
    v.kind = Value::Kind::Binary;
    if (sizeInBytes > 0)
        v.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + sizeInBytes);
    entries[id] = std::move(v);
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (!id)
        return kInvalidArgument;
    const auto it = entries.find(id);
    if (it == entries.end() || it->second.kind != Value::Kind::Binary)
        return kResultFalse;
    // The pointer refers into the list's own storage and stays valid until the key is overwritten
    // or the list is destroyed.
    data = it->second.bytes.data();
    sizeInBytes = static_cast<uint32>(it->second.bytes.size());
    return kResultOk;
}

// The message owns the one reference its new attribute list starts with.
HostMessage::HostMessage() : attributes(new HostAttributeList)
{
    FUNKNOWN_CTOR
    ++HostApplication::messageCount;
}

HostMessage::~HostMessage()
{
    // Released, not deleted: a receiver that took its own reference on the list keeps it alive
    // past the message.
    attributes->release();
    --HostApplication::messageCount;
    FUNKNOWN_DTOR
}

IMPLEMENT_FUNKNOWN_METHODS(HostMessage, Vst::IMessage, Vst::IMessage::iid)

void PLUGIN_API HostMessage::setMessageID(const char* messageId)
{
    hasId = messageId != nullptr;
    id = messageId ? messageId : "";
}

HostApplication::HostApplication(std::string name) : name(std::move(name))
{
    FUNKNOWN_CTOR
}

// Never deletes itself: the application is held by value and must outlive every plug-in object
// that stores a pointer to it.
TESSARO_HOST_OWNED_REFCOUNT(HostApplication)

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
    // The SDK macro adds a reference and returns on a match, so the lines after it run only for
    // unknown interfaces.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IHostApplication)
    QUERY_INTERFACE(iid, obj, Vst::IHostApplication::iid, Vst::IHostApplication)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 out)
{
    if (!out)
        return kInvalidArgument;
    size_t n = 0;
    // At most 127 characters plus the terminator fit a 128-unit String128, and each byte of the
    // name becomes one code unit.
    for (; n < name.size() && n < 127; ++n)
        out[n] = static_cast<unsigned char>(name[n]);
    out[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    // Only exact IMessage and IAttributeList requests are served. The caller receives the single
    // reference of the new object and must release it.
    if (FUnknownPrivate::iidEqual(cid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual(iid, Vst::IMessage::iid))
    {
        // Lets a test make message allocation fail while list allocation still works.
        if (refuseMessages)
            return kResultFalse;
        *obj = static_cast<Vst::IMessage*>(new HostMessage);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(cid, Vst::IAttributeList::iid)
        && FUnknownPrivate::iidEqual(iid, Vst::IAttributeList::iid))
    {
        *obj = static_cast<Vst::IAttributeList*>(new HostAttributeList);
        return kResultOk;
    }
    return kNoInterface;
}

ConnectionProxy::ConnectionProxy(Vst::IConnectionPoint* source, std::vector<LoggedMessage>* log)
    : source(source), log(log)
{
    FUNKNOWN_CTOR
}

TESSARO_HOST_OWNED_REFCOUNT(ConnectionProxy)

tresult PLUGIN_API ConnectionProxy::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IConnectionPoint)
    QUERY_INTERFACE(iid, obj, Vst::IConnectionPoint::iid, Vst::IConnectionPoint)
    *obj = nullptr;
    return kNoInterface;
}

// The destination is installed before the source is told. A source that sends at once through this
// proxy then already reaches it, and on failure the destination is cleared again.
tresult PLUGIN_API ConnectionProxy::connect(Vst::IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    // One destination per proxy; a second connect is refused until disconnect.
    if (destination)
        return kResultFalse;
    destination = other;
    // The source is handed this proxy instead of the other half, which is what lets every message
    // be logged.
    const tresult result = source->connect(this);
    if (result != kResultOk)
        destination = nullptr;
    return result;
}

tresult PLUGIN_API ConnectionProxy::disconnect(Vst::IConnectionPoint* other)
{
    // Only the current destination can be disconnected; any other pointer, or an unconnected
    // proxy, gives kInvalidArgument.
    if (!other || other != destination)
        return kInvalidArgument;
    source->disconnect(this);
    destination = nullptr;
    return kResultOk;
}

tresult PLUGIN_API ConnectionProxy::notify(Vst::IMessage* message)
{
    // Messages sent before connect or after disconnect are dropped with kResultFalse and not
    // logged.
    if (!destination)
        return kResultFalse;
    LoggedMessage entry;
    if (message && log)
    {
        if (const char* id = message->getMessageID())
            entry.id = id;
        // Only HostAttributeList contents can be read back; a list of another type leaves the key
        // and value fields empty.
        if (auto* list = dynamic_cast<HostAttributeList*>(message->getAttributes()))
        {
            if (!list->values().empty())
            {
                // Only the first entry in key order is logged. intValue is copied whatever the
                // kind and stays 0 for non-integer values.
                const auto& [key, value] = *list->values().begin();
                entry.key = key;
                entry.isBinary = value.kind == HostAttributeList::Value::Kind::Binary;
                entry.intValue = value.intValue;
                entry.bytes = value.bytes;
            }
        }
    }
    // The entry is found again by index, not by reference, because replies logged during delivery
    // may grow and reallocate the vector.
    const size_t at = log ? log->size() : 0;
    if (message && log)
        log->push_back(entry);
    // The answer is recorded after delivery; replies sent meanwhile come later in the log.
    const tresult answer = destination->notify(message);
    if (message && log)
        (*log)[at].answer = answer;
    return answer;
}

// Valid indices run from 0 to count-1; anything else gives kResultFalse and leaves the outputs
// untouched.
tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    sampleOffset = offsets[index];
    value = values[index];
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
    // Points stay ordered by offset; a point at an existing offset replaces it.
    int32 i = 0;
    // Finds the first point not earlier than the new offset. With offsets {0, 64}, adding 32 stops
    // at i = 1, shifts 64 into slot 2 and reports index 1.
    while (i < count && offsets[i] < sampleOffset)
        ++i;
    // Replacement works even on a full queue, since it needs no new slot.
    if (i < count && offsets[i] == sampleOffset)
    {
        values[i] = value;
        index = i;
        return kResultOk;
    }
    // A 129th distinct offset is refused and its value is lost.
    if (count >= kMaxPoints)
        return kResultFalse;
    for (int32 k = count; k > i; --k)
    {
        offsets[k] = offsets[k - 1];
        values[k] = values[k - 1];
    }
    offsets[i] = sampleOffset;
    values[i] = value;
    ++count;
    index = i;
    return kResultOk;
}

// Queues are elements of ParameterChanges' array, so they must not delete themselves.
TESSARO_HOST_OWNED_REFCOUNT(ParamValueQueue)

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IParamValueQueue)
    QUERY_INTERFACE(iid, obj, Vst::IParamValueQueue::iid, Vst::IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

ParameterChanges::ParameterChanges()
{
    FUNKNOWN_CTOR
}

ParameterChanges::~ParameterChanges()
{
    FUNKNOWN_DTOR
}

TESSARO_HOST_OWNED_REFCOUNT(ParameterChanges)

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IParameterChanges)
    QUERY_INTERFACE(iid, obj, Vst::IParameterChanges::iid, Vst::IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < count ? &queues[index] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    // Adding an id already present returns its queue and index, so all values for one parameter in
    // a block share one queue.
    for (int32 i = 0; i < count; ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = i;
            return &queues[i];
        }
    }
    // With 256 queues in use, a new parameter gets null and its change is not recorded.
    if (count >= kMaxQueues)
        return nullptr;
    // A slot reused after clear still holds an earlier block's points until it is reset here.
    queues[count].reset(id);
    index = count;
    return &queues[count++];
}

TESSARO_HOST_OWNED_REFCOUNT(ComponentHandler)

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Vst::IComponentHandler)
    QUERY_INTERFACE(iid, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
    *obj = nullptr;
    return kNoInterface;
}

// Gestures are accepted but not recorded; only performEdit values and restart flags are kept for
// inspection.
tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    edits.push_back({id, value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    restarts.push_back(flags);
    return kResultOk;
}

} // namespace TessaroHost
