/*
 * Reads a text description of factory presets and writes each preset as a VST3 preset file. The
 * text holds [Category / Name] headers, each followed by an about: line and title = value
 * settings. A title written first..last spreads a comma list over a numbered family of parameters.
 * Parser walks the lines once, collecting the current preset's settings, and resolves them into
 * normalised values when the next header or the end of the text arrives. The first error stops
 * everything and produces a message with a line number.
 */
#include "presets/factory_presets.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "engine/engine_state.h"
#include "presets/preset_file.h"

namespace {

// Strips spaces, tabs and carriage returns, so files with CRLF line endings parse. Text that is
// all whitespace gives an empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Inner empty fields stay as empty strings: "a, ,b" gives "a", "", "b". Empty text gives no items
// at all.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        items.push_back(trimmed(item));
    return items;
}

// b must already be lowercase; only a is folded. "On" matches "on", but "onx" fails on the length
// check.
bool lowerEquals(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return i == a.size() && !b[i];
}

// The whole text must be consumed: "0.5x" fails because end stops at the x. Out-of-range input
// fails through errno.
bool parseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size();
}

std::string entriesOf(const StepScale& scale)
{
    std::string list;
    for (const auto& name : scale.names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// A name that is the same after cleaning for file systems and menus, and not empty.
bool usableAsFileName(const std::string& name)
{
    std::string cleaned = name;
    removeForbiddenChar(cleaned);
    return !name.empty() && cleaned == name && name[0] != '.' && name.size() < 128;
}

// Keeps the raw value and its own line, so an error raised while resolving points at the setting
// rather than at the header that triggered resolution.
struct Setting
{
    int32_t id;
    std::string value;
    int line;
};

class Parser
{
public:
    explicit Parser(std::vector<FactoryPreset>& presets) : presets(presets) {}

    // Blank lines and lines starting with # are skipped. The last preset is finished only when no
    // error occurred. Text holding only comments fails with "no presets", reported at the final
    // line number.
    bool run(const std::string& text, std::string& error)
    {
        std::stringstream in(text);
        std::string raw;
        while (std::getline(in, raw))
        {
            ++line;
            const std::string content = trimmed(raw);
            if (content.empty() || content[0] == '#')
                continue;
            // A header first finishes the previous preset, so that preset's errors surface here.
            if (!(content[0] == '[' ? startPreset(content) : addLine(content)))
                break;
        }
        if (problem.empty())
            finishPreset();
        if (problem.empty() && presets.empty())
            fail("no presets");
        error = problem;
        return problem.empty();
    }

private:
    bool fail(const std::string& reason, int at = 0)
    {
        // An at of 0 means the line being read now.
        problem = "line " + std::to_string(at ? at : line) + ": " + reason;
        return false;
    }

    bool startPreset(const std::string& content)
    {
        if (!finishPreset())
            return false;
        const auto slash = content.find('/');
        // For "[Bass / Deep Sub]" the slash sits at 6. The category is substr(1,5), trimmed to
        // "Bass", and the name is substr(7,9), trimmed to "Deep Sub". The closing bracket is
        // excluded.
        if (content.back() != ']' || slash == std::string::npos)
            return fail("a preset starts with [Category / Name]");
        FactoryPreset preset;
        preset.category = trimmed(content.substr(1, slash - 1));
        preset.name = trimmed(content.substr(slash + 1, content.size() - slash - 2));
        if (!usableAsFileName(preset.category) || !usableAsFileName(preset.name))
            return fail("category and name must be usable as file names: " + content);
        // Names must be unique across all categories, not only within one.
        if (!names.insert({preset.name, line}).second)
            return fail("the name \"" + preset.name + "\" is used twice");
        // Every parameter starts at its engineStart, so parameters a preset does not mention keep
        // their defaults.
        for (int32_t id = 0; id < kNumParameters; ++id)
            preset.values[id] = parameterTable()[id].engineStart;
        presets.push_back(std::move(preset));
        settings.clear();
        return true;
    }

    bool addLine(const std::string& content)
    {
        if (presets.empty())
            return fail("a setting before the first [Category / Name]");
        // The prefix is case-sensitive. A later about: line in the same preset replaces an earlier
        // one.
        if (content.rfind("about:", 0) == 0)
        {
            presets.back().about = trimmed(content.substr(6));
            return true;
        }
        const auto equals = content.find('=');
        if (equals == std::string::npos)
            return fail("expected title = value");
        const std::string title = trimmed(content.substr(0, equals));
        const std::string value = trimmed(content.substr(equals + 1));
        // For "level1..3 = 0.2, 0.8" the digit scan stops at "level", giving first 1 and last 3.
        // The settings become level1=0.2, level2=0.8 and level3=0.2, because the values cycle
        // through (k - first) % count.
        const auto dots = title.find("..");
        if (dots == std::string::npos)
            return addSetting(title, value);

        // "stem<first>..<last> = a, b, c": a numbered family.
        size_t digits = dots;
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(title[digits - 1])))
            --digits;
        double first = 0.0, last = 0.0;
        if (!parseNumber(title.substr(digits, dots - digits), first) || !parseNumber(title.substr(dots + 2), last) ||
            first < 1 || last < first || last > kNumParameters)
            return fail("a numbered family is written title1..N: " + title);
        const std::vector<std::string> values = splitList(value);
        const std::string stem = title.substr(0, digits);
        for (int k = static_cast<int>(first); k <= static_cast<int>(last); ++k)
            if (!addSetting(stem + std::to_string(k), values[static_cast<size_t>(k - first) % values.size()]))
                return false;
        return true;
    }

    // The setting is only recorded here; turning it into a number waits for finishPreset.
    bool addSetting(const std::string& title, const std::string& value)
    {
        const int32_t id = findParameter(title);
        if (id < 0 || parameterTable()[id].kind == ParamKind::Unregistered)
            return fail("no parameter is titled \"" + title + "\"");
        if (value.empty())
            return fail("no value for " + title);
        settings.push_back({id, value, line});
        return true;
    }

    // Values that pick another parameter's scale (the delay's sync, the looper's mode) are
    // resolved first, whatever order the lines came in.
    bool finishPreset()
    {
        // With no preset yet this reports success; after an earlier error it reports failure.
        if (presets.empty() || !problem.empty())
            return problem.empty();
        FactoryPreset& preset = presets.back();
        // Two passes are made. Settings whose parameter has no scaleChooser come first, so a
        // chooser such as the delay's sync holds its final value before named entries that depend
        // on it are looked up. Within a pass, file order applies, and a repeated title overwrites
        // the earlier value.
        for (const bool scaled : {false, true})
            for (const Setting& setting : settings)
                if ((parameterTable()[setting.id].scaleChooser >= 0) == scaled && !resolve(preset, setting))
                    return false;
        settings.clear();

        // Slots are rebuilt in slot order from the four effect parameters. Empty slots are skipped
        // rather than kept, and an effect may appear only once.
        preset.slots.clear();
        for (int slot = 0; slot < 4; ++slot)
        {
            const int32_t effect = effectIndexFromValue(preset.values[kFx1Id + slot]);
            if (effect <= kNoFx)
                continue;
            for (int32_t other : preset.slots)
                if (other == effect)
                    return fail(preset.name + ": " + effectName(effect) + " can sit in one slot only");
            preset.slots.push_back(effect);
        }
        // Without at, the error is reported at the current line: the next preset's header, or the
        // last line of the file.
        if (preset.about.empty())
            return fail(preset.name + " has no about: line");
        return true;
    }

    bool resolve(FactoryPreset& preset, const Setting& setting)
    {
        const ParamInfo& info = parameterTable()[setting.id];
        double value = 0.0;
        // A number always wins, so a switch written as "1" is accepted. "on" and "off", in any
        // case, are taken only for Switch parameters. Anything else must name a scale entry.
        if (parseNumber(setting.value, value))
        {
            // NaN fails both comparisons and is rejected, as is infinity.
            if (!(value >= 0.0 && value <= 1.0))
                return fail(info.title + " takes a normalised value 0..1, not " + setting.value, setting.line);
        }
        else if (info.valueKind == ValueKind::Switch && (lowerEquals(setting.value, "on") || lowerEquals(setting.value, "off")))
            value = lowerEquals(setting.value, "on") ? 1.0 : 0.0;
        else
        {
            // The chooser's value was already resolved in the first pass.
            const double chooser = info.scaleChooser >= 0 ? preset.values[info.scaleChooser] : 0.0;
            const StepScale* scale = scaleOf(setting.id, chooser);
            const auto entry = entryValue(setting.id, setting.value, chooser);
            if (!entry)
                return fail(info.title + " has no entry \"" + setting.value + "\"" +
                                (scale ? " (entries: " + entriesOf(*scale) + ")" : " (a number 0..1 is expected)"),
                            setting.line);
            value = *entry;
        }
        // Values are stored as float.
        preset.values[setting.id] = static_cast<float>(value);
        return true;
    }

    std::vector<FactoryPreset>& presets;
    std::vector<Setting> settings;
    std::map<std::string, int> names;
    std::string problem;
    int line = 0;
};

bool makeFolder(const std::string& path)
{
    // A path that already exists counts as success. mkdir does not create parents, so the parent
    // folder must already exist.
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

} // namespace

bool parseFactoryPresets(const std::string& text, std::vector<FactoryPreset>& presets, std::string& error)
{
    // On failure, presets keeps what was parsed before the error.
    presets.clear();
    return Parser(presets).run(text, error);
}

bool writeFactoryPresets(const std::vector<FactoryPreset>& presets, const std::string& folder, std::string& error)
{
    if (!makeFolder(folder))
    {
        error = "cannot create " + folder;
        return false;
    }
    for (const FactoryPreset& preset : presets)
    {
        const std::string categoryFolder = folder + "/" + preset.category;
        const std::string path = categoryFolder + "/" + preset.name + ".vstpreset";
        // The first failure stops the loop, and files already written stay on disk.
        if (!makeFolder(categoryFolder) || !writeVST3PresetFile(path, buildEngineChunk(preset.values, preset.name)))
        {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

// Categories are listed in the order they first appear, each one once.
std::vector<std::string> factoryCategories(const std::vector<FactoryPreset>& presets)
{
    std::vector<std::string> categories;
    for (const FactoryPreset& preset : presets)
    {
        bool known = false;
        for (const auto& category : categories)
            known = known || category == preset.category;
        if (!known)
            categories.push_back(preset.category);
    }
    return categories;
}
