#pragma once

#include <string>
#include <vector>

// The command line of the standalone application.
struct StandaloneOptions
{
    std::string clientName = "Tessaro";
    bool connect = true;
    std::vector<std::string> connectIn;  // empty: the first two physical capture ports
    std::vector<std::string> connectOut; // empty: the first two physical playback ports
    bool gui = true;
    double tempo = 120.0;
    bool tempoGiven = false;
    std::string stateFile; // empty: the default under the configuration folder
    std::string preset;    // a factory or user preset to start from
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name. False, with a message for the user in
// error, for an unknown option, a missing or malformed value.
bool parseOptions(const std::vector<std::string>& args, StandaloneOptions& options, std::string& error);

std::string usageText();

// $XDG_CONFIG_HOME/Tessaro/standalone.state, or ~/.config/Tessaro/standalone.state.
std::string defaultStateFile();
