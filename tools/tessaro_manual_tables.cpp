// Writes the manual's generated tables from the parameter table and the factory presets:
//
//   tessaro-manual-tables FACTORY_PRESETS_SOURCE OUT_DIR
//   tessaro-manual-tables --signals OUT_DIR      (the dry signals of the sound examples)
//
// Every fragment is written as OUT_DIR/<name>; fragments that no longer exist are not
// removed (the update script writes into a fresh folder).

#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/manual_tables.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: tessaro-manual-tables FACTORY_PRESETS_SOURCE OUT_DIR\n"
                     "       tessaro-manual-tables --signals OUT_DIR\n";
        return 2;
    }
    std::string error;
    if (std::string(argv[1]) == "--signals")
    {
        if (writeManualSignals(argv[2], error))
            return 0;
        std::cerr << error << "\n";
        return 1;
    }
    std::ifstream in(argv[1]);
    std::stringstream source;
    source << in.rdbuf();
    if (!in)
    {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<FactoryPreset> presets;
    if (!parseFactoryPresets(source.str(), presets, error))
    {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    for (const ManualFragment& fragment : manualFragments(presets))
    {
        const std::string path = std::string(argv[2]) + "/" + fragment.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << fragment.text;
        if (!out.flush())
        {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
