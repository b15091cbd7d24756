// The LV2 plug-in: a thin adapter that translates LV2's ports, atoms, options and state
// into the format-neutral instance.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include "effects/dsp/wide_vectors.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "engine/engine_state.h"
#include "instance/hidden_parameters.h"
#include "instance/editor_protocol.h"
#include "instance/settings_hook.h"
#include "instance/tessaro_instance.h"
#include "lv2/lv2_ports.h"

namespace
{

using namespace TessaroLv2;

// URIDs of the atom types, time properties, option and own state or message keys the plug-in
// compares against, mapped when the plug-in is built so that run only compares integers.
struct Uris
{
    LV2_URID atomChunk, atomDouble, atomFloat, atomInt, atomLong, atomObject, atomBlank, atomSequence, atomVector;
    LV2_URID timePosition, timeBar, timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar, timeBeatsPerMinute, timeFrame,
        timeSpeed;
    LV2_URID maxBlockLength;
    LV2_URID stateChunk, stateHidden;
    LV2_URID message;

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
        message = own(kMessageType);
    }
};

// Walks the host's null-terminated feature array; a null array or a missing URI gives nullptr.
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
    // Each type is accepted only when the atom's size covers its body, so a short atom is never
    // read past its end. A non-finite number returns false, but it has already been written to
    // out.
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

// One LV2 instance. It owns the format-neutral TessaroInstance and keeps the buffers the host
// connects. During run it turns control port changes and atom events into engine calls, and it
// forges replies and status for the editor into the notify port.
class Plugin
{
public:
    Plugin(double sampleRate, const LV2_URID_Map* map, int32_t maxBlock)
        : uris(map), rate(sampleRate), maxBlockLength(maxBlock)
    {
        if (map)
            lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(map));
        // Frames between editor status ticks, kept at least 1 so the pacing in run always moves
        // on.
        statusInterval = std::max<int64_t>(1, std::llround(sampleRate * TessaroMessage::kStatusIntervalMs / 1000.0));
        // No preset is current until an editor says so.
        instance.setPresetIndex(-1);
        const auto& ports = controlPorts();
        // -1 marks a parameter without a control port, which followState skips.
        portOfParameter.fill(-1);
        for (size_t i = 0; i < ports.size(); ++i)
        {
            portOfParameter[static_cast<size_t>(ports[i].id)] = static_cast<int32_t>(i);
            lastPortValue[i] = ports[i].defaultValue;
            // Until it is connected, a port reads its own last value, so readControls sees it as
            // unchanged.
            readFrom[i] = &lastPortValue[i];
        }
        time.sampleRate = sampleRate;
    }

    void connect(uint32_t port, void* data)
    {
        // Fixed ports land in fixed by index; control port indices past the known ports are
        // ignored.
        if (port < kNumFixedPorts)
            fixed[port] = data;
        else if (port - kNumFixedPorts < controlPorts().size())
        {
            const size_t i = port - kNumFixedPorts;
            controls[i] = static_cast<const float*>(data);
            // An unconnected port reads its own last value, which never differs from itself.
            readFrom[i] = data ? controls[i] : &lastPortValue[i];
        }
    }

    // A false return from activate_ui is not passed to the host; the instance then stays inactive
    // and process_rt writes silence.
    void activate() { instance.activate_ui(rate, maxBlockLength); }
    void deactivate() { instance.deactivate_ui(); }

    void run(uint32_t frames)
    {
        // The posted state is taken before the controls are read because followState marks the
        // ports' current values as already seen; only a port that moves afterwards overrides the
        // state.
        instance.beginBlock_rt([this](const EngineState& state) { followState(state); });
        readControls();
        // The notify sequence is opened before any early return, so the host always gets a
        // well-formed, possibly empty, sequence back.
        startNotify();

        const auto* in = static_cast<const float*>(fixed[kInputLeft]);
        const auto* inRight = static_cast<const float*>(fixed[kInputRight]);
        auto* out = static_cast<float*>(fixed[kOutputLeft]);
        auto* outRight = static_cast<float*>(fixed[kOutputRight]);
        // Without all four audio buffers, no audio is processed and the event input is not read.
        if (!in || !inRight || !out || !outRight)
        {
            endNotify();
            return;
        }
        const float* inputs[2] = {in, inRight};
        float* outputs[2] = {out, outRight};

        // Events apply at their frame: the block is processed in pieces between them.
        uint32_t done = 0;
        if (const auto* sequence = static_cast<const LV2_Atom_Sequence*>(fixed[kControlIn]))
        {
            LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
            {
                // Event times are clamped to the range from done to frames, so out-of-order or
                // late events apply at the frame reached so far. With 256 frames and events at 64
                // and 200, the pieces are 0-64, 64-200 and 200-256.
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
            // processPiece skipped the empty range, so the waiting position reaches the engine
            // here.
            instance.setHostTime_rt(time);
            instance.processEmpty_rt();
            positionWaiting = false;
        }
        // Replies are written after all events, so requests made in this block are answered in it
        // when the port has room.
        writeReplies();
        if (editorOpen)
        {
            framesSinceStatus += frames;
            // Ticks keep their average pace whatever the block size; long blocks give one each.
            if (framesSinceStatus >= statusInterval)
            {
                // The remainder is carried but capped below one interval. With an interval of
                // 4800, an 8192-frame block leaves 3392, and a second one leaves 11584 - 4800 =
                // 6784, capped to 4799, so long blocks give one tick each and never a burst. With
                // 1024-frame blocks, every fifth block ticks and carries 320.
                framesSinceStatus = std::min(framesSinceStatus - statusInterval, statusInterval - 1);
                writeStatus();
            }
        }
        endNotify();
    }

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        const std::string chunk = instance.chunk_ui();
        const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The chunk is stored first, as a POD and portable atom:Chunk; if that store fails, its
        // status is returned and the hidden values are not stored.
        LV2_State_Status status = store(handle, uris.stateChunk, chunk.data(), chunk.size(), uris.atomChunk, flags);
        if (status != LV2_STATE_SUCCESS)
            return status;
        HiddenVector vector;
        // The hidden values go out as an atom:Vector of doubles: the vector body header followed
        // directly by the values, stored as one struct.
        vector.body.child_size = sizeof(double);
        vector.body.child_type = uris.atomDouble;
        vector.values = instance.editorSettings().values();
        return store(handle, uris.stateHidden, &vector, sizeof vector, uris.atomVector, flags);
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
        // A wrong type or an implausible size refuses the whole state before anything is parsed or
        // applied.
        if (type != uris.atomChunk || !TessaroInstance::isPlausibleStateSize(size))
            return LV2_STATE_ERR_BAD_TYPE;
        // Parsed now because size and type are reused for the second key below.
        const EngineState parsed = parseEngineChunk(chunk, size);

        HiddenParameters restoredHidden;
        // The hidden values start as the current settings, so a state without the hidden key, or
        // with a shorter vector, leaves the other values as they are.
        for (int i = 0; i < HiddenParameters::count; ++i)
            restoredHidden.setParamValue(i, instance.editorSettings().value(i));
        // known becomes true only when the state carries hidden values; otherwise it keeps its
        // current value.
        bool restoredKnown = instance.editorSettings().known();
        if (const void* data = retrieve(handle, uris.stateHidden, &size, &type, &flags))
        {
            restoredKnown = true;
            const auto* vector = static_cast<const LV2_Atom_Vector_Body*>(data);
            if (type != uris.atomVector || size < sizeof(LV2_Atom_Vector_Body) || vector->child_type != uris.atomDouble
                || vector->child_size != sizeof(double))
                return LV2_STATE_ERR_BAD_TYPE;
            // Values past HiddenParameters::count are ignored. For example, a body of the header
            // plus 80 bytes holds 10 doubles.
            const size_t count = (size - sizeof(LV2_Atom_Vector_Body)) / sizeof(double);
            for (size_t i = 0; i < count && i < static_cast<size_t>(HiddenParameters::count); ++i)
            {
                double value = 0.0;
                // Copied byte-wise because the host's data need not be aligned for double.
                std::memcpy(&value,
                            static_cast<const uint8_t*>(data) + sizeof(LV2_Atom_Vector_Body) + i * sizeof(double),
                            sizeof value);
                // A single value the settings refuse refuses the whole state.
                if (!restoredHidden.setParamValue(static_cast<int>(i), value))
                    return LV2_STATE_ERR_BAD_TYPE;
            }
        }
        // This is the last check; only after it succeeds are the hidden values and the name
        // touched.
        if (!instance.applyState_ui(parsed))
            return LV2_STATE_ERR_BAD_TYPE;
        TessaroMessage::HiddenValues values{};
        for (int i = 0; i < HiddenParameters::count; ++i)
            values[static_cast<size_t>(i)] = restoredHidden.getParamValue(i);
        instance.editorSettings().store(values);
        instance.editorSettings().setKnown(restoredKnown);
        // A state without a name leaves none, not the one before.
        if (!parsed.hasName)
            instance.setPresetName(nullptr, 0);
        return LV2_STATE_SUCCESS;
    }

private:
    struct HiddenVector
    {
        LV2_Atom_Vector_Body body;
        TessaroMessage::HiddenValues values;
    };

    // A state the engine took: the ports keep showing what they showed, and only a later
    // change of a port overrides the state's value.
    void followState(const EngineState& state)
    {
        const auto& ports = controlPorts();
        // Only the state's first count IDs are visited; ports of later parameters keep their last
        // value.
        for (int32_t id = 0; id < state.count; ++id)
        {
            const int32_t port = portOfParameter[static_cast<size_t>(id)];
            if (port < 0)
                continue;
            const float* control = controls[static_cast<size_t>(port)];
            // A connected port's current value is recorded as seen, so readControl does not send
            // it back over the state's value. An unconnected port takes the state's value in port
            // units.
            lastPortValue[static_cast<size_t>(port)] =
                control ? *control : portValue(ports[static_cast<size_t>(port)], state.values[static_cast<size_t>(id)]);
        }
    }

    void readControls()
    {
        const auto& ports = controlPorts();
        const size_t count = ports.size();
        // Between two runs a host moves few ports, if any: compare them all four at a time
        // first, and look closer only when one may have moved. The values go straight into
        // registers; stored one by one and loaded as a vector they would stall the load.
        const size_t whole = count & ~size_t{3};
        __m128 moved = _mm_setzero_ps();
        for (size_t i = 0; i < whole; i += 4)
        {
            const __m128 now = _mm_setr_ps(*readFrom[i], *readFrom[i + 1], *readFrom[i + 2], *readFrom[i + 3]);
            // cmpneq is also true for NaN, so a port holding NaN always counts as moved and goes
            // to readControl. There the NaN passes through normalizedValue unchanged, and
            // setParameter_rt ignores it.
            moved = _mm_or_ps(moved, _mm_cmpneq_ps(now, _mm_loadu_ps(&lastPortValue[i])));
        }
        if (_mm_movemask_ps(moved) != 0)
            for (size_t i = 0; i < whole; ++i)
                readControl(ports, i);
        // The last up to three ports are always checked one by one.
        for (size_t i = whole; i < count; ++i)
            readControl(ports, i);
    }

    void readControl(const std::vector<ControlPort>& ports, size_t i)
    {
        const float* control = controls[i];
        // An unconnected port, or a value equal to the last one, sends nothing.
        if (!control || *control == lastPortValue[i])
            return;
        lastPortValue[i] = *control;
        instance.setParameter_rt(ports[i].id, normalizedValue(ports[i], *control));
    }

    // The notify port holds as many bytes as the host says on entry; the editor's replies
    // and status are forged into it, and what does not fit is left out.
    void startNotify()
    {
        notifyOpen = false;
        auto* notify = static_cast<LV2_Atom_Sequence*>(fixed[kNotifyOut]);
        // On entry, atom.size is the room the host gives for the body; when that is smaller than a
        // sequence body, the port is left untouched.
        if (!notify || notify->atom.size < sizeof(LV2_Atom_Sequence_Body))
            return;
        // The forge's buffer covers the atom header as well as the body.
        const uint32_t capacity = notify->atom.size + static_cast<uint32_t>(sizeof(LV2_Atom));
        if (uris.atomSequence != 0)
        {
            lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notify), capacity);
            notifyOpen = lv2_atom_forge_sequence_head(&forge, &notifyFrame, 0) != 0;
        }
        if (!notifyOpen)
        {
            // Without a sequence URID, or when the forge could not open the sequence, an empty
            // sequence is written by hand.
            notify->atom.type = uris.atomSequence;
            notify->atom.size = sizeof(LV2_Atom_Sequence_Body);
            notify->body.unit = 0;
            notify->body.pad = 0;
        }
    }

    void endNotify()
    {
        if (notifyOpen)
            lv2_atom_forge_pop(&forge, &notifyFrame);
        notifyOpen = false;
    }

    // One message for the editor as its encoded bytes. False, with nothing written, when
    // the port has no room for it.
    bool writeMessage(const TessaroMessage::Message& message)
    {
        if (!notifyOpen)
            return false;
        // The message is first encoded into outgoing. A size of 0, or one that would pass the end
        // of the buffer once the event header and 16 bytes of margin are added, writes nothing.
        const size_t size = TessaroMessage::encode(message, outgoing.data(), outgoing.size());
        if (size == 0 || forge.offset + sizeof(LV2_Atom_Event) + size + 16 > forge.size)
            return false;
        // Every event is stamped at frame 0 of the block.
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_atom(&forge, static_cast<uint32_t>(size), uris.message);
        lv2_atom_forge_write(&forge, outgoing.data(), static_cast<uint32_t>(size));
        return true;
    }

    void writeReplies()
    {
        using namespace TessaroMessage;
        if (replyChunk)
        {
            const size_t size = instance.writeChunk_rt(chunkBuffer.data());
            // Each flag stays set while its message does not fit, so that reply is tried again in
            // the next run.
            replyChunk = !writeMessage(Message::withBytes(Kind::CopyComponentChunk, chunkBuffer.data(), size));
        }
        if (replyName)
        {
            const PresetNameBox::Text name = instance.presetNameText();
            replyName = !writeMessage(Message::withBytes(Kind::SendPresetName, name.text.data(), name.length));
        }
        if (replyIndex)
            replyIndex = !writeMessage(Message::withNumber(Kind::SendPresetIndex, instance.presetIndex()));
        if (replyHidden)
        {
            const HiddenValuesPayload payload = hiddenValuesPayload(instance.editorSettings().values());
            replyHidden = !writeMessage(Message::withBytes(Kind::SendHiddenValues, payload.bytes, sizeof payload.bytes));
        }
    }

    void writeStatus()
    {
        using namespace TessaroMessage;
        // The status is taken from the instance whether or not its messages fit, so values that
        // find no room are not sent later.
        const TessaroInstance::EditorStatus status = instance.takeEditorStatus();
        writeMessage(Message::withBytes(Kind::MasterVumeter, status.peaks, sizeof status.peaks));
        if (status.stepChanged)
            writeMessage(Message::withNumber(Kind::UpdateSequencer, status.step));
        if (status.sliceChanged)
            writeMessage(Message::withNumber(Kind::UpdateLooper, status.slice));
        // The scope takes what room is left; older bytes give way when it is short.
        if (status.scopeCount > 0 && notifyOpen)
        {
            // The room left for the scope after the event header, the message header and 32 bytes
            // of margin; it is zero when the forge is already that full.
            const uint32_t overhead = static_cast<uint32_t>(sizeof(LV2_Atom_Event) + kHeaderSize + 32);
            const uint32_t room = forge.size > forge.offset + overhead ? forge.size - forge.offset - overhead : 0;
            // When room is short, the newest bytes are kept: with 3000 scope bytes and room for
            // 1000, bytes 2000..2999 are sent.
            const auto count = std::min<uint32_t>(static_cast<uint32_t>(status.scopeCount), room);
            if (count > 0)
                writeMessage(Message::withBytes(Kind::AudioData, status.scope + (status.scopeCount - static_cast<int32_t>(count)), count));
        }
    }

    void handleEvent(const LV2_Atom* atom)
    {
        TessaroMessage::Message message;
        // The check on uris.message keeps an atom of type 0 from being read as a message when no
        // map was given.
        if (atom->type == uris.message && uris.message != 0)
        {
            if (TessaroMessage::decode(LV2_ATOM_BODY_CONST(atom), atom->size, message))
                readMessage(message);
            return;
        }
        if (atom->type != uris.atomObject && atom->type != uris.atomBlank)
            return;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
        // Only time:Position objects are read; other objects are ignored.
        if (object->body.otype == uris.timePosition)
            readPosition(object);
    }

    // A host sends a position when it changes other than by the passing of time; the
    // frames in between advance it here as the host's own clock would.
    void readPosition(const LV2_Atom_Object* object)
    {
        const LV2_Atom *bar = nullptr, *barBeat = nullptr, *beat = nullptr, *beatUnit = nullptr, *beatsPerBar = nullptr,
                       *bpm = nullptr, *frame = nullptr, *speed = nullptr;
        // Each key the object lacks leaves its pointer null, which readNumber refuses, so that
        // field keeps its value from an earlier position.
        lv2_atom_object_get(object, uris.timeBar, &bar, uris.timeBarBeat, &barBeat, uris.timeBeat, &beat,
                            uris.timeBeatUnit, &beatUnit, uris.timeBeatsPerBar, &beatsPerBar, uris.timeBeatsPerMinute,
                            &bpm, uris.timeFrame, &frame, uris.timeSpeed, &speed, 0);
        double value = 0.0;
        // A zero or negative time signature part is ignored, so neither part takes such a value
        // here.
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
            // Beats count in the time signature's unit: in 6/8, quarters is 4 / 8 = 0.5, so beat 3
            // is 1.5 quarter notes.
            time.projectTimeMusic = beats * quarters;
            time.musicValid = true;
        }
        else if (hasBar && readNumber(uris, barBeat, beats))
        {
            // Without an absolute beat, the bar and the beat within it give the position: bar 2
            // and barBeat 1.5 in 6/8 are (2 * 6 + 1.5) * 0.5 = 6.75 quarters.
            time.projectTimeMusic = (barNumber * time.timeSigNumerator + beats) * quarters;
            time.musicValid = true;
        }
        if (hasBar)
        {
            // The bar's start: bar 2 in 6/8 starts at 2 * 6 * 0.5 = 6 quarters.
            time.barPositionMusic = barNumber * time.timeSigNumerator * quarters;
            time.barValid = true;
        }
        else if (time.musicValid)
        {
            const double barLength = time.timeSigNumerator * quarters;
            // With no bar, the bar start is the last whole bar at or before the position: 9.5
            // quarters in 4/4 gives floor(9.5 / 4) * 4 = 8. musicValid may come from an earlier
            // position, whose projectTimeMusic is then used.
            time.barPositionMusic = std::floor(time.projectTimeMusic / barLength) * barLength;
            time.barValid = true;
        }
        // From now on, every piece sets the host time and advances it; positionWaiting lets a run
        // of no frames deliver this position too.
        timeKnown = true;
        positionWaiting = true;
    }

    void readMessage(const TessaroMessage::Message& message)
    {
        using TessaroMessage::Kind;
        switch (message.kind)
        {
            case Kind::ImportChunk:
            case Kind::LoadPresetChunk:
            {
                // A chunk from the editor applies at once on the audio thread; followState then
                // keeps the ports from overriding it.
                const EngineState state = parseEngineChunk(message.bytes, message.size);
                if (instance.applyState_rt(state))
                    followState(state);
                break;
            }
            case Kind::ChangePresetName:
                // The new name is echoed back to the editor.
                instance.setPresetName(reinterpret_cast<const char*>(message.bytes), message.size);
                replyName = true;
                break;
            case Kind::SetHiddenValues:
            {
                TessaroMessage::HiddenValues values{};
                if (TessaroMessage::readHiddenValues(message, values))
                    instance.editorSettings().store(values);
                break;
            }
            case Kind::EditorOpen:
                // Resetting the counter makes the first status arrive one full interval after the
                // editor opens.
                editorOpen = message.number != 0;
                framesSinceStatus = 0;
                // A fresh instance leaves the size to the editor's settings file.
                replyHidden = editorOpen && instance.editorSettings().known();
                break;
            case Kind::GetPresetName: replyName = true; break;
            case Kind::GetPresetIndex: replyIndex = true; break;
            case Kind::SavePresetIndex:
                // Clamped to plus or minus 1e9 so the 64-bit number fits an int32_t; -1 means no
                // current preset, as set in the constructor.
                instance.setPresetIndex(static_cast<int32_t>(std::clamp<int64_t>(message.number, -1000000000, 1000000000)));
                break;
            // The chunk is written in writeReplies after the events, with the values the engine
            // runs with by then.
            case Kind::GetChunk: replyChunk = true; break;
            default: break;
        }
    }

    void processPiece(const float* const* inputs, float* const* outputs, uint32_t from, uint32_t to)
    {
        // An empty piece, such as one between two events on the same frame, processes nothing.
        if (to <= from)
            return;
        const auto n = static_cast<int32_t>(to - from);
        if (timeKnown)
            instance.setHostTime_rt(time);
        // This piece carries any waiting position to the engine.
        positionWaiting = false;
        // The host's buffers are offset to the piece's first frame; the instance always sees two
        // inputs and two outputs.
        const float* in[2] = {inputs[0] + from, inputs[1] + from};
        float* out[2] = {outputs[0] + from, outputs[1] + from};
        instance.process_rt(in, 2, out, 2, n);
        // The clock moves on by the piece's frames, so the next piece, or the next run, starts
        // where this one ended.
        if (timeKnown)
            advanceHostTime(time, n);
    }

    Uris uris;
    double rate;
    int32_t maxBlockLength;
    TessaroInstance instance;

    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame notifyFrame{};
    bool notifyOpen = false;
    bool editorOpen = false;
    int64_t framesSinceStatus = 0;
    int64_t statusInterval = 4800;
    bool replyName = false, replyIndex = false, replyChunk = false, replyHidden = false;
    // The room writeChunk_rt needs: kLongestEngineChunk bytes.
    std::array<uint8_t, kLongestEngineChunk> chunkBuffer{};
    std::array<uint8_t, TessaroMessage::kLongestMessage> outgoing{};

    // Audio and atom port buffers, by FixedPort index.
    std::array<void*, kNumFixedPorts> fixed{};
    // controls, lastPortValue and readFrom are indexed by control port (port index minus
    // kNumFixedPorts); portOfParameter is indexed by parameter ID.
    std::array<const float*, kNumParameters> controls{};
    std::array<float, kNumParameters> lastPortValue{};
    std::array<const float*, kNumParameters> readFrom{}; // each port's value, or its last value when unconnected
    std::array<int32_t, kNumParameters> portOfParameter{};

    HostTime time;
    bool timeKnown = false;       // no position yet: the engine keeps its own transport, as without a host context
    bool positionWaiting = false; // a position arrived that no frame has processed yet
};

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    // Rates outside the supported range are refused before anything is allocated.
    if (!TessaroInstance::isSupportedRate(sampleRate))
        return nullptr;
    // The description requires a map, but some simple hosts (lv2apply among them) give no
    // features at all and do not check for a refusal. Without a map the plug-in still
    // processes audio with its control ports; it just understands no atoms.
    const LV2_Feature* mapFeature = findFeature(features, LV2_URID__map);
    const auto* map = mapFeature ? static_cast<const LV2_URID_Map*>(mapFeature->data) : nullptr;

    int32_t maxBlock = TessaroInstance::kMaxEngineBlock;
    // Options are read only with a map, because their keys are URIDs.
    const LV2_Feature* options = map ? findFeature(features, LV2_OPTIONS__options) : nullptr;
    if (options)
    {
        const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
        const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
        // The options array ends with an entry whose key is 0.
        for (const auto* o = static_cast<const LV2_Options_Option*>(options->data); o && o->key; ++o)
            if (o->key == maxKey && o->type == intType && o->size == sizeof(int32_t) && o->value)
            {
                const int32_t value = *static_cast<const int32_t*>(o->value);
                // Only a positive int maxBlockLength counts, capped at 8192; otherwise the engine
                // is prepared for 8192-frame blocks.
                if (value > 0)
                    maxBlock = std::min(value, TessaroInstance::kMaxEngineBlock);
            }
    }
    try
    {
        // Construction may throw std::bad_alloc, which derives from std::exception; the host then
        // gets a null handle, meaning refusal.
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
        // Exceptions are turned into a status so that none crosses the C interface back into the
        // host.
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
    // Only the state interface is offered; any other extension gets nullptr.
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
    // The bundle holds one plug-in, at index 0.
    if (index != 0)
        return nullptr;
    // Runs installSettingsHook once, on the first call; the static's initialization runs on one
    // thread only, even if a host calls from several.
    static const bool hooked = []
    {
        installSettingsHook();
        return true;
    }();
    (void)hooked;
    return &descriptor;
}
