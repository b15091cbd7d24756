#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the component state (the engine chunk) out of a preset file. False, with a
// reason in `error`, when the file cannot be read or is not a preset of this plug-in.
bool loadPresetComponentState(const std::string& path, std::vector<uint8_t>& state, std::string& error);
