/*
 * Carries out the editor's preset work through a PresetMessenger: loading a file sends its engine
 * chunk to the processor and, only once that is accepted, lets the messenger mirror it and renames
 * the preset. Saving records pendingSavePath and asks for the chunk; copyComponentChunk receives
 * the reply, during the send or on a later call, and writes the file. The user list and the
 * factory list share currentPresetIndex: -1 means none, 0 and up index the user list, and
 * kFirstFactoryIndex and below encode factory entries.
 */
#include "presets/preset_session.h"

#include <algorithm>

#include "instance/editor_protocol.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

PresetSession::PresetSession(PresetMessenger* messenger) : messenger(messenger) {}

bool PresetSession::writeVST3Preset(const std::string& path)
{
    if (path.empty() || messenger == nullptr)
        return false;
    // A copy left from an earlier save must not be written when the processor stays silent.
    componentChunk.clear();
    pendingSavePath = path;
    // With a messenger that answers during the send, copyComponentChunk runs inside this call and
    // may already write the file.
    const bool sent = messenger->send(TessaroMessage::Message::withNumber(TessaroMessage::Kind::GetChunk, 1));
    // An empty pending path here means copyComponentChunk already wrote during the send, so
    // savedOk holds the result of that write.
    if (pendingSavePath.empty())
        return !componentChunk.empty() && savedOk;
    // The path stays pending, and true only means the request went out; the file is written when
    // the reply reaches copyComponentChunk.
    if (sent && messenger->repliesLater())
        return true;
    // Nothing came and nothing will, so the path is dropped; otherwise a later unrelated chunk
    // would write this file.
    pendingSavePath.clear();
    return false;
}

bool PresetSession::writePendingPreset()
{
    const std::string path = std::move(pendingSavePath);
    // A moved-from string is not guaranteed empty, and isWaitingForChunk must turn false before
    // the write starts.
    pendingSavePath.clear();
    // Kept for writeVST3Preset, which reads it when the write happens during its own send.
    savedOk = writeVST3PresetFile(path, componentChunk);
    if (savedOk && onPresetWritten)
        onPresetWritten(path);
    return savedOk;
}

bool PresetSession::loadVST3Preset(const std::string& path)
{
    VST3PresetContents contents;
    if (!readVST3PresetFile(path, contents))
        return false;
    // If the processor refuses, this returns before the name or controller state change. Past this
    // point messenger is known to be non-null, because applyEngineChunk returns false without one.
    if (!applyEngineChunk(TessaroMessage::Kind::LoadPresetChunk, contents.componentState))
        return false;

    std::string name = getBaseName(path);
    removeForbiddenChar(name);
    // A base name made only of forbidden characters ends up empty and sends no name, so the
    // previous name stays.
    if (!name.empty())
        sendPresetName(name);

    if (contents.hasControllerState)
        messenger->controllerStateLoaded(contents.controllerState);
    return true;
}

bool PresetSession::loadVST2Preset(const std::string& path, const std::string& /*name*/)
{
    std::string chunk;
    if (!readVST2PresetFile(path, chunk))
        return false;
    if (!applyEngineChunk(TessaroMessage::Kind::ImportChunk, chunk))
        return false;
    // The name came inside the chunk; asking for it lets the name display follow.
    if (messenger != nullptr)
        messenger->send(TessaroMessage::Message::withNumber(TessaroMessage::Kind::GetPresetName, 1));
    return true;
}

bool PresetSession::loadPreset(const std::string& path)
{
    switch (presetFormatForPath(path))
    {
    case PresetFormat::vst3:
        return loadVST3Preset(path);
    case PresetFormat::vst2:
        // The base name is passed, but loadVST2Preset takes the name from the chunk instead.
        return loadVST2Preset(path, getBaseName(path));
    case PresetFormat::none:
        break;
    }
    return false;
}

void PresetSession::copyComponentChunk(const void* data, size_t length)
{
    // A null or empty reply leaves an empty chunk, which does not complete a waiting save; the
    // path stays pending.
    if (data == nullptr || length == 0)
        componentChunk.clear();
    else
        componentChunk.assign(static_cast<const char*>(data), length);
    if (!pendingSavePath.empty() && !componentChunk.empty())
        writePendingPreset();
}

void PresetSession::initCurrentPresetList()
{
    initCurrentPresetList(presetsFolder());
}

void PresetSession::initCurrentPresetList(const std::string& folder)
{
    // The old index referred to the previous list, so it is reset to "none", even when a factory
    // preset was current.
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
        // The current index is at most -2 here, so k is never negative: -2 gives factory entry 0,
        // -3 gives entry 1.
        const size_t k = static_cast<size_t>(kFirstFactoryIndex - currentPresetIndex);
        return k < factoryPresets.size() ? factoryPresets[k] : std::string();
    }
    // Covers -1 and any stale index left by setCurrentPresetIndex or a list that has shrunk.
    if (currentPresetIndex < 0 || static_cast<size_t>(currentPresetIndex) >= presets.size())
        return {};
    return presets[static_cast<size_t>(currentPresetIndex)];
}

bool PresetSession::choosePreset(const std::string& path)
{
    const bool loaded = loadPreset(path);
    // Runs whether or not the load succeeded, so the index can point at a file that failed to
    // load.
    choosePresetIndexOf(path);
    return loaded;
}

void PresetSession::choosePresetIndexOf(const std::string& path)
{
    // The user list is searched first, so a path found in both lists becomes a user index; a path
    // in neither leaves the index unchanged.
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
        // The index is decoded to k, stepped, and encoded again: -2 (k = 0) stepped by -1 in a
        // list of 4 gives k = 3, stored as -5.
        const int32_t k = steppedPresetIndex(kFirstFactoryIndex - currentPresetIndex, step, factoryPresets.size());
        currentPresetIndex = kFirstFactoryIndex - k;
        return loadPreset(factoryPresets[static_cast<size_t>(k)]);
    }
    if (presets.empty())
        return false;
    // From -1, a step of +1 lands on entry 0, and a step of -1 wraps to the last entry. The index
    // moves even when the load below fails.
    currentPresetIndex = steppedPresetIndex(currentPresetIndex, step, presets.size());
    return loadPreset(presets[static_cast<size_t>(currentPresetIndex)]);
}

// The processor goes first: if it refuses, nothing has changed anywhere. Only then do the
// parameters the host sees mirror the same bytes, so they never show a state the engine
// does not have.
bool PresetSession::applyEngineChunk(TessaroMessage::Kind kind, const std::string& chunk)
{
    if (messenger == nullptr || chunk.empty())
        return false;
    if (!messenger->send(TessaroMessage::Message::withBytes(kind, chunk.data(), chunk.size())))
        return false;
    // Called only after the processor accepted the bytes.
    messenger->engineChunkTaken(chunk);
    return true;
}

void PresetSession::sendPresetName(const std::string& name)
{
    if (messenger != nullptr)
        messenger->send(TessaroMessage::Message::withBytes(TessaroMessage::Kind::ChangePresetName, name.data(), name.size()));
}
