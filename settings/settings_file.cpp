/*
 * Finds the per-user settings folder from the home folder, creating it when it cannot be opened,
 * and reads and writes the editor size and colour in a settings file through IniFile.
 * readEditorSize and writeEditorSettings each work out the path afresh, so either can create the
 * folders as a side effect. Numbers are read with from_chars and written with to_chars, neither of
 * which depends on the locale.
 */
#include "settings/settings_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/ini_file.h"

namespace {

constexpr const char* kVendorFolder = "/.corvane";
constexpr const char* kProductFolder = "/Tessaro";
constexpr const char* kFileName = "/TessaroFX.conf";

bool isOpenableFolder(const std::string& path)
{
    // Opening the folder is the test, so a folder that exists but cannot be read counts as
    // missing.
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

} // namespace

std::string homeFolder()
{
    // An empty HOME is treated the same as an unset one.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // getpwuid_r instead of getpwuid: the host may look up accounts on other threads.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit, so a fixed size is used instead.
    if (size <= 0)
        size = 16384;
    std::string buffer(static_cast<size_t>(size), '\0');
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::string getApplicationPath()
{
    const std::string home = homeFolder();
    const std::string vendor = home + kVendorFolder;
    const std::string path = vendor + kProductFolder;
    if (!isOpenableFolder(path))
    {
        // The parent folder is made first, because mkdir does not create missing parents.
        if (mkdir(vendor.c_str(), 0775) != 0)
            std::printf("Tessaro > Error Can't Create Corvane settings configuration folder \n");
        if (mkdir(path.c_str(), 0775) != 0)
            std::printf("Tessaro > Error Can't Create Tessaro settings configuration file \n");
        std::fflush(stdout);
    }
    return path;
}

std::string settingsFilePath()
{
    return getApplicationPath() + kFileName;
}

double parseSettingsNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // The sign is taken here because from_chars does not accept a leading '+'; "-0.5" reads as 0.5
    // and is then negated.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars ignores the locale, unlike atof, which would read "0,5" hosts as 0.5.
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

std::optional<double> readEditorSize()
{
    IniFile file;
    if (!file.read(settingsFilePath()))
        return std::nullopt;
    if (!file.has("Plugin", "Resize"))
        return std::nullopt;
    const std::string text = file.get("Plugin", "Resize");
    if (text.empty())
        return std::nullopt;
    const double value = parseSettingsNumber(text);
    // Written as a negated range test so that a NaN, which from_chars can produce from "nan", is
    // rejected too.
    if (!(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return value;
}

std::string formatEditorSize(double size)
{
    char text[64];
    // Infinity and NaN are written as 0.
    if (!std::isfinite(size))
        size = 0.0;
    // Six fixed decimals, so 0.5 becomes "0.500000".
    const auto result = std::to_chars(text, text + sizeof text, size, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(text, result.ptr);
}

std::string formatColour(unsigned red, unsigned green, unsigned blue, unsigned alpha)
{
    char text[16];
    // Each part is masked to 8 bits, so (255, 128, 0, 255) gives "#ff8000ff".
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", red & 0xFFu, green & 0xFFu, blue & 0xFFu, alpha & 0xFFu);
    return text;
}

bool writeEditorSettings(double size, const std::string& colour)
{
    const std::string path = settingsFilePath();
    IniFile file;
    // The result is ignored: a failed read leaves an empty document, so the file is written with
    // only these two keys.
    file.read(path);
    file.set("Plugin", "Resize", formatEditorSize(size));
    file.set("PluginUI", "CurrentColor", colour);
    return file.write(path);
}
