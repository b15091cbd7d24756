/*
 * Carries out the audio side. The main thread prepares the engine and edits the CC mappings. On
 * the audio thread, each period drains queued parameter edits, builds the host time from the JACK
 * master or from its own transport, and runs the engine in pieces cut at each MIDI event's frame.
 * Edits arrive through the edits queue, and what MIDI changed goes back through the events queue.
 * The CC map and the learn target are atomics that both threads touch. prepare_ui resets the time
 * that process_rt reads, so it may only run while processing is paused or stopped.
 */
#include "standalone/audio_side.h"

#include <algorithm>
#include <cstring>

AudioSide::AudioSide(TessaroInstance& instance) : instance(instance)
{
    // Every CC starts unmapped, so a controller moves nothing until it is mapped or learned.
    for (auto& entry : ccMap)
        entry.store(kNoParameter);
}

bool AudioSide::prepare_ui(double rate)
{
    sampleRate = rate;
    // The engine splits longer periods itself: prepared once for its longest block, it
    // needs nothing when the period changes.
    const bool ok = instance.activate_ui(rate, TessaroInstance::kMaxEngineBlock);
    // A fresh HostTime and a cleared followingMaster make the next period start from the time's
    // default position, not from where the old rate left it.
    time = HostTime{};
    time.sampleRate = rate;
    followingMaster = false;
    return ok;
}

void AudioSide::forget_ui(int32_t id)
{
    for (auto& entry : ccMap)
    {
        // The exchange replaces an entry only while it still holds this id, so other CCs keep
        // their mappings. expected is set again on each pass because a failed exchange writes the
        // entry's current value into it.
        int16_t expected = static_cast<int16_t>(id);
        entry.compare_exchange_strong(expected, static_cast<int16_t>(kNoParameter));
    }
}

void AudioSide::process_rt(const float* const* inputs, float* const* outputs, uint32_t frames, const MidiEvent* midi,
                           uint32_t midiCount, const MasterTime* master)
{
    // While paused, the engine is neither run nor fed edits. The acknowledgement tells the main
    // thread it may now call prepare_ui. Queued edits wait in the queue until processing resumes.
    if (pauseRequested.load(std::memory_order_acquire))
    {
        pausedAck.store(true, std::memory_order_release);
        for (int c = 0; c < 2; ++c)
            std::memset(outputs[c], 0, frames * sizeof(float));
        return;
    }
    instance.beginBlock_rt();
    Edit edit;
    // Edits are applied before any audio of the period, so an editor change takes effect from the
    // first frame of the next period.
    while (edits.pop(edit))
        instance.setParameter_rt(edit.id, edit.value);

    if (master)
    {
        // The master's position counts for the start of every period; within it the time
        // moves on as the master's clock does.
        const double quarters = 4.0 / (master->beatType > 0.0 ? master->beatType : 4.0);
        const double beatsPerBar = master->beatsPerBar > 0.0 ? master->beatsPerBar : 4.0;
        time.playing = master->rolling;
        time.tempoValid = master->tempo > 0.0;
        time.tempo = master->tempo;
        time.timeSigNumerator = beatsPerBar;
        time.timeSigDenominator = master->beatType > 0.0 ? master->beatType : 4.0;
        // Bar and beat count from 1. Bar 3, beat 2, tick 960 of 1920 in 4/4 gives barStart 8 and
        // beats 9.5, so projectTimeMusic is 9.5 quarters and barPositionMusic is 8.
        const double barStart = (master->bar - 1) * beatsPerBar;
        const double beats = barStart + (master->beat - 1)
                             + (master->ticksPerBeat > 0.0 ? master->tick / master->ticksPerBeat : 0.0);
        time.projectTimeMusic = beats * quarters;
        time.barPositionMusic = barStart * quarters;
        time.musicValid = true;
        time.barValid = true;
        time.projectTimeSamples = master->frame;
        followingMaster = true;
    }
    else
    {
        // The flags are set only on the first period, or on the first period after a master stops
        // reporting BBT. After that, the own transport keeps the position that advanceHostTime
        // moved it to.
        if (followingMaster || !time.musicValid)
        {
            // The own transport rolls from the start, or from where the master left it.
            time.playing = true;
            time.musicValid = true;
            time.barValid = true;
            time.tempoValid = true;
            followingMaster = false;
        }
        // The tempo is read afresh each period, so setTempo_ui takes effect at the next period.
        time.tempo = ownTempo.load(std::memory_order_relaxed);
    }
    time.sampleRate = sampleRate;

    uint32_t done = 0;
    for (uint32_t i = 0; i < midiCount; ++i)
    {
        // Clamping keeps the pieces in order and inside the period. Events at frames 10, 5 and 80
        // in a 64-frame period give pieces 0–10, none, and 10–64, followed by an empty remainder.
        const uint32_t at = std::min(std::max(midi[i].frame, done), frames);
        processPiece_rt(inputs, outputs, done, at);
        done = at;
        handleMidi_rt(midi[i]);
    }
    // This is the rest of the period after the last event; with no MIDI, it is the whole period.
    processPiece_rt(inputs, outputs, done, frames);
}

void AudioSide::processPiece_rt(const float* const* inputs, float* const* outputs, uint32_t from, uint32_t to)
{
    // Events that share a frame produce empty pieces, which are skipped without calling the
    // engine.
    if (to <= from)
        return;
    const auto n = static_cast<int32_t>(to - from);
    // The time is set for each piece and then moved on by its length, so each piece sees the
    // position of its own first frame.
    instance.setHostTime_rt(time);
    const float* in[2] = {inputs[0] + from, inputs[1] + from};
    float* out[2] = {outputs[0] + from, outputs[1] + from};
    instance.process_rt(in, 2, out, 2, n);
    advanceHostTime(time, n);
}

void AudioSide::handleMidi_rt(const MidiEvent& event)
{
    // Program Change needs 2 bytes and Control Change needs 3; anything shorter is ignored.
    if (event.size < 2)
        return;
    const uint8_t status = event.bytes[0] & 0xF0;
    if (status == 0xC0)
    {
        const ProgramList* list = programs.load(std::memory_order_acquire);
        // The lookup uses the last Bank Select value and the program number. With no list, no
        // match, or a state the engine refuses, the sound stays as it is and no event is sent.
        const ProgramList::Program* program = list ? list->find(bank, event.bytes[1]) : nullptr;
        if (!program || !instance.applyState_rt(program->state))
            return;
        instance.setPresetName(program->name.data(), program->name.size());
        // The program's index is its offset in the list's programs, so the main thread can find it
        // in the list it set.
        events.push({Event::ProgramApplied, 0, 0, static_cast<int32_t>(program - list->programs.data()), 0.0f});
        return;
    }
    if (status != 0xB0 || event.size < 3)
        return;
    const uint8_t controller = event.bytes[1] & 0x7F;
    const uint8_t value = event.bytes[2] & 0x7F;
    // CC 0 only stores the bank for later Program Changes, so it can never be learned or mapped.
    if (controller == 0)
    {
        bank = value;
        return;
    }
    const int32_t target = learnTarget.load(std::memory_order_acquire);
    if (target != kNoParameter)
    {
        int32_t expected = target;
        // The exchange succeeds only if the target is still the one read. A target changed
        // meanwhile through learn_ui is left for the next CC.
        if (learnTarget.compare_exchange_strong(expected, kNoParameter))
        {
            // One CC moves one control: an older mapping of the same control gives way.
            for (auto& entry : ccMap)
            {
                int16_t old = static_cast<int16_t>(target);
                entry.compare_exchange_strong(old, static_cast<int16_t>(kNoParameter));
            }
            ccMap[controller].store(static_cast<int16_t>(target), std::memory_order_release);
            events.push({Event::Learned, static_cast<int16_t>(target), controller, 0, 0.0f});
        }
    }
    // A CC that was just learned falls through to here and moves its parameter at once with this
    // value.
    const int16_t id = ccMap[controller].load(std::memory_order_acquire);
    if (id == kNoParameter)
        return;
    // The 0–127 range maps onto 0–1; for example, 64 gives about 0.504.
    const float normalized = static_cast<float>(value) / 127.0f;
    instance.setParameter_rt(id, normalized);
    events.push({Event::ParameterMoved, id, controller, 0, normalized});
}
