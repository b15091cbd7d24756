/*
 * Forwards each editor call to the controller. Parameters go through the edit-controller calls,
 * messages go through TessaroMessage::send after the key is mapped to a known kind, and hidden
 * values go through the controller's hiddenParameters store.
 */
#include "vst3/plugin_wrapper.h"

#include "vst3/host_name.h"
#include "vst3/messages.h"
#include "vst3/tessaro_controller.h"

using namespace Steinberg;

double PluginWrapper::getParameter(int32_t id) const
{
    return controller ? controller->getParamNormalized(static_cast<Vst::ParamID>(id)) : 0.0;
}

bool PluginWrapper::setParameterAutomated(int32_t id, double value)
{
    if (!controller)
        return false;
    const auto tag = static_cast<Vst::ParamID>(id);
    // Only kResultFalse counts as a refusal; any other code lets the edit go on to performEdit.
    if (controller->setParamNormalized(tag, value) == kResultFalse)
        return false;
    return controller->performEdit(tag, value) != kResultFalse;
}

std::string PluginWrapper::getHostName() const
{
    // hostApplicationName returns empty text when the controller has no host context.
    return controller ? hostApplicationName(controller->getHostContext()) : std::string();
}

void PluginWrapper::sendBinaryMessage(const char* key, const void* data, uint32_t length)
{
    // Only the messages the processor knows are sent; it would answer any other no.
    TessaroMessage::Kind kind;
    if (controller && TessaroMessage::kindOfKey(key, false, kind))
        TessaroMessage::send(*controller, TessaroMessage::Message::withBytes(kind, data, length));
}

void PluginWrapper::sendIntMessage(const char* key, int64_t value)
{
    TessaroMessage::Kind kind;
    if (controller && TessaroMessage::kindOfKey(key, true, kind))
        TessaroMessage::send(*controller, TessaroMessage::Message::withNumber(kind, value));
}

double PluginWrapper::getHiddenParameter(int32_t index) const
{
    return controller ? controller->hiddenParameters.getParamValue(index) : 0.0;
}

bool PluginWrapper::setHiddenParameter(int32_t index, double value)
{
    // setHiddenParamNormalized is reached only for values the store has accepted.
    if (!controller || !controller->hiddenParameters.setParamValue(index, value))
        return false;
    controller->setHiddenParamNormalized(index, value);
    return true;
}
