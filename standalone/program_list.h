#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_state.h"

// The presets a MIDI Program Change chooses from, read ahead so the audio thread can apply
// one at the frame it arrives: factory presets first, then the user's, as the editor's menu
// lists them. Bank Select (MSB) chooses a category: 0 the whole list, n the n-th category
// (the factory categories in menu order, then the user's presets). Immutable once built.
struct ProgramList
{
    struct Program
    {
        std::string path;
        std::string name; // the file's base name, as the editor names a loaded preset
        EngineState state;
    };
    std::vector<Program> programs;
    // Indices into programs, per bank; bank 0 is every program.
    std::vector<std::vector<int>> banks;

    // The program of a bank and a program number, or null.
    const Program* find(int bank, int number) const
    {
        if (bank < 0 || static_cast<size_t>(bank) >= banks.size() || number < 0
            || static_cast<size_t>(number) >= banks[static_cast<size_t>(bank)].size())
            return nullptr;
        return &programs[static_cast<size_t>(banks[static_cast<size_t>(bank)][static_cast<size_t>(number)])];
    }
    // The index in programs of a preset named by its base name or path, or -1.
    int indexOf(const std::string& nameOrPath) const;
};

// Reads every preset under the factory folder and the user's presets folder; files that do
// not load are left out.
std::shared_ptr<const ProgramList> buildProgramList(const std::string& factoryFolder, const std::string& userFolder);
