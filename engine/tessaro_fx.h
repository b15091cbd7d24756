#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/effect_rack.h"
#include "engine/crossfader.h"
#include "engine/engine_state.h"
#include "engine/param_smooth.h"
#include "engine/parameters.h"
#include "engine/step_sequencer.h"
#include "engine/transport.h"

// The signal engine of one plug-in instance. Owns every effect by value, so switching
// effects never allocates. Threads: construction, resume, suspend, getChunk, the preset
// name and index and the status run on the main thread while audio is stopped or
// independent of it; process, setParameter, setTransport and setChannels run on the audio
// thread. The status is the only data the main thread reads while audio runs.
class TessaroFX
{
public:
    static constexpr int kScopeSize = 16384;
    static constexpr int kNumSlots = 4;

    TessaroFX();
    ~TessaroFX();

    // Called at the end of every construction (the module creates the settings file here).
    static inline void (*onConstructed)() = nullptr;
    TessaroFX(const TessaroFX&) = delete;
    TessaroFX& operator=(const TessaroFX&) = delete;

    // Main thread, audio stopped. Non-positive or non-finite rates fall back to 44100 Hz,
    // block sizes below 1 to 1.
    void resume(double sampleRate, int maxBlockSize);
    void suspend() {}

    // Audio thread. Blocks longer than the resumed maximum are processed in pieces of
    // that maximum, so any length stays within the buffers.
    void process(float** inputs, float** outputs, int numSamples);
    // Whether the next block runs an effect in any slot. When none does, `process` leaves
    // its inputs as they are, so a caller may hand it inputs it must not write.
    bool runsAnEffect() const;

    void setParameter(int id, double value);
    double getParameter(int id) const;
    std::array<float, kNumParameters> parameterSnapshot() const;

    // The host's transport for the next block, copied by value.
    void setTransport(const TransportRecord& record) { transportRecord = record; }
    const TransportRecord& transport() const { return transportRecord; }
    // The channel layout of the next block (1 or 2 each).
    void setChannels(int32_t inputs, int32_t outputs)
    {
        numInputChannels = inputs;
        numOutputChannels = outputs;
    }

    // Chunk in the state layout. getChunk allocates with malloc; release with freeChunk.
    int getChunk(void** data, bool isPreset);
    static void freeChunk(void* data);
    int setChunk(void* data, int size, bool isPreset);

    // The two halves of setChunk: values (audio-thread safe, no allocation) and name
    // (main thread).
    void applyStateValues(const EngineState& state);
    void applyStateName(const EngineState& state);

    const std::string& presetName() const { return currentPresetName; }
    void setPresetName(std::string name) { currentPresetName = std::move(name); }
    int32_t presetIndex() const { return currentPresetIndex; }
    void setPresetIndex(int32_t index) { currentPresetIndex = index; }

    // What the editor shows. One reader at a time; each call takes the step change and
    // the scope bytes written since the previous call (oldest first, at most capacity;
    // with no buffer they are dropped).
    struct Status
    {
        int32_t scopeCount = 0;
        float peaks[2] = {0.0f, 0.0f};
        bool stepChanged = false;
        int32_t step = -1;
        int32_t slice = 0;
    };
    Status takeStatus(int8_t* scope, int32_t capacity);
    int32_t getCurrentStepIndex() const;

private:
    friend struct TessaroFXTestAccess;

    // The effects the slots run in this block, in slot order; returns how many.
    int runningEffects(std::array<int32_t, kNumSlots>& effects);
    void processMix(const float* const* dry, float** wet, float** outputs, int numSamples);
    void processOscilloscope(float** wet, float** outputs, int numSamples);
    void processVumeter(float** wet, float** outputs, int numSamples);
    static void mixSettled(const float* dry, const float* wet, float* out, int numSamples, double dryWet, float gain);
    static void scopeBytes(const float* left, const float* right, int8_t* ring, int numSamples);
    static float peakOf(const float* samples, int numSamples);
    void processVstTimeInfo(int numSamples);
    void hostSequencerPlay();
    void hostSequencerStop();
    void selectFx(int id, double value);
    void selectBypass(int id, double value);
    void removeDuplicateFx();

    // Audio-thread-safe read of a stored value, for the block routines.
    float param(int id) const { return paramValues[id].load(std::memory_order_relaxed); }

    int32_t numOutputChannels = 2;
    int32_t numInputChannels = 2;

    double sampleRate = 44100.0;
    int32_t blockSize = 256;

    // Relaxed atomics: written on the audio thread, read by state saves on the main thread.
    std::array<std::atomic<float>, kNumParameters> paramValues;

    TransportRecord transportRecord;
    double currentTempo = 120.0;
    double beatLength = 22050.0;
    double ppqPosition = 0.0;
    double barStart = 0.0;
    bool wasPlaying = false;
    int64_t lastProjectTimeSamples = 0;
    int32_t lastBlockLength = 0;

    std::array<std::vector<float>, 2> dryBuffers;

    CParamSmooth volumeSmoother{4.0f, 44100.0f};
    double lastOutL = 0.0;
    double lastOutR = 0.0;

    std::array<int32_t, kNumSlots> slotEffect{};
    std::array<bool, kNumSlots> slotOff{};
    bool startCrossfade = false;
    Crossfader2 switchFader;

    EffectRack rack;

    StepSequencer sequencer;

    // Status for the main thread: one writer on each side.
    std::atomic<bool> seqStepChanged{false};
    std::atomic<int32_t> looperSlice{0};
    std::array<int8_t, kScopeSize> scopeRing{};
    std::atomic<int32_t> scopeWriteIndex{0};
    std::atomic<int32_t> scopeReadIndex{0};
    std::atomic<float> vuLeft{0.0f};
    std::atomic<float> vuRight{0.0f};
    std::atomic<int32_t> currentStepIndex{-1};

    // Main thread only.
    std::string currentPresetName = "Default";
    int32_t currentPresetIndex = 0;

    void processPiece(float** inputs, float** outputs, int numSamples);
    void resetForSelection(int index, bool selected);
    void storeParam(int id, float value) { paramValues[id].store(value, std::memory_order_relaxed); }
    int32_t slotIndex(int slot) const;
    // What the effects see of the engine now.
    EffectContext effectContext();
};
