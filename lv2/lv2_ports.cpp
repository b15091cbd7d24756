/*
 * Builds the LV2 control port list once from the parameter table and converts values both ways
 * between port units and the engine's normalized 0..1. Ports follow registrationOrder and skip
 * program-list, hidden and unregistered parameters. Each port's kind decides how normalizedValue
 * and portValue map its value, and symbolFromTitle gives the stable symbol hosts store values by.
 */
#include "lv2/lv2_ports.h"

#include <algorithm>
#include <cmath>

#include "engine/parameters.h"

namespace TessaroLv2
{

namespace
{

std::vector<ControlPort> buildPorts()
{
    std::vector<ControlPort> ports;
    const auto& table = parameterTable();
    for (int32_t id : registrationOrder())
    {
        const ParamInfo& info = table[static_cast<size_t>(id)];
        if (info.kind == ParamKind::ProgramList || info.kind == ParamKind::Hidden
            || info.kind == ParamKind::Unregistered)
            continue;
        ControlPort port;
        port.id = id;
        // The bypass becomes the standard enabled port with its sense inverted: a port value of 1
        // means processing, which is a normalized bypass of 0.
        if (info.kind == ParamKind::Bypass)
        {
            port.symbol = "enabled";
            port.name = "Enabled";
            port.kind = PortKind::Enabled;
        }
        else
        {
            port.symbol = symbolFromTitle(info.title);
            port.name = displayName(id);
            if (port.name.empty())
                port.name = info.title;
            if (info.valueKind == ValueKind::Switch)
                port.kind = PortKind::Toggle;
            else if ((info.valueKind == ValueKind::Selector || info.valueKind == ValueKind::Stepped) && info.scale
                     && info.scale->count() >= 2)
            {
                port.kind = PortKind::Enumeration;
                port.entries = info.scale->names;
                // Entries run from 0 to count - 1, so a scale of four names gives a maximum of 3.
                port.maximum = static_cast<float>(info.scale->count() - 1);
            }
        }
        // A fresh instance runs as a fresh engine does, so the host shows the engine's
        // start values.
        port.defaultValue = portValue(port, static_cast<double>(info.engineStart));
        ports.push_back(std::move(port));
    }
    return ports;
}

} // namespace

const std::vector<ControlPort>& controlPorts()
{
    // Built on the first call; the function-local static is initialized only once, even when
    // several threads call at the same time.
    static const std::vector<ControlPort> ports = buildPorts();
    return ports;
}

uint32_t portCount()
{
    return kNumFixedPorts + static_cast<uint32_t>(controlPorts().size());
}

double normalizedValue(const ControlPort& port, float value)
{
    if (std::isnan(value))
        return value;
    switch (port.kind)
    {
    case PortKind::Toggle:
        return value > 0.0f ? 1.0 : 0.0;
    case PortKind::Enabled:
        return value > 0.0f ? 0.0 : 1.0;
    case PortKind::Enumeration:
    {
        // The value is rounded and clamped to an entry, then scaled: with a maximum of 3, a port
        // value of 2.4 gives entry 2 and normalized 2/3.
        const float entry = std::clamp(std::round(value), 0.0f, port.maximum);
        return static_cast<double>(entry) / static_cast<double>(port.maximum);
    }
    case PortKind::Continuous:
        break;
    }
    return std::clamp(static_cast<double>(value), 0.0, 1.0);
}

float portValue(const ControlPort& port, double normalized)
{
    // Non-finite input counts as 0, so an Enabled port then shows 1. The Enumeration case undoes
    // normalizedValue: 2/3 * 3 rounds back to entry 2.
    const double v = std::isfinite(normalized) ? normalized : 0.0;
    switch (port.kind)
    {
    case PortKind::Toggle:
        return v >= 0.5 ? 1.0f : 0.0f;
    case PortKind::Enabled:
        return v >= 0.5 ? 0.0f : 1.0f;
    case PortKind::Enumeration:
        return std::clamp(static_cast<float>(std::round(v * port.maximum)), 0.0f, port.maximum);
    case PortKind::Continuous:
        break;
    }
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

std::string symbolFromTitle(const std::string& title)
{
    std::string symbol;
    for (char c : title)
    {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum)
            symbol.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        else if (!symbol.empty() && symbol.back() != '_')
            symbol.push_back('_');
    }
    // Trailing separators are dropped, and leading ones are never added because an underscore only
    // follows a letter or digit, so " Master D/W " gives "master_d_w".
    while (!symbol.empty() && symbol.back() == '_')
        symbol.pop_back();
    // A symbol must not be empty or start with a digit, so "2nd Gain" becomes "_2nd_gain" and a
    // title with no letters or digits becomes "_".
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9'))
        symbol.insert(symbol.begin(), '_');
    return symbol;
}

} // namespace TessaroLv2
