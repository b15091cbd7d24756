#pragma once

#include <string>
#include <vector>

// An INI document that remembers its lines, so rewriting a file changes only the values
// that were set: other sections, keys, comments, blank lines and their order stay as they
// were. Sections are "[name]" lines, entries "key=value" lines; a ';' starts a comment
// anywhere on a line, and lines starting with '#' are comments too. Names are compared with their letter case; white space around names
// and values is trimmed. Entries before the first section belong to the section "".
class IniFile
{
public:
    static IniFile parse(const std::string& text);
    std::string toString() const;

    // A file that cannot be read gives false and an empty document.
    bool read(const std::string& path);
    // Writes through a temporary file and a rename, so a failed write leaves the old file.
    bool write(const std::string& path) const;

    bool has(const std::string& section, const std::string& key) const;
    std::string get(const std::string& section, const std::string& key) const;
    // Replaces the value of an existing key in place, or appends the key to its section
    // (creating the section at the end of the file when it is missing).
    void set(const std::string& section, const std::string& key, const std::string& value);

private:
    struct Line
    {
        enum class Kind { Other, Section, Entry };
        Kind kind = Kind::Other;
        std::string text; // the line as read, for lines that are kept unchanged
        std::string name; // section name (Section) or key (Entry)
        std::string value; // Entry only
        std::string section; // the section an Entry belongs to
        std::string comment; // from the ';' on, with the space before it; empty when none
    };

    int findEntry(const std::string& section, const std::string& key) const;

    std::vector<Line> lines;
};
