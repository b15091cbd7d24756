// The settings file as any program or person may have left it: reading the editor size
// gives nothing or a size in 0..1; writing our two keys changes the document by exactly those
// two entries and reads back what was written; a document written once reads back the same.

#include <cmath>
#include <string>
#include <sys/stat.h>

#include "fuzz/support.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace {

struct Folder
{
    Folder()
    {
        char pattern[] = "/dev/shm/tessaro-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        fuzz::require(made != nullptr, "a private home folder");
        setenv("HOME", made, 1);
        path = settingsFilePath();
    }
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile(folder.path, data, size);

    if (const auto stored = readEditorSize())
        fuzz::require(*stored >= 0.0 && *stored <= 1.0, "a stored size lies in 0..1");

    const IniFile original = IniFile::parse(text);
    const std::string once = original.toString();
    fuzz::require(IniFile::parse(once).toString() == once, "a written document reads back to the same text");

    fuzz::require(writeEditorSettings(0.75, "#102030ff"), "the settings are written");
    const auto size75 = readEditorSize();
    fuzz::require(size75 && *size75 == 0.75, "the written size reads back");
    IniFile after;
    fuzz::require(after.read(folder.path), "the written file reads");
    fuzz::require(after.get("PluginUI", "CurrentColor") == "#102030ff", "the written colour reads back");
    IniFile expected = original;
    expected.set("Plugin", "Resize", formatEditorSize(0.75));
    expected.set("PluginUI", "CurrentColor", "#102030ff");
    fuzz::require(after.toString() == expected.toString(), "every other line of the file is kept");
    return 0;
}
