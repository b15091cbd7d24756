#include "vst3/tessaro_controller.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/source/fstreamer.h"
#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "pluginterfaces/base/ibstream.h"
#include "settings/settings_file.h"
#include "vst3/messages.h"
#include "vst3/utf.h"

namespace Steinberg {
namespace Vst {

tresult PLUGIN_API TessaroController::initialize(FUnknown* context)
{
    const tresult result = EditControllerEx1::initialize(context);
    if (result != kResultOk)
        return result;
    editor = nullptr;

    addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId, kNoProgramListId));
    registerParameters();

    if (const auto size = readEditorSize())
        hiddenParameters.setParamValue(0, *size);
    return result;
}

void TessaroController::registerParameters()
{
    const auto& table = parameterTable();
    for (const int32_t id : registrationOrder())
    {
        const ParamInfo& info = table[id];
        const std::u16string title = utf8ToUtf16(info.title);
        switch (info.kind)
        {
        case ParamKind::Plain:
            parameters.addParameter(title.c_str(), u"", 0, info.registeredDefault, ParameterInfo::kCanAutomate, id,
                                    kRootUnitId, nullptr);
            break;
        case ParamKind::Hidden:
            parameters.addParameter(title.c_str(), u"", 0, info.registeredDefault,
                                    ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden, id, kRootUnitId, nullptr);
            break;
        case ParamKind::ProgramList:
        {
            auto* list = new ProgramList(title.c_str(), id, kRootUnitId);
            list->addProgram(u"Default");
            addProgramList(list);
            if (Parameter* p = list->getParameter())
            {
                p->getInfo().flags &= ~ParameterInfo::kCanAutomate;
                parameters.addParameter(p);
            }
            break;
        }
        case ParamKind::Bypass:
            parameters.addParameter(title.c_str(), nullptr, 1, info.registeredDefault,
                                    ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, id, kRootUnitId, nullptr);
            break;
        case ParamKind::Unregistered:
            break;
        }
    }

    // The registered default is what a host shows as default and what its reset restores;
    // the current value starts at what a fresh processor plays. Some hosts never hand the
    // processor's state to the controller, then save the controller's values with the
    // project and push them back into the processor on reopening: starting from the
    // registered defaults, that would replace the user's sound with them.
    for (const int32_t id : registrationOrder())
        if (Parameter* parameter = parameters.getParameter(id))
            parameter->setNormalized(static_cast<double>(table[id].engineStart));
}

tresult PLUGIN_API TessaroController::terminate()
{
    editor = nullptr;
    return EditControllerEx1::terminate();
}

tresult TessaroController::receiveText(const char8* text)
{
    std::fprintf(stderr, "[AGainController] received: %s\n", text ? text : "");
    return kResultOk;
}

tresult PLUGIN_API TessaroController::setComponentState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    IBStreamer streamer(state, kLittleEndian);
    int32 version = 0;
    int32 count = 0;
    if (!streamer.readInt32(version) || !streamer.readInt32(count))
        return kResultFalse;
    if (count > kNumParameters)
        count = kNumParameters;
    if (count <= 0)
        return kResultOk;

    // Everything is read and checked before anything is applied: a damaged value refuses
    // the whole state, by the same rule the processor and preset files follow.
    EngineState values;
    while (values.count < count && streamer.readDouble(values.values[values.count]))
        ++values.count;
    if (!engineStateIsUsable(values))
        return kResultFalse;
    for (int32 i = 0; i < values.count; ++i)
        if (i != kProgramListId)
            setParamNormalized(static_cast<ParamID>(i), values.values[i]);
    return values.count == count ? kResultOk : kResultFalse;
}

tresult PLUGIN_API TessaroController::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    IBStreamer streamer(state, kLittleEndian);
    const bool ok = streamer.writeInt64u(5) && streamer.writeDouble(getParamNormalized(kBypass))
                    && streamer.writeDouble(hiddenParameters.getParamValue(0));
    return ok ? kResultOk : kResultFalse;
}

tresult PLUGIN_API TessaroController::setState(IBStream*)
{
    return kResultFalse;
}

tresult PLUGIN_API TessaroController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    if (paramIndex < 0 || paramIndex >= parameters.getParameterCount())
        return kResultFalse;
    return EditControllerEx1::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API TessaroController::getParamValueByString(ParamID id, TChar* string, ParamValue& value)
{
    if (!string)
        return kInvalidArgument;
    // Two-state parameters print "On" and "Off", which the SDK's parser reads as no number.
    Parameter* parameter = getParameterObject(id);
    if (parameter && parameter->getInfo().stepCount == 1)
    {
        const std::u16string text(string);
        if (text == u"On" || text == u"Off")
        {
            value = text == u"On" ? 1.0 : 0.0;
            return kResultOk;
        }
    }
    return EditControllerEx1::getParamValueByString(id, string, value);
}

tresult PLUGIN_API TessaroController::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex < 0 || unitIndex >= getUnitCount())
        return kResultFalse;
    return EditControllerEx1::getUnitInfo(unitIndex, info);
}

tresult PLUGIN_API TessaroController::getParamStringByValue(ParamID id, ParamValue value, String128 string)
{
    if (!string)
        return kInvalidArgument;
    // The SDK prints the number into a fixed buffer: a huge value would overflow it. A
    // normalized value lies in 0..1, so anything else is shown as the nearest end.
    if (!(value >= 0.0))
        value = 0.0;
    else if (value > 1.0)
        value = 1.0;
    return EditControllerEx1::getParamStringByValue(id, value, string);
}

tresult PLUGIN_API TessaroController::setParamNormalized(ParamID id, ParamValue value)
{
    if (!std::isfinite(value))
        return kResultFalse;
    const tresult result = EditControllerEx1::setParamNormalized(id, value);
    if (result == kResultOk && id == kProgramListId && componentHandler)
        componentHandler->restartComponent(kParamValuesChanged);
    return result;
}

IPlugView* PLUGIN_API TessaroController::createView(FIDString name)
{
    if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !createEditorView)
        return nullptr;
    return createEditorView(this);
}

tresult PLUGIN_API TessaroController::setKnobMode(KnobMode)
{
    hostKnobMode = kLinearMode;
    return kResultOk;
}

int32 PLUGIN_API TessaroController::getProgramListCount()
{
    return parameters.getParameter(kProgramListId) ? 1 : 0;
}

tresult PLUGIN_API TessaroController::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    Parameter* parameter = parameters.getParameter(kProgramListId);
    if (listIndex != 0 || !parameter)
        return kResultFalse;
    info.id = kProgramListId;
    copyToString128(u"Presets", info.name);
    info.programCount = static_cast<int32>(parameter->toPlain(1.0)) + 1;
    return kResultOk;
}

tresult PLUGIN_API TessaroController::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    Parameter* parameter = parameters.getParameter(kProgramListId);
    if (listId != static_cast<ProgramListID>(kProgramListId) || !parameter || !name)
        return kResultFalse;
    parameter->toString(parameter->toNormalized(programIndex), name);
    return kResultOk;
}

tresult PLUGIN_API TessaroController::getMidiControllerAssignment(int32, int16, CtrlNumber, ParamID&)
{
    return kResultFalse;
}

tresult TessaroController::setHiddenParamNormalized(int32 index, ParamValue value)
{
    if (!editor)
        return kResultFalse;
    return editor->setHiddenParameter(index, value) ? kResultOk : kResultFalse;
}

tresult TessaroController::setPresetName(const std::string& name, bool notifyHost)
{
    String128 text{};
    copyToString128(utf8ToUtf16(name), text);
    const tresult result = EditControllerEx1::setProgramName(kProgramListId, 0, text);
    if (notifyHost && componentHandler)
        componentHandler->restartComponent(kParamValuesChanged);
    return result;
}

tresult PLUGIN_API TessaroController::notify(IMessage* message)
{
    using namespace TessaroMessage;
    if (!message)
        return kInvalidArgument;
    if (!message->getAttributes())
        return kResultFalse;

    if (hasId(message, kBinaryMessage))
    {
        const void* data = nullptr;
        uint32_t size = 0;
        if (readBinary(message, kAudioData, data, size))
        {
            if (editor)
                editor->processOscilloscope(static_cast<const int8_t*>(data),
                                            static_cast<int32_t>(std::min<uint32_t>(size, 16384)), 0);
            return kResultOk;
        }
        if (readBinary(message, kMasterVumeter, data, size))
        {
            if (size != 2 * sizeof(float))
                return kResultFalse;
            if (editor)
            {
                float levels[2];
                std::memcpy(levels, data, sizeof levels);
                editor->processMasterVumeter(levels);
            }
            return kResultOk;
        }
        if (readBinary(message, kSendPresetName, data, size))
        {
            if (editor)
            {
                const std::string name(static_cast<const char*>(data), size);
                const bool changed = editor->updatePresetName(name);
                setPresetName(name, changed);
            }
        }
        else if (readBinary(message, kCopyComponentChunk, data, size))
        {
            if (editor)
                editor->copyComponentChunk(data, static_cast<int32_t>(size));
            return kResultOk;
        }
    }
    else if (hasId(message, kIntMessage))
    {
        int64_t value = 0;
        if (readInt(message, kSendCurrentPresetIndex, value))
        {
            if (editor)
                editor->setCurrentPresetIndex(static_cast<int32_t>(value));
        }
        else if (readInt(message, kUpdateSequencer, value))
        {
            if (editor)
                editor->updateSequencer(static_cast<int32_t>(value));
            return kResultOk;
        }
        else if (readInt(message, kUpdateLooper, value))
        {
            if (editor)
                editor->updateLooper(static_cast<int32_t>(value));
            return kResultOk;
        }
    }
    return EditControllerEx1::notify(message);
}

} // namespace Vst
} // namespace Steinberg
