#pragma once

// One preset file through the editor's loading path on the real bundle: a refused file
// changes nothing; an accepted one leaves the engine with exactly the file's values, the
// controller agreeing with it, and the preset named after the file where the format says so.

#include <cstddef>
#include <cstdint>

namespace fuzz {

void loadPresetFile(const uint8_t* data, size_t size, const char* fileName);

} // namespace fuzz
