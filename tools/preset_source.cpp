#include "tools/preset_source.h"

#include "presets/preset_file.h"

// The same reader the editor loads presets with, so a file the renderer accepts is one
// the plug-in accepts too: ".vstpreset", ".fxp" and ".fxb", checked before use.
bool loadPresetComponentState(const std::string& path, std::vector<uint8_t>& state, std::string& error)
{
    state.clear();
    if (presetFormatForPath(path) == PresetFormat::none)
    {
        error = "cannot read preset " + path + ": expected a .vstpreset, .fxp or .fxb file";
        return false;
    }
    std::string chunk;
    if (!readPresetEngineChunk(path, chunk))
    {
        error = "cannot read preset " + path + ": missing, unreadable or not a preset of this plug-in";
        return false;
    }
    state.assign(chunk.begin(), chunk.end());
    return true;
}
