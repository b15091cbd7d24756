#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/parameters.h"

// The factory library's source: presets written by parameter title and entry name (see
// presets/factory/factory.presets), resolved through the parameter table into the values a
// preset file carries.

struct FactoryPreset
{
    std::string category;
    std::string name;
    std::string about; // one line on what it sounds like
    std::array<float, kNumParameters> values{}; // a fresh instance's values with the preset's settings
    std::vector<int32_t> slots; // effect index of each slot holding one, in slot order
};

// Parses the whole source. False with "line N: reason" in error at the first title, entry,
// value or section line the table cannot resolve, a name that cannot be a file name, a name
// used twice, or one effect in two slots.
bool parseFactoryPresets(const std::string& text, std::vector<FactoryPreset>& presets, std::string& error);

// Writes <folder>/<Category>/<Name>.vstpreset for each preset. False with the reason when a
// file cannot be written.
bool writeFactoryPresets(const std::vector<FactoryPreset>& presets, const std::string& folder, std::string& error);

// The categories in the order the source first names them.
std::vector<std::string> factoryCategories(const std::vector<FactoryPreset>& presets);
