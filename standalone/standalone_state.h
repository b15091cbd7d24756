#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the standalone application keeps between runs: the engine chunk (as a preset file
// carries it, with the preset name), the MIDI map, the editor size and the tempo.
struct StandaloneState
{
    struct Mapping
    {
        uint8_t controller = 0; // MIDI CC number, any channel
        int16_t parameter = 0;  // parameter ID
        bool operator==(const Mapping& o) const { return controller == o.controller && parameter == o.parameter; }
    };

    std::string engineChunk;
    std::string presetName;
    std::vector<Mapping> midiMap;
    double editorSize = 0.2; // the editor's hidden value 0
    double tempo = 120.0;

    bool operator==(const StandaloneState& o) const
    {
        return engineChunk == o.engineChunk && presetName == o.presetName && midiMap == o.midiMap
               && editorSize == o.editorSize && tempo == o.tempo;
    }
    bool operator!=(const StandaloneState& o) const { return !(*this == o); }
};

// The bytes of a state file: a magic line, a version, the fields with their lengths and a
// checksum over everything before it.
std::string encodeStandaloneState(const StandaloneState& state);
// False, with the reason in error, for a damaged or foreign file; state is then untouched.
bool decodeStandaloneState(const std::string& bytes, StandaloneState& state, std::string& error);

enum class StateLoad
{
    Loaded,
    Missing,
    Damaged, // refused and moved aside (movedTo names where)
};
// Reads the state file. A damaged one is renamed beside itself (".damaged", then
// ".damaged-2" and so on) so it is never overwritten, and the reason is in error.
StateLoad loadStandaloneState(const std::string& path, StandaloneState& state, std::string& error,
                              std::string& movedTo);
// Writes the state file atomically (a temporary file renamed over it), creating its folder.
bool saveStandaloneState(const std::string& path, const StandaloneState& state);
