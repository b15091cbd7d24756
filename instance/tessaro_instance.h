#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tessaro_fx.h"
#include "instance/editor_settings.h"
#include "instance/host_time.h"
#include "instance/preset_name_box.h"
#include "instance/state_mailbox.h"

// One plug-in instance whatever format carries it: the engine, the hand-off of state from
// the UI thread, the block wrapper the host's audio passes through and the status the
// editor reads. A format adapter translates its host's calls into these and nothing more.
//
// Threads: functions ending in _rt run on the audio thread and never allocate, lock, wait
// or log; functions ending in _ui run on the host's main thread (or any one non-audio
// thread at a time); activate_ui and deactivate_ui only while no block runs.
class TessaroInstance
{
public:
    // The engine splits longer blocks itself, so its buffers never need to be larger.
    static constexpr int32_t kMaxEngineBlock = 8192;
    // States beyond this size are not ours; refusing them keeps a corrupt stream from
    // making us allocate whatever it claims.
    static constexpr size_t kMaxStateSize = 64 * 1024;
    static constexpr double kBypassFadeMs = 10.0;

    // Rates outside 1 kHz .. 768 kHz would make the engine size its delay lines from nonsense.
    static bool isSupportedRate(double sampleRate);
    static bool isPlausibleStateSize(size_t size) { return size > 0 && size <= kMaxStateSize; }

    TessaroInstance();
    ~TessaroInstance();
    TessaroInstance(const TessaroInstance&) = delete;
    TessaroInstance& operator=(const TessaroInstance&) = delete;

    // Prepares the engine for blocks of up to maxBlockSize frames (clamped to 1..8192). False
    // when memory ran out; the instance then stays inactive and processes silence.
    bool activate_ui(double sampleRate, int32_t maxBlockSize);
    void deactivate_ui();
    bool isActive() const { return active.load(std::memory_order_acquire); }

    // Start of every block: takes a state handed over by applyState_ui. onState, when
    // given, sees the state after the engine took it.
    void beginBlock_rt();
    template <typename OnState>
    void beginBlock_rt(OnState&& onState)
    {
        mailbox.take_rt([&](const EngineState& state) {
            fx->applyStateValues(state);
            onState(state);
        });
    }

    void setHostTime_rt(const HostTime& time)
    {
        TransportRecord record;
        fillTransport(record, time);
        fx->setTransport(record);
    }
    // A value applies from the start of the next processed block; non-finite values are
    // ignored.
    void setParameter_rt(int32_t id, double value);
    double parameter(int32_t id) const { return fx->getParameter(id); }
    bool isBypassed_rt() const;
    // The channel counts the engine processes with (1 or 2 each).
    void setChannels_rt(int32_t inputs, int32_t outputs);

    enum class BlockResult
    {
        Processed,
        Bypassed, // output is the input
        Silenced, // not active: output is silence
    };
    // Copies the input into the output (a mono input feeds every output channel, channels
    // past two are silent), then runs the engine in place on the output, so the host's
    // input buffers are never written. Inputs and outputs may be the same buffers.
    // Turning the bypass on or off crossfades between the engine's output and the input
    // over kBypassFadeMs from the start of the block that carries the change; the engine
    // runs until a fade to the input ends and stops there, to the frame.
    BlockResult process_rt(const float* const* inputs, int32_t numInputs, float* const* outputs,
                           int32_t numOutputs, int32_t numSamples);

    // A block of no frames after setHostTime_rt: some hosts carry a transport change
    // (around a stop or a locate) in one, and the engine follows it as in any other
    // block. No audio is touched.
    void processEmpty_rt();

    // Hands a parsed state to the engine: values through the mailbox (at once while
    // inactive), the name at once. False, with nothing applied, when the state is damaged
    // (engineStateIsUsable).
    bool applyState_ui(const EngineState& state);
    // Applies a state at once, from the audio thread, as applyState_ui does.
    bool applyState_rt(const EngineState& state);
    // Parses an engine chunk and applies it as applyState_ui does.
    bool applyChunk_ui(const void* data, size_t size);
    // The engine chunk, reflecting every state already handed over.
    std::string chunk_ui();
    // The engine chunk of the values the engine runs with now and the preset name, written
    // into `out` (kLongestEngineChunk bytes) without allocating; returns its size.
    size_t writeChunk_rt(uint8_t* out) const;

    // The preset name, the current preset index and the editor's values live here for
    // every format; any thread may read or change them without waiting.
    std::string presetName_ui() const { return presetNameBox.read().string(); }
    PresetNameBox::Text presetNameText() const { return presetNameBox.read(); }
    void setPresetName(const char* name, size_t length) { presetNameBox.write(name, length); }
    void setPresetName_ui(const std::string& name) { presetNameBox.write(name.data(), name.size()); }
    int32_t presetIndex() const { return currentPresetIndex.load(std::memory_order_relaxed); }
    void setPresetIndex(int32_t index) { currentPresetIndex.store(index, std::memory_order_relaxed); }
    EditorSettings& editorSettings() { return settings; }
    const EditorSettings& editorSettings() const { return settings; }

    // What the editor shows, gathered once per editor tick by the one thread that carries
    // status to the editor (the UI thread in VST3, the audio thread in LV2); it never
    // allocates. The scope bytes are those the engine wrote since the previous tick (at
    // most 16383, oldest first); they stay valid until the next call.
    struct EditorStatus
    {
        const int8_t* scope = nullptr;
        int32_t scopeCount = 0;
        float peaks[2] = {0.0f, 0.0f};
        bool stepChanged = false;
        int32_t step = 0;
        bool sliceChanged = false;
        int32_t slice = 0;
    };
    EditorStatus takeEditorStatus();

    TessaroFX& engine() { return *fx; }

private:
    // Mixes the first `count` frames of the input kept in bypassDry into channels, moving
    // the fade one step per frame.
    void crossfadeBypass_rt(float* const* channels, int32_t numChannels, int32_t count, int32_t target);

    std::unique_ptr<TessaroFX> fx;
    std::atomic<bool> active{false};
    PresetNameBox presetNameBox;
    std::atomic<int32_t> currentPresetIndex{0};
    EditorSettings settings;

    // Audio thread, sized on activation: the bypass fade's position in frames, 0 = the
    // engine's output, bypassFadeLength = the input; the input's share at each position
    // (a raised cosine, so the two shares always sum to one and a fade between two
    // versions of the same signal never changes its level); the input of the fading frames.
    int32_t bypassFadeLength = 1;
    int32_t bypassPosition = 0;
    bool bypassSettled = false; // false until the first block after activation
    std::vector<float> bypassGains;
    std::vector<float> bypassDry[2];

    StateMailbox mailbox;
    EngineState pendingState; // UI thread: the state last posted, merged with older unapplied ones
    uint64_t pendingGeneration = 0; // UI thread

    std::vector<int8_t> scopeBuffer; // UI thread: one tick's oscilloscope bytes
    int32_t lastLooperSlice = 0; // UI thread
};
