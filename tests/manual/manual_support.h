/*
 * Shared helpers for the manual tests. They give the paths of the source tree and the built site
 * from build-time macros, read whole files, list folders in sorted order, capture a shell
 * command's output, and make a temporary folder that is deleted on destruction. They also parse
 * the sound examples list, whose argument column splitArguments breaks into words. A missing file
 * or folder gives empty text or an empty list rather than an error, and callers treat empty as a
 * failure.
 */
#pragma once

// Files, folders and commands for the manual's tests: the source tree, the built site and
// the list of sound examples.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace manualtest {

inline std::string sourceDir()
{
    return TESSARO_SOURCE_DIR;
}
inline std::string siteDir()
{
    return TESSARO_MANUAL_SITE;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool fileExists(const std::string& path)
{
    struct stat info
    {};
    // S_ISREG means a folder with the given name does not count as an existing file.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

inline bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// File names in a folder, sorted, without "." and "..".
inline std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list.
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    // readdir returns entries in no fixed order; sorting keeps the tests' walks and messages the
    // same on every run.
    std::sort(names.begin(), names.end());
    return names;
}

// A command's standard output without its last line break; empty when it failed.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    // A nonzero status from pclose means the command failed; any output it produced is discarded.
    if (pclose(pipe) != 0)
        return {};
    // Every trailing line break is stripped, so "3.5\n" becomes "3.5".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

struct TemporaryFolder
{
    // mkdtemp replaces the six X characters. If it fails, path stays empty and the destructor
    // removes nothing.
    TemporaryFolder()
    {
        char pattern[] = "/tmp/tessaro-manual-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            path = made;
    }
    ~TemporaryFolder()
    {
        // Only paths with the folder's own prefix reach rm -rf, so an empty path is never removed.
        if (path.rfind("/tmp/tessaro-manual-", 0) == 0) [[maybe_unused]]
            int ignored = std::system(("rm -rf '" + path + "'").c_str());
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string path;
};

inline std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Only spaces and tabs are trimmed: "  a b\t" becomes "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

struct SoundExample
{
    std::string name, page, signal, arguments, caption;
};

// docs/manual/sounds.list: name | page | signal | arguments | caption.
inline std::vector<SoundExample> soundExamples()
{
    std::vector<SoundExample> examples;
    std::istringstream lines(readFile(sourceDir() + "/docs/manual/sounds.list"));
    std::string line;
    while (std::getline(lines, line))
    {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, '|'))
            fields.push_back(trimmed(part));
        // Lines with any other number of fields, including captions that contain '|', are skipped
        // without a message.
        if (fields.size() == 5)
            examples.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return examples;
}

// Words as a shell splits them, with double quotes around words that hold spaces.
inline std::vector<std::string> splitArguments(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // any marks that a word has begun, so "" gives an empty word while runs of spaces give none.
    // For example, a "b c" "" splits into a, b c and an empty word.
    bool quoted = false, any = false;
    for (char c : text)
    {
        if (c == '"')
        {
            quoted = !quoted;
            any = true;
        }
        else if (c == ' ' && !quoted)
        {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        }
        else
        {
            word.push_back(c);
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

} // namespace manualtest
