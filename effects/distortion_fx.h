/*
 * Adapts the distortion processors to the effect hooks: each wrapper reads its knobs from the
 * context, pushes them into its instances and then runs them on the block. For most of them the
 * settings are pushed at the start of every block, so a knob change is heard from the next block
 * on. FourBandFuzzFx is the exception: it receives its drives only through setParameter. When the
 * context reports exactly two channels the pair of instances runs through processPair; any other
 * count runs the first instance on the first buffer alone.
 */
#pragma once

#include <array>

#include "effects/bit_reducer.h"
#include "effects/circuit_fuzz.h"
#include "effects/effect_context.h"
#include "effects/overdrive.h"
#include "effects/quadrafuzz.h"
#include "effects/rage_clip.h"

// The drive distortions run one instance per channel; in a one-channel arrangement only
// the first runs. They read their knobs at every block.

// DISTOFUZZ
class DistofuzzFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kDistofuzz;

    void prepare(const EffectContext& /*c*/, double /*previousRate*/)
    {
        // Both instances are initialised, even in a one-channel arrangement, so a later
        // two-channel block finds the second one ready too.
        for (auto& channel : fuzz)
            channel.init();
    }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        const bool stereo = c.channels == 2;
        // Any channel count other than 2 is treated as one channel.
        const int channels = stereo ? 2 : 1;
        const float drive = c.param(kFuzzDrive);
        // gain = 0.9 v + 0.1 in double, stored as float; the knob is clamped first.
        const float knob = c.param(kFuzzGain);
        // The negated-style test also catches NaN, which fails `knob >= 0` and becomes 0.
        // Examples: a knob of 0.5 gives a gain of 0.55, 1.5 is held to 1.0, and -0.2 or NaN gives
        // the floor of 0.1.
        const double gainKnob = knob >= 0.0f ? (knob <= 1.0f ? knob : 1.0f) : 0.0f;
        const float gain = static_cast<float>(0.9 * gainKnob + 0.1);
        // The same gain and drive go to each channel in use on every block, so the two channels
        // never drift apart.
        for (int ch = 0; ch < channels; ++ch)
        {
            fuzz[ch].setGainValue(gain);
            fuzz[ch].setDrive(drive);
        }
        if (stereo)
            Fuzz::processPair(fuzz[0], fuzz[1], buffers[0], buffers[1], numSamples);
        else
            fuzz[0].process(buffers[0], numSamples);
    }

    std::array<Fuzz, 2> fuzz;
};

// RAGECLIP
class RageclipFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kRageclip;

    void prepare(const EffectContext& c, double /*previousRate*/)
    {
        // Both channels take the context's rate, whether or not the second one will run.
        for (auto& channel : clip)
            channel.resume(c.sampleRate);
    }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        const bool stereo = c.channels == 2;
        const int channels = stereo ? 2 : 1;
        const float drive = c.param(kClipDrive);
        const float tune = c.param(kClipTune);
        for (int ch = 0; ch < channels; ++ch)
            clip[ch].setControls(drive, tune);
        if (stereo)
            RageClipChannel::processPair(clip[0], clip[1], buffers[0], buffers[1], numSamples);
        else
            clip[0].process(buffers[0], numSamples);
    }

    std::array<RageClipChannel, 2> clip;
};

// 4BAND-FUZZ: takes its band drives when they change, on the channels in use then.
class FourBandFuzzFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kFourBandFuzz;

    void setParameter(int id, double value, const EffectContext& c)
    {
        // Only the band drives are handled here. The id's distance from kFuzzEqLDrive is added to
        // Quadrafuzz::kLowDrive, so the third drive id sets band kLowDrive + 2. This relies on
        // both ranges being contiguous and in the same order.
        if (id < kFuzzEqLDrive || id > kFuzzEqHDrive)
            return;
        const int channels = c.channels == 2 ? 2 : 1;
        const unsigned band = Quadrafuzz::kLowDrive + static_cast<unsigned>(id - kFuzzEqLDrive);
        // Only the channels in use at this moment get the new value. A second channel that joins
        // later keeps its earlier drive until that knob moves again.
        for (int ch = 0; ch < channels; ++ch)
            quadrafuzz[ch].setParameterValue(band, static_cast<float>(value));
    }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        // The one-channel path passes the same buffer as both source and destination.
        const auto count = static_cast<unsigned>(numSamples);
        if (c.channels == 2)
            Quadrafuzz::processPair(quadrafuzz[0], quadrafuzz[1], buffers[0], buffers[1], count);
        else
            quadrafuzz[0].process(buffers[0], buffers[0], count);
    }

    std::array<Quadrafuzz, 2> quadrafuzz;
};

// BIT REDUCER
class BitReducerFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kBitReducer;

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        // One instance serves every channel and receives the buffer array directly. No channel
        // count is passed to it from here.
        bitReducer.setReduceRate(c.param(kBitReduce));
        bitReducer.setDryWet(c.param(kBitReduceDW));
        bitReducer.process(buffers, numSamples);
    }

    BitReduzer bitReducer;
};

// OVERDRIVE
class OverdriveFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kOverdrive;

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        const bool stereo = c.channels == 2;
        const int channels = stereo ? 2 : 1;
        for (int ch = 0; ch < channels; ++ch)
        {
            overdrive[ch].setDrive(c.param(kOverdriveGain));
            overdrive[ch].setDryWet(c.param(kOverdriveDW));
        }
        if (stereo)
            Overdrive::processPair(overdrive[0], overdrive[1], buffers[0], buffers[1], numSamples);
        else
            overdrive[0].process(buffers[0], numSamples);
    }

    std::array<Overdrive, 2> overdrive;
};
