#pragma once

#include <array>
#include <cstdint>
#include <string>

// Parameter IDs are forever: presets and projects store values by ID.
constexpr int kNumParameters = 185;

enum ParamId : int32_t
{
    kMasterDryWet = 0,
    kFx1Id = 1, // 1..4: slot effect selectors
    kFx1Bypass = 5, // 5..8: slot on/off switches (1 = on)
    kRev3Dry = 9, kRev3Wet, kRev3Size, kRev3LoCut, kRev3HiCut,
    kRev1Dry = 14, kRev1Wet, kRev1Size, kRev1Filt,
    kFuzzDrive = 18, kFuzzGain,
    kClipDrive = 20, kClipTune,
    kFuzzEqLDrive = 22, kFuzzEqLmDrive, kFuzzEqHmDrive, kFuzzEqHDrive,
    kChorusMix = 26, kChorusDelay, kChorusRate, kChorusDepth, kChorusSpread,
    kOverdriveGain = 35, kOverdriveDW,
    kFlangerMix = 37, kFlangerDelay, kFlangerRate, kFlangerDepth, kFlangerFeedback,
    kDelayMix = 42, kDelayVol, kDelayTime, kDelayFdbk, kDelayTune, kDelayPing, kDelaySync,
    kLpFiltCut = 49, kLpFiltRes, kLpFiltEnv,
    kHpFiltCut = 54, kHpFiltRes, kHpFiltEnv,
    kBpFiltCut = 59, kBpFiltRes, kBpFiltEnv,
    kPhaseRate = 64, kPhaserFdbk, kPhaserDepth,
    kPanWave = 67, kPanRate, kPanDepth, kPanOffset, kPanSync,
    kBitReduce = 72, kBitReduceDW,
    kVibratoRate = 74, kVibratoDepth, kVibratoWave,
    kLoopSize1 = 77, // 77..108: loop length of slice k = 1..32
    kLoopGate1 = 110, // 110..141: gate length of slice k
    kLoopNbSlice = 143,
    kLoopRange = 144,
    kStepValue1 = 145, // 145..176: gater step k
    kMasterVol = 178,
    kRandomFx = 179,
    kRandomParam = 180,
    kProgramList = 181,
    kBypass = 182,
    kKnobSpeed = 183,
    kSettingsTab = 184,
};

// Effect indices held by the slot selectors (nearest integer to 18 x value).
enum EffectIndex : int32_t
{
    kNoFx = 0,
    kReverb,
    kSynthverb,
    kDistofuzz,
    kRageclip,
    kFourBandFuzz,
    kBitReducer,
    kStChorus,
    kOverdrive,
    kFlanger,
    kDelay,
    kGater,
    kAutopan,
    kLpFilter,
    kHpFilter,
    kBpFilter,
    kPhaser,
    kVibrato,
    kLooper,
    kNumEffects
};

enum class ParamKind
{
    Unregistered, // reserved IDs and 69: stored and saved, never shown to the host
    Plain,
    ProgramList,
    Bypass,
    Hidden,
};

struct ParamInfo
{
    std::string title; // empty for unregistered IDs
    ParamKind kind = ParamKind::Unregistered;
    double registeredDefault = 0.0;
    float engineStart = 0.0f;
};

// The full table, indexed by ID.
const std::array<ParamInfo, kNumParameters>& parameterTable();

// IDs in the order the controller registers them (registered IDs only; the program
// list parameter 181 and "Bypass" 182 are at the end as the controller adds them).
const std::array<int32_t, 171>& registrationOrder();

// Editor names of the 19 effect indices.
const char* effectName(int index);

// Nearest integer, halves away from zero, as the selectors' readers quantise.
inline int32_t effectIndexFromValue(double v)
{
    const double x = v * 18.0;
    if (!(x > -1e9 && x < 1e9))
        return -1;
    return static_cast<int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}
