#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one description of every parameter and every effect. Host registration, display
// texts, the editor's panels and menus, plug-in descriptions and command-line tools all
// read it, so a title, an entry name or an effect can only be stated here.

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
    kReserved31 = 31, kReserved32, kReserved33, // stored and saved, read by nothing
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

// Number of entries in each of the looper's and the gater's per-slice and per-step families.
constexpr int kNumSteps = 32;

// Effect indices held by the slot selectors (nearest integer to kMaxEffectIndex x value).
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

constexpr int kMaxEffectIndex = kNumEffects - 1;

// How the host sees a parameter: how the controller registers it, or not at all.
enum class ParamKind
{
    Unregistered, // reserved IDs and 69: stored and saved, never shown to the host
    Plain,
    ProgramList,
    Bypass,
    Hidden,
};

// What a value means to its readers.
enum class ValueKind
{
    Continuous,
    Switch, // on at 0.5 and above
    Selector, // one of named, unordered entries
    Stepped, // one of named, ordered steps
};

// Who reads the value.
enum class ParamOwner
{
    Reserved, // nobody
    Master, // the master stage
    Slot, // a slot's selector or on/off switch
    Effect, // the effect `ParamInfo::effect`
    Editor, // the editor only (the Random action's switches, knob speed, settings tab)
    Host, // the program list and the whole-plug-in bypass
};

// Named values of a selector or stepped parameter. Entry i stands for the normalised value
// i / (count - 1); readers find the entry of a value by rounding to the nearest entry or by
// truncating toward the entry below, as each parameter's readers have always done.
struct StepScale
{
    enum class Rule
    {
        Nearest,
        Floor,
    };

    std::vector<std::string> names;
    Rule rule = Rule::Nearest;

    int count() const { return static_cast<int>(names.size()); }
    // The entry a normalised value shows, clamped to the entries (NaN shows the first).
    int index(float v) const;
    const std::string& name(float v) const { return names[static_cast<size_t>(index(v))]; }
    // The normalised value of entry `i` (0 for an out-of-range entry).
    double value(int i) const;
    // Entry by name, ignoring ASCII case; -1 when there is none.
    int find(std::string_view name) const;
};

// How the editor's value display writes a value.
enum class ValueText
{
    Percent, // "50%"
    None, // no value display
    DryWet, // "D:75 | W:25"
    RoomSize, // 1 m .. 800 m
    Decibels, // a linear gain in dB
    Hertz, // a squared sweep over the text range
    Milliseconds, // linear over the text range
    Degrees, // linear over the text range
    DelayTune, // "LP:n%", "no filter", "HP:n%"
    DelayTime, // the synced note, or milliseconds
    StepName, // the name of the step
    LoopSize, // the step of the loop mode in use, or a free fraction of a step
};

struct ParamInfo
{
    std::string title; // registered title; empty for unregistered IDs
    ParamKind kind = ParamKind::Unregistered;
    ValueKind valueKind = ValueKind::Continuous;
    const StepScale* scale = nullptr; // entries of a selector, steps of a stepped parameter
    double registeredDefault = 0.0;
    float engineStart = 0.0f;
    ParamOwner owner = ParamOwner::Reserved;
    int32_t effect = kNoFx; // the owning effect, when owner is Effect
    int32_t slot = -1; // 0..3, when owner is Slot
    std::string label; // the editor's caption, upper case (or as the editor writes it)
    // A continuous parameter whose value another parameter turns into named steps (the
    // delay time under tempo sync, the loop lengths by loop mode): that parameter's ID and,
    // by its entry, the scale in use (nullptr: the value stays continuous).
    int32_t scaleChooser = -1;
    std::vector<const StepScale*> chosenScales;
    // The value display's form and, for forms with a range, what 0 and 1 stand for.
    ValueText text = ValueText::Percent;
    double textLow = 0.0;
    double textHigh = 0.0;
};

enum class EffectFamily
{
    None,
    Reverbs,
    Distortions,
    Modulation,
    DelayFilters,
    Rhythm, // the last family
};

constexpr int kNumEffectFamilies = static_cast<int>(EffectFamily::Rhythm) + 1;

struct EffectInfo
{
    std::string name; // as the editor's selector shows it
    EffectFamily family = EffectFamily::None;
    std::vector<int32_t> parameters; // every ID the effect reads
    std::vector<int32_t> panel; // the controls of its editor panel, cell by cell
    bool drive = false; // a drive distortion: the Random action puts at most one in a chain
};

// The full table, indexed by ID.
const std::array<ParamInfo, kNumParameters>& parameterTable();

// Registered IDs in the order the controller registers them (the program list parameter
// 181 and "Bypass" 182 last, as the controller adds them).
const std::vector<int32_t>& registrationOrder();

// Effects indexed by effect index; entry 0 is NO FX.
const std::array<EffectInfo, kNumEffects>& effectTable();

// Editor name of an effect index ("" outside the table).
const char* effectName(int index);

// Effect index by name, ignoring ASCII case; -1 when there is none.
int32_t findEffect(std::string_view name);

// ID by registered title, ignoring ASCII case; -1 when there is none.
int32_t findParameter(std::string_view title);

// The scale a parameter's value reads on, given the current value of its scale chooser
// (ignored for parameters that have none); nullptr for continuous values.
const StepScale* scaleOf(int32_t id, double chooserValue = 0.0);

// Normalised value of a selector entry or a step, by name, ignoring ASCII case. For a
// parameter with a scale chooser, `chooserValue` picks the scale.
std::optional<double> entryValue(int32_t id, std::string_view name, double chooserValue = 0.0);

// A name for hosts' lists: the owner in front of the editor's caption ("REVERB ROOM SIZE",
// "FX1 EFFECT", "MASTER VOLUME"); empty for unregistered IDs without an owner.
std::string displayName(int32_t id);

// Nearest integer, halves away from zero, as the selectors' readers quantise.
inline int32_t effectIndexFromValue(double v)
{
    const double x = v * static_cast<double>(kMaxEffectIndex);
    if (!(x > -1e9 && x < 1e9))
        return -1;
    return static_cast<int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}

// The selector value of an effect index.
inline double effectValue(int index)
{
    return index / static_cast<double>(kMaxEffectIndex);
}
