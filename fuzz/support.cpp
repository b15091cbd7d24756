/*
 * Builds the shared fuzz rig once per process: a private HOME, the bundle loaded from the
 * environment or the compiled path, one instance prepared at 8000 Hz with 64-sample blocks, and a
 * preset session that reaches it through a connection messenger. Inputs then run against that one
 * instance. current returns a cached snapshot, checkOutcome compares a new snapshot with it and
 * replaces it on acceptance, and process runs noise and drops the cache. require ends the run at
 * the first broken property.
 */
#include "fuzz/support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "engine/engine_state.h"
#include "engine/parameters.h"

namespace fuzz {

// Prints the property to stderr first, since abort gives no message of its own.
void require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Holds only the first count values of the chunk, so a chunk carrying 3 values gives a vector of
// three.
std::vector<double> chunkValues(const std::string& chunk)
{
    const EngineState state = parseEngineChunk(chunk.data(), chunk.size());
    return std::vector<double>(state.values.begin(), state.values.begin() + state.count);
}

// Mode "wb" truncates an existing file; an empty input skips fwrite and leaves an empty file.
void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr, "the fuzz folder is writable");
    if (size > 0)
        require(std::fwrite(data, 1, size, f) == size, "the file is written whole");
    std::fclose(f);
}

Rig& rig()
{
    // Created on the first call and never destroyed, so every input shares one loaded module and
    // instance.
    static Rig* made = [] {
        auto* r = new Rig;
        char pattern[] = "/dev/shm/tessaro-fuzz-XXXXXX";
        const char* folder = mkdtemp(pattern);
        require(folder != nullptr, "a private home folder");
        r->home = folder;
        setenv("HOME", folder, 1);
        std::string error;
        const char* bundle = std::getenv("TESSARO_BUNDLE");
        r->module = TessaroHost::PluginModule::load(bundle ? bundle : TESSARO_FUZZ_BUNDLE, error);
        // The loader's error is printed before require aborts, so the reason a bundle fails to
        // load is visible.
        if (!r->module)
            std::fprintf(stderr, "%s\n", error.c_str());
        require(r->module != nullptr, "the bundle loads");
        r->instance = std::make_unique<TessaroHost::PluginInstance>(*r->module, r->host);
        // The lowest rate keeps the delay lines short, which every effect switch clears.
        TessaroHost::InstanceOptions options;
        options.sampleRate = 8000.0;
        options.maxBlockSize = 64;
        require(r->instance->create(error) && r->instance->prepare(options, error), "an instance is set up");
        r->messenger = std::make_unique<ConnectionMessenger>(&r->host, r->instance->processorConnection(), r->instance->controller());
        r->session = std::make_unique<PresetSession>(r->messenger.get());
        // Taken right after preparing and before any input, so reset can return to the state of a
        // new instance.
        r->freshChunk = r->snapshot().processorChunk;
        return r;
    }();
    return *made;
}

void Rig::reset()
{
    const std::vector<uint8_t> bytes(freshChunk.begin(), freshChunk.end());
    require(instance->setProcessorState(bytes) == Steinberg::kResultOk, "a fresh state is taken back");
    require(instance->setControllerComponentState(bytes) == Steinberg::kResultOk, "the controller takes it too");
    // A block runs after the restore, and only then are queued messages cleared and the cache
    // dropped.
    process();
    instance->messages().clear();
    haveLast = false;
}

// Messages are cleared on every call, so nothing queued by the previous input reaches the next
// one.
const Snapshot& Rig::current()
{
    if (!haveLast)
    {
        last = snapshot();
        haveLast = true;
    }
    instance->messages().clear();
    return last;
}

Snapshot Rig::snapshot()
{
    Snapshot s;
    std::vector<uint8_t> bytes;
    require(instance->getProcessorState(bytes), "the processor gives its state");
    s.processorChunk.assign(bytes.begin(), bytes.end());
    for (int id = 0; id < kNumParameters; ++id)
        s.controllerValues.push_back(instance->controller()->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(id)));
    return s;
}

// A refused input must leave the processor chunk byte-equal and every controller value equal; a
// line naming the changed half is printed first. For an accepted input, the processor keeps all
// kNumParameters values, IDs from carried upward stay unchanged on both halves, and IDs below
// carried agree between the halves at float precision. With carried 3, IDs 0..2 must agree and IDs
// from 3 on must stay put.
void Rig::checkOutcome(bool accepted, const Snapshot& before, const char* route, int carried)
{
    Snapshot after = snapshot();
    if (!accepted)
    {
        if (after.processorChunk != before.processorChunk)
            std::fprintf(stderr, "%s: refused, yet the processor changed\n", route);
        if (after.controllerValues != before.controllerValues)
            std::fprintf(stderr, "%s: refused, yet the controller changed\n", route);
        require(after.processorChunk == before.processorChunk && after.controllerValues == before.controllerValues,
                "a refused input changes nothing");
        return;
    }
    const std::vector<double> processor = chunkValues(after.processorChunk);
    const std::vector<double> processorBefore = chunkValues(before.processorChunk);
    require(processor.size() == static_cast<size_t>(kNumParameters), "the processor keeps every value");
    for (int id = carried; id < kNumParameters; ++id)
    {
        if (processor[id] != processorBefore[id] || after.controllerValues[id] != before.controllerValues[id])
        {
            std::fprintf(stderr, "%s: id %d not in the input changed\n", route, id);
            require(false, "values an input does not carry stay as they were");
        }
    }
    // The new snapshot becomes the cache, so the next current compares against it without reading
    // both halves again.
    last = std::move(after);
    haveLast = true;
    const Snapshot& now = last;
    const auto& table = parameterTable();
    for (int id = 0; id < carried; ++id)
    {
        // The program list is never set from a state, and engine-only IDs have no
        // controller parameter.
        if (id == kProgramList || table[id].kind == ParamKind::Unregistered)
            continue;
        const float engineValue = static_cast<float>(processor[id]);
        const float controllerValue = static_cast<float>(now.controllerValues[id]);
        if (engineValue != controllerValue)
        {
            std::fprintf(stderr, "%s: id %d processor %.9g controller %.9g\n", route, id, processor[id],
                         now.controllerValues[id]);
            require(false, "an accepted input leaves processor and controller agreeing");
        }
    }
}

// A fixed-seed linear congruential generator gives the same 32 frames of noise on every call,
// equal on both channels.
void Rig::process()
{
    constexpr int32_t kFrames = 32;
    float left[kFrames], right[kFrames], outLeft[kFrames], outRight[kFrames];
    uint32_t noise = 12345;
    for (int32_t i = 0; i < kFrames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        // The 32-bit state read as a signed integer and divided by 2^31 lies in -1 up to but not
        // including 1.
        left[i] = right[i] = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
    }
    float* in[2] = {left, right};
    float* out[2] = {outLeft, outRight};
    require(instance->processBlock(in, out, kFrames) == Steinberg::kResultOk, "a block is processed");
    for (int32_t i = 0; i < kFrames; ++i)
        require(std::isfinite(outLeft[i]) && std::isfinite(outRight[i]), "the output is finite");
    haveLast = false;
}

} // namespace fuzz
