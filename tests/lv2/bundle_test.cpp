// The bundle as hosts and tools see it: its description validates, its ports say what the
// editor says, and a file rendered by lv2apply sounds as our own render does.
#include <cstdio>
#include <fstream>
#include <set>
#include <sndfile.h>
#include <sys/wait.h>

#include <lv2/core/lv2.h>

#include "lv2_test_support.h"

namespace
{

// Runs a shell command; its exit status and everything it printed.
int runCommand(const std::string& command, std::string& output)
{
    // 2>&1 folds stderr into the captured text, so error lines show up in failure messages.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // Returns -1 when the command could not start or ended without exiting normally, for example
    // on a signal; otherwise its exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool writeWav(const std::string& path, const Signal& signal, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    // Stereo 32-bit float WAV, so the samples are stored without conversion loss.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> interleaved;
    // libsndfile writes interleaved frames: left then right.
    for (size_t i = 0; i < signal.left.size(); ++i)
    {
        interleaved.push_back(signal.left[i]);
        interleaved.push_back(signal.right[i]);
    }
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(signal.left.size()));
    sf_close(file);
    // Succeeds only if every frame was written.
    return written == static_cast<sf_count_t>(signal.left.size());
}

bool readWav(const std::string& path, std::vector<float>& left, std::vector<float>& right)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // Only stereo files are accepted; a file that opens but is not stereo is closed before
    // returning.
    if (!file || info.channels != 2)
    {
        if (file)
            sf_close(file);
        return false;
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    for (size_t i = 0; i < interleaved.size(); i += 2)
    {
        left.push_back(interleaved[i]);
        right.push_back(interleaved[i + 1]);
    }
    return true;
}

// The sanitizer runtimes as a prefix for a tool's command line.
std::string sanitizerPreload()
{
    std::string prefix;
    for (const auto& variable : Lv2Test::sanitizerEnvironment())
        prefix += variable.substr(0, variable.find('=') + 1) + "'" + variable.substr(variable.find('=') + 1) + "' ";
    return prefix;
}

// LV2 symbols: a letter or underscore, then letters, digits and underscores.
bool isLv2Symbol(const std::string& symbol)
{
    const auto word = [](char c, bool first) {
        // The first character may be a letter or underscore; digits are allowed only after it.
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
    };
    if (symbol.empty() || !word(symbol[0], true))
        return false;
    return std::all_of(symbol.begin() + 1, symbol.end(), [&](char c) { return word(c, false); });
}

} // namespace

TEST(Lv2Bundle, DescriptionValidates)
{
    const std::string bundle = Lv2Test::lv2Path() + "/Tessaro.lv2";
    std::string output;
    // All three turtle files are validated together.
    const int status = runCommand("lv2_validate '" + bundle + "/manifest.ttl' '" + bundle + "/tessaro.ttl' '" + bundle + "/presets.ttl'", output);
    EXPECT_EQ(status, 0) << output;
    // The summary line must report zero errors, and no line may contain "error:".
    EXPECT_NE(output.find("Found 0 errors"), std::string::npos) << output;
    EXPECT_EQ(output.find("error:"), std::string::npos) << output;
}

TEST(Lv2Bundle, PortsDescribeEveryHostVisibleParameter)
{
    const LilvPlugin* plugin = Lv2Test::tessaroPlugin();
    ASSERT_NE(plugin, nullptr);
    LilvWorld* w = Lv2Test::world();
    // The port count must equal what TessaroLv2 declares.
    EXPECT_EQ(lilv_plugin_get_num_ports(plugin), TessaroLv2::portCount());

    // Symbols are what hosts store: each a valid, unique LV2 symbol.
    std::set<std::string> symbols;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i)
    {
        const std::string symbol =
            lilv_node_as_string(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, i)));
        EXPECT_TRUE(isLv2Symbol(symbol)) << symbol;
        // insert returns false in .second for a symbol already seen.
        EXPECT_TRUE(symbols.insert(symbol).second) << symbol;
    }
    // Every registered, host-visible parameter has its port.
    for (int32_t id : registrationOrder())
    {
        const ParamKind kind = parameterTable()[static_cast<size_t>(id)].kind;
        // Program-list and hidden parameters must have no port; every other kind must have one.
        EXPECT_EQ(portOf(id) != nullptr, kind != ParamKind::ProgramList && kind != ParamKind::Hidden) << id;
    }

    LilvNode* enumeration = lilv_new_uri(w, LV2_CORE__enumeration);
    LilvNode* toggled = lilv_new_uri(w, LV2_CORE__toggled);
    LilvNode* integer = lilv_new_uri(w, LV2_CORE__integer);
    LilvNode* enabled = lilv_new_uri(w, LV2_CORE__enabled);
    // Each case gives a port's symbol, name and default, an optional property it must carry, and
    // scale points that must carry the given labels.
    const struct
    {
        const char* symbol;
        const char* name;
        float defaultValue;
        LilvNode* property;
        std::vector<std::pair<float, std::string>> points;
    } cases[] = {
        {"rev3size", "REVERB ROOM SIZE", 0.66f, nullptr, {}},
        {"fx1id", "FX1 EFFECT", 0.0f, enumeration, {{0.0f, "NO FX"}, {10.0f, "DELAY"}, {18.0f, "LOOPER"}}},
        {"fx2bypass", "FX2 ON/OFF", 1.0f, toggled, {}},
        {"master_d_w", "MASTER DRY/WET", 1.0f, nullptr, {}},
        {"panrate", "AUTOPAN RATE", 0.0f, enumeration, {{2.0f, "1/8 BAR"}}},
        {"panwave", "AUTOPAN WAVEFORM", 0.0f, integer, {{4.0f, "square"}}},
        {"delaysync", "DELAY SYNC", 1.0f, toggled, {}},
        {"stepvalue2", "GATER STEP 2", 0.0f, nullptr, {}},
        {"enabled", "Enabled", 1.0f, toggled, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        LilvNode* symbol = lilv_new_string(w, c.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
        lilv_node_free(symbol);
        ASSERT_NE(port, nullptr);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), c.name);
        lilv_node_free(name);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin, port, &def, &min, &max);
        // Defaults are compared exactly, and every minimum must be 0.
        EXPECT_EQ(lilv_node_as_float(def), c.defaultValue);
        EXPECT_EQ(lilv_node_as_float(min), 0.0f);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        if (c.property)
        {
            EXPECT_TRUE(lilv_port_has_property(plugin, port, c.property));
        }
        // For each expected point, every scale point is scanned; found is set by the last point
        // whose value matches, and it holds only if that point's label matches too.
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        for (const auto& [value, label] : c.points)
        {
            bool found = false;
            LILV_FOREACH(scale_points, it, points)
            {
                const LilvScalePoint* point = lilv_scale_points_get(points, it);
                if (lilv_node_as_float(lilv_scale_point_get_value(point)) == value)
                    found = label == lilv_node_as_string(lilv_scale_point_get_label(point));
            }
            EXPECT_TRUE(found) << label;
        }
        lilv_scale_points_free(points);
    }
    // The host's own bypass drives the plug-in's.
    LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
    // The port carrying the lv2:enabled designation must be the one with symbol "enabled".
    const LilvPort* bypass = lilv_plugin_get_port_by_designation(plugin, input, enabled);
    EXPECT_NE(bypass, nullptr);
    if (bypass)
    {
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, bypass)), "enabled");
    }
    // Every URI node created above is freed here.
    for (LilvNode* node : {enumeration, toggled, integer, enabled, input})
        lilv_node_free(node);
}

TEST(Lv2Bundle, Lv2applyRendersAsOurOwnHostDoes)
{
    TemporaryHome home;
    const Signal in(4800, 48000.0);
    const std::string input = home.path + "/in.wav";
    const std::string output = home.path + "/out.wav";
    ASSERT_TRUE(writeWav(input, in, 48000));

    const struct
    {
        const char* symbol;
        float value;
    } controls[] = {{"fx1id", 1.0f}, {"rev3size", 0.25f}, {"fx2id", 16.0f}, {"phaserdepth", 0.75f}};
    // The sanitizer runtimes come first, and LV2_PATH points lv2apply at the build's bundle
    // directory.
    std::string command = sanitizerPreload() + "LV2_PATH='" + Lv2Test::lv2Path() + "' lv2apply -i '" + input + "' -o '" + output + "'";
    for (const auto& c : controls)
        command += std::string(" -c ") + c.symbol + " " + std::to_string(c.value);
    // The plug-in URI goes last on the command line.
    command += std::string(" ") + TessaroLv2::kUri;
    std::string log;
    ASSERT_EQ(runCommand(command, log), 0) << command << "\n" << log;
    std::vector<float> left, right;
    ASSERT_TRUE(readWav(output, left, right));
    // The render must keep the input's frame count.
    ASSERT_EQ(left.size(), in.left.size());

    // Our own render: the VST3 bundle with the same values, one frame per block as
    // lv2apply runs, and no transport, since lv2apply sends no position.
    TessaroHost::InstanceOptions options;
    options.maxBlockSize = 1;
    Instance vst3(options);
    vst3.instance.setContextEnabled(false);
    for (const auto& c : controls)
    {
        const TessaroLv2::ControlPort* port = nullptr;
        for (const auto& p : TessaroLv2::controlPorts())
            if (p.symbol == c.symbol)
                port = &p;
        ASSERT_NE(port, nullptr) << c.symbol;
        // normalizedValue turns the port value into the normalized parameter value the VST3
        // instance takes.
        vst3.instance.queueParameter(static_cast<Steinberg::Vst::ParamID>(port->id),
                                     TessaroLv2::normalizedValue(*port, c.value));
    }
    std::vector<float> ownLeft(in.left.size()), ownRight(in.left.size());
    for (size_t i = 0; i < in.left.size(); ++i)
    {
        // processBlock takes non-const pointers, so the read-only input samples are cast.
        float* inputs[2] = {const_cast<float*>(&in.left[i]), const_cast<float*>(&in.right[i])};
        float* outputs[2] = {&ownLeft[i], &ownRight[i]};
        vst3.instance.processBlock(inputs, outputs, 1);
    }
    // -1 means no sample differs; the outputs must match exactly.
    EXPECT_EQ(firstDifference(left, ownLeft), -1);
    EXPECT_EQ(firstDifference(right, ownRight), -1);
    // The output must differ from the input, so the effects actually changed the sound.
    EXPECT_NE(firstDifference(left, in.left), -1);
}

// Hosts store port values by symbol and index: ports only ever grow at the end.
TEST(Lv2Bundle, PortOrderOnlyEverGrowsAtTheEnd)
{
    // The symbols are pinned in port-index order.
    std::vector<std::string> pinned = {
        "in_l", "in_r", "out_l", "out_r", "control", "notify", "master_d_w", "fx1id", "fx2id", "fx3id", "fx4id",
        "fx1bypass", "fx2bypass", "fx3bypass", "fx4bypass", "rev3dry", "rev3wet", "rev3size", "rev3locut",
        "rev3hicut", "rev1dry", "rev1wet", "rev1size", "rev1filt", "fuzzgain", "fuzzdrive", "clipdrive", "cliptune",
        "fuzzeqldrive", "fuzzeqlmdrive", "fuzzeqhmdrive", "fuzzeqhdrive", "chorusmix", "chorusdelay", "chorusrate",
        "chorusdepth", "chorusspread", "overdrivegain", "overdrivedw", "flangermix", "flangerdelay", "flangerrate",
        "flangerdepth", "flangerfeedback", "delaymix", "delayvol", "delaytime", "delayfdbk", "delaytune",
        "delayping", "delaysync", "lpfiltcut", "lpfiltres", "lpfiltenv", "hpfiltcut", "hpfiltres", "hpfiltenv",
        "bpfiltcut", "bpfiltres", "bpfiltenv", "phaserate", "phaserfdbk", "phaserdepth", "panwave", "panrate",
        "panoffset", "pansync", "bitreduce", "bitreducedw", "vibratorate", "vibratodepth", "vibratowave",
    };
    // Loop sizes and gates alternate by slice: loopsize1, loopgate1, loopsize2, and so on.
    for (int k = 1; k <= 32; ++k)
    {
        pinned.push_back("loopsize" + std::to_string(k));
        pinned.push_back("loopgate" + std::to_string(k));
    }
    for (const char* symbol : {"loopnbslice", "looprange"})
        pinned.push_back(symbol);
    for (int k = 1; k <= 32; ++k)
        pinned.push_back("stepvalue" + std::to_string(k));
    for (const char* symbol : {"mastervol", "randomfx", "randomparam", "knob_speed", "enabled"})
        pinned.push_back(symbol);

    const LilvPlugin* plugin = Lv2Test::tessaroPlugin();
    ASSERT_NE(plugin, nullptr);
    // Ports beyond the pinned list are allowed; only their order at the front is pinned.
    ASSERT_GE(lilv_plugin_get_num_ports(plugin), pinned.size());
    for (uint32_t i = 0; i < pinned.size(); ++i)
        EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, i))),
                     pinned[i].c_str())
            << i;
}
