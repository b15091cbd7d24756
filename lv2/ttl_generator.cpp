// Writes the bundle's manifest.ttl and tessaro.ttl into the folder given as the only
// argument, from the same port list the plug-in uses.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <serd/serd.h>

#include "engine/engine_state.h"
#include "lv2/lv2_ports.h"
#include "presets/factory_presets.h"
#include "instance/plugin_info.h"
#include "tessaro_version.h"

namespace
{

using namespace TessaroLv2;

// Wraps text as a Turtle string literal by putting a backslash before each double quote and each
// backslash, so a"b becomes "a\"b" with the outer quotes added.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// The shortest decimal that reads back as the same single-precision value.
std::string number(float v)
{
    char text[32];
    // Tries 1 to 9 significant digits and keeps the first text that strtof reads back as exactly
    // v. For example, 100.0f already round-trips at one digit as "1e+02".
    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        // NaN never compares equal, so for it the loop runs out and the nine-digit text is kept.
        if (std::strtof(text, nullptr) == v)
            break;
    }
    std::string out = text;
    // Turtle reads a bare run of digits as an integer, so ".0" makes it a decimal: 3.0f prints "3"
    // and leaves as "3.0". "1e+02" already has an exponent and stays as it is.
    if (out.find_first_of(".e") == std::string::npos)
        out += ".0";
    return out;
}

// Builds the text of tessaro.ttl: the plug-in with all its ports, then the UI's description when
// uiBinary is not empty.
std::string describePlugin(const std::string& binary, const std::string& uiBinary)
{
    std::ostringstream t;
    t << "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
         "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
         "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
         "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
         "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
         "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
         "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
         "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
         "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";
    t << "<" << kUri << ">\n"
      << "\ta lv2:Plugin , doap:Project ;\n"
      << "\tdoap:name \"Tessaro\" ;\n"
      << "\tdoap:license <http://spdx.org/licenses/" << TESSARO_LICENSE << "> ;\n"
      << "\tdoap:maintainer [\n\t\tfoaf:name " << quoted(kTessaroVendor) << " ;\n\t\tfoaf:homepage <" << kTessaroUrl
      << "> ;\n\t\tfoaf:mbox <" << kTessaroEmail << ">\n\t] ;\n"
      << "\tlv2:minorVersion " << TESSARO_LV2_MINOR_VERSION << " ;\n\tlv2:microVersion " << TESSARO_LV2_MICRO_VERSION
      << " ;\n"
      << "\tlv2:binary <" << binary << "> ;\n"
      << "\tlv2:requiredFeature urid:map ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
      << "\topts:supportedOption bufsz:maxBlockLength ;\n"
      << "\tlv2:extensionData state:interface ;\n";
    // The UI link and the UI subject at the end depend on the same test, so both appear or neither
    // does.
    if (!uiBinary.empty())
        t << "\tui:ui <" << kUiUri << "> ;\n";
    // Every fixed-port block except notify's ends with "] , [" to open the next one, and each
    // control port block starts with " , [". The port list is therefore well formed with or
    // without control ports, and " ." later closes the plug-in statement.
    t << "\tlv2:port [\n";

    // Symbol and name pairs: port i reads entries 2i and 2i+1, so indices 0 and 1 are inputs and 2
    // and 3 are outputs.
    const char* audio[] = {"in_l", "In L", "in_r", "In R", "out_l", "Out L", "out_r", "Out R"};
    for (uint32_t i = 0; i < 4; ++i)
        t << "\t\ta lv2:AudioPort , " << (i < 2 ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n\t\tlv2:index " << i
          << " ;\n\t\tlv2:symbol \"" << audio[2 * i] << "\" ;\n\t\tlv2:name \"" << audio[2 * i + 1]
          << "\" ;\n\t] , [\n";
    // Atom input at index kControlIn that accepts time positions and objects; hosts may leave it
    // unconnected.
    t << "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tatom:supports time:Position , atom:Object ;\n\t\tlv2:designation lv2:control ;\n"
      << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
      << "\t\tlv2:index " << kControlIn << " ;\n\t\tlv2:symbol \"control\" ;\n\t\tlv2:name \"Control\" ;\n\t] , [\n";
    // Atom output at index kNotifyOut, asking the host for a buffer of at least kNotifyBytes. The
    // UI subject names it for port notifications.
    t << "\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
      << "\t\tatom:supports atom:Object ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n"
      << "\t\trsz:minimumSize " << kNotifyBytes << " ;\n"
      << "\t\tlv2:index " << kNotifyOut << " ;\n\t\tlv2:symbol \"notify\" ;\n\t\tlv2:name \"Notify\" ;\n\t]";

    // Control ports follow the fixed ports with consecutive indices in controlPorts() order: the
    // first gets kNumFixedPorts, the next one that plus one.
    uint32_t index = kNumFixedPorts;
    for (const ControlPort& port : controlPorts())
    {
        // Every control port's range starts at 0.0. The default and maximum go through number(),
        // so a default of 2 is written as 2.0.
        t << " , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          << "\t\tlv2:index " << index++ << " ;\n"
          << "\t\tlv2:symbol " << quoted(port.symbol) << " ;\n"
          << "\t\tlv2:name " << quoted(port.name) << " ;\n"
          << "\t\tlv2:default " << number(port.defaultValue) << " ;\n"
          << "\t\tlv2:minimum 0.0 ;\n"
          << "\t\tlv2:maximum " << number(port.maximum);
        // Only the kind adds properties. Continuous ports keep the plain range.
        switch (port.kind)
        {
        case PortKind::Continuous:
            break;
        case PortKind::Toggle:
            t << " ;\n\t\tlv2:portProperty lv2:toggled";
            break;
        case PortKind::Enabled:
            // Marks the port as the plug-in's enabled switch, toggled like a Toggle port.
            t << " ;\n\t\tlv2:designation lv2:enabled ;\n\t\tlv2:portProperty lv2:toggled";
            break;
        case PortKind::Enumeration:
            // Entry i becomes a scale point labelled with its text and valued i; entries "Off",
            // "On" give 0.0 and 1.0.
            t << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint";
            for (size_t i = 0; i < port.entries.size(); ++i)
                t << (i ? " ," : "") << " [\n\t\t\trdfs:label " << quoted(port.entries[i]) << " ;\n\t\t\trdf:value "
                  << number(static_cast<float>(i)) << "\n\t\t]";
            break;
        }
        t << "\n\t]";
    }
    t << " .\n";
    // A separate X11 UI subject that asks for notify's atom objects.
    if (!uiBinary.empty())
        t << "\n<" << kUiUri << ">\n\ta ui:X11UI ;\n\tui:binary <" << uiBinary << "> ;\n"
          << "\tlv2:requiredFeature urid:map , ui:parent , ui:idleInterface ;\n"
          << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , ui:portMap ;\n"
          << "\tlv2:extensionData ui:idleInterface ;\n"
          << "\tui:portNotification [\n\t\tui:plugin <" << kUri << "> ;\n\t\tlv2:symbol \"notify\" ;\n"
          << "\t\tui:notifyType atom:Object\n\t] .\n";
    return t.str();
}

// Replaces the file at path with text. Returns false and reports to stderr when any step fails.
bool write(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the check makes a failed final flush count as a failure.
    file.close();
    if (!file)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

// A preset's or a bank's URI part: letters and digits, anything else as one hyphen.
std::string slug(const std::string& text)
{
    // Runs of other characters, including each byte of a non-ASCII character, become one hyphen; a
    // leading run is dropped. "Bass & Lead" gives "Bass-Lead", "Pads!" gives "Pads-".
    std::string out;
    for (char c : text)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            out.push_back(c);
        else if (!out.empty() && out.back() != '-')
            out.push_back('-');
    }
    return out;
}

// Presets of the same category get the same bank URI.
std::string bankUri(const FactoryPreset& preset)
{
    return std::string(kUri) + ":bank:" + slug(preset.category);
}

// Combines the category slug and the name slug under the plug-in URI.
std::string presetUri(const FactoryPreset& preset)
{
    return std::string(kUri) + ":preset:" + slug(preset.category) + ":" + slug(preset.name);
}

// A preset's engine chunk as lilv writes our state's chunk property.
std::string base64(const std::string& bytes)
{
    // The false argument turns off line wrapping, so the base64 text fits on one line inside the
    // quoted literal. The text is copied out before serd frees the node.
    SerdNode node = serd_node_new_blob(bytes.data(), bytes.size(), false);
    std::string text(reinterpret_cast<const char*>(node.buf), node.n_bytes);
    serd_node_free(&node);
    return text;
}

// The factory presets as pset:Preset entries, in banks named after the categories. Each
// carries the engine chunk its .vstpreset file holds, so a host that restores the state
// gets the same engine as a VST3 host loading that file (effects whose untouched settings
// differ from a fresh instance's included), and every control port's value for hosts that
// apply port values only.
std::string describePresets(const std::vector<FactoryPreset>& presets, std::string& manifestEntries)
{
    // t collects presets.ttl; m collects the short entries returned through manifestEntries.
    std::ostringstream t, m;
    t << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
      << "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
      << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
      << "\n<" << kUriPrefix << "chunk>\n\ta rdf:Property ;\n\trdfs:label \"engine state\" ;\n"
      << "\trdfs:comment \"Every parameter value and the preset name, as the plug-in saves its state.\" .\n";
    // One bank per category, in factoryCategories order. The inner loop needs a preset of that
    // category only for bankUri, and stops at the first match.
    for (const std::string& category : factoryCategories(presets))
        for (const FactoryPreset& preset : presets)
            if (preset.category == category)
            {
                t << "\n<" << bankUri(preset) << ">\n\ta pset:Bank ;\n\tlv2:appliesTo <" << kUri
                  << "> ;\n\trdfs:label " << quoted(category) << " .\n";
                break;
            }
    // Each preset appears twice. The manifest gets a short entry pointing to presets.ttl, so hosts
    // can list presets without reading that file; presets.ttl gets the full entry.
    for (const FactoryPreset& preset : presets)
    {
        m << "\n<" << presetUri(preset) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << kUri
          << "> ;\n\trdfs:label " << quoted(preset.name) << " ;\n\trdfs:seeAlso <presets.ttl> .\n";
        t << "\n<" << presetUri(preset) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" << kUri
          << "> ;\n\trdfs:label " << quoted(preset.name) << " ;\n\trdfs:comment " << quoted(preset.about)
          << " ;\n\tpset:bank <" << bankUri(preset) << "> ;\n\tlv2:port";
        const auto& ports = controlPorts();
        // Each control port's value is the preset's stored value at the port's id, converted by
        // portValue and written in controlPorts() order.
        for (size_t i = 0; i < ports.size(); ++i)
            t << (i ? " ," : "") << " [\n\t\tlv2:symbol " << quoted(ports[i].symbol) << " ;\n\t\tpset:value "
              << number(portValue(ports[i], preset.values[static_cast<size_t>(ports[i].id)])) << "\n\t]";
        // The engine chunk built from the preset's values and name, as a base64Binary literal
        // under the chunk property defined above.
        t << " ;\n\tstate:state [\n\t\t<" << kUriPrefix << "chunk> \""
          << base64(buildEngineChunk(preset.values, preset.name)) << "\"^^xsd:base64Binary\n\t] .\n";
    }
    manifestEntries = m.str();
    return t.str();
}

} // namespace

int main(int argc, char** argv)
{
    // Needs 2 to 4 arguments after the program name; exits with 2 otherwise.
    if (argc < 3 || argc > 5)
    {
        std::fprintf(stderr, "usage: %s BUNDLE_FOLDER BINARY_NAME [FACTORY_PRESET_SOURCE [UI_BINARY_NAME]]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string binary = argv[2];
    // The UI binary is only the fourth argument, so a UI also requires a preset source.
    const std::string uiBinary = argc == 5 ? argv[4] : "";
    // The manifest holds only type, binary and a pointer to tessaro.ttl; the full description
    // stays in tessaro.ttl.
    std::string manifest = std::string("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n")
                           + "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                           + "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                           + "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n" + "<" + kUri
                           + ">\n\ta lv2:Plugin ;\n\tlv2:binary <" + binary
                           + "> ;\n\trdfs:seeAlso <tessaro.ttl> .\n";
    if (!uiBinary.empty())
        manifest += std::string("\n<") + kUiUri + ">\n\ta ui:X11UI ;\n\tui:binary <" + uiBinary
                    + "> ;\n\trdfs:seeAlso <tessaro.ttl> .\n";
    // Presets come first so their manifest entries can be appended. A read or parse failure exits
    // with 1 before any file is written.
    if (argc >= 4)
    {
        std::ifstream in(argv[3]);
        std::stringstream source;
        source << in.rdbuf();
        std::vector<FactoryPreset> presets;
        std::string error;
        if (!in || !parseFactoryPresets(source.str(), presets, error))
        {
            std::fprintf(stderr, "%s: %s\n", argv[3], in ? error.c_str() : "cannot read");
            return 1;
        }
        std::string entries;
        if (!write(folder + "/presets.ttl", describePresets(presets, entries)))
            return 1;
        manifest += entries;
    }
    // && stops at the first failure, so tessaro.ttl is not written when manifest.ttl fails.
    const bool ok = write(folder + "/manifest.ttl", manifest) && write(folder + "/tessaro.ttl", describePlugin(binary, uiBinary));
    return ok ? 0 : 1;
}
