/*
 * Builds the immutable program list from the preset library. collect walks a menu tree, flattening
 * every subfolder into one bank and dropping presets that cannot be read or whose state is not
 * usable. buildProgramList calls it for each factory category, for loose factory presets, then for
 * the user folder, and finally fills bank 0 with every program in load order.
 */
#include "standalone/program_list.h"

#include "presets/preset_file.h"
#include "presets/preset_library.h"

namespace {

void collect(const std::vector<PresetMenuEntry>& entries, ProgramList& list, std::vector<int>& bank)
{
    for (const auto& entry : entries)
    {
        if (entry.isFolder)
        {
            collect(entry.children, list, bank);
            continue;
        }
        std::string chunk;
        if (!readPresetEngineChunk(entry.path, chunk))
            continue;
        ProgramList::Program program;
        program.path = entry.path;
        program.name = getBaseName(entry.path);
        removeForbiddenChar(program.name);
        program.state = parseEngineChunk(chunk.data(), chunk.size());
        if (!engineStateIsUsable(program.state))
            continue;
        // The index is taken before the push, so it is the new program's position.
        bank.push_back(static_cast<int>(list.programs.size()));
        list.programs.push_back(std::move(program));
    }
}

} // namespace

int ProgramList::indexOf(const std::string& nameOrPath) const
{
    // The first match wins, so a name shared by a factory and a user preset finds the factory one.
    for (size_t i = 0; i < programs.size(); ++i)
        if (programs[i].path == nameOrPath || programs[i].name == nameOrPath)
            return static_cast<int>(i);
    return -1;
}

std::shared_ptr<const ProgramList> buildProgramList(const std::string& factoryFolder, const std::string& userFolder)
{
    auto list = std::make_shared<ProgramList>();
    // Bank 0 is reserved first and only filled at the end, once every program is known.
    list->banks.emplace_back();
    // The factory menu's top level holds its categories; presets at the top level, if
    // any, make a category of their own.
    std::vector<PresetMenuEntry> loose;
    for (const auto& entry : buildPresetMenu(factoryFolder))
    {
        if (!entry.isFolder)
        {
            loose.push_back(entry);
            continue;
        }
        std::vector<int> bank;
        collect(entry.children, *list, bank);
        // Categories with no usable preset get no bank, shifting later bank numbers: factory
        // categories A with two presets and B with none, plus one user preset, give banks [0,1,2],
        // [0,1], [2].
        if (!bank.empty())
            list->banks.push_back(std::move(bank));
    }
    if (!loose.empty())
    {
        std::vector<int> bank;
        collect(loose, *list, bank);
        if (!bank.empty())
            list->banks.push_back(std::move(bank));
    }
    std::vector<int> user;
    // Folders inside the user folder all merge into this single bank.
    collect(buildPresetMenu(userFolder), *list, user);
    if (!user.empty())
        list->banks.push_back(std::move(user));
    for (size_t i = 0; i < list->programs.size(); ++i)
        list->banks[0].push_back(static_cast<int>(i));
    return list;
}
