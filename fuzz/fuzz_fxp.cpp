// Older-format programs and banks (".fxp", ".fxb") as the editor imports them.

#include "fuzz/preset_file_loader.h"
#include "fuzz/support.h"

// The bundle is loaded before fuzzing starts, so its coverage counts from the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::loadPresetFile(data, size, size > 9 && data[8] == 'F' && data[9] == 'B' ? "fuzz.fxb" : "fuzz.fxp");
    return 0;
}
