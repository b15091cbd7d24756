#pragma once

#include <utility>

#include "engine/tessaro_fx.h"

// The engine's private state, for tests that check what no output or status shows (an
// effect's lines after a reset, the playhead after a jump, a fade's progress). Only tests
// include this; everything else goes through the engine's public calls.
struct TessaroFXTestAccess
{
    explicit TessaroFXTestAccess(TessaroFX& fx)
        : engine(fx), rack(fx.rack), sequencer(fx.sequencer), slotEffect(fx.slotEffect), slotOff(fx.slotOff),
          startCrossfade(fx.startCrossfade), switchFader(fx.switchFader), volumeSmoother(fx.volumeSmoother),
          dryBuffers(fx.dryBuffers), lastOutL(fx.lastOutL), lastOutR(fx.lastOutR), currentTempo(fx.currentTempo),
          beatLength(fx.beatLength), ppqPosition(fx.ppqPosition), wasPlaying(fx.wasPlaying),
          looperSlice(fx.looperSlice),
          seqStepChanged(fx.seqStepChanged), scopeRing(fx.scopeRing), scopeWriteIndex(fx.scopeWriteIndex),
          scopeReadIndex(fx.scopeReadIndex), vuLeft(fx.vuLeft), vuRight(fx.vuRight)
    {
    }

    // The master stage alone, with the dry signal from the engine's dry copy.
    // One effect of the rack.
    template <typename Effect>
    Effect& effect()
    {
        return rack.get<Effect>();
    }

    void processMix(float** wet, float** outputs, int numSamples)
    {
        const float* dry[2] = {dryBuffers[0].data(), dryBuffers[1].data()};
        engine.processMix(dry, wet, outputs, numSamples);
    }

    TessaroFX& engine;
    EffectRack& rack;
    StepSequencer& sequencer;
    std::array<int32_t, TessaroFX::kNumSlots>& slotEffect;
    std::array<bool, TessaroFX::kNumSlots>& slotOff;
    bool& startCrossfade;
    Crossfader2& switchFader;
    CParamSmooth& volumeSmoother;
    std::array<std::vector<float>, 2>& dryBuffers;
    double& lastOutL;
    double& lastOutR;
    double& currentTempo;
    double& beatLength;
    double& ppqPosition;
    bool& wasPlaying;
    std::atomic<int32_t>& looperSlice;
    std::atomic<bool>& seqStepChanged;
    std::array<int8_t, TessaroFX::kScopeSize>& scopeRing;
    std::atomic<int32_t>& scopeWriteIndex;
    std::atomic<int32_t>& scopeReadIndex;
    std::atomic<float>& vuLeft;
    std::atomic<float>& vuRight;
};

inline TessaroFXTestAccess internals(TessaroFX& fx)
{
    return TessaroFXTestAccess(fx);
}

// Changes some fields of the transport the next block sees, keeping the others.
template <typename Edit>
void editTransport(TessaroFX& fx, Edit&& edit)
{
    TransportRecord record = fx.transport();
    std::forward<Edit>(edit)(record);
    fx.setTransport(record);
}
