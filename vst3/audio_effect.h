/*
 * Declares the base class an effect's processor derives from. It provides helpers that add audio
 * and event buses, and it answers the IAudioProcessor calls a host uses to negotiate arrangements,
 * sample size and setup. Latency, tail, processing state and context requirements have inline
 * defaults. Interfaces and reference counting are taken from Component, so a subclass overrides
 * process and whichever default it needs.
 */
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"

namespace Steinberg {
namespace Vst {

// Component plus audio processor: the base of an effect's processing half. Keeps the
// process setup that the host last accepted and the bus lists of the component base.
class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements
{
public:
    AudioEffect();

    // The flags default to kDefaultActive, so a bus added without flags is offered to the host as
    // active by default.
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    AudioBus* getAudioInput(int32 index);
    AudioBus* getAudioOutput(int32 index);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);

    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    // Accepts every start and stop of processing without doing anything.
    tresult PLUGIN_API setProcessing(TBool) SMTG_OVERRIDE { return kResultOk; }
    // Returns kNotImplemented until a subclass overrides it.
    tresult PLUGIN_API process(ProcessData&) SMTG_OVERRIDE { return kNotImplemented; }
    // kNoTail tells the host the output ends with the input.
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return kNoTail; }
    // Zero flags ask the host for no process-context fields.
    uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE { return 0; }

    // Adds IAudioProcessor and IProcessContextRequirements to the component's queryInterface; any
    // other ID falls through to Component.
    OBJ_METHODS(AudioEffect, Component)
    DEFINE_INTERFACES
        DEF_INTERFACE(IAudioProcessor)
        DEF_INTERFACE(IProcessContextRequirements)
    END_DEFINE_INTERFACES(Component)
    REFCOUNT_METHODS(Component)

protected:
    ProcessSetup processSetup;
};

} // namespace Vst
} // namespace Steinberg
