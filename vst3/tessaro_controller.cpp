/*
 * Implements the edit controller. initialize registers one root unit and the engine's parameters
 * in registration order. setComponentState mirrors the processor's chunk into those parameters,
 * and notify forwards processor messages to whichever editor registered itself through setEditor.
 * Host-facing getters check indices, strings and values before the SDK base sees them. The
 * program-list parameter is never automatable, is skipped when state is mirrored, and any change
 * to it asks the host to re-read every value.
 */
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
#include "vst3/stream_bytes.h"
#include "vst3/utf.h"

namespace Steinberg {
namespace Vst {

tresult PLUGIN_API TessaroController::initialize(FUnknown* context)
{
    const tresult result = EditControllerEx1::initialize(context);
    if (result != kResultOk)
        return result;
    // Cleared on each initialize; an editor registers itself only when it opens.
    editor = nullptr;

    addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId, kNoProgramListId));
    registerParameters();

    // A stored editor size, when one exists, goes into hidden slot 0, which getState saves.
    if (const auto size = readEditorSize())
        hiddenParameters.setParamValue(0, *size);
    return result;
}

void TessaroController::registerParameters()
{
    const auto& table = parameterTable();
    for (const int32_t id : registrationOrder())
    {
        // The table is indexed by parameter id, so every id in registrationOrder must lie within
        // it.
        const ParamInfo& info = table[id];
        const std::u16string title = utf8ToUtf16(info.title);
        switch (info.kind)
        {
        // Plain: continuous (step count 0) and automatable.
        case ParamKind::Plain:
            parameters.addParameter(title.c_str(), u"", 0, info.registeredDefault, ParameterInfo::kCanAutomate, id,
                                    kRootUnitId, nullptr);
            break;
        // Hidden: registered, but read-only and hidden from the host's lists.
        case ParamKind::Hidden:
            parameters.addParameter(title.c_str(), u"", 0, info.registeredDefault,
                                    ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden, id, kRootUnitId, nullptr);
            break;
        case ParamKind::ProgramList:
        {
            // A list with the single program "Default"; its parameter joins the container with
            // automation cleared, so the host cannot automate preset changes.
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
        // Bypass: two-state (step count 1) and flagged for the host's bypass control.
        case ParamKind::Bypass:
            parameters.addParameter(title.c_str(), nullptr, 1, info.registeredDefault,
                                    ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, id, kRootUnitId, nullptr);
            break;
        // No parameter is made, so the loop below finds nothing for these ids.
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
    // The editor pointer is dropped before the base tears down.
    editor = nullptr;
    return EditControllerEx1::terminate();
}

tresult TessaroController::receiveText(const char8* text)
{
    // Text is only logged to stderr; a null text prints as empty.
    std::fprintf(stderr, "[AGainController] received: %s\n", text ? text : "");
    return kResultOk;
}

tresult PLUGIN_API TessaroController::setComponentState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    // Read from where the host left the stream, up to what a chunk can use: the same bytes
    // the processor reads go through the same reader, so both take or refuse them alike.
    // Everything is checked before anything is applied.
    std::array<uint8_t, kLongestEngineChunk> bytes{};
    const size_t size = readStreamBytes(*state, bytes.data(), bytes.size());
    const EngineState values = parseEngineChunk(bytes.data(), size);
    if (!engineStateIsUsable(values))
        return kResultFalse;
    // Indices are used as parameter ids. The program-list index is skipped, so loading state never
    // changes the selected preset or sets off the restart that setParamNormalized issues for it.
    for (int32 i = 0; i < values.count; ++i)
        if (i != kProgramListId)
            setParamNormalized(static_cast<ParamID>(i), values.values[i]);
    return kResultOk;
}

tresult PLUGIN_API TessaroController::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    // Little-endian: a fixed 64-bit integer 5, then the bypass value and hidden slot 0 as doubles;
    // any failed write fails the whole call.
    IBStreamer streamer(state, kLittleEndian);
    const bool ok = streamer.writeInt64u(5) && streamer.writeDouble(getParamNormalized(kBypass))
                    && streamer.writeDouble(hiddenParameters.getParamValue(0));
    return ok ? kResultOk : kResultFalse;
}

// Every controller state is refused.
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
        // Only the exact words match; any other text, and every parameter that is not two-state,
        // goes to the SDK parser.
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
    // The same index guard as getParameterInfo, applied to units.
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
    // After clamping, NaN and -3 print as 0, and 7.5 prints as 1.
    return EditControllerEx1::getParamStringByValue(id, value, string);
}

tresult PLUGIN_API TessaroController::setParamNormalized(ParamID id, ParamValue value)
{
    // NaN and infinities are refused before the base stores them.
    if (!std::isfinite(value))
        return kResultFalse;
    const tresult result = EditControllerEx1::setParamNormalized(id, value);
    // A successful change of the program list asks the host to re-read every parameter value.
    if (result == kResultOk && id == kProgramListId && componentHandler)
        componentHandler->restartComponent(kParamValuesChanged);
    return result;
}

IPlugView* PLUGIN_API TessaroController::createView(FIDString name)
{
    // Only the editor view type is made, and only when a maker was installed; any other request
    // returns null.
    if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !createEditorView)
        return nullptr;
    return createEditorView(this);
}

tresult PLUGIN_API TessaroController::setKnobMode(KnobMode)
{
    // The requested mode is ignored: knobs always use linear mode, and the call reports success.
    hostKnobMode = kLinearMode;
    return kResultOk;
}

int32 PLUGIN_API TessaroController::getProgramListCount()
{
    // The list exists only if its parameter was registered.
    return parameters.getParameter(kProgramListId) ? 1 : 0;
}

tresult PLUGIN_API TessaroController::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    Parameter* parameter = parameters.getParameter(kProgramListId);
    if (listIndex != 0 || !parameter)
        return kResultFalse;
    info.id = kProgramListId;
    copyToString128(u"Presets", info.name);
    // The count is the list parameter's top plain value plus one: a top value of 0, only
    // "Default", gives one program.
    info.programCount = static_cast<int32>(parameter->toPlain(1.0)) + 1;
    return kResultOk;
}

tresult PLUGIN_API TessaroController::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    Parameter* parameter = parameters.getParameter(kProgramListId);
    if (listId != static_cast<ProgramListID>(kProgramListId) || !parameter || !name)
        return kResultFalse;
    // The index becomes a normalized value, and the list parameter prints the name of that entry.
    parameter->toString(parameter->toNormalized(programIndex), name);
    return kResultOk;
}

tresult PLUGIN_API TessaroController::getMidiControllerAssignment(int32, int16, CtrlNumber, ParamID&)
{
    // No MIDI controller is mapped to any parameter.
    return kResultFalse;
}

tresult TessaroController::setHiddenParamNormalized(int32 index, ParamValue value)
{
    // Without an open editor the value goes nowhere.
    if (!editor)
        return kResultFalse;
    return editor->setHiddenParameter(index, value) ? kResultOk : kResultFalse;
}

tresult TessaroController::setPresetName(const std::string& name, bool notifyHost)
{
    String128 text{};
    copyToString128(utf8ToUtf16(name), text);
    // Program 0 of the single list is renamed; the host is asked to re-read values whenever
    // notifyHost is set, whatever the rename returned.
    const tresult result = EditControllerEx1::setProgramName(kProgramListId, 0, text);
    if (notifyHost && componentHandler)
        componentHandler->restartComponent(kParamValuesChanged);
    return result;
}

tresult PLUGIN_API TessaroController::notify(IMessage* carrier)
{
    using namespace TessaroMessage;
    if (!carrier)
        return kInvalidArgument;
    if (!carrier->getAttributes())
        return kResultFalse;

    Message message;
    // Only these kinds are decoded here; any other message goes straight to the base notify.
    if (read(carrier,
             {Kind::AudioData, Kind::MasterVumeter, Kind::SendPresetName, Kind::CopyComponentChunk,
              Kind::SendPresetIndex, Kind::UpdateSequencer, Kind::UpdateLooper},
             message))
        switch (message.kind)
        {
            case Kind::AudioData:
                // At most 16384 scope bytes reach the editor, read as signed 8-bit samples.
                if (editor)
                    editor->processOscilloscope(reinterpret_cast<const int8_t*>(message.bytes),
                                                static_cast<int32_t>(std::min<uint32_t>(message.size, 16384)), 0);
                return kResultOk;
            case Kind::MasterVumeter:
            {
                // Exactly two floats are accepted; memcpy copies them out because the message
                // bytes need not be float-aligned.
                if (message.size != 2 * sizeof(float))
                    return kResultFalse;
                if (editor)
                {
                    float levels[2];
                    std::memcpy(levels, message.bytes, sizeof levels);
                    editor->processMasterVumeter(levels);
                }
                return kResultOk;
            }
            case Kind::SendPresetName:
                if (editor)
                {
                    // The name is always set on the program, but the host is asked to re-read
                    // values only when the editor reports a change.
                    const std::string name = message.text();
                    const bool changed = editor->updatePresetName(name);
                    setPresetName(name, changed);
                }
                break;
            case Kind::CopyComponentChunk:
                if (editor)
                    editor->copyComponentChunk(message.bytes, static_cast<int32_t>(message.size));
                return kResultOk;
            case Kind::SendPresetIndex:
                if (editor)
                    editor->setCurrentPresetIndex(static_cast<int32_t>(message.number));
                break;
            case Kind::UpdateSequencer:
                if (editor)
                    editor->updateSequencer(static_cast<int32_t>(message.number));
                return kResultOk;
            case Kind::UpdateLooper:
                if (editor)
                    editor->updateLooper(static_cast<int32_t>(message.number));
                return kResultOk;
            default: break;
        }
    // Preset name and index messages continue to the base here; the other decoded kinds return
    // above.
    return EditControllerEx1::notify(carrier);
}

} // namespace Vst
} // namespace Steinberg
