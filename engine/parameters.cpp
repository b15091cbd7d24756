/*
 * Builds the parameter, effect and registration-order tables once, on first use, and answers name
 * and scale lookups from them. buildTable reads effectTable twice: once for the slot selectors'
 * entry names and once to stamp every listed effect parameter with its owner. So the effect table
 * is always built before the parameter table is finished. StepScale's index and value convert
 * between a normalised value and an entry, and scaleOf, entryValue and displayName combine those
 * with the per-ID records.
 */
#include "engine/parameters.h"

#include <cmath>
#include <cstdio>

namespace {

// Only A to Z are folded, so bytes outside ASCII compare exactly as they are.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string upperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Joins a stem and a decimal number into at most 31 characters, e.g. ("loopsize", 12) gives
// "loopsize12"; longer text is cut off by snprintf.
std::string numbered(const char* stem, int k)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", stem, k);
    return text;
}

using Rule = StepScale::Rule;

// The rule decides the entry a value falls on. With the five pan rates, 0.49 gives x = 1.96, which
// Floor truncates to entry 1 ("1/4 BAR") while Nearest would round it to entry 2.
const StepScale kWaveforms{{"sinus", "triangle", "ramp up", "ramp down", "square"}, Rule::Nearest};
const StepScale kVibratoWaveforms{{"sinus", "triangle"}, Rule::Nearest};
const StepScale kPanRates{{"1/2 BAR", "1/4 BAR", "1/8 BAR", "1/16 BAR", "1/32 BAR"}, Rule::Floor};
const StepScale kDelayNotes{{"1/128 BAR", "1/64 BAR", "1/32 BAR", "1/16 BAR", "1/8T BAR", "1/8 BAR", "1/4T BAR",
                             "1/4 BAR", "1/2T BAR", "1/2 BAR", "1 BAR"},
                            Rule::Floor};
const StepScale kLoopSizesEven{{"NO LOOP", "STEP/2", "STEP/4", "STEP/8", "STEP/16"}, Rule::Nearest};
const StepScale kLoopSizesTriplet{
    {"NO LOOP", "STEP / 2T", "STEP / 2", "STEP / 4T", "STEP / 4", "STEP / 8T", "STEP / 8", "STEP / 16"},
    Rule::Nearest};
const StepScale kSliceCounts{{"4 slices", "8 slices", "16 slices"}, Rule::Nearest};
const StepScale kLoopModes{{"Loop Sync No Ternary", "Loop Sync With Ternary", "Loop no sync (free)"}, Rule::Nearest};

// Each entry lists every ID the effect reads, which later decides each parameter's owner, and
// separately the IDs its editor panel shows.
std::array<EffectInfo, kNumEffects> buildEffects()
{
    using F = EffectFamily;
    std::array<EffectInfo, kNumEffects> e{};
    // Returns kNumSteps consecutive IDs starting at first, e.g. 77..108 for the loop sizes.
    auto steps = [](int first) {
        std::vector<int32_t> ids;
        for (int k = 0; k < kNumSteps; ++k)
            ids.push_back(first + k);
        return ids;
    };
    // The looper reads 66 IDs: 32 loop sizes, 32 gates, then the slice count and the loop mode; ID
    // 109, between the two families, is not among them.
    std::vector<int32_t> looper = steps(kLoopSize1);
    for (int32_t id : steps(kLoopGate1))
        looper.push_back(id);
    looper.push_back(kLoopNbSlice);
    looper.push_back(kLoopRange);

    // Empty lists, so no parameter is ever marked as owned by NO FX.
    e[kNoFx] = {"NO FX", F::None, {}, {}, false};
    // Most panels show every parameter of their effect, in ID order.
    auto allShown = [](std::string name, EffectFamily family, std::vector<int32_t> ids, bool drive) {
        return EffectInfo{std::move(name), family, ids, ids, drive};
    };
    e[kReverb] = allShown("REVERB", F::Reverbs, {kRev3Dry, kRev3Wet, kRev3Size, kRev3LoCut, kRev3HiCut}, false);
    e[kSynthverb] = allShown("SYNTHVERB", F::Reverbs, {kRev1Dry, kRev1Wet, kRev1Size, kRev1Filt}, false);
    e[kDistofuzz] = allShown("DISTOFUZZ", F::Distortions, {kFuzzDrive, kFuzzGain}, true);
    e[kRageclip] = allShown("RAGECLIP", F::Distortions, {kClipDrive, kClipTune}, true);
    e[kFourBandFuzz] =
        allShown("4BAND-FUZZ", F::Distortions, {kFuzzEqLDrive, kFuzzEqLmDrive, kFuzzEqHmDrive, kFuzzEqHDrive}, true);
    e[kBitReducer] = allShown("BIT REDUCER", F::Distortions, {kBitReduce, kBitReduceDW}, false);
    e[kStChorus] =
        allShown("ST CHORUS", F::Modulation, {kChorusMix, kChorusDelay, kChorusRate, kChorusDepth, kChorusSpread}, false);
    e[kOverdrive] = allShown("OVERDRIVE", F::Distortions, {kOverdriveGain, kOverdriveDW}, true);
    e[kFlanger] = allShown("FLANGER", F::Modulation,
                        {kFlangerMix, kFlangerDelay, kFlangerRate, kFlangerDepth, kFlangerFeedback}, false);
    // The delay reads its mix but its panel leaves it out; autopan's panel likewise shows only
    // three of its five IDs, and the phaser's panel lists depth before feedback.
    e[kDelay] = {"DELAY",
                 F::DelayFilters,
                 {kDelayMix, kDelayVol, kDelayTime, kDelayFdbk, kDelayTune, kDelayPing, kDelaySync},
                 {kDelayVol, kDelayTime, kDelayFdbk, kDelayTune, kDelayPing, kDelaySync},
                 false};
    // Gater and looper have empty panel lists.
    e[kGater] = {"GATER", F::Rhythm, steps(kStepValue1), {}, false};
    e[kAutopan] = {"AUTOPAN",
                   F::Modulation,
                   {kPanWave, kPanRate, kPanDepth, kPanOffset, kPanSync},
                   {kPanWave, kPanRate, kPanOffset},
                   false};
    e[kLpFilter] = allShown("LP FILTER", F::DelayFilters, {kLpFiltCut, kLpFiltRes, kLpFiltEnv}, false);
    e[kHpFilter] = allShown("HP FILTER", F::DelayFilters, {kHpFiltCut, kHpFiltRes, kHpFiltEnv}, false);
    e[kBpFilter] = allShown("BP FILTER", F::DelayFilters, {kBpFiltCut, kBpFiltRes, kBpFiltEnv}, false);
    e[kPhaser] = {"PHASER",
                  F::Modulation,
                  {kPhaseRate, kPhaserFdbk, kPhaserDepth},
                  {kPhaseRate, kPhaserDepth, kPhaserFdbk},
                  false};
    e[kVibrato] = allShown("VIBRATO", F::Modulation, {kVibratoRate, kVibratoDepth, kVibratoWave}, false);
    e[kLooper] = {"LOOPER", F::Rhythm, looper, {}, false};
    return e;
}

// Every ID starts as an unregistered, unowned, continuous record with a Percent display; only IDs
// passed to plain get a title and ParamKind::Plain.
std::array<ParamInfo, kNumParameters> buildTable()
{
    std::array<ParamInfo, kNumParameters> t{};
    // Returns the record so the calls below can chain owner, label or kind onto it. The host
    // default and the engine's start value are separate and can differ, e.g. rev1dry registers 0.5
    // but the engine starts at 1.
    auto plain = [&t](int id, std::string title, double regDefault, float start) -> ParamInfo& {
        ParamInfo& p = t[id];
        p.title = std::move(title);
        p.kind = ParamKind::Plain;
        p.registeredDefault = regDefault;
        p.engineStart = start;
        return p;
    };
    // Sets the owner and caption and returns the same record, so it can wrap plain and still be
    // chained.
    auto owned = [](ParamInfo& p, ParamOwner owner, const char* label) -> ParamInfo& {
        p.owner = owner;
        p.label = label;
        return p;
    };
    auto switched = [](ParamInfo& p) { p.valueKind = ValueKind::Switch; };
    auto named = [](ParamInfo& p, ValueKind kind, const StepScale& scale) {
        p.valueKind = kind;
        p.scale = &scale;
    };

    // The slot selectors choose among the effects by their names.
    static const StepScale effectNames = [] {
        StepScale s;
        for (const EffectInfo& effect : effectTable())
            s.names.push_back(effect.name);
        return s;
    }();

    owned(plain(kMasterDryWet, "master d/w", 1, 1), ParamOwner::Master, "DRY/WET");
    // IDs 1..4 become the selectors "fx1Id".."fx4Id", and 5..8 become the switches
    // "fx1bypass".."fx4bypass", each tagged with its slot 0..3.
    for (int i = 0; i < 4; ++i)
    {
        ParamInfo& selector = owned(plain(kFx1Id + i, numbered("fx", i + 1) + "Id", 1, 0), ParamOwner::Slot, "EFFECT");
        selector.slot = i;
        named(selector, ValueKind::Selector, effectNames);
        ParamInfo& on = owned(plain(kFx1Bypass + i, numbered("fx", i + 1) + "bypass", 0, 1), ParamOwner::Slot, "On/Off");
        on.slot = i;
        switched(on);
    }
    plain(kRev3Dry, "rev3dry", 1, 1).label = "DRY";
    plain(kRev3Wet, "rev3wet", 0.5, 0.5f).label = "WET";
    plain(kRev3Size, "rev3size", 0.66, 0.66f).label = "ROOM SIZE";
    plain(kRev3LoCut, "rev3locut", 0.85, 0.85f).label = "LO CUT";
    plain(kRev3HiCut, "rev3hicut", 0.15, 0.15f).label = "HI CUT";
    plain(kRev1Dry, "rev1dry", 0.5, 1).label = "DRY";
    plain(kRev1Wet, "rev1wet", 0.2, 0.6f).label = "WET";
    plain(kRev1Size, "rev1size", 0.5, 0.5f).label = "ROOM SIZE";
    plain(kRev1Filt, "rev1filt", 0.5, 0.5f).label = "ABSORPTION";
    plain(kFuzzDrive, "fuzzdrive", 0.5, 0.5f).label = "DRIVE";
    plain(kFuzzGain, "fuzzgain", 0.8, 0.8f).label = "GAIN";
    plain(kClipDrive, "clipdrive", 0.1, 0.1f).label = "DRIVE";
    plain(kClipTune, "cliptune", 0.5, 0.5f).label = "TUNE";
    plain(kFuzzEqLDrive, "fuzzeqldrive", 0.6, 0.6f).label = "LO DRIVE";
    plain(kFuzzEqLmDrive, "fuzzeqlmdrive", 0.6, 0.6f).label = "LO MID DRIVE";
    plain(kFuzzEqHmDrive, "fuzzeqhmdrive", 0.4, 0.4f).label = "HI MID DRIVE";
    plain(kFuzzEqHDrive, "fuzzeqhdrive", 0.6, 0.6f).label = "HI DRIVE";
    plain(kChorusMix, "chorusmix", 0.7, 0.7f).label = "LEVEL";
    plain(kChorusDelay, "chorusdelay", 0.4, 0.4f).label = "DELAY";
    plain(kChorusRate, "chorusrate", 0.3, 0.3f).label = "RATE";
    plain(kChorusDepth, "chorusdepth", 0.12, 0.12f).label = "DEPTH";
    plain(kChorusSpread, "chorusspread", 0, 0).label = "SPREAD";
    // These IDs get only an engine start value: no title, kind or owner, so they are neither
    // registered nor named.
    t[kReserved31].engineStart = 2.0f;
    t[kReserved32].engineStart = 0.5f;
    t[kReserved33].engineStart = 0.2f;
    plain(kOverdriveGain, "overdrivegain", 0, 0.5f).label = "DRIVE";
    plain(kOverdriveDW, "overdriveDW", 0.5, 0.5f).label = "DRY/WET";
    plain(kFlangerMix, "flangermix", 0.47, 0.47f).label = "DRY/WET";
    plain(kFlangerDelay, "flangerdelay", 0.1, 0.1f).label = "DELAY";
    plain(kFlangerRate, "flangerrate", 0.2, 0.2f).label = "RATE";
    plain(kFlangerDepth, "flangerdepth", 0.9, 0.9f).label = "DEPTH";
    plain(kFlangerFeedback, "flangerfeedback", 0.75, 0.75f).label = "FEEDBACK";
    plain(kDelayMix, "delaymix", 0.5, 0.5f).label = "DRY/WET";
    plain(kDelayVol, "delayvol", 0.75, 0.75f).label = "VOLUME";
    ParamInfo& delayTime = plain(kDelayTime, "delaytime", 0.5, 0.5f);
    delayTime.label = "TIME";
    // The sync switch chooses the scale. Off (entry 0) leaves the time continuous, and on (entry
    // 1) reads it as one of the eleven note lengths.
    delayTime.scaleChooser = kDelaySync;
    delayTime.chosenScales = {nullptr, &kDelayNotes};
    plain(kDelayFdbk, "delayfdbk", 0.25, 0.25f).label = "FEEDBACK";
    plain(kDelayTune, "delaytune", 0.5, 0.5f).label = "FILTER";
    // switched returns nothing, so the label is set through the table afterwards.
    switched(plain(kDelayPing, "delayping", 0, 0));
    t[kDelayPing].label = "PINGPONG";
    switched(plain(kDelaySync, "delaysync", 1, 1));
    t[kDelaySync].label = "SYNC";
    plain(kLpFiltCut, "lpfiltcut", 1, 1).label = "CUTOFF";
    plain(kLpFiltRes, "lpfiltres", 0, 0).label = "RESONANCE";
    plain(kLpFiltEnv, "lpfiltenv", 0, 0).label = "ENV";
    plain(kHpFiltCut, "hpfiltcut", 1, 0).label = "CUTOFF";
    plain(kHpFiltRes, "hpfiltres", 0, 0).label = "RESONANCE";
    plain(kHpFiltEnv, "hpfiltenv", 0, 0).label = "ENV";
    plain(kBpFiltCut, "bpfiltcut", 1, 0.5f).label = "CUTOFF";
    plain(kBpFiltRes, "bpfiltres", 0, 0).label = "RESONANCE";
    plain(kBpFiltEnv, "bpfiltenv", 0, 0).label = "ENV";
    plain(kPhaseRate, "phaserate", 0.35, 0.35f).label = "RATE";
    plain(kPhaserFdbk, "phaserfdbk", 0.5, 0.5f).label = "FEEDBACK";
    plain(kPhaserDepth, "phaserdepth", 0.7, 0.7f).label = "DEPTH";
    named(plain(kPanWave, "panwave", 0, 0), ValueKind::Selector, kWaveforms);
    t[kPanWave].label = "WAVEFORM";
    named(plain(kPanRate, "panrate", 0, 0), ValueKind::Stepped, kPanRates);
    t[kPanRate].label = "RATE";
    // kPanDepth never goes through plain, so it keeps an empty title and stays unregistered. Its
    // label still matters, because the autopan list later gives it an owner and a display name.
    t[kPanDepth].label = "DEPTH";
    plain(kPanOffset, "panoffset", 1, 1).label = "OFFSET";
    switched(plain(kPanSync, "pansync", 1, 1));
    t[kPanSync].label = "SYNC";
    plain(kBitReduce, "bitreduce", 0, 0).label = "REDUCE";
    plain(kBitReduceDW, "bitreducedw", 1, 1).label = "DRY/WET";
    plain(kVibratoRate, "vibratorate", 0.25, 0.25f).label = "RATE";
    plain(kVibratoDepth, "vibratodepth", 0.5, 0.5f).label = "DEPTH";
    named(plain(kVibratoWave, "vibratowave", 0, 0), ValueKind::Selector, kVibratoWaveforms);
    t[kVibratoWave].label = "WAVEFORM";
    // Loop sizes take IDs 77..108, gates 110..141 and gater steps 145..176. The gater steps start
    // at 1 on odd k and 0 on even k.
    for (int k = 1; k <= kNumSteps; ++k)
    {
        ParamInfo& size = plain(kLoopSize1 - 1 + k, numbered("loopsize", k), 0, 0);
        size.label = numbered("LOOP ", k);
        size.scaleChooser = kLoopRange;
        // Indexed by the loop mode entry: mode value 0 reads even divisions, 0.5 reads triplet
        // divisions, and 1 (free) leaves the size continuous.
        size.chosenScales = {&kLoopSizesEven, &kLoopSizesTriplet, nullptr};
        plain(kLoopGate1 - 1 + k, numbered("loopgate", k), 1, 1).label = numbered("GATE ", k);
        plain(kStepValue1 - 1 + k, numbered("stepvalue", k), 0, (k % 2 == 1) ? 1.0f : 0.0f).label =
            numbered("STEP ", k);
    }
    named(plain(kLoopNbSlice, "loopnbslice", 0, 0), ValueKind::Stepped, kSliceCounts);
    t[kLoopNbSlice].label = "SLICES";
    named(plain(kLoopRange, "looprange", 0, 0), ValueKind::Selector, kLoopModes);
    t[kLoopRange].label = "MODE";
    owned(plain(kMasterVol, "mastervol", 1, 1), ParamOwner::Master, "VOLUME");
    switched(owned(plain(kRandomFx, "randomfx", 1, 1), ParamOwner::Editor, "RANDOM FX"));
    switched(owned(plain(kRandomParam, "randomparam", 0, 0), ParamOwner::Editor, "RANDOM PARAMETERS"));
    // The record returned by owned is given its special kind after the fact; the same happens to
    // Bypass below through the table.
    owned(plain(kProgramList, "Factory Presets", 0, 0), ParamOwner::Host, "PROGRAM").kind = ParamKind::ProgramList;
    switched(owned(plain(kBypass, "Bypass", 0, 0), ParamOwner::Host, "BYPASS"));
    t[kBypass].kind = ParamKind::Bypass;
    owned(plain(kKnobSpeed, "knob speed", 1, 0), ParamOwner::Editor, "KNOB SPEED");
    owned(plain(kSettingsTab, "SettingsTab", 0, 0), ParamOwner::Editor, "SETTINGS TAB").kind = ParamKind::Hidden;

    // Forms without a range keep 0 for both ends.
    auto shown = [&t](int id, ValueText text, double low = 0.0, double high = 0.0) {
        t[id].text = text;
        t[id].textLow = low;
        t[id].textHigh = high;
    };
    for (int id : {kRev3LoCut, kRev3HiCut, kLpFiltCut, kHpFiltCut, kBpFiltCut})
        shown(id, ValueText::Hertz, 5, 20000);
    shown(kChorusRate, ValueText::Hertz, 0, 10);
    shown(kFlangerRate, ValueText::Hertz, 0, 8);
    shown(kPhaseRate, ValueText::Hertz, 0, 2);
    shown(kVibratoRate, ValueText::Hertz, 1, 40);
    for (int id : {kRev3Size, kRev1Size})
        shown(id, ValueText::RoomSize);
    for (int id : {kOverdriveDW, kFlangerMix, kDelayMix, kBitReduceDW})
        shown(id, ValueText::DryWet);
    shown(kDelayVol, ValueText::Decibels);
    shown(kDelayTime, ValueText::DelayTime);
    shown(kDelayTune, ValueText::DelayTune);
    shown(kChorusDelay, ValueText::Milliseconds, 10, 125);
    shown(kFlangerDelay, ValueText::Milliseconds, 5, 100);
    shown(kPanRate, ValueText::StepName);
    shown(kPanOffset, ValueText::Degrees, 0, 180);
    for (int k = 0; k < kNumSteps; ++k)
    {
        shown(kLoopSize1 + k, ValueText::LoopSize);
        shown(kStepValue1 + k, ValueText::None);
    }

    // Runs last, so it overrides any owner set above for every ID an effect reads. Had an ID been
    // listed by two effects, the higher effect index would win.
    for (int index = 0; index < kNumEffects; ++index)
        for (int32_t id : effectTable()[index].parameters)
        {
            t[id].owner = ParamOwner::Effect;
            t[id].effect = index;
        }
    return t;
}

// Lists only registered IDs, skipping the unregistered gaps 31..34, 52..53, 57..58, 62..63, 69,
// 109 and 177. It puts fuzz gain before fuzz drive and interleaves each loop size with its gate.
std::vector<int32_t> buildOrder()
{
    std::vector<int32_t> order;
    auto range = [&](int from, int to) {
        for (int id = from; id <= to; ++id)
            order.push_back(id);
    };
    range(kMasterDryWet, kRev1Filt);
    order.push_back(kFuzzGain);
    order.push_back(kFuzzDrive);
    range(kClipDrive, kChorusSpread);
    range(kOverdriveGain, kLpFiltEnv);
    range(kHpFiltCut, kHpFiltEnv);
    range(kBpFiltCut, kBpFiltEnv);
    range(kPhaseRate, kPanRate);
    range(kPanOffset, kVibratoWave);
    for (int k = 0; k < kNumSteps; ++k)
    {
        order.push_back(kLoopSize1 + k);
        order.push_back(kLoopGate1 + k);
    }
    order.push_back(kLoopNbSlice);
    order.push_back(kLoopRange);
    range(kStepValue1, kStepValue1 + kNumSteps - 1);
    for (int id : {kMasterVol, kRandomFx, kRandomParam, kKnobSpeed, kSettingsTab, kProgramList, kBypass})
        order.push_back(id);
    // A parameter added later is appended here: LV2 hosts store port values by index and
    // symbol, in this order.
    return order;
}

} // namespace

// The "!(x > 0)" test sends NaN, negative values and a one-entry scale (x = 0) to entry 0. Values
// past 1 are clamped to the last entry. Example: kDelayNotes has 11 entries, so 0.95 gives x =
// 9.5, and Floor yields 9 ("1/2 BAR").
int StepScale::index(float v) const
{
    const float x = v * static_cast<float>(count() - 1);
    if (!(x > 0.0f))
        return 0;
    const float whole = rule == Rule::Nearest ? std::round(x) : std::trunc(x);
    return whole < static_cast<float>(count() - 1) ? static_cast<int>(whole) : count() - 1;
}

// A scale with fewer than two entries has no spacing, so it answers 0 rather than dividing by
// zero. For the three slice counts, value(1) is 0.5.
double StepScale::value(int i) const
{
    if (i < 0 || i >= count() || count() < 2)
        return 0.0;
    return static_cast<double>(i) / static_cast<double>(count() - 1);
}

// Linear scan, so with duplicate names the first entry wins.
int StepScale::find(std::string_view name) const
{
    for (int i = 0; i < count(); ++i)
        if (sameIgnoringCase(names[static_cast<size_t>(i)], name))
            return i;
    return -1;
}

// A function-local static is built on its first call and initialised once even under concurrent
// first calls; the first call also builds the effect table, through buildTable.
const std::array<ParamInfo, kNumParameters>& parameterTable()
{
    static const std::array<ParamInfo, kNumParameters> table = buildTable();
    return table;
}

const std::vector<int32_t>& registrationOrder()
{
    static const std::vector<int32_t> order = buildOrder();
    return order;
}

const std::array<EffectInfo, kNumEffects>& effectTable()
{
    static const std::array<EffectInfo, kNumEffects> effects = buildEffects();
    return effects;
}

// The pointer refers to a string in the static table, so it stays valid for the rest of the
// program.
const char* effectName(int index)
{
    if (index < 0 || index >= kNumEffects)
        return "";
    return effectTable()[index].name.c_str();
}

int32_t findEffect(std::string_view name)
{
    for (int i = 0; i < kNumEffects; ++i)
        if (sameIgnoringCase(effectTable()[i].name, name))
            return i;
    return -1;
}

// Unregistered IDs have empty titles. Without this check, an empty title would match the first of
// them.
int32_t findParameter(std::string_view title)
{
    if (title.empty())
        return -1;
    for (int id = 0; id < kNumParameters; ++id)
        if (sameIgnoringCase(parameterTable()[id].title, title))
            return id;
    return -1;
}

// Without a chooser, the fixed scale is returned, which is nullptr for continuous parameters. With
// one, a switch chooser picks entry 1 at 0.5 and above, and a scaled chooser picks its entry; a
// chooser with neither gives entry 0. An entry past the end of chosenScales yields nullptr.
// Example: a loop size with chooser value 1.0 gets entry 2, which is nullptr, so it reads as
// continuous.
const StepScale* scaleOf(int32_t id, double chooserValue)
{
    if (id < 0 || id >= kNumParameters)
        return nullptr;
    const ParamInfo& info = parameterTable()[id];
    if (info.scaleChooser < 0)
        return info.scale;
    const ParamInfo& chooser = parameterTable()[info.scaleChooser];
    int entry = 0;
    if (chooser.valueKind == ValueKind::Switch)
        entry = chooserValue >= 0.5 ? 1 : 0;
    else if (chooser.scale != nullptr)
        entry = chooser.scale->index(static_cast<float>(chooserValue));
    return entry < static_cast<int>(info.chosenScales.size()) ? info.chosenScales[static_cast<size_t>(entry)] : nullptr;
}

// Example: a loop size with chooser value 0.5 reads the triplet scale, where "step / 4" is entry 4
// of 8 and gives 4/7.
std::optional<double> entryValue(int32_t id, std::string_view name, double chooserValue)
{
    const StepScale* scale = scaleOf(id, chooserValue);
    if (scale == nullptr)
        return std::nullopt;
    const int i = scale->find(name);
    if (i < 0)
        return std::nullopt;
    return scale->value(i);
}

// The caption is upper-cased and then prefixed by owner. Examples: "MASTER VOLUME", "FX1 ON/OFF"
// from the caption "On/Off", and "LOOPER LOOP 3". Effect ownership alone is enough for a name, so
// the unregistered pan depth still reads "AUTOPAN DEPTH".
std::string displayName(int32_t id)
{
    if (id < 0 || id >= kNumParameters)
        return {};
    const ParamInfo& info = parameterTable()[id];
    const std::string label = upperAscii(info.label);
    switch (info.owner)
    {
    case ParamOwner::Master:
        return "MASTER " + label;
    case ParamOwner::Slot:
        return numbered("FX", info.slot + 1) + " " + label;
    case ParamOwner::Effect:
        return std::string(effectName(info.effect)) + " " + label;
    case ParamOwner::Editor:
    case ParamOwner::Host:
        return label;
    // Reserved IDs fall through to the empty name.
    case ParamOwner::Reserved:
        break;
    }
    return {};
}
