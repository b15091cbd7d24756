// The engine chunk from outside: as a host restoring a project hands it to both halves, and
// as the editor's preset messages carry it to the processor before the controller follows.

#include <vector>

#include "engine/engine_state.h"
#include "fuzz/support.h"

// The bundle is loaded before fuzzing starts, so its coverage counts from the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each input starts from the state the last one left: both properties hold from any
    // state, and the engine is spared the effect switches of a reset every time.
    fuzz::Rig& r = fuzz::rig();
    const std::vector<uint8_t> bytes(data, data + size);
    const int carried = parseEngineChunk(data, size).count;

    const fuzz::Snapshot& start = r.current();
    const bool restored = r.instance->setProcessorState(bytes) == Steinberg::kResultOk;
    const bool mirrored = r.instance->setControllerComponentState(bytes) == Steinberg::kResultOk;
    fuzz::require(mirrored == restored, "processor and controller take or refuse the same bytes");
    r.checkOutcome(restored, start, "setState", carried);

    bool accepted = restored;
    for (const char* key : {"setchunkvst2", "LoadVST3Preset"})
    {
        const fuzz::Snapshot& before = r.current();
        const bool taken = r.instance->sendToProcessor("BinaryMessage", key, data, static_cast<uint32_t>(size))
                           == Steinberg::kResultOk;
        if (taken)
            const bool mirrored = r.instance->setControllerComponentState(bytes) == Steinberg::kResultOk;
    fuzz::require(mirrored == restored, "processor and controller take or refuse the same bytes");
        r.checkOutcome(taken, before, key, carried);
        accepted = accepted || taken;
    }
    if (accepted)
        r.process();
    return 0;
}
