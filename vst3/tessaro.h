#pragma once

#include "instance/tessaro_instance.h"
#include "vst3/audio_effect.h"
#include "vst3/timer_callback.h"

namespace Steinberg {
namespace Vst {

// The audio half of a plug-in instance: translates the VST3 host's calls, buses, process
// context, parameter queues, streams and messages into the format-neutral instance.
// process runs on the audio thread; everything else on the UI thread.
class Tessaro : public AudioEffect, public ITimerCallback
{
public:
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
    void sendCurrentPresetIndex();
    void sendCurrentPresetName();

    // For tests linking the logic directly.
    TessaroFX& getEngine() { return instance.engine(); }

private:
    void resetStereoBuses();

    TessaroInstance instance;
};

} // namespace Vst
} // namespace Steinberg
