#pragma once

#include <string>
#include <vector>

// What tessaro-render was asked to do, as the command line says it. Nothing here touches
// a file or the plug-in: names and values given to --set are checked against the plug-in
// later, when it is loaded.
struct RenderOptions
{
    std::vector<std::string> files; // [IN] OUT, or the inputs when outDir is set; "-" is a pipe
    std::string outDir;
    std::string preset;
    std::string savePreset;
    std::string plugin;
    std::vector<std::string> settings; // NAME=VALUE, in the order given
    std::string bits; // "", "16", "24", "32" or "float"
    std::string format; // "", "wav", "flac", "aiff" or "ogg"
    double tempo = 120.0;
    int block = 512;
    double prerollMs = 250.0;
    bool tailAuto = true;
    double tailSeconds = 0.0; // when not tailAuto
    bool mono = false;
    bool force = false;
    bool quiet = false;
    bool list = false;
    bool listPresets = false;
};

struct ParsedArguments
{
    bool ok = false; // options are usable
    bool help = false; // --help: print renderHelp() and stop
    bool version = false; // --version: print the version and stop
    std::string error; // why the command line was refused
    RenderOptions options;
};

// True when the whole text is one finite decimal number (strtod alone accepts "1x" and
// "nan"); the number goes to `value`.
bool toNumber(const std::string& text, double& value);

// Reads a command line (without the program name). Never throws, never exits and never
// prints, whatever the arguments hold.
ParsedArguments parseRenderArguments(const std::vector<std::string>& arguments);

// The --help text: every option with its default.
std::string renderHelp();
