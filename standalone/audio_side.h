#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "instance/host_time.h"
#include "instance/tessaro_instance.h"
#include "standalone/program_list.h"
#include "standalone/spsc_queue.h"

// The standalone's audio thread, without JACK: one period of audio with its MIDI events and
// the transport, and the hand-offs to and from the main thread. Nothing here allocates,
// locks, waits or logs on the audio thread (the _rt functions).
class AudioSide
{
public:
    static constexpr int kNoParameter = -1;

    struct MidiEvent
    {
        uint32_t frame = 0;
        uint8_t bytes[3] = {0, 0, 0};
        uint32_t size = 0;
    };

    // A transport master's bar, beat and tick, as JACK reports them.
    struct MasterTime
    {
        bool rolling = false;
        double tempo = 120.0;
        double beatsPerBar = 4.0;
        double beatType = 4.0;
        int32_t bar = 1;  // from 1
        int32_t beat = 1; // from 1
        int32_t tick = 0;
        double ticksPerBeat = 1920.0;
        int64_t frame = 0;
    };

    // What the main thread hears from the audio thread.
    struct Event
    {
        enum Type : uint8_t
        {
            ParameterMoved, // a mapped CC moved parameter `parameter` to `value`
            ProgramApplied, // program `program` of the list in use took effect
            Learned,        // CC `controller` now moves parameter `parameter`
        };
        Type type = ParameterMoved;
        int16_t parameter = 0;
        uint8_t controller = 0;
        int32_t program = 0;
        float value = 0.0f;
    };

    explicit AudioSide(TessaroInstance& instance);

    // Main thread ---------------------------------------------------------------------
    // Prepares the engine for a rate; the audio thread must be paused (pause_ui) or not
    // running.
    bool prepare_ui(double sampleRate);
    // Asks the audio thread to output silence and leave the engine alone; true once it
    // does (or when it is not running: the caller decides how long to wait).
    void requestPause_ui() { pauseRequested.store(true, std::memory_order_release); }
    bool isPaused_ui() const { return pausedAck.load(std::memory_order_acquire); }
    void resume_ui()
    {
        pausedAck.store(false, std::memory_order_release);
        pauseRequested.store(false, std::memory_order_release);
    }

    // A parameter edit from the editor; false when the queue is full.
    bool setParameter_ui(int32_t id, double value) { return edits.push({static_cast<int16_t>(id), static_cast<float>(value)}); }
    bool popEvent_ui(Event& event) { return events.pop(event); }

    // The next CC received moves this parameter; kNoParameter stops learning.
    void learn_ui(int32_t id) { learnTarget.store(id, std::memory_order_release); }
    int32_t learning() const { return learnTarget.load(std::memory_order_acquire); }
    void map_ui(uint8_t controller, int32_t id)
    {
        if (controller < 128)
            ccMap[controller].store(static_cast<int16_t>(id), std::memory_order_release);
    }
    void forget_ui(int32_t id);
    int32_t mapping(uint8_t controller) const
    {
        return controller < 128 ? ccMap[controller].load(std::memory_order_acquire) : kNoParameter;
    }

    // The list Program Change chooses from. The list stays alive as long as the caller
    // keeps it (the audio thread only borrows it): replace it only while keeping the old
    // one.
    void setPrograms_ui(const ProgramList* list) { programs.store(list, std::memory_order_release); }
    void setTempo_ui(double bpm) { ownTempo.store(bpm, std::memory_order_relaxed); }
    double tempo() const { return ownTempo.load(std::memory_order_relaxed); }

    // Audio thread --------------------------------------------------------------------
    // One period: inputs and outputs of `frames` each, MIDI events sorted by frame, and
    // the master's time when a timebase master runs (null: the own transport).
    void process_rt(const float* const* inputs, float* const* outputs, uint32_t frames, const MidiEvent* midi,
                    uint32_t midiCount, const MasterTime* master);

private:
    struct Edit
    {
        int16_t id = 0;
        float value = 0.0f;
    };

    void handleMidi_rt(const MidiEvent& event);
    void processPiece_rt(const float* const* inputs, float* const* outputs, uint32_t from, uint32_t to);

    TessaroInstance& instance;
    double sampleRate = 48000.0;
    HostTime time;
    bool followingMaster = false;

    SpscQueue<Edit, 1024> edits;
    SpscQueue<Event, 1024> events;
    std::atomic<bool> pauseRequested{false};
    std::atomic<bool> pausedAck{false};
    std::atomic<int32_t> learnTarget{kNoParameter};
    std::array<std::atomic<int16_t>, 128> ccMap;
    std::atomic<const ProgramList*> programs{nullptr};
    std::atomic<double> ownTempo{120.0};
    int bank = 0; // audio thread: the last Bank Select MSB
};
