#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Preset files as bytes: reading, checking and writing the two formats, with no plug-in
// involved. Everything here runs on the UI thread (or in a tool) and never throws.
//
// A ".vstpreset" carries the engine chunk as its component state; ".fxp" programs and
// ".fxb" banks of the older format carry the same chunk as their opaque data. Files come
// from other programs and from the internet, so every size and offset is checked against
// the real length of the file before anything is allocated or read.

// The older format identifies the plug-in by this four-character code.
inline constexpr char kVST2PluginId[] = "tsro";

// Files larger than this are not presets of ours; refusing them early keeps a hostile
// file from making us read or allocate without bound. A preset chunk is under 2 KB.
inline constexpr size_t kMaxPresetFileBytes = 16u * 1024u * 1024u;

// The controller state written into every ".vstpreset": int32 3 and 28 zero bytes.
// The controller never reads it back; it is there because the format expects it.
std::string controllerStateBytes();

// What a ".vstpreset" holds for us.
struct VST3PresetContents
{
    std::string componentState;         // the engine chunk
    bool hasControllerState = false;
    std::string controllerState;
};

// Builds a complete ".vstpreset" around an engine chunk (128 + chunk bytes). Empty on
// failure.
std::string buildVST3Preset(const std::string& engineChunk);

// Parses a ".vstpreset" held in memory. True when the header names our processor, the
// chunk list is intact and a "Comp" chunk lies wholly inside the file and holds a usable
// engine chunk. Other chunks (metadata, program data) are allowed and ignored.
bool parseVST3Preset(const std::string& fileBytes, VST3PresetContents& contents);

// Parses an ".fxp" program or ".fxb" bank with opaque chunk (big-endian fields, format
// "FPCh" or "FBCh", plug-in ID "tsro"). True when every field is present, the chunk
// size is sane and lies wholly inside the file, and the chunk is a usable engine chunk.
bool parseVST2Preset(const std::string& fileBytes, std::string& engineChunk);

// True when the bytes can be applied as an engine chunk without surprises: the engine
// chunk's reader takes them (a known version, every announced value up to the parameter
// count present), every value is a finite number within single-precision range, and every
// host-visible value lies in 0..1. Loading refuses other chunks so that controller and
// engine never receive half a state.
bool engineChunkIsUsable(const void* data, size_t size);

// Reads a whole file of at most kMaxPresetFileBytes. False when it cannot be opened,
// is not a regular file, is empty or is too large.
bool readPresetFileBytes(const std::string& path, std::string& bytes);

// Replaces the file at path with the bytes: they go to a temporary file in the same
// folder first, which is flushed and then renamed into place, so an interrupted or failed
// write never leaves a short file where a good one was. False on any failure, in which
// case an existing file at path is untouched.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// File-level helpers built on the above.
bool writeVST3PresetFile(const std::string& path, const std::string& engineChunk);
bool readVST3PresetFile(const std::string& path, VST3PresetContents& contents);
bool readVST2PresetFile(const std::string& path, std::string& engineChunk);

// How a path is loaded, decided by its ending (letter case counts).
enum class PresetFormat
{
    none,
    vst3,
    vst2,
};
PresetFormat presetFormatForPath(const std::string& path);

// The engine chunk of any preset file we can load (".vstpreset", ".fxp", ".fxb"), for
// programs that apply it themselves (the render tool). False when the file is refused.
bool readPresetEngineChunk(const std::string& path, std::string& engineChunk);

// The file name without folder and without its last extension: "/a/b/Warm Pad.vstpreset"
// gives "Warm Pad". Both "/" and "\" separate folders.
std::string getBaseName(const std::string& path);

// Replaces every character that file systems or menus reject (" * / : < > ? \ |) with a
// space, in place.
void removeForbiddenChar(std::string& name);
