/*
 * Declares the host-side objects implemented alongside. Each class derives from one SDK interface
 * and adds only what a test needs to inspect: the stored attributes, the live-message count,
 * logged messages, recorded edits and restart flags. When the halves are linked, each talks to a
 * ConnectionProxy rather than to the other half. The two parameter classes make up the input and
 * output changes of one process call and are reused from block to block.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

// Host-side objects a plug-in expects from its host: the application (which allocates
// messages), messages with attribute lists, parameter queues, a component handler and
// the connection between processor and controller. Not thread-safe except where noted.
namespace TessaroHost {

using namespace Steinberg;

// Stores attributes by name in an ordered map, so values() walks them in key order.
class HostAttributeList : public Vst::IAttributeList
{
public:
    HostAttributeList();
    virtual ~HostAttributeList();

    tresult PLUGIN_API setInt(AttrID id, int64 value) override;
    tresult PLUGIN_API getInt(AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat(AttrID id, double value) override;
    tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    tresult PLUGIN_API setString(AttrID id, const Vst::TChar* string) override;
    tresult PLUGIN_API getString(AttrID id, Vst::TChar* string, uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

    DECLARE_FUNKNOWN_METHODS

    struct Value
    {
        // Only the member matching kind is meaningful; the others keep their defaults.
        enum class Kind { Int, Float, String, Binary } kind = Kind::Int;
        int64 intValue = 0;
        double floatValue = 0.0;
        std::u16string stringValue;
        std::vector<uint8_t> bytes;
    };
    // Read-only access for the connection log and for tests, bypassing the typed getters.
    const std::map<std::string, Value>& values() const { return entries; }

private:
    std::map<std::string, Value> entries;
};

class HostMessage : public Vst::IMessage
{
public:
    HostMessage();
    virtual ~HostMessage();

    // Returns null until a non-null id has been set, and again after setMessageID(nullptr).
    const char* PLUGIN_API getMessageID() override { return id.empty() && !hasId ? nullptr : id.c_str(); }
    void PLUGIN_API setMessageID(const char* messageId) override;
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

    DECLARE_FUNKNOWN_METHODS

private:
    std::string id;
    bool hasId = false;
    // Owned: created with the message and released in its destructor.
    HostAttributeList* attributes;
};

// A copy of a message as it passed through the connection.
struct LoggedMessage
{
    std::string id;
    // Name of the first attribute in key order; left empty when none could be read.
    std::string key;
    bool isBinary = false;
    int64_t intValue = 0;
    std::vector<uint8_t> bytes;
    // Filled in only after the destination's notify has returned.
    Steinberg::tresult answer = Steinberg::kResultOk;
};

class HostApplication : public Vst::IHostApplication
{
public:
    explicit HostApplication(std::string name = "Tessaro Test Host");
    virtual ~HostApplication() = default;

    tresult PLUGIN_API getName(Vst::String128 name) override;
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;

    // Lives as long as its owner; reference counting only counts.
    DECLARE_FUNKNOWN_METHODS

    std::string name;
    bool refuseMessages = false; // makes createInstance fail for messages
    // Reads the static counter, so it reports the messages of every host instance, not just this
    // one.
    int32_t liveMessages() const { return messageCount.load(); }

    static std::atomic<int32_t> messageCount;
};

// One side of a host-side connection: forwards every message to its destination and
// logs it. The SDK's hosting helpers do the same with a proxy per direction.
class ConnectionProxy : public Vst::IConnectionPoint
{
public:
    explicit ConnectionProxy(Vst::IConnectionPoint* source, std::vector<LoggedMessage>* log);
    virtual ~ConnectionProxy() = default;

    tresult PLUGIN_API connect(Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* other) override;
    tresult PLUGIN_API notify(Vst::IMessage* message) override;

    DECLARE_FUNKNOWN_METHODS

private:
    // The plug-in half this proxy stands in for when it connects and disconnects; not owned.
    Vst::IConnectionPoint* source;
    // Set only while connected; notify drops messages while it is null.
    Vst::IConnectionPoint* destination = nullptr;
    // Optional and not owned: with a null log, messages are forwarded without being recorded.
    std::vector<LoggedMessage>* log;
};

// Fixed-capacity queues, allocated once, so streaming blocks allocates nothing.
class ParamValueQueue : public Vst::IParamValueQueue
{
public:
    // Points per queue per block; addPoint refuses any new offset beyond this.
    static constexpr int32 kMaxPoints = 128;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) override;

    DECLARE_FUNKNOWN_METHODS

    ParamValueQueue() { FUNKNOWN_CTOR }
    virtual ~ParamValueQueue() { FUNKNOWN_DTOR }

    // Empties the queue and binds it to another parameter without clearing the arrays.
    void reset(Vst::ParamID newId)
    {
        id = newId;
        count = 0;
    }

private:
    // offsets and values are parallel arrays, kept sorted by offset over their first count
    // entries.
    Vst::ParamID id = 0;
    int32 count = 0;
    int32 offsets[kMaxPoints] = {};
    Vst::ParamValue values[kMaxPoints] = {};
};

class ParameterChanges : public Vst::IParameterChanges
{
public:
    // Each queue holds 128 offsets and 128 values, about 1.5 KiB, so the 256 inline queues make
    // one ParameterChanges roughly 384 KiB.
    static constexpr int32 kMaxQueues = 256;

    ParameterChanges();
    virtual ~ParameterChanges();

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override;

    DECLARE_FUNKNOWN_METHODS

    void clear() { count = 0; }

private:
    int32 count = 0;
    ParamValueQueue queues[kMaxQueues];
};

// Records what the controller tells the host.
class ComponentHandler : public Vst::IComponentHandler
{
public:
    ComponentHandler() { FUNKNOWN_CTOR }
    virtual ~ComponentHandler() { FUNKNOWN_DTOR }

    tresult PLUGIN_API beginEdit(Vst::ParamID id) override;
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API endEdit(Vst::ParamID id) override;
    tresult PLUGIN_API restartComponent(int32 flags) override;

    DECLARE_FUNKNOWN_METHODS

    struct Edit
    {
        Vst::ParamID id;
        Vst::ParamValue value;
    };
    // Grows until the test clears it.
    std::vector<Edit> edits;
    std::vector<int32> restarts;
};

} // namespace TessaroHost
