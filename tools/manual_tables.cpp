/*
 * Builds the manual's Markdown fragments from the parameter table, the effect table and the LV2
 * port list, and synthesizes two dry WAV signals. Each table builder renders its rows through
 * rangeText, startText and formText, which read ParamInfo through info() and format values with
 * controlDisplayText; cell escapes every free-text value before it enters a row. manualFragments
 * calls the builders in a fixed order: two fragments per effect from index 1 on (index 0 is never
 * listed), then master, effects, parameters and factory presets. writeManualSignals renders groove
 * and plucks from a fixed-seed Noise and writes them with libsndfile.
 */
#include "tools/manual_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>

#include "engine/parameters.h"
#include "instance/display_strings.h"
#include "lv2/lv2_ports.h"

#include <sndfile.h>

namespace {

const ParamInfo& info(int32_t id)
{
    // The id is used directly as the index, so it must lie within the parameter table.
    return parameterTable()[static_cast<size_t>(id)];
}

bool hostVisible(const ParamInfo& p)
{
    // The per-effect controls, parameter and effect lists skip parameters of kind Unregistered or
    // Hidden; masterTable does not check this.
    return p.kind != ParamKind::Unregistered && p.kind != ParamKind::Hidden;
}

// The value a chooser holds in a fresh instance.
double startOf(int32_t id)
{
    // A negative id means the control has no chooser; 0 then selects the chooser's first setting.
    return id >= 0 ? static_cast<double>(info(id).engineStart) : 0.0;
}

std::string joined(const std::vector<std::string>& names, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? separator : "") + names[i];
    return out;
}

// Markdown table cells must not break the row.
std::string cell(std::string text)
{
    std::string out;
    for (char c : text)
    {
        // A pipe would end the cell; asterisks and underscores are escaped so Markdown does not
        // read them as emphasis, e.g. "A_B" becomes "A\_B".
        if (c == '|')
            out += "\\|";
        else if (c == '*' || c == '_')
            out += std::string("\\") + c;
        else
            out.push_back(c);
    }
    return out;
}

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(' ');
    // Only leading spaces are removed; text of spaces alone becomes empty.
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string shown(int32_t id, double v, double delaySync, double loopRange)
{
    // delaySync and loopRange are the chooser values that readouts depending on those controls are
    // formatted under.
    return trimmed(controlDisplayText(id, static_cast<float>(v), delaySync, loopRange));
}

// What the control can show, from its lowest to its highest setting.
std::string rangeText(int32_t id)
{
    const ParamInfo& p = info(id);
    if (p.valueKind == ValueKind::Switch)
        return "off, on";
    // The readout depends on another control, so one part is written for each entry of
    // chosenScales.
    if (p.scaleChooser >= 0)
    {
        // Each scale the chooser can pick, named after the chooser's entry.
        const ParamInfo& chooser = info(p.scaleChooser);
        std::vector<std::string> parts;
        for (size_t i = 0; i < p.chosenScales.size(); ++i)
        {
            // With no scale, the chooser is read like a switch: step i is the value i, named "off"
            // for 0 and "on" otherwise.
            const double chooserValue =
                chooser.scale ? chooser.scale->value(static_cast<int>(i)) : static_cast<double>(i);
            const std::string when = chooser.scale ? chooser.scale->names[i] : (i ? "on" : "off");
            std::string what;
            // A setting that selects a named scale lists its names; otherwise the readout's ends
            // at normalized 0 and 1 under that chooser value are shown.
            if (p.chosenScales[i])
                what = joined(p.chosenScales[i]->names, ", ");
            else
                what = shown(id, 0.0, chooserValue, chooserValue) + " to " + shown(id, 1.0, chooserValue, chooserValue);
            parts.push_back(chooser.label + " " + when + ": " + what);
        }
        return joined(parts, "; ");
    }
    if (p.scale)
        return joined(p.scale->names, ", ");
    // A bar without readout text has no unit to show, so its range is given as a bar height.
    if (p.text == ValueText::None)
        return "0 to 100 % (bar height)";
    return shown(id, 0.0, 0.0, 0.0) + " to " + shown(id, 1.0, 0.0, 0.0);
}

// The value of a fresh instance as the control shows it.
std::string startText(int32_t id)
{
    const ParamInfo& p = info(id);
    // engineStart is the normalized value of a fresh instance.
    const float v = p.engineStart;
    if (p.valueKind == ValueKind::Switch)
        return v >= 0.5f ? "on" : "off";
    // The chooser's own fresh value picks which scale, if any, applies to this control.
    const double chooser = startOf(p.scaleChooser);
    if (const StepScale* scale = scaleOf(id, chooser))
        return scale->name(v);
    if (p.text == ValueText::None)
    {
        char text[16];
        // Rounds to the nearest percent: 0.375 gives 37.5 + 0.5, truncated to 38, so "38 %".
        std::snprintf(text, sizeof text, "%d %%", static_cast<int>(v * 100.0f + 0.5f));
        return text;
    }
    // The fresh values of delay sync and loop range serve as the context for readouts that depend
    // on them.
    return shown(id, v, startOf(kDelaySync), startOf(kLoopRange));
}

// How the value is written: the readout's form, for the reference list.
std::string formText(int32_t id)
{
    const ParamInfo& p = info(id);
    // valueKind is checked before the text form, so a switch, selector or stepped control never
    // reaches the switch below; the final return covers any text form the switch does not name.
    if (p.valueKind == ValueKind::Switch)
        return "switch (on from 0.5)";
    if (p.valueKind == ValueKind::Selector)
        return "choice";
    if (p.valueKind == ValueKind::Stepped)
        return "steps";
    switch (p.text)
    {
    case ValueText::Percent:
        return "percent";
    case ValueText::None:
        return "bar";
    case ValueText::DryWet:
        return "dry/wet";
    case ValueText::RoomSize:
        return "metres";
    case ValueText::Decibels:
        return "decibels";
    case ValueText::Hertz:
        return "hertz";
    case ValueText::Milliseconds:
        return "milliseconds";
    case ValueText::Degrees:
        return "degrees";
    case ValueText::DelayTune:
        return "filter";
    case ValueText::DelayTime:
        return "note or milliseconds";
    case ValueText::StepName:
        return "steps";
    case ValueText::LoopSize:
        return "loop length";
    }
    return "percent";
}

std::string symbolOf(int32_t id)
{
    // Linear search; an empty result means the parameter has no LV2 port, which parameterList
    // shows as a dash.
    for (const TessaroLv2::ControlPort& port : TessaroLv2::controlPorts())
        if (port.id == id)
            return port.symbol;
    return "";
}

// The family members share one row: "STEP 1 … STEP 32".
bool familyMember(int32_t id, int32_t& first, int32_t& last)
{
    // Three families of kNumSteps consecutive ids each; first and last are set only when true is
    // returned.
    for (int32_t start : {int32_t(kLoopSize1), int32_t(kLoopGate1), int32_t(kStepValue1)})
        if (id >= start && id < start + kNumSteps)
        {
            first = start;
            last = start + kNumSteps - 1;
            return true;
        }
    return false;
}

std::string controlsTable(int effect)
{
    const EffectInfo& e = effectTable()[static_cast<size_t>(effect)];
    std::ostringstream out;
    out << "| Control | Shows | New instance | Host parameter (ID) |\n";
    out << "|---|---|---|---|\n";
    // The panel's order is preferred; the effect's parameter list is used only when the panel is
    // empty.
    std::vector<int32_t> ids = e.panel.empty() ? e.parameters : e.panel;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const int32_t id = ids[i];
        const ParamInfo& p = info(id);
        if (!hostVisible(p))
            continue;
        int32_t first = 0, last = 0;
        if (familyMember(id, first, last))
        {
            // The family's row is written when its first member is reached; every later member is
            // skipped.
            if (id != first)
                continue;
            // The first member's range and start stand for the whole family; the step-value family
            // gets a fixed note on even steps added to its start.
            out << "| " << cell(info(first).label + " to " + info(last).label) << " | " << cell(rangeText(first))
                << " | " << cell(startText(first)) << (first == kStepValue1 ? " (odd steps), 0 % (even steps)" : "")
                << " | " << cell(info(first).title + " to " + info(last).title) << " (" << first << " to " << last
                << ") |\n";
            continue;
        }
        out << "| " << cell(p.label) << " | " << cell(rangeText(id)) << " | " << cell(startText(id)) << " | "
            << cell(p.title) << " (" << id << ") |\n";
    }
    return out.str();
}

std::string presetLink(const FactoryPreset& preset)
{
    return "*" + preset.name + "* (" + preset.category + ")";
}

std::string presetsUsing(int effect, const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    int count = 0;
    for (const FactoryPreset& preset : presets)
        if (std::find(preset.slots.begin(), preset.slots.end(), effect) != preset.slots.end())
        {
            out << "- " << presetLink(preset) << ": " << preset.about << "\n";
            ++count;
        }
    // An effect no preset uses still gets a fragment, holding this sentence.
    if (count == 0)
        out << "No factory preset uses it yet.\n";
    return out.str();
}

std::string chainText(const FactoryPreset& preset)
{
    std::vector<std::string> names;
    for (int32_t effect : preset.slots)
        names.push_back("[" + std::string(effectName(effect)) + "](effect-" + effectSlug(effect) + ".html)");
    return joined(names, " → ");
}

std::string presetList(const std::vector<FactoryPreset>& presets)
{
    std::ostringstream out;
    // Each category rescans the whole library, so presets keep their library order within a
    // category.
    for (const std::string& category : factoryCategories(presets))
    {
        out << "### " << category << "\n\n";
        out << "| Preset | Chain | What it sounds like |\n|---|---|---|\n";
        for (const FactoryPreset& preset : presets)
            if (preset.category == category)
                out << "| " << cell(preset.name) << " | " << chainText(preset) << " | " << cell(preset.about) << " |\n";
        out << "\n";
    }
    return out.str();
}

std::string ownerText(const ParamInfo& p)
{
    switch (p.owner)
    {
    case ParamOwner::Master:
        return "master";
    case ParamOwner::Slot:
        // slot is zero-based and shown one-based.
        return "slot " + std::to_string(p.slot + 1);
    case ParamOwner::Effect:
        return "[" + std::string(effectName(p.effect)) + "](effect-" + effectSlug(p.effect) + ".html)";
    case ParamOwner::Editor:
        return "editor";
    case ParamOwner::Host:
        return "host";
    case ParamOwner::Reserved:
        // Reserved parameters get an empty owner cell.
        break;
    }
    return "";
}

std::string parameterList()
{
    std::ostringstream out;
    out << "| ID | Title (VST3) | LV2 symbol | Name in hosts' lists | Belongs to | Shows | Form | New instance |\n";
    out << "|---|---|---|---|---|---|---|---|\n";
    // Rows follow registrationOrder, not id order.
    for (int32_t id : registrationOrder())
    {
        const ParamInfo& p = info(id);
        if (!hostVisible(p))
            continue;
        std::string symbol = symbolOf(id);
        out << "| " << id << " | " << cell(p.title) << " | " << (symbol.empty() ? "—" : "`" + symbol + "`") << " | "
            << cell(displayName(id)) << " | " << ownerText(p) << " | " << cell(rangeText(id)) << " | " << formText(id)
            << " | " << cell(startText(id)) << " |\n";
    }
    return out.str();
}

// The controls outside the slots' panels: master, slot switches, Random and the bypass.
std::string masterTable()
{
    std::ostringstream out;
    out << "| Control | Shows | New instance | Host parameter (ID) |\n";
    out << "|---|---|---|---|\n";
    // A fixed list; kFx1Id and kFx1Bypass each stand for a slot parameter repeated for four slots.
    for (int32_t id : {int32_t(kMasterDryWet), int32_t(kMasterVol), int32_t(kFx1Id), int32_t(kFx1Bypass),
                       int32_t(kRandomFx), int32_t(kRandomParam), int32_t(kBypass)})
    {
        const ParamInfo& p = info(id);
        std::string titles = p.title + " (" + std::to_string(id) + ")";
        // Slot-owned rows cover ids id to id + 3, one per slot; e.g. an id of 10 gives "(10 to
        // 13)".
        if (p.owner == ParamOwner::Slot)
            titles = p.title + " to " + info(id + 3).title + " (" + std::to_string(id) + " to " + std::to_string(id + 3)
                     + ")";
        const std::string name = p.owner == ParamOwner::Slot ? p.label + " (slots 1 to 4)" : displayName(id);
        out << "| " << cell(name) << " | " << cell(rangeText(id)) << " | " << cell(startText(id)) << " | "
            << cell(titles) << " |\n";
    }
    return out.str();
}

std::string effectList()
{
    std::ostringstream out;
    out << "| # | Effect | Controls |\n|---|---|---|\n";
    // Index 0 is skipped here as in manualFragments.
    for (int index = 1; index < kNumEffects; ++index)
    {
        const EffectInfo& e = effectTable()[static_cast<size_t>(index)];
        std::vector<std::string> labels;
        for (int32_t id : e.panel)
            if (hostVisible(info(id)))
                labels.push_back(info(id).label);
        // An effect whose panel has no visible control gets fixed text: the Gater its step bars,
        // any other such effect the slice controls.
        if (labels.empty())
            labels.push_back(index == kGater ? "32 step bars" : "slice bars, SLICES, MODE");
        out << "| " << index << " | [" << e.name << "](effect-" << effectSlug(index) << ".html) | "
            << cell(joined(labels, ", ")) << " |\n";
    }
    return out.str();
}

} // namespace

std::string effectSlug(int effectIndex)
{
    std::string slug;
    bool gap = false;
    // Runs of characters other than letters and digits collapse to one hyphen; gap is set only
    // after a kept character and a hyphen is written only before the next one, so leading and
    // trailing runs vanish: " A--B " gives "a-b".
    for (char c : std::string(effectName(effectIndex)))
    {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
        {
            gap = !slug.empty();
            continue;
        }
        if (gap)
            slug.push_back('-');
        gap = false;
        // ASCII upper case is lowered by offset; other kept characters are digits or already lower
        // case.
        slug.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return slug;
}

std::vector<ManualFragment> manualFragments(const std::vector<FactoryPreset>& presets)
{
    std::vector<ManualFragment> fragments;
    for (int index = 1; index < kNumEffects; ++index)
    {
        // Two fragments per effect, sharing the effect's slug.
        fragments.push_back({"controls-" + effectSlug(index) + ".md", controlsTable(index)});
        fragments.push_back({"presets-" + effectSlug(index) + ".md", presetsUsing(index, presets)});
    }
    fragments.push_back({"controls-master.md", masterTable()});
    fragments.push_back({"effects.md", effectList()});
    fragments.push_back({"parameters.md", parameterList()});
    fragments.push_back({"factory-presets.md", presetList(presets)});
    return fragments;
}

namespace {

constexpr int kSignalRate = 44100;
constexpr double kSignalSeconds = 4.0;

// A linear congruential generator: the same noise on every machine.
struct Noise
{
    // A fixed seed makes both signals identical on every run.
    uint32_t state = 22222;
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 lie in [0, 2), so the result lies in [-1, 1).
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

std::vector<float> groove()
{
    // 44100 × 4 = 176400 frames, stored interleaved left and right.
    const int frames = static_cast<int>(kSignalRate * kSignalSeconds);
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    // 22050 samples per beat; beatIndex runs 0 to 7 over the four seconds.
    const double beat = kSignalRate / 2.0; // 120 BPM
    const double bassNotes[] = {55.0, 55.0, 65.41, 73.42, 49.0, 49.0, 58.27, 65.41};
    const double chords[][3] = {{220.0, 261.63, 329.63}, {196.0, 246.94, 293.66}};
    Noise noise;
    double bassPhase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / kSignalRate;
        const int beatIndex = static_cast<int>(i / beat);
        // Seconds since the current beat began, which drives each drum's decay.
        const double inBeat = (i - beatIndex * beat) / kSignalRate;
        const double inEighth = std::fmod(t, 0.25);
        const double white = noise.next();
        // The kick sounds on even beats; the phase term 1.5 × (1 − exp(−40t)) adds a falling pitch
        // sweep at the onset.
        const double kick = beatIndex % 2 == 0
                                ? std::sin(2.0 * M_PI * (50.0 * inBeat + 1.5 * (1.0 - std::exp(-inBeat * 40.0))))
                                      * std::exp(-inBeat * 8.0)
                                : 0.0;
        const double snare = beatIndex % 2 == 1 ? white * std::exp(-inBeat * 18.0) : 0.0;
        // The hat restarts every 0.25 s, an eighth note at 120 BPM.
        const double hat = white * std::exp(-inEighth * 90.0) * 0.3;
        // The phase is accumulated rather than computed from t, so the sawtooth stays continuous
        // when the note changes each beat.
        bassPhase += bassNotes[beatIndex % 8] / kSignalRate;
        const double bass = (2.0 * (bassPhase - std::floor(bassPhase)) - 1.0) * 0.4 * std::exp(-inBeat * 3.0);
        double pad = 0.0;
        // The chord changes every four beats: beats 0 to 3 use the first, 4 to 7 the second.
        for (double f : chords[(beatIndex / 4) % 2])
            pad += std::sin(2.0 * M_PI * f * t) * 0.12;
        // Left and right differ only in hat and pad levels, giving some stereo width.
        stereo[2 * static_cast<size_t>(i)] = static_cast<float>(0.5 * (kick + 0.6 * snare + hat + bass + pad * 1.1));
        stereo[2 * static_cast<size_t>(i) + 1] =
            static_cast<float>(0.5 * (kick + 0.6 * snare + 0.8 * hat + bass + pad * 0.9));
    }
    return stereo;
}

// Plucked strings (a delay line with an averaging filter), a note every half second.
std::vector<float> plucks()
{
    const int frames = static_cast<int>(kSignalRate * kSignalSeconds);
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    const double notes[] = {220.0, 261.63, 329.63, 392.0, 329.63, 261.63, 293.66, 196.0};
    Noise noise;
    // Each note starts noteLength frames after the previous and rings to the end, so notes overlap
    // and are summed with +=.
    const int noteLength = kSignalRate / 2;
    for (int n = 0; n < 8; ++n)
    {
        // The delay length sets the pitch: 44100 / 220 = 200.45, rounded to 200 samples.
        const int period = static_cast<int>(kSignalRate / notes[n] + 0.5);
        std::vector<double> line(static_cast<size_t>(period));
        for (double& s : line)
            s = noise.next() * 0.5;
        const double pan = 0.5 + 0.3 * std::sin(n * 1.7);
        size_t at = 0;
        for (int i = n * noteLength; i < frames; ++i)
        {
            const size_t nextAt = (at + 1) % line.size();
            const double out = line[at];
            // Averaging neighbours smooths the noise burst into a tone, and the 0.996 factor makes
            // it decay.
            line[at] = 0.996 * 0.5 * (line[at] + line[nextAt]);
            at = nextAt;
            stereo[2 * static_cast<size_t>(i)] += static_cast<float>(out * (1.0 - pan));
            stereo[2 * static_cast<size_t>(i) + 1] += static_cast<float>(out * pan);
        }
    }
    return stereo;
}

bool writeWav(const std::string& path, const std::vector<float>& stereo, std::string& error)
{
    SF_INFO info{};
    info.samplerate = kSignalRate;
    info.channels = 2;
    // 32-bit float samples, so nothing is clipped or quantized on write.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
    {
        // sf_strerror with a null handle reports the error of the failed open.
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(stereo.size() / 2);
    // A short write counts as a failure.
    const bool ok = sf_writef_float(file, stereo.data(), frames) == frames;
    sf_close(file);
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace

bool writeManualSignals(const std::string& folder, std::string& error)
{
    // The && stops after a failed groove, so plucks is not written and error holds the first
    // failure.
    return writeWav(folder + "/groove.wav", groove(), error) && writeWav(folder + "/plucks.wav", plucks(), error);
}
