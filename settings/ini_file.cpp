/*
 * Turns INI text into a list of Line records, each keeping its original text, so toString writes
 * untouched lines back byte for byte and rebuilds only entries whose text is empty, which are the
 * ones set created or replaced. Every entry records the section it was read under; findEntry, has,
 * get and set all match on that. set picks the place for a new entry from the section headers and
 * entries around it. read loads a whole file through parse, and write goes through a temporary
 * file that is renamed over the target.
 */
#include "settings/ini_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string trim(const std::string& s)
{
    const char* space = " \t\r\n\f\v";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    const size_t last = s.find_last_not_of(space);
    // For example, "  a b \r" becomes "a b".
    return s.substr(first, last - first + 1);
}

} // namespace

IniFile IniFile::parse(const std::string& text)
{
    IniFile file;
    std::string current;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw))
    {
        // A kept line is written back byte for byte, carriage returns included; the names
        // and values read from it are trimmed of them.
        Line line;
        line.text = raw;
        // A semicolon starts a comment anywhere on a line; an entry keeps its comment
        // (with the space before it) for when its value is rewritten.
        const size_t semicolon = raw.find(';');
        // With no semicolon, npos makes substr take the whole line.
        const std::string body = raw.substr(0, semicolon);
        const std::string t = trim(body);
        if (semicolon != std::string::npos)
            line.comment = raw.substr(body.find_last_not_of(" \t\f\v") + 1);
        // A line that is neither a section nor a key with "=" also stays Other, through the
        // default kind; this includes lines with no "=" and lines where "=" comes first.
        if (t.empty() || t[0] == '#')
        {
            line.kind = Line::Kind::Other;
        }
        else if (t[0] == '[' && t.back() == ']')
        {
            line.kind = Line::Kind::Section;
            line.name = trim(t.substr(1, t.size() - 2));
            // Entries that follow take this name; "[]" gives the section "".
            current = line.name;
        }
        else if (const size_t eq = t.find('='); eq != std::string::npos && eq > 0)
        {
            line.kind = Line::Kind::Entry;
            line.name = trim(t.substr(0, eq));
            line.value = trim(t.substr(eq + 1));
            // With duplicate keys, findEntry always finds the first one, so later copies are never
            // read or changed.
            line.section = current;
        }
        file.lines.push_back(std::move(line));
    }
    return file;
}

std::string IniFile::toString() const
{
    std::string out;
    for (const auto& line : lines)
    {
        if (line.kind == Line::Kind::Entry && line.text.empty())
            out += line.name + "=" + line.value + line.comment;
        else
            out += line.text;
        // Every line ends with a newline, so a file that had no final newline gains one.
        out += '\n';
    }
    return out;
}

bool IniFile::read(const std::string& path)
{
    lines.clear();
    // Binary mode keeps carriage returns, so they are written back unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    // The lines were already cleared, so a failed read leaves an empty document.
    if (in.bad())
        return false;
    *this = parse(text.str());
    return true;
}

bool IniFile::write(const std::string& path) const
{
    // An existing file with this temporary name is truncated and then consumed by the rename.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << toString();
        out.flush();
        if (!out)
        {
            std::remove(temporary.c_str());
            return false;
        }
    }
    // On POSIX, rename replaces the target in one step, so a reader sees either the old file or
    // the new one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int IniFile::findEntry(const std::string& section, const std::string& key) const
{
    // A linear scan that returns the first match, comparing names with their letter case.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Kind::Entry && lines[i].section == section && lines[i].name == key)
            return static_cast<int>(i);
    return -1;
}

bool IniFile::has(const std::string& section, const std::string& key) const
{
    return findEntry(section, key) >= 0;
}

std::string IniFile::get(const std::string& section, const std::string& key) const
{
    const int i = findEntry(section, key);
    // A missing key and an empty value both return "", so callers that need the difference use
    // has.
    return i < 0 ? std::string() : lines[i].value;
}

void IniFile::set(const std::string& section, const std::string& key, const std::string& value)
{
    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.name = key;
    entry.value = value;
    entry.section = section;

    if (const int i = findEntry(section, key); i >= 0)
    {
        // Keeps the comment, so "k=1 ; note" becomes "k=2 ; note".
        entry.comment = lines[i].comment;
        lines[i] = entry;
        return;
    }

    // Append after the section's last entry, or right after its header when it has none,
    // so blank lines and comments that separate it from the next section stay where they are.
    int insertAt = -1;
    // The "" section starts active at the top of the file, before any header.
    bool inSection = section.empty();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Line& line = lines[i];
        if (line.kind == Line::Kind::Section)
        {
            inSection = line.name == section;
            // If a section header appears twice, the position follows its last occurrence. For
            // "[X]", "b=2", a blank line and "[Y]", the entry goes after "b=2", leaving the blank
            // line above "[Y]".
            if (inSection)
                insertAt = static_cast<int>(i) + 1;
        }
        else if (inSection && line.kind == Line::Kind::Entry)
        {
            insertAt = static_cast<int>(i) + 1;
        }
    }
    if (insertAt >= 0)
    {
        lines.insert(lines.begin() + insertAt, entry);
        return;
    }
    if (section.empty())
    {
        // The "" section with no entries takes its first entry at the very top of the file.
        lines.insert(lines.begin(), entry);
        return;
    }
    Line header;
    header.kind = Line::Kind::Section;
    header.name = section;
    // text is set so that toString writes the header; an empty text would print a blank line.
    header.text = "[" + section + "]";
    lines.push_back(header);
    lines.push_back(entry);
}
