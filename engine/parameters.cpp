#include "engine/parameters.h"

#include <cmath>
#include <cstdio>

namespace {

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

std::string numbered(const char* stem, int k)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%d", stem, k);
    return text;
}

using Rule = StepScale::Rule;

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

std::array<EffectInfo, kNumEffects> buildEffects()
{
    std::array<EffectInfo, kNumEffects> e{};
    auto steps = [](int first) {
        std::vector<int32_t> ids;
        for (int k = 0; k < kNumSteps; ++k)
            ids.push_back(first + k);
        return ids;
    };
    std::vector<int32_t> looper = steps(kLoopSize1);
    for (int32_t id : steps(kLoopGate1))
        looper.push_back(id);
    looper.push_back(kLoopNbSlice);
    looper.push_back(kLoopRange);

    e[kNoFx] = {"NO FX", {}, {}, false};
    e[kReverb] = {"REVERB", {9, 10, 11, 12, 13}, {9, 10, 11, 12, 13}, false};
    e[kSynthverb] = {"SYNTHVERB", {14, 15, 16, 17}, {14, 15, 16, 17}, false};
    e[kDistofuzz] = {"DISTOFUZZ", {18, 19}, {18, 19}, true};
    e[kRageclip] = {"RAGECLIP", {20, 21}, {20, 21}, true};
    e[kFourBandFuzz] = {"4BAND-FUZZ", {22, 23, 24, 25}, {22, 23, 24, 25}, true};
    e[kBitReducer] = {"BIT REDUCER", {72, 73}, {72, 73}, false};
    e[kStChorus] = {"ST CHORUS", {26, 27, 28, 29, 30}, {26, 27, 28, 29, 30}, false};
    e[kOverdrive] = {"OVERDRIVE", {35, 36}, {35, 36}, true};
    e[kFlanger] = {"FLANGER", {37, 38, 39, 40, 41}, {37, 38, 39, 40, 41}, false};
    e[kDelay] = {"DELAY", {42, 43, 44, 45, 46, 47, 48}, {43, 44, 45, 46, 47, 48}, false};
    e[kGater] = {"GATER", steps(kStepValue1), {}, false};
    e[kAutopan] = {"AUTOPAN", {67, 68, 69, 70, 71}, {67, 68, 70}, false};
    e[kLpFilter] = {"LP FILTER", {49, 50, 51}, {49, 50, 51}, false};
    e[kHpFilter] = {"HP FILTER", {54, 55, 56}, {54, 55, 56}, false};
    e[kBpFilter] = {"BP FILTER", {59, 60, 61}, {59, 60, 61}, false};
    e[kPhaser] = {"PHASER", {64, 65, 66}, {64, 66, 65}, false};
    e[kVibrato] = {"VIBRATO", {74, 75, 76}, {74, 75, 76}, false};
    e[kLooper] = {"LOOPER", looper, {}, false};
    return e;
}

std::array<ParamInfo, kNumParameters> buildTable()
{
    std::array<ParamInfo, kNumParameters> t{};
    auto plain = [&t](int id, std::string title, double regDefault, float start) -> ParamInfo& {
        ParamInfo& p = t[id];
        p.title = std::move(title);
        p.kind = ParamKind::Plain;
        p.registeredDefault = regDefault;
        p.engineStart = start;
        return p;
    };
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
    for (int i = 0; i < 4; ++i)
    {
        ParamInfo& selector = owned(plain(kFx1Id + i, numbered("fx", i + 1) + "Id", 1, 0), ParamOwner::Slot, "EFFECT");
        selector.slot = i;
        named(selector, ValueKind::Selector, effectNames);
        ParamInfo& on = owned(plain(kFx1Bypass + i, numbered("fx", i + 1) + "bypass", 0, 1), ParamOwner::Slot, "On/Off");
        on.slot = i;
        switched(on);
    }
    plain(9, "rev3dry", 1, 1).label = "DRY";
    plain(10, "rev3wet", 0.5, 0.5f).label = "WET";
    plain(11, "rev3size", 0.66, 0.66f).label = "ROOM SIZE";
    plain(12, "rev3locut", 0.85, 0.85f).label = "LO CUT";
    plain(13, "rev3hicut", 0.15, 0.15f).label = "HI CUT";
    plain(14, "rev1dry", 0.5, 1).label = "DRY";
    plain(15, "rev1wet", 0.2, 0.6f).label = "WET";
    plain(16, "rev1size", 0.5, 0.5f).label = "ROOM SIZE";
    plain(17, "rev1filt", 0.5, 0.5f).label = "ABSORPTION";
    plain(18, "fuzzdrive", 0.5, 0.5f).label = "DRIVE";
    plain(19, "fuzzgain", 0.8, 0.8f).label = "GAIN";
    plain(20, "clipdrive", 0.1, 0.1f).label = "DRIVE";
    plain(21, "cliptune", 0.5, 0.5f).label = "TUNE";
    plain(22, "fuzzeqldrive", 0.6, 0.6f).label = "LO DRIVE";
    plain(23, "fuzzeqlmdrive", 0.6, 0.6f).label = "LO MID DRIVE";
    plain(24, "fuzzeqhmdrive", 0.4, 0.4f).label = "HI MID DRIVE";
    plain(25, "fuzzeqhdrive", 0.6, 0.6f).label = "HI DRIVE";
    plain(26, "chorusmix", 0.7, 0.7f).label = "LEVEL";
    plain(27, "chorusdelay", 0.4, 0.4f).label = "DELAY";
    plain(28, "chorusrate", 0.3, 0.3f).label = "RATE";
    plain(29, "chorusdepth", 0.12, 0.12f).label = "DEPTH";
    plain(30, "chorusspread", 0, 0).label = "SPREAD";
    t[31].engineStart = 2.0f;
    t[32].engineStart = 0.5f;
    t[33].engineStart = 0.2f;
    plain(35, "overdrivegain", 0, 0.5f).label = "DRIVE";
    plain(36, "overdriveDW", 0.5, 0.5f).label = "DRY/WET";
    plain(37, "flangermix", 0.47, 0.47f).label = "DRY/WET";
    plain(38, "flangerdelay", 0.1, 0.1f).label = "DELAY";
    plain(39, "flangerrate", 0.2, 0.2f).label = "RATE";
    plain(40, "flangerdepth", 0.9, 0.9f).label = "DEPTH";
    plain(41, "flangerfeedback", 0.75, 0.75f).label = "FEEDBACK";
    plain(42, "delaymix", 0.5, 0.5f).label = "DRY/WET";
    plain(43, "delayvol", 0.75, 0.75f).label = "VOLUME";
    ParamInfo& delayTime = plain(44, "delaytime", 0.5, 0.5f);
    delayTime.label = "TIME";
    delayTime.scaleChooser = kDelaySync;
    delayTime.chosenScales = {nullptr, &kDelayNotes};
    plain(45, "delayfdbk", 0.25, 0.25f).label = "FEEDBACK";
    plain(46, "delaytune", 0.5, 0.5f).label = "FILTER";
    switched(plain(47, "delayping", 0, 0));
    t[47].label = "PINGPONG";
    switched(plain(48, "delaysync", 1, 1));
    t[48].label = "SYNC";
    plain(49, "lpfiltcut", 1, 1).label = "CUTOFF";
    plain(50, "lpfiltres", 0, 0).label = "RESONANCE";
    plain(51, "lpfiltenv", 0, 0).label = "ENV";
    plain(54, "hpfiltcut", 1, 0).label = "CUTOFF";
    plain(55, "hpfiltres", 0, 0).label = "RESONANCE";
    plain(56, "hpfiltenv", 0, 0).label = "ENV";
    plain(59, "bpfiltcut", 1, 0.5f).label = "CUTOFF";
    plain(60, "bpfiltres", 0, 0).label = "RESONANCE";
    plain(61, "bpfiltenv", 0, 0).label = "ENV";
    plain(64, "phaserate", 0.35, 0.35f).label = "RATE";
    plain(65, "phaserfdbk", 0.5, 0.5f).label = "FEEDBACK";
    plain(66, "phaserdepth", 0.7, 0.7f).label = "DEPTH";
    named(plain(67, "panwave", 0, 0), ValueKind::Selector, kWaveforms);
    t[67].label = "WAVEFORM";
    named(plain(68, "panrate", 0, 0), ValueKind::Stepped, kPanRates);
    t[68].label = "RATE";
    t[69].label = "DEPTH";
    plain(70, "panoffset", 1, 1).label = "OFFSET";
    switched(plain(71, "pansync", 1, 1));
    t[71].label = "SYNC";
    plain(72, "bitreduce", 0, 0).label = "REDUCE";
    plain(73, "bitreducedw", 1, 1).label = "DRY/WET";
    plain(74, "vibratorate", 0.25, 0.25f).label = "RATE";
    plain(75, "vibratodepth", 0.5, 0.5f).label = "DEPTH";
    named(plain(76, "vibratowave", 0, 0), ValueKind::Selector, kVibratoWaveforms);
    t[76].label = "WAVEFORM";
    for (int k = 1; k <= kNumSteps; ++k)
    {
        ParamInfo& size = plain(kLoopSize1 - 1 + k, numbered("loopsize", k), 0, 0);
        size.label = numbered("LOOP ", k);
        size.scaleChooser = kLoopRange;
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
    owned(plain(kProgramList, "Factory Presets", 0, 0), ParamOwner::Host, "PROGRAM").kind = ParamKind::ProgramList;
    switched(owned(plain(kBypass, "Bypass", 0, 0), ParamOwner::Host, "BYPASS"));
    t[kBypass].kind = ParamKind::Bypass;
    owned(plain(kKnobSpeed, "knob speed", 1, 0), ParamOwner::Editor, "KNOB SPEED");
    owned(plain(kSettingsTab, "SettingsTab", 0, 0), ParamOwner::Editor, "SETTINGS TAB").kind = ParamKind::Hidden;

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

    for (int index = 0; index < kNumEffects; ++index)
        for (int32_t id : effectTable()[index].parameters)
        {
            t[id].owner = ParamOwner::Effect;
            t[id].effect = index;
        }
    return t;
}

std::vector<int32_t> buildOrder()
{
    std::vector<int32_t> order;
    auto range = [&](int from, int to) {
        for (int id = from; id <= to; ++id)
            order.push_back(id);
    };
    range(0, 17);
    order.push_back(19);
    order.push_back(18);
    range(20, 30);
    range(35, 51);
    range(54, 56);
    range(59, 61);
    range(64, 68);
    range(70, 76);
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
    return order;
}

} // namespace

int StepScale::index(float v) const
{
    const float x = v * static_cast<float>(count() - 1);
    if (!(x > 0.0f))
        return 0;
    const float whole = rule == Rule::Nearest ? std::round(x) : std::trunc(x);
    return whole < static_cast<float>(count() - 1) ? static_cast<int>(whole) : count() - 1;
}

double StepScale::value(int i) const
{
    if (i < 0 || i >= count() || count() < 2)
        return 0.0;
    return static_cast<double>(i) / static_cast<double>(count() - 1);
}

int StepScale::find(std::string_view name) const
{
    for (int i = 0; i < count(); ++i)
        if (sameIgnoringCase(names[static_cast<size_t>(i)], name))
            return i;
    return -1;
}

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

int32_t findParameter(std::string_view title)
{
    if (title.empty())
        return -1;
    for (int id = 0; id < kNumParameters; ++id)
        if (sameIgnoringCase(parameterTable()[id].title, title))
            return id;
    return -1;
}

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
    case ParamOwner::Reserved:
        break;
    }
    return {};
}
