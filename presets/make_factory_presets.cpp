// Build step: turns the factory preset source into .vstpreset files, or prints the list the
// README shows. Any title, entry or value the parameter table does not know fails the build.
//
//   tessaro-make-presets SOURCE OUT_FOLDER
//   tessaro-make-presets SOURCE --markdown

#include <fstream>
#include <iostream>
#include <sstream>

#include "presets/factory_presets.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tessaro-make-presets SOURCE OUT_FOLDER|--markdown\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
    {
        std::cerr << argv[1] << ": cannot read\n";
        return 1;
    }
    std::vector<FactoryPreset> presets;
    std::string error;
    if (!parseFactoryPresets(text.str(), presets, error))
    {
        std::cerr << argv[1] << ":" << error.substr(5) << "\n";
        return 1;
    }
    if (std::string(argv[2]) == "--markdown")
    {
        for (const std::string& category : factoryCategories(presets))
        {
            std::cout << "\n**" << category << "**\n\n";
            for (const FactoryPreset& preset : presets)
                if (preset.category == category)
                    std::cout << "- *" << preset.name << "*: " << preset.about << "\n";
        }
        return 0;
    }
    if (!writeFactoryPresets(presets, argv[2], error))
    {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}
