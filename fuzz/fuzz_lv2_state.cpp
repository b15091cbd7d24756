// The LV2 state restore: the engine chunk as a host holding a saved state hands it over
// through lilv and the plug-in's state interface. A refused state changes nothing; an
// accepted one leaves the values it carries in the instance and every other value as it
// was.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "fuzz/support.h"
#include "lv2/lv2_host.h"
#include "lv2/lv2_ports.h"

namespace {

// Made on the first call and kept for the whole run, so each input is restored onto whatever state
// the previous accepted input left.
Lv2Test::Instance& plugin()
{
    static Lv2Test::Instance* made = [] {
        // mkdtemp replaces the X's with a new folder name, and HOME points there before the
        // instance exists, so anything the plug-in writes under HOME stays in that folder.
        char pattern[] = "/dev/shm/tessaro-fuzz-XXXXXX";
        const char* home = mkdtemp(pattern);
        fuzz::require(home != nullptr, "a private home folder");
        setenv("HOME", home, 1);
        // A build folder already given in the environment is kept; the compiled-in one is set only
        // when it is absent.
        if (!std::getenv("TESSARO_BUILD_DIR"))
            setenv("TESSARO_BUILD_DIR", TESSARO_FUZZ_BUILD_DIR, 1);
        auto* instance = new Lv2Test::Instance;
        fuzz::require(instance->ok(), "Tessaro.lv2 is instantiated through lilv");
        return instance;
    }();
    return *made;
}

void run(Lv2Test::Instance& instance)
{
    // A short block of constant input, left at 0.25 and right at -0.25, runs through whatever
    // state the input left, and every output sample must be finite.
    constexpr uint32_t kFrames = 32;
    std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f), outLeft(kFrames), outRight(kFrames);
    instance.run(left.data(), right.data(), outLeft.data(), outRight.data(), kFrames);
    for (uint32_t i = 0; i < kFrames; ++i)
        fuzz::require(std::isfinite(outLeft[i]) && std::isfinite(outRight[i]), "the output is finite");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    plugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lv2Test::Instance& instance = plugin();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Saved before and after the restore, so a refused state can be checked byte for byte.
    const std::string before = instance.savedChunk();
    const LV2_State_Status status = Lv2Test::restoreProperties(
        instance, {{std::string(TessaroLv2::kUriPrefix) + "chunk", LV2_ATOM__Chunk, bytes}});
    const std::string after = instance.savedChunk();
    if (status != LV2_STATE_SUCCESS)
    {
        fuzz::require(after == before, "a refused state changes nothing");
        return 0;
    }
    // Parsed separately only to learn how many values the state carries.
    const EngineState input = parseEngineChunk(data, size);
    const std::vector<double> was = fuzz::chunkValues(before);
    const std::vector<double> now = fuzz::chunkValues(after);
    fuzz::require(now.size() == static_cast<size_t>(kNumParameters), "the instance keeps every value");
    for (int id = 0; id < kNumParameters; ++id)
    {
        // Compared at float precision, so a double in the chunk still matches the value the
        // instance holds after its lower bits are lost.
        if (id < input.count)
            fuzz::require(static_cast<float>(input.values[id]) == static_cast<float>(now[id]),
                          "the instance holds the values the state carries");
        else
            fuzz::require(now[id] == was[id], "values a state does not carry stay as they were");
    }
    run(instance);
    return 0;
}
