#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "engine/tessaro_fx.h"
#include "platform/vst3/audio_effect.h"
#include "platform/vst3/timer_callback.h"
#include "vst3/state_mailbox.h"

namespace Steinberg {
namespace Vst {

// The audio half of a plug-in instance: a thin adapter between the host and one engine.
// process runs on the audio thread; everything else on the UI thread. State from the UI
// thread reaches the engine through a mailbox that process empties at the start of its
// next block, so process never waits and never sees half a state.
class Tessaro : public AudioEffect, public ITimerCallback
{
public:
    // States beyond this size are not ours; refusing them keeps a corrupt stream from
    // making us allocate whatever it claims.
    static constexpr int64 kMaxStateSize = 64 * 1024;
    static constexpr int32 kScopeTickBytes = TessaroFX::kScopeSize;

    Tessaro();
    ~Tessaro() override;

    static FUnknown* createInstance(void*) { return static_cast<IAudioProcessor*>(new Tessaro); }

    tresult receiveText(const char8* text) SMTG_OVERRIDE;
    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    tresult PLUGIN_API notify(IMessage* message) SMTG_OVERRIDE;
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE;
    uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE;

    // The status tick (UI thread), driven by the editor's "linuxtimer" message.
    void onTimer(Timer* timer) override;

    // Audio thread.
    void processVstTimeInfo(ProcessData& data);
    // UI thread.
    void updateOscilloscope();
    void processMasterVumeter();
    void sendCurrentPresetIndex();
    void sendCurrentPresetName();

    // UI thread: hands a parsed state to the engine (values through the mailbox, name at
    // once). False, with nothing applied, when a value is not a finite number.
    bool applyState(const EngineState& state);
    // UI thread: the chunk that getState writes, reflecting every state already handed over.
    std::string currentChunk();

    // For tests linking the logic directly.
    TessaroFX& getEngine() { return *engine; }

private:
    void resetStereoBuses();
    void drainMailbox();

    std::unique_ptr<TessaroFX> engine;
    int32 lastLooperSlice = 0;

    StateMailbox mailbox;
    EngineState pendingState; // UI thread: the state last posted, merged with older unapplied ones
    uint64_t pendingGeneration = 0; // UI thread
    std::atomic<bool> active{false};

    std::vector<int8_t> scopeBuffer; // UI thread: one tick's oscilloscope bytes
};

} // namespace Vst
} // namespace Steinberg
