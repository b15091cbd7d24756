// The LV2 plug-in: a thin adapter that translates LV2's ports, atoms, options and state
// into the format-neutral instance.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <xmmintrin.h>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "instance/hidden_parameters.h"
#include "instance/message_keys.h"
#include "instance/settings_hook.h"
#include "instance/tessaro_instance.h"
#include "lv2/lv2_ports.h"

namespace
{

using namespace TessaroLv2;

struct Uris
{
    LV2_URID atomChunk, atomDouble, atomFloat, atomInt, atomLong, atomObject, atomBlank, atomSequence, atomVector;
    LV2_URID timePosition, timeBar, timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar, timeBeatsPerMinute, timeFrame,
        timeSpeed;
    LV2_URID maxBlockLength;
    LV2_URID stateChunk, stateHidden;
    LV2_URID message, setChunk, loadPreset;

    // Without a map every URID stays 0, which no atom or state key carries.
    explicit Uris(const LV2_URID_Map* map)
    {
        auto m = [map](const char* uri) { return map ? map->map(map->handle, uri) : LV2_URID(0); };
        auto own = [&m](const char* key) { return m((std::string(kUriPrefix) + key).c_str()); };
        atomChunk = m(LV2_ATOM__Chunk);
        atomDouble = m(LV2_ATOM__Double);
        atomFloat = m(LV2_ATOM__Float);
        atomInt = m(LV2_ATOM__Int);
        atomLong = m(LV2_ATOM__Long);
        atomObject = m(LV2_ATOM__Object);
        atomBlank = m(LV2_ATOM__Blank);
        atomSequence = m(LV2_ATOM__Sequence);
        atomVector = m(LV2_ATOM__Vector);
        timePosition = m(LV2_TIME__Position);
        timeBar = m(LV2_TIME__bar);
        timeBarBeat = m(LV2_TIME__barBeat);
        timeBeat = m(LV2_TIME__beat);
        timeBeatUnit = m(LV2_TIME__beatUnit);
        timeBeatsPerBar = m(LV2_TIME__beatsPerBar);
        timeBeatsPerMinute = m(LV2_TIME__beatsPerMinute);
        timeFrame = m(LV2_TIME__frame);
        timeSpeed = m(LV2_TIME__speed);
        maxBlockLength = m(LV2_BUF_SIZE__maxBlockLength);
        stateChunk = own("chunk");
        stateHidden = own("hidden");
        message = own("Message");
        setChunk = own(TessaroMessage::kSetChunkVst2);
        loadPreset = own(TessaroMessage::kLoadVst3Preset);
    }
};

const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri)
{
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0)
            return *features;
    return nullptr;
}

// Reads a number of any of the atom number types.
bool readNumber(const Uris& uris, const LV2_Atom* atom, double& out)
{
    if (!atom)
        return false;
    if (atom->type == uris.atomFloat && atom->size >= sizeof(float))
        out = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    else if (atom->type == uris.atomDouble && atom->size >= sizeof(double))
        out = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    else if (atom->type == uris.atomInt && atom->size >= sizeof(int32_t))
        out = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    else if (atom->type == uris.atomLong && atom->size >= sizeof(int64_t))
        out = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    else
        return false;
    return std::isfinite(out);
}

class Plugin
{
public:
    Plugin(double sampleRate, const LV2_URID_Map* map, int32_t maxBlock)
        : uris(map), rate(sampleRate), maxBlockLength(maxBlock)
    {
        const auto& ports = controlPorts();
        portOfParameter.fill(-1);
        for (size_t i = 0; i < ports.size(); ++i)
        {
            portOfParameter[static_cast<size_t>(ports[i].id)] = static_cast<int32_t>(i);
            lastPortValue[i] = ports[i].defaultValue;
        }
        time.sampleRate = sampleRate;
    }

    void connect(uint32_t port, void* data)
    {
        if (port < kNumFixedPorts)
            fixed[port] = data;
        else if (port - kNumFixedPorts < controlPorts().size())
            controls[port - kNumFixedPorts] = static_cast<const float*>(data);
    }

    void activate() { instance.activate_ui(rate, maxBlockLength); }
    void deactivate() { instance.deactivate_ui(); }

    void run(uint32_t frames)
    {
        instance.beginBlock_rt([this](const EngineState& state) { followState(state); });
        readControls();
        clearNotify();

        const auto* in = static_cast<const float*>(fixed[kInputLeft]);
        const auto* inRight = static_cast<const float*>(fixed[kInputRight]);
        auto* out = static_cast<float*>(fixed[kOutputLeft]);
        auto* outRight = static_cast<float*>(fixed[kOutputRight]);
        if (!in || !inRight || !out || !outRight)
            return;
        const float* inputs[2] = {in, inRight};
        float* outputs[2] = {out, outRight};

        // Events apply at their frame: the block is processed in pieces between them.
        uint32_t done = 0;
        if (const auto* sequence = static_cast<const LV2_Atom_Sequence*>(fixed[kControlIn]))
        {
            LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
            {
                const auto at = static_cast<uint32_t>(std::clamp<int64_t>(event->time.frames, done, frames));
                processPiece(inputs, outputs, done, at);
                done = at;
                handleEvent(&event->body);
            }
        }
        processPiece(inputs, outputs, done, frames);
        // Some hosts carry a stop or a locate in a run of no frames; the engine follows it
        // as the VST3 side does in an empty block.
        if (frames == 0 && positionWaiting)
        {
            instance.setHostTime_rt(time);
            instance.processEmpty_rt();
            positionWaiting = false;
        }
    }

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        const std::string chunk = instance.chunk_ui();
        const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        LV2_State_Status status = store(handle, uris.stateChunk, chunk.data(), chunk.size(), uris.atomChunk, flags);
        if (status != LV2_STATE_SUCCESS)
            return status;
        HiddenVector hiddenValues;
        hiddenValues.body.child_size = sizeof(double);
        hiddenValues.body.child_type = uris.atomDouble;
        for (int i = 0; i < HiddenParameters::count; ++i)
            hiddenValues.values[static_cast<size_t>(i)] = hidden.getParamValue(i);
        return store(handle, uris.stateHidden, &hiddenValues, sizeof hiddenValues, uris.atomVector, flags);
    }

    // Everything is checked before anything is applied: a refused state leaves the
    // running one as it was.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        const void* chunk = retrieve(handle, uris.stateChunk, &size, &type, &flags);
        if (!chunk)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != uris.atomChunk || !TessaroInstance::isPlausibleStateSize(size))
            return LV2_STATE_ERR_BAD_TYPE;
        const EngineState parsed = parseEngineChunk(chunk, size);

        HiddenParameters restoredHidden = hidden;
        if (const void* data = retrieve(handle, uris.stateHidden, &size, &type, &flags))
        {
            const auto* vector = static_cast<const LV2_Atom_Vector_Body*>(data);
            if (type != uris.atomVector || size < sizeof(LV2_Atom_Vector_Body) || vector->child_type != uris.atomDouble
                || vector->child_size != sizeof(double))
                return LV2_STATE_ERR_BAD_TYPE;
            const size_t count = (size - sizeof(LV2_Atom_Vector_Body)) / sizeof(double);
            for (size_t i = 0; i < count && i < static_cast<size_t>(HiddenParameters::count); ++i)
            {
                double value = 0.0;
                std::memcpy(&value,
                            static_cast<const uint8_t*>(data) + sizeof(LV2_Atom_Vector_Body) + i * sizeof(double),
                            sizeof value);
                if (!restoredHidden.setParamValue(static_cast<int>(i), value))
                    return LV2_STATE_ERR_BAD_TYPE;
            }
        }
        if (!instance.applyState_ui(parsed))
            return LV2_STATE_ERR_BAD_TYPE;
        hidden = restoredHidden;
        return LV2_STATE_SUCCESS;
    }

private:
    struct HiddenVector
    {
        LV2_Atom_Vector_Body body;
        std::array<double, HiddenParameters::count> values;
    };

    // A state the engine took: the ports keep showing what they showed, and only a later
    // change of a port overrides the state's value.
    void followState(const EngineState& state)
    {
        const auto& ports = controlPorts();
        for (int32_t id = 0; id < state.count; ++id)
        {
            const int32_t port = portOfParameter[static_cast<size_t>(id)];
            if (port < 0)
                continue;
            const float* control = controls[static_cast<size_t>(port)];
            lastPortValue[static_cast<size_t>(port)] =
                control ? *control : portValue(ports[static_cast<size_t>(port)], state.values[static_cast<size_t>(id)]);
        }
    }

    void readControls()
    {
        const auto& ports = controlPorts();
        const size_t count = ports.size();
        // Between two runs a host moves few ports, if any: gather the values, compare them
        // four at a time, and look closer only where one may have moved.
        for (size_t i = 0; i < count; ++i)
            portValues[i] = controls[i] ? *controls[i] : lastPortValue[i];
        size_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            int moved = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(&portValues[i]), _mm_loadu_ps(&lastPortValue[i])));
            for (; moved != 0; moved &= moved - 1)
                readControl(ports, i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(moved))));
        }
        for (; i < count; ++i)
            readControl(ports, i);
    }

    void readControl(const std::vector<ControlPort>& ports, size_t i)
    {
        const float* control = controls[i];
        if (!control || *control == lastPortValue[i])
            return;
        lastPortValue[i] = *control;
        instance.setParameter_rt(ports[i].id, normalizedValue(ports[i], *control));
    }

    void clearNotify()
    {
        auto* notify = static_cast<LV2_Atom_Sequence*>(fixed[kNotifyOut]);
        if (!notify || notify->atom.size < sizeof(LV2_Atom_Sequence_Body))
            return;
        notify->atom.type = uris.atomSequence;
        notify->atom.size = sizeof(LV2_Atom_Sequence_Body);
        notify->body.unit = 0;
        notify->body.pad = 0;
    }

    void handleEvent(const LV2_Atom* atom)
    {
        if (atom->type != uris.atomObject && atom->type != uris.atomBlank)
            return;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
        if (object->body.otype == uris.timePosition)
            readPosition(object);
        else if (object->body.otype == uris.message)
            readMessage(object);
    }

    // A host sends a position when it changes other than by the passing of time; the
    // frames in between advance it here as the host's own clock would.
    void readPosition(const LV2_Atom_Object* object)
    {
        const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beat = nullptr, *beatUnit = nullptr, *beatsPerBar = nullptr,
                       *bpm = nullptr, *frame = nullptr, *speed = nullptr;
        lv2_atom_object_get(object, uris.timeBar, &bar, uris.timeBarBeat, &barBeat, uris.timeBeat, &beat,
                            uris.timeBeatUnit, &beatUnit, uris.timeBeatsPerBar, &beatsPerBar, uris.timeBeatsPerMinute,
                            &bpm, uris.timeFrame, &frame, uris.timeSpeed, &speed, 0);
        double value = 0.0;
        if (readNumber(uris, beatsPerBar, value) && value > 0.0)
            time.timeSigNumerator = value;
        if (readNumber(uris, beatUnit, value) && value > 0.0)
            time.timeSigDenominator = value;
        if (readNumber(uris, bpm, value))
        {
            time.tempo = value;
            time.tempoValid = true;
        }
        if (readNumber(uris, speed, value))
            time.playing = value != 0.0;
        if (readNumber(uris, frame, value))
            time.projectTimeSamples = static_cast<int64_t>(value);

        // Positions reach the engine in quarter notes.
        const double quarters = 4.0 / time.timeSigDenominator;
        double barNumber = 0.0;
        const bool hasBar = readNumber(uris, bar, barNumber);
        double beats = 0.0;
        if (readNumber(uris, beat, beats))
        {
            time.projectTimeMusic = beats * quarters;
            time.musicValid = true;
        }
        else if (hasBar && readNumber(uris, barBeat, beats))
        {
            time.projectTimeMusic = (barNumber * time.timeSigNumerator + beats) * quarters;
            time.musicValid = true;
        }
        if (hasBar)
        {
            time.barPositionMusic = barNumber * time.timeSigNumerator * quarters;
            time.barValid = true;
        }
        else if (time.musicValid)
        {
            const double barLength = time.timeSigNumerator * quarters;
            time.barPositionMusic = std::floor(time.projectTimeMusic / barLength) * barLength;
            time.barValid = true;
        }
        timeKnown = true;
        positionWaiting = true;
    }

    void readMessage(const LV2_Atom_Object* object)
    {
        LV2_ATOM_OBJECT_FOREACH(object, property)
        {
            if ((property->key == uris.setChunk || property->key == uris.loadPreset)
                && property->value.type == uris.atomChunk)
            {
                const EngineState state = parseEngineChunk(LV2_ATOM_BODY_CONST(&property->value), property->value.size);
                if (instance.applyStateValues_rt(state))
                    followState(state);
            }
        }
    }

    void processPiece(const float* const* inputs, float* const* outputs, uint32_t from, uint32_t to)
    {
        if (to <= from)
            return;
        const auto n = static_cast<int32_t>(to - from);
        if (timeKnown)
            instance.setHostTime_rt(time);
        positionWaiting = false;
        const float* in[2] = {inputs[0] + from, inputs[1] + from};
        float* out[2] = {outputs[0] + from, outputs[1] + from};
        instance.process_rt(in, 2, out, 2, n);
        if (timeKnown)
            advanceTime(n);
    }

    void advanceTime(int32_t frames)
    {
        time.projectTimeSamples += frames;
        time.continuousTimeSamples += frames;
        if (!time.playing)
            return;
        time.projectTimeMusic += frames / time.sampleRate * time.tempo / 60.0;
        const double barLength = 4.0 * time.timeSigNumerator / time.timeSigDenominator;
        if (barLength > 0.0 && std::isfinite(time.projectTimeMusic))
            while (time.projectTimeMusic - time.barPositionMusic >= barLength)
                time.barPositionMusic += barLength;
    }

    Uris uris;
    double rate;
    int32_t maxBlockLength;
    TessaroInstance instance;
    HiddenParameters hidden; // not touched by run

    std::array<void*, kNumFixedPorts> fixed{};
    std::array<const float*, kNumParameters> controls{};
    std::array<float, kNumParameters> lastPortValue{};
    std::array<float, kNumParameters> portValues{}; // audio thread: this run's port values
    std::array<int32_t, kNumParameters> portOfParameter{};

    HostTime time;
    bool timeKnown = false;       // no position yet: the engine keeps its own transport, as without a host context
    bool positionWaiting = false; // a position arrived that no frame has processed yet
};

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    if (!TessaroInstance::isSupportedRate(sampleRate))
        return nullptr;
    // The description requires a map, but some simple hosts (lv2apply among them) give no
    // features at all and do not check for a refusal. Without a map the plug-in still
    // processes audio with its control ports; it just understands no atoms.
    const LV2_Feature* mapFeature = findFeature(features, LV2_URID__map);
    const auto* map = mapFeature ? static_cast<const LV2_URID_Map*>(mapFeature->data) : nullptr;

    int32_t maxBlock = TessaroInstance::kMaxEngineBlock;
    const LV2_Feature* options = map ? findFeature(features, LV2_OPTIONS__options) : nullptr;
    if (options)
    {
        const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
        const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
        for (const auto* o = static_cast<const LV2_Options_Option*>(options->data); o && o->key; ++o)
            if (o->key == maxKey && o->type == intType && o->size == sizeof(int32_t) && o->value)
            {
                const int32_t value = *static_cast<const int32_t*>(o->value);
                if (value > 0)
                    maxBlock = std::min(value, TessaroInstance::kMaxEngineBlock);
            }
    }
    try
    {
        return new Plugin(sampleRate, map, maxBlock);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    static_cast<Plugin*>(handle)->connect(port, data);
}

void activate(LV2_Handle handle)
{
    static_cast<Plugin*>(handle)->activate();
}

void run(LV2_Handle handle, uint32_t frames)
{
    static_cast<Plugin*>(handle)->run(frames);
}

void deactivate(LV2_Handle handle)
{
    static_cast<Plugin*>(handle)->deactivate();
}

void cleanup(LV2_Handle handle)
{
    delete static_cast<Plugin*>(handle);
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                           const LV2_Feature* const*)
{
    try
    {
        return static_cast<Plugin*>(handle)->save(store, state);
    }
    catch (const std::exception&)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                              const LV2_Feature* const*)
{
    try
    {
        return static_cast<Plugin*>(handle)->restore(retrieve, state);
    }
    catch (const std::exception&)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state = {saveState, restoreState};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

const LV2_Descriptor descriptor = {TessaroLv2::kUri, instantiate, connectPort,  activate, run,
                                   deactivate,       cleanup,     extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const bool hooked = []
    {
        installSettingsHook();
        return true;
    }();
    (void)hooked;
    return &descriptor;
}
