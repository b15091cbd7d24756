#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessaro_version.h"

// The LV2 face of the plug-in: its URI and its ports in index order, derived from the
// parameter table. The description generator and the plug-in both read this, so the
// bundle's .ttl files and the code can never disagree.
namespace TessaroLv2
{

#define TESSARO_LV2_TEXT(x) #x
#define TESSARO_LV2_NUMBER(x) TESSARO_LV2_TEXT(x)
// The major version is part of the URI: a new major version is a new plug-in to hosts.
constexpr const char* kUri = "urn:corvane:tessaro:" TESSARO_LV2_NUMBER(TESSARO_VERSION_MAJOR);
// The editor, an X11 UI in the same bundle.
constexpr const char* kUiUri = "urn:corvane:tessaro:" TESSARO_LV2_NUMBER(TESSARO_VERSION_MAJOR) "#ui";
// Prefix of the URIs of our own state keys and message keys.
constexpr const char* kUriPrefix = "urn:corvane:tessaro:" TESSARO_LV2_NUMBER(TESSARO_VERSION_MAJOR) "#";
// The atom type of the editor's messages, whose body is one encoded message
// (instance/editor_protocol.h); under kUriPrefix.
constexpr const char* kMessageType = "Message";

enum FixedPort : uint32_t
{
    kInputLeft,
    kInputRight,
    kOutputLeft,
    kOutputRight,
    kControlIn, // atom:Sequence: time:Position and the editor's messages
    kNotifyOut, // atom:Sequence: status for the editor
    kNumFixedPorts
};

// Room the notify port asks of hosts: a status message with the scope's bytes of one editor
// tick at the highest rates, and a chunk reply.
constexpr uint32_t kNotifyBytes = 65536;

enum class PortKind
{
    Continuous,  // 0..1, the normalized value itself
    Toggle,      // 0 or 1
    Enumeration, // integer entry of the parameter's scale
    Enabled,     // the whole-plug-in bypass seen the standard way round: 1 = processing
};

struct ControlPort
{
    int32_t id = 0;     // parameter ID
    std::string symbol; // stable: hosts store values by it
    std::string name;   // as the editor labels it, its owner in front
    PortKind kind = PortKind::Continuous;
    float defaultValue = 0.0f; // in port units: what a fresh engine runs with
    float maximum = 1.0f;
    std::vector<std::string> entries; // Enumeration: the name of port value i
};

// Control ports in index order; port kNumFixedPorts + i is entry i. One per host-visible
// parameter (the program list and the editor's hidden tab are not host-visible here).
const std::vector<ControlPort>& controlPorts();
uint32_t portCount();

// A port value as the engine's normalized value, clamped to what the port can hold.
// NaN stays NaN, so the caller can ignore it.
double normalizedValue(const ControlPort& port, float portValue);
// The port value that shows a normalized value.
float portValue(const ControlPort& port, double normalized);

// A symbol from a registered title: lower case, anything but letters and digits as one
// underscore ("master d/w" -> "master_d_w").
std::string symbolFromTitle(const std::string& title);

} // namespace TessaroLv2
