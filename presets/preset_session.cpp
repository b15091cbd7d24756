#include "presets/preset_session.h"

#include <algorithm>

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"

#include "instance/message_keys.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

using namespace Steinberg;

namespace {

// A stream over bytes the caller keeps alive; the SDK stream does not copy them.
IPtr<MemoryStream> streamOver(const std::string& bytes)
{
    return IPtr<MemoryStream>(
        new MemoryStream(const_cast<char*>(bytes.data()), static_cast<TSize>(bytes.size())), false);
}

} // namespace

ConnectionMessenger::ConnectionMessenger(FUnknown* hostContext, Vst::IConnectionPoint* receiver)
    : hostContext(hostContext), receiver(receiver)
{
}

tresult ConnectionMessenger::sendBinaryMessage(const char* key, const void* data, uint32_t size)
{
    FUnknownPtr<Vst::IHostApplication> host(hostContext);
    if (!host || receiver == nullptr)
        return kResultFalse;
    IPtr<Vst::IMessage> message(Vst::allocateMessage(host), false);
    if (!message || message->getAttributes() == nullptr)
        return kResultFalse;
    message->setMessageID(TessaroMessage::kBinaryMessage);
    message->getAttributes()->setBinary(key, data, size);
    return receiver->notify(message);
}

tresult ConnectionMessenger::sendIntMessage(const char* key, int64_t value)
{
    FUnknownPtr<Vst::IHostApplication> host(hostContext);
    if (!host || receiver == nullptr)
        return kResultFalse;
    IPtr<Vst::IMessage> message(Vst::allocateMessage(host), false);
    if (!message || message->getAttributes() == nullptr)
        return kResultFalse;
    message->setMessageID(TessaroMessage::kIntMessage);
    message->getAttributes()->setInt(key, value);
    return receiver->notify(message);
}

PresetSession::PresetSession(Vst::IEditController* controller, PresetMessenger* messenger)
    : controller(controller), messenger(messenger)
{
}

bool PresetSession::writeVST3Preset(const std::string& path)
{
    if (path.empty() || messenger == nullptr)
        return false;
    // A copy left from an earlier save must not be written when the processor stays silent.
    componentChunk.clear();
    messenger->sendIntMessage(TessaroMessage::kGetChunk, 1);
    if (componentChunk.empty())
        return false;
    return writeVST3PresetFile(path, componentChunk);
}

bool PresetSession::loadVST3Preset(const std::string& path)
{
    VST3PresetContents contents;
    if (!readVST3PresetFile(path, contents))
        return false;
    if (!applyEngineChunk(TessaroMessage::kLoadVst3Preset, contents.componentState))
        return false;

    std::string name = getBaseName(path);
    removeForbiddenChar(name);
    if (!name.empty())
        sendPresetName(name);

    // The controller ignores its own state; it is handed on for the format's sake.
    if (contents.hasControllerState && controller != nullptr)
        controller->setState(streamOver(contents.controllerState));
    return true;
}

bool PresetSession::loadVST2Preset(const std::string& path, const std::string& /*name*/)
{
    std::string chunk;
    if (!readVST2PresetFile(path, chunk))
        return false;
    if (!applyEngineChunk(TessaroMessage::kSetChunkVst2, chunk))
        return false;
    // The name came inside the chunk; asking for it lets the name display follow.
    if (messenger != nullptr)
        messenger->sendIntMessage(TessaroMessage::kGetPresetName, 1);
    return true;
}

bool PresetSession::loadPreset(const std::string& path)
{
    switch (presetFormatForPath(path))
    {
    case PresetFormat::vst3:
        return loadVST3Preset(path);
    case PresetFormat::vst2:
        return loadVST2Preset(path, getBaseName(path));
    case PresetFormat::none:
        break;
    }
    return false;
}

void PresetSession::copyComponentChunk(const void* data, size_t length)
{
    if (data == nullptr || length == 0)
        componentChunk.clear();
    else
        componentChunk.assign(static_cast<const char*>(data), length);
}

void PresetSession::initCurrentPresetList()
{
    initCurrentPresetList(presetsFolder());
}

void PresetSession::initCurrentPresetList(const std::string& folder)
{
    currentPresetIndex = -1;
    presets = collectPresetFiles(folder);
}

void PresetSession::initFactoryPresetList(const std::string& folder)
{
    factoryPresets = collectPresetFiles(folder);
}

std::string PresetSession::currentPresetPath() const
{
    if (currentIsFactory())
    {
        const size_t k = static_cast<size_t>(kFirstFactoryIndex - currentPresetIndex);
        return k < factoryPresets.size() ? factoryPresets[k] : std::string();
    }
    if (currentPresetIndex < 0 || static_cast<size_t>(currentPresetIndex) >= presets.size())
        return {};
    return presets[static_cast<size_t>(currentPresetIndex)];
}

bool PresetSession::choosePreset(const std::string& path)
{
    const bool loaded = loadPreset(path);
    choosePresetIndexOf(path);
    return loaded;
}

void PresetSession::choosePresetIndexOf(const std::string& path)
{
    const auto found = std::find(presets.begin(), presets.end(), path);
    if (found != presets.end())
        currentPresetIndex = static_cast<int32_t>(found - presets.begin());
    else if (const auto factory = std::find(factoryPresets.begin(), factoryPresets.end(), path);
             factory != factoryPresets.end())
        currentPresetIndex = kFirstFactoryIndex - static_cast<int32_t>(factory - factoryPresets.begin());
}

bool PresetSession::previousPreset()
{
    return stepPreset(-1);
}

bool PresetSession::nextPreset()
{
    return stepPreset(+1);
}

std::string PresetSession::renamePreset(const std::string& typed, const std::string& shownName,
                                        const std::string& presetName)
{
    const std::string name = renamedPresetName(typed, shownName);
    if (name != presetName)
        sendPresetName(name);
    return name;
}

bool PresetSession::stepPreset(int32_t step)
{
    if (currentIsFactory())
    {
        if (factoryPresets.empty())
            return false;
        const int32_t k = steppedPresetIndex(kFirstFactoryIndex - currentPresetIndex, step, factoryPresets.size());
        currentPresetIndex = kFirstFactoryIndex - k;
        return loadPreset(factoryPresets[static_cast<size_t>(k)]);
    }
    if (presets.empty())
        return false;
    currentPresetIndex = steppedPresetIndex(currentPresetIndex, step, presets.size());
    return loadPreset(presets[static_cast<size_t>(currentPresetIndex)]);
}

// The processor goes first: if it refuses, nothing has changed anywhere. Only then does
// the controller mirror the same bytes, so its parameters never show a state the engine
// does not have.
bool PresetSession::applyEngineChunk(const char* key, const std::string& chunk)
{
    if (messenger == nullptr || chunk.empty())
        return false;
    if (messenger->sendBinaryMessage(key, chunk.data(), static_cast<uint32_t>(chunk.size())) != kResultOk)
        return false;
    if (controller != nullptr)
        controller->setComponentState(streamOver(chunk));
    return true;
}

void PresetSession::sendPresetName(const std::string& name)
{
    if (messenger != nullptr)
        messenger->sendBinaryMessage(TessaroMessage::kChangePresetName, name.data(), static_cast<uint32_t>(name.size()));
}
