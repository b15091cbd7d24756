#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "instance/editor_protocol.h"

// How the editor's messages (editor_protocol.h) reach the audio side of the plug-in. Each
// format carries them its own way; a reply to GetChunk may arrive during the send or later
// (copyComponentChunk).
class PresetMessenger
{
public:
    virtual ~PresetMessenger() = default;
    // True when the audio side took the message.
    virtual bool send(const TessaroMessage::Message& message) = 0;
    // True when replies come after the send returns (on the format's next cycle) rather
    // than during it.
    virtual bool repliesLater() const { return false; }
    // The audio side took this engine chunk: whatever shows the parameters to the host
    // and the editor follows it.
    virtual void engineChunkTaken(const std::string& /*chunk*/) {}
    // A ".vstpreset"'s controller state, handed on for formats that keep one.
    virtual void controllerStateLoaded(const std::string& /*state*/) {}
};

// The preset operations of the editor, without the window: loading and saving files,
// the preset list, the arrows and renaming. The editor owns one, forwards the
// "copycomponentchunk" reply to copyComponentChunk, and builds its menu and buttons on
// top. The messenger is not owned and must outlive the session. UI thread only.
class PresetSession
{
public:
    explicit PresetSession(PresetMessenger* messenger);

    // Asks the processor for its engine chunk ("getchunk") and writes it as a ".vstpreset"
    // when it arrives: during the send, or later through copyComponentChunk when the
    // format answers on its next cycle. Whenever the file is written, onPresetWritten sees
    // its path. False for an empty path, when the file cannot be written, or when no
    // chunk came and none is awaited (the messenger replies during sends, or refused);
    // an existing file is then left as it was. A newer save replaces one still waiting.
    bool writeVST3Preset(const std::string& path);
    std::function<void(const std::string& path)> onPresetWritten;
    // True while a save waits for the processor's chunk.
    bool isWaitingForChunk() const { return !pendingSavePath.empty(); }

    // Loads a ".vstpreset": the processor applies the file's engine chunk (sent as
    // "LoadVST3Preset"), the controller mirrors it, and the preset is named after the file
    // ("changepresetname"). A refused file changes nothing anywhere.
    bool loadVST3Preset(const std::string& path);

    // Imports an ".fxp" or ".fxb" with an opaque chunk ("setchunkvst2"); the preset keeps
    // the name inside the chunk. The name argument is not used. A refused file changes
    // nothing anywhere.
    bool loadVST2Preset(const std::string& path, const std::string& name);

    // Loads by the path's ending ("vstpreset", "fxp", "fxb", letter case counting);
    // other paths are ignored. True when a preset was loaded.
    bool loadPreset(const std::string& path);

    // Keeps a copy of the processor's engine chunk for the writer, replacing the last one;
    // completes a save that waits for it.
    void copyComponentChunk(const void* data, size_t length);

    // Fills the preset list from the presets folder (or the given folder) and sets the
    // current index to -1.
    void initCurrentPresetList();
    void initCurrentPresetList(const std::string& folder);

    // The factory presets shipped in the bundle (read-only), walked like the user's list
    // when the current preset is one of them.
    void initFactoryPresetList(const std::string& folder);
    const std::vector<std::string>& factoryPresetList() const { return factoryPresets; }
    // The current index names factory preset k as kFirstFactoryIndex - k, so -1 keeps
    // meaning "none" and the user's list keeps its indices.
    static constexpr int32_t kFirstFactoryIndex = -2;
    bool currentIsFactory() const { return currentPresetIndex <= kFirstFactoryIndex; }
    // True when the arrows have a list to walk: the factory list while a factory preset is
    // current, the user's list otherwise.
    bool canStep() const { return currentIsFactory() ? !factoryPresets.empty() : !presets.empty(); }

    const std::vector<std::string>& presetList() const { return presets; }
    int32_t getCurrentPresetIndex() const { return currentPresetIndex; }
    void setCurrentPresetIndex(int32_t index) { currentPresetIndex = index; }

    // The path of the current preset, or empty when the index is outside the list.
    std::string currentPresetPath() const;

    // A preset chosen from the menu: loaded, and the current index follows when the path
    // is in the list (it stays when not). Returns what loadPreset returned.
    bool choosePreset(const std::string& path);

    // Makes the preset at path current without loading it (the state already matches).
    void choosePresetIndexOf(const std::string& path);

    // The arrow buttons: step through the list with wrap-around and load the preset
    // there. Nothing happens with an empty list. True when a preset was loaded.
    bool previousPreset();
    bool nextPreset();

    // A rename typed into the name field (see renamedPresetName). When the result differs
    // from presetName it is sent as "changepresetname". Returns the resulting name.
    std::string renamePreset(const std::string& typed, const std::string& shownName, const std::string& presetName);

private:
    bool applyEngineChunk(TessaroMessage::Kind kind, const std::string& chunk);
    void sendPresetName(const std::string& name);
    bool stepPreset(int32_t step);

    bool writePendingPreset();

    PresetMessenger* messenger;
    std::string componentChunk;
    std::string pendingSavePath;
    bool savedOk = false;
    std::vector<std::string> presets;
    std::vector<std::string> factoryPresets;
    int32_t currentPresetIndex = -1;
};
