/*
 * Walks a preset folder tree depth-first over readFolder's sorted listing, either as a flat list
 * of preset paths or as a nested menu. Each recursive step calls enterFolder before reading and
 * pops the open stack afterwards. The stack therefore holds the device and inode of each folder on
 * the current path, which stops link loops and bounds the depth. The remaining functions are
 * standalone helpers for names and list stepping.
 */
#include "presets/preset_library.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "presets/preset_file.h"

namespace {

// Symbolic links may loop; the walk stops at a folder already open above it and at a
// depth no real preset library reaches.
constexpr int kMaxFolderDepth = 32;

struct FolderItem
{
    std::string name;
    std::string path;
    bool isFolder = false;
};

// A folder is known by device and inode rather than by path, so a link back to an ancestor is
// recognised.
struct FolderId
{
    dev_t device;
    ino_t inode;
};

bool endsWith(const std::string& text, const char* ending)
{
    const std::string tail(ending);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Only these two endings count, with letter case; .fxb banks are not listed.
bool isPresetFileName(const std::string& name)
{
    return endsWith(name, ".vstpreset") || endsWith(name, ".fxp");
}

// Sorted entries of one folder, hidden ones skipped. Names equal but for letter case
// keep a fixed order by comparing their bytes as well.
std::vector<FolderItem> readFolder(const std::string& folder)
{
    std::vector<FolderItem> items;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return items;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        FolderItem item;
        item.name = name;
        item.path = folder + "/" + name;
        struct stat info {};
        // stat follows links, so a link to a folder is walked. Dangling links, pipes and other
        // non-regular entries are skipped.
        if (::stat(item.path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            item.isFolder = true;
        else if (!S_ISREG(info.st_mode))
            continue;
        items.push_back(std::move(item));
    }
    ::closedir(dir);
    // "A" and "a" fold equal, and then the byte order puts "A" first.
    std::sort(items.begin(), items.end(), [](const FolderItem& a, const FolderItem& b) {
        const int folded = ::strcasecmp(a.name.c_str(), b.name.c_str());
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    return items;
}

// Each true result must be matched by open.pop_back once the folder is done.
bool enterFolder(const std::string& folder, std::vector<FolderId>& open)
{
    if (static_cast<int>(open.size()) >= kMaxFolderDepth)
        return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return false;
    for (const FolderId& id : open)
        if (id.device == info.st_dev && id.inode == info.st_ino)
            return false;
    open.push_back({info.st_dev, info.st_ino});
    return true;
}

void collectInto(const std::string& folder, std::vector<FolderId>& open, std::vector<std::string>& out)
{
    if (!enterFolder(folder, open))
        return;
    for (const FolderItem& item : readFolder(folder))
    {
        if (item.isFolder)
            collectInto(item.path, open, out);
        else if (isPresetFileName(item.name))
            out.push_back(item.path);
    }
    open.pop_back();
}

void menuInto(const std::string& folder, std::vector<FolderId>& open, std::vector<PresetMenuEntry>& out)
{
    if (!enterFolder(folder, open))
        return;
    for (const FolderItem& item : readFolder(folder))
    {
        PresetMenuEntry entry;
        entry.path = item.path;
        if (item.isFolder)
        {
            entry.isFolder = true;
            entry.title = item.name;
            menuInto(item.path, open, entry.children);
            // A folder whose path ends in Default and holds exactly one entry is left out of the
            // menu, and so is any empty folder.
            const bool lonelyDefault = endsWith(item.path, "Default") && entry.children.size() == 1;
            if (!entry.children.empty() && !lonelyDefault)
                out.push_back(std::move(entry));
        }
        else if (isPresetFileName(item.name))
        {
            entry.title = getBaseName(item.name);
            out.push_back(std::move(entry));
        }
    }
    open.pop_back();
}

} // namespace

// HOME is tried first, then the password database; an empty result means neither gave a home
// folder.
std::string presetsFolder()
{
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"))
        home = fromEnvironment;
    if (home.empty())
        if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr)
        home = account->pw_dir;
    if (home.empty())
        return {};
    return home + "/.corvane" + "/Tessaro" + "/Presets";
}

std::vector<std::string> collectPresetFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::vector<FolderId> open;
    if (!folder.empty())
        collectInto(folder, open, files);
    return files;
}

std::vector<PresetMenuEntry> buildPresetMenu(const std::string& folder)
{
    std::vector<PresetMenuEntry> entries;
    std::vector<FolderId> open;
    if (!folder.empty())
        menuInto(folder, open, entries);
    return entries;
}

// With 5 presets, stepping 1 from 4 wraps to 0, and stepping -1 from 0 wraps to 4. A current of -1
// stepped by 1 gives 0. The 64-bit sums keep large steps from overflowing.
int32_t steppedPresetIndex(int32_t current, int32_t step, size_t count)
{
    if (count == 0)
        return -1;
    const int64_t last = static_cast<int64_t>(count) - 1;
    const int64_t next = static_cast<int64_t>(current) + step;
    if (next < 0 || next > last)
        return step > 0 ? 0 : static_cast<int32_t>(last);
    return static_cast<int32_t>(next);
}

std::string renamedPresetName(const std::string& typed, const std::string& shownName)
{
    std::string name = typed;
    removeForbiddenChar(name);
    // Only an empty typed name falls back to the shown name. A name of spaces is kept, since
    // removeForbiddenChar replaces characters rather than removing them.
    if (name.empty())
        name = shownName;
    if (name.size() > kMaxRenamedPresetBytes)
    {
        // cut counts bytes, not characters. If the first byte past it is the second byte of é, cut
        // moves back one and é is dropped whole.
        size_t cut = kMaxRenamedPresetBytes;
        // Back up over UTF-8 continuation bytes so the stored name stays valid text.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

// Control bytes and DEL are dropped and forbidden characters become spaces, while bytes from 0x80
// up are kept so UTF-8 survives. "a/b" gives "a b.vstpreset", and a lone tab gives
// "Default.vstpreset".
std::string proposedPresetFileName(const std::string& presetName)
{
    std::string name;
    for (char c : presetName)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            name.push_back(c);
    removeForbiddenChar(name);
    if (name.find_first_not_of(' ') == std::string::npos || name == "." || name == "..")
        name = "Default";
    return name + ".vstpreset";
}

std::string withPresetExtension(const std::string& path)
{
    // Letter case counts, so "x.VSTPRESET" gains a second extension.
    if (path.empty() || endsWith(path, ".vstpreset"))
        return path;
    return path + ".vstpreset";
}

// Only the last extension of the last path part counts, so "a.vstpreset/b" and
// "notes.vstpreset.txt" both give false.
bool hasVST3PresetExtension(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "vstpreset") == 0;
}
