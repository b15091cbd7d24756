#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The user's preset folder tree and the rules for walking and naming in it, without any
// window: the editor turns these lists into menus and buttons. UI thread only.

// home + "/.corvane/Tessaro/Presets", where home is $HOME or, when that is unset, the
// account's home folder. Empty when no home folder can be found. Never created here.
std::string presetsFolder();

// Every preset file under folder, depth-first: each folder's entries sorted by name
// without regard to letter case, names starting with "." skipped, sub-folders walked at
// their place in that order, files taken when they end in ".vstpreset" or ".fxp".
// A missing or unreadable folder gives an empty list.
std::vector<std::string> collectPresetFiles(const std::string& folder);

// One entry of the preset menu: a preset (path set, no children) or a sub-menu.
struct PresetMenuEntry
{
    std::string title;
    std::string path; // full path of the file or folder
    bool isFolder = false;
    std::vector<PresetMenuEntry> children;
};

// The menu's folder part, in the same order as collectPresetFiles. A preset is titled
// with its base name; a sub-folder becomes a sub-menu only when it holds something, and a
// sub-folder whose path ends in "Default" holding exactly one entry is left out (its
// preset stays in the list and is reachable with the arrows).
std::vector<PresetMenuEntry> buildPresetMenu(const std::string& folder);

// Arrow-button navigation: the index after moving by step (-1 or +1) from current in a
// list of count entries. A result outside the list wraps: forwards to 0, backwards to the
// last entry. -1 when the list is empty.
int32_t steppedPresetIndex(int32_t current, int32_t step, size_t count);

// Longest preset name a rename keeps, in bytes.
inline constexpr size_t kMaxRenamedPresetBytes = 24;

// The name a rename stores for the text typed: forbidden characters become spaces, an
// empty result keeps the name on display, and a longer result is cut to 24 bytes (never
// inside a multi-byte character).
std::string renamedPresetName(const std::string& typed, const std::string& shownName);

// The file name the save dialog proposes: the preset name, cleaned like a rename and
// without control characters so it stays one file name, plus ".vstpreset";
// "Default.vstpreset" when nothing is left of the name.
std::string proposedPresetFileName(const std::string& presetName);

// A path chosen in the save dialog, with ".vstpreset" added when it does not end in it,
// so that what is saved shows up in the preset list.
std::string withPresetExtension(const std::string& path);

// True when the part of the file name after its last "." is exactly "vstpreset": what
// the load dialog accepts.
bool hasVST3PresetExtension(const std::string& path);
