/*
 * Runs one fuzz input as a preset file. The input is written under the given name in the rig's
 * home and loaded through the editor's preset session, and the standalone reader must accept
 * exactly the same files. The outcome is checked against the count of values the reader's chunk
 * carries. An accepted file must leave its values in the engine, a VST3 file must survive a
 * build-and-parse round trip, and a block of noise then runs.
 */
#include "fuzz/preset_file_loader.h"

#include <string>

#include "engine/engine_state.h"
#include "fuzz/support.h"
#include "presets/preset_file.h"

namespace fuzz {

void loadPresetFile(const uint8_t* data, size_t size, const char* fileName)
{
    Rig& r = rig();
    const std::string path = r.home + "/" + fileName;
    writeFile(path, data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Taken before loading, so a refusal is compared against the state the input found.
    const Snapshot& before = r.current();
    const bool loaded = r.session->loadPreset(path);
    std::string chunk;
    const bool parsed = readPresetEngineChunk(path, chunk);
    require(parsed == loaded, "the session loads exactly the files the reader accepts");
    r.checkOutcome(loaded, before, fileName, parseEngineChunk(chunk.data(), chunk.size()).count);
    if (loaded)
    {
        const std::vector<double> expected = chunkValues(chunk);
        const std::vector<double> engine = chunkValues(r.current().processorChunk);
        for (size_t id = 0; id < expected.size(); ++id)
            require(static_cast<float>(expected[id]) == static_cast<float>(engine[id]),
                    "the engine holds the file's values");
        if (presetFormatForPath(path) == PresetFormat::vst3)
        {
            VST3PresetContents contents;
            require(parseVST3Preset(bytes, contents), "an accepted file parses");
            VST3PresetContents again;
            require(parseVST3Preset(buildVST3Preset(contents.componentState), again)
                        && again.componentState == contents.componentState,
                    "a written preset reads back the same chunk");
        }
        r.process();
    }
}

} // namespace fuzz
