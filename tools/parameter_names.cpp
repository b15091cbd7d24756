/*
 * Builds, from a loaded plug-in controller, the list of visible parameters with title, normalised
 * value, readout text and selectable entries, and turns a "NAME=VALUE" text into a parameter id
 * and a normalised value. describeParameters merges the controller's answers with the plug-in's
 * own parameter table: step scales, switches, host-owned programs and the remaining controls each
 * get their readout and entries a different way. resolveSetting calls describeParameters afresh on
 * every call and matches against that snapshot. It finds the parameter by whole-number id or by
 * title, then accepts a number 0..1, an entry name, or a text the controller parses and reads back
 * unchanged, otherwise filling error with candidates or valid entries.
 */
#include "tools/parameter_names.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/parameters.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "tools/render_options.h"
#include "instance/display_strings.h"
#include "vst3/utf.h"

using namespace Steinberg;

namespace {

// Removes every whitespace character and lowercases the rest, so "Delay Time", "delay time" and
// "DELAYTIME" all fold to "delaytime"; titles, typed names and typed values are all compared in
// this form.
std::string folded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        if (!std::isspace(c))
            out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

// An empty result means the controller rejected the value; callers treat that as no text, so the
// readout falls back and a read-back comparison fails.
std::string valueText(Vst::IEditController& controller, Vst::ParamID id, double value)
{
    Vst::String128 text{};
    if (controller.getParamStringByValue(id, value, text) != kResultOk)
        return {};
    return utf16ToUtf8(text);
}

// Comma-separated, e.g. {"A", "B", "C"} gives "A, B, C"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace

std::vector<ParameterDescription> describeParameters(Vst::IEditController& controller)
{
    std::vector<ParameterDescription> list;
    const int32 count = controller.getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info{};
        // Hidden parameters and those whose info cannot be read are skipped, so the ids in the
        // list need not be contiguous.
        if (controller.getParameterInfo(i, info) != kResultOk || (info.flags & Vst::ParameterInfo::kIsHidden))
            continue;
        ParameterDescription p;
        p.id = static_cast<int32_t>(info.id);
        p.title = utf16ToUtf8(info.title);
        p.value = controller.getParamNormalized(info.id);
        // Entry names and readout texts come from the plug-in's parameter table, which
        // the controller registers from; the values are the controller's, as a host sees
        // them.
        const ParamInfo* meta = p.id >= 0 && p.id < kNumParameters ? &parameterTable()[p.id] : nullptr;
        // A step scale can depend on another parameter, the scale chooser; its current normalised
        // value picks the scale, and 0.0 stands in when the parameter has none.
        const double chooser = meta && meta->scaleChooser >= 0
                                   ? controller.getParamNormalized(static_cast<Vst::ParamID>(meta->scaleChooser))
                                   : 0.0;
        // Entries follow the scale's order, each with the normalised value that selects it, and
        // the readout is the scale's name for the current value.
        if (const StepScale* scale = meta ? scaleOf(p.id, chooser) : nullptr)
        {
            for (int k = 0; k < scale->count(); ++k)
                p.entries.push_back({scale->names[static_cast<size_t>(k)], scale->value(k)});
            p.display = scale->name(static_cast<float>(p.value));
        }
        else if (meta && meta->valueKind == ValueKind::Switch)
        {
            p.entries = {{"Off", 0.0}, {"On", 1.0}};
            // The split is at 0.5, so 0.49 reads "Off" and 0.5 reads "On".
            p.display = p.value >= 0.5 ? "On" : "Off";
        }
        else if (meta && meta->owner == ParamOwner::Host)
        {
            // The program list: what the host shows is the program's name.
            p.display = valueText(controller, info.id, p.value);
        }
        else
        {
            // The readout of other controls also depends on the current delay-sync and loop-range
            // values, read fresh from the controller here.
            p.display = controlDisplayText(p.id, static_cast<float>(p.value), controller.getParamNormalized(kDelaySync),
                                           controller.getParamNormalized(kLoopRange));
            // One entry per step, stepCount + 1 in all, spaced 1/stepCount apart: a stepCount of 4
            // gives 0, 0.25, 0.5, 0.75 and 1. Above 1000 steps no entries are listed.
            if (info.stepCount > 0 && info.stepCount <= 1000)
                for (int32 k = 0; k <= info.stepCount; ++k)
                {
                    const double v = static_cast<double>(k) / info.stepCount;
                    p.entries.push_back({valueText(controller, info.id, v), v});
                }
        }
        // Any branch that produced no readout falls back to the controller's own text for the
        // value.
        if (p.display.empty())
            p.display = valueText(controller, info.id, p.value);
        list.push_back(std::move(p));
    }
    return list;
}

bool resolveSetting(Vst::IEditController& controller, const std::string& text, int32_t& id, double& value,
                    std::string& error)
{
    // Splitting at the first '=' lets the value itself contain '='; "=0.5" is refused, while
    // "Mix=" passes here and fails later as an empty value.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
    {
        error = "expects NAME=VALUE";
        return false;
    }
    const std::string name = text.substr(0, eq);
    const std::string given = text.substr(eq + 1);

    const auto parameters = describeParameters(controller);
    const ParameterDescription* found = nullptr;
    double number = 0.0;
    // A name that reads as a whole number is always an id, so a parameter titled "2" cannot be
    // matched by its title; the first parameter that matches wins.
    const bool byId = toNumber(name, number) && number == std::floor(number);
    for (const auto& p : parameters)
        if (byId ? p.id == number : folded(p.title) == folded(name))
        {
            found = &p;
            break;
        }
    if (!found)
    {
        // Candidates: titles that contain what was typed, or share its first letters.
        std::vector<std::string> candidates;
        const std::string key = folded(name);
        for (const auto& p : parameters)
        {
            const std::string title = folded(p.title);
            // A candidate title contains the typed name, is contained in it, or shares its first
            // three letters ("revmix" and "reverbmix" share "rev"); a name that folds to nothing
            // suggests no candidates.
            if (!key.empty() && (title.find(key) != std::string::npos || key.find(title) != std::string::npos
                                 || title.compare(0, 3, key, 0, 3) == 0))
                candidates.push_back(p.title);
        }
        error = byId ? "no parameter has the id " + name : "no parameter is called \"" + name + "\"";
        // With no candidates, or more than 40, the message points to --list instead.
        if (!candidates.empty() && candidates.size() <= 40)
            error += "; did you mean: " + joined(candidates);
        else
            error += "; --list shows them all";
        return false;
    }
    id = found->id;

    std::vector<std::string> entryNames;
    for (const auto& e : found->entries)
        entryNames.push_back(e.name);
    // A number is tried before entry names and must lie in 0..1 inclusive; the entry names are
    // offered as the alternative when it is out of range.
    if (toNumber(given, number))
    {
        if (number < 0.0 || number > 1.0)
        {
            error = "the value " + given + " is outside 0..1";
            if (!entryNames.empty())
                error += "; " + found->title + " also takes one of: " + joined(entryNames);
            return false;
        }
        value = number;
        return true;
    }
    // An entry name, as --list shows it; a note value may leave out its " BAR".
    const std::string key = folded(given);
    for (const auto& e : found->entries)
    {
        std::string entry = folded(e.name);
        // An entry ending in "bar" also matches without it, so "1/4" selects an entry folded to
        // "1/4bar".
        const bool bar = entry.size() > 3 && entry.compare(entry.size() - 3, 3, "bar") == 0;
        if (entry == key || (bar && entry.substr(0, entry.size() - 3) == key))
        {
            value = e.value;
            return true;
        }
    }
    // A text of the controller's own, when it reads back to the same text: its parser
    // alone takes "1/8" for 1.
    std::u16string wide = utf8ToUtf16(given);
    Vst::ParamValue parsed = 0.0;
    // The parsed value counts only when it lies in 0..1 and the controller's text for it folds to
    // what was typed, so a parser that maps unknown text to some value is not taken at its word.
    if (controller.getParamValueByString(static_cast<Vst::ParamID>(id), reinterpret_cast<Vst::TChar*>(&wide[0]),
                                         parsed)
            == kResultOk
        && parsed >= 0.0 && parsed <= 1.0 && folded(valueText(controller, static_cast<Vst::ParamID>(id), parsed)) == key)
    {
        value = parsed;
        return true;
    }
    if (entryNames.empty())
        error = "\"" + given + "\" is not a number from 0 to 1, which " + found->title + " expects";
    else
        error = "\"" + given + "\" is not an entry of " + found->title + "; one of: " + joined(entryNames)
                + ", or a number from 0 to 1";
    return false;
}
