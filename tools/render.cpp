#include "tools/render.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <sndfile.h>
#include <sys/stat.h>

#include "platform/vst3/host/plugin_host.h"
#include "tools/preset_source.h"

namespace {

constexpr double kDemoSampleRate = 48000.0;
constexpr double kDemoSeconds = 8.0;
constexpr int kMaxBlock = 8192;
constexpr int kMaxParameterId = 184;

struct Options
{
    std::string input; // empty: the demo signal
    std::string output;
    std::string preset;
    std::string plugin;
    std::vector<std::pair<int, double>> settings;
    double tempo = 120.0;
    int block = 512;
};

struct SndFileCloser
{
    void operator()(SNDFILE* file) const
    {
        if (file)
            sf_close(file);
    }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

bool parseDouble(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

bool parseInt(const std::string& text, int& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

bool exists(const std::string& path)
{
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

std::string extensionOf(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool parseArguments(const std::vector<std::string>& arguments, Options& options, std::string& error)
{
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& a = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size())
            {
                error = a + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (a == "--preset")
        {
            if (!value(options.preset))
                return false;
        }
        else if (a == "--plugin")
        {
            if (!value(options.plugin))
                return false;
        }
        else if (a == "--set")
        {
            if (!value(text))
                return false;
            const size_t eq = text.find('=');
            int id = -1;
            double v = 0.0;
            if (eq == std::string::npos || !parseInt(text.substr(0, eq), id) || !parseDouble(text.substr(eq + 1), v))
            {
                error = "--set expects ID=VALUE, got \"" + text + "\"";
                return false;
            }
            if (id < 0 || id > kMaxParameterId)
            {
                error = "parameter ID " + std::to_string(id) + " is outside 0..184";
                return false;
            }
            if (v < 0.0 || v > 1.0)
            {
                error = "parameter value " + text.substr(eq + 1) + " is outside 0..1";
                return false;
            }
            options.settings.emplace_back(id, v);
        }
        else if (a == "--tempo")
        {
            if (!value(text))
                return false;
            if (!parseDouble(text, options.tempo) || options.tempo < 20.0 || options.tempo > 999.0)
            {
                error = "--tempo expects beats per minute between 20 and 999, got \"" + text + "\"";
                return false;
            }
        }
        else if (a == "--block")
        {
            if (!value(text))
                return false;
            if (!parseInt(text, options.block) || options.block < 1 || options.block > kMaxBlock)
            {
                error = "--block expects a block size between 1 and 8192, got \"" + text + "\"";
                return false;
            }
        }
        else if (a.size() > 1 && a[0] == '-')
        {
            error = "unknown option " + a;
            return false;
        }
        else
        {
            positional.push_back(a);
        }
    }
    if (positional.size() == 1)
    {
        options.output = positional[0];
    }
    else if (positional.size() == 2)
    {
        options.input = positional[0];
        options.output = positional[1];
    }
    else
    {
        error = positional.empty() ? "no output file given" : "too many file names";
        return false;
    }
    return true;
}

// A short groove: kick on the beats, a hi-hat on the off-beats and a sustained chord, so
// rhythmic and tonal effects both have something to work on.
std::vector<float> makeDemo(double sampleRate, double tempo, int64_t frames)
{
    std::vector<float> interleaved(static_cast<size_t>(frames) * 2);
    const double beat = 60.0 / tempo;
    uint32_t noise = 12345;
    const double chord[] = {220.0, 277.18, 329.63, 440.0};
    for (int64_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double inBeat = std::fmod(t, beat);
        const double kick = std::sin(2.0 * M_PI * (50.0 * inBeat + 60.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0))
                            * std::exp(-inBeat * 8.0);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double inHalf = std::fmod(t + beat / 2.0, beat);
        const double hat = white * std::exp(-inHalf * 60.0) * 0.25;
        double tone = 0.0;
        for (double f : chord)
            tone += std::sin(2.0 * M_PI * f * t);
        tone *= 0.06;
        interleaved[2 * i] = static_cast<float>(0.6 * kick + hat + tone);
        interleaved[2 * i + 1] = static_cast<float>(0.6 * kick + 0.8 * hat + tone);
    }
    return interleaved;
}

std::string resolvePlugin(const Options& options)
{
    if (!options.plugin.empty())
        return options.plugin;
    const char* home = std::getenv("HOME");
    const std::string installed = std::string(home ? home : "") + "/.vst3/Tessaro.vst3";
    if (exists(installed))
        return installed;
    return TESSARO_BUILD_BUNDLE;
}

} // namespace

std::string renderUsage()
{
    return "usage: tessaro-render [IN.wav] OUT.wav [--preset FILE.vstpreset] [--set ID=VALUE ...]\n"
           "                      [--tempo BPM] [--block N] [--plugin PATH/Tessaro.vst3]\n"
           "Without IN.wav a built-in demo signal is rendered (with a reverb and a delay unless\n"
           "--set or --preset choose otherwise). The plug-in is taken from ~/.vst3 unless\n"
           "--plugin names another bundle.\n";
}

int runRender(const std::vector<std::string>& arguments, std::ostream& log)
{
    for (const auto& a : arguments)
    {
        if (a == "--help" || a == "-h")
        {
            log << renderUsage();
            return 0;
        }
    }
    Options options;
    std::string error;
    if (!parseArguments(arguments, options, error))
    {
        log << "tessaro-render: " << error << "\n" << renderUsage();
        return 2;
    }

    std::vector<uint8_t> presetState;
    if (!options.preset.empty() && !loadPresetComponentState(options.preset, presetState, error))
    {
        log << "tessaro-render: " << error << "\n";
        return 1;
    }

    // Input: a file or the demo.
    SndFile input;
    SF_INFO inInfo{};
    std::vector<float> demo;
    int64_t totalFrames = 0;
    double sampleRate = kDemoSampleRate;
    int channels = 2;
    if (!options.input.empty())
    {
        input.reset(sf_open(options.input.c_str(), SFM_READ, &inInfo));
        if (!input)
        {
            log << "tessaro-render: cannot read " << options.input << ": " << sf_strerror(nullptr) << "\n";
            return 1;
        }
        if (inInfo.channels < 1 || inInfo.channels > 2)
        {
            log << "tessaro-render: " << options.input << " has " << inInfo.channels
                << " channels; only mono and stereo files can be rendered\n";
            return 1;
        }
        if (inInfo.samplerate < 8000 || inInfo.samplerate > 384000)
        {
            log << "tessaro-render: " << options.input << " has an unsupported sample rate of " << inInfo.samplerate
                << " Hz\n";
            return 1;
        }
        totalFrames = inInfo.frames;
        sampleRate = inInfo.samplerate;
        channels = inInfo.channels;
    }
    else
    {
        totalFrames = static_cast<int64_t>(kDemoSeconds * sampleRate);
        demo = makeDemo(sampleRate, options.tempo, totalFrames);
    }

    // Output, in a format chosen by its extension.
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(sampleRate);
    outInfo.channels = channels;
    const std::string ext = extensionOf(options.output);
    if (ext == "wav")
        outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    else if (ext == "flac")
        outInfo.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    else if (ext == "aif" || ext == "aiff")
        outInfo.format = SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    else
    {
        log << "tessaro-render: cannot tell the format of " << options.output << " (use .wav, .flac or .aiff)\n";
        return 2;
    }

    // The plug-in, loaded and wired as a host would.
    const std::string bundle = resolvePlugin(options);
    auto module = TessaroHost::PluginModule::load(bundle, error);
    if (!module)
    {
        log << "tessaro-render: " << error << "\n";
        return 1;
    }
    TessaroHost::HostApplication host("tessaro-render");
    TessaroHost::PluginInstance instance(*module, host);
    TessaroHost::InstanceOptions setup;
    setup.sampleRate = sampleRate;
    setup.maxBlockSize = options.block;
    setup.inputChannels = channels;
    setup.outputChannels = channels;
    if (!instance.create(error) || !instance.prepare(setup, error))
    {
        log << "tessaro-render: the plug-in at " << bundle << " failed: " << error << "\n";
        return 1;
    }
    if (!presetState.empty())
    {
        if (instance.setProcessorState(presetState) != Steinberg::kResultOk)
        {
            log << "tessaro-render: the plug-in refused the state of " << options.preset << "\n";
            return 1;
        }
        instance.setControllerComponentState(presetState);
    }
    if (options.input.empty() && options.settings.empty() && presetState.empty())
    {
        instance.queueParameter(1, 1.0 / 18.0); // REVERB in slot 1
        instance.queueParameter(2, 10.0 / 18.0); // DELAY in slot 2
    }
    for (const auto& [id, value] : options.settings)
        instance.queueParameter(static_cast<Steinberg::Vst::ParamID>(id), value);
    instance.setTempo(options.tempo);
    instance.setPlaying(true);

    SndFile output(sf_open(options.output.c_str(), SFM_WRITE, &outInfo));
    if (!output)
    {
        log << "tessaro-render: cannot write " << options.output << ": " << sf_strerror(nullptr) << "\n";
        return 1;
    }

    const int block = options.block;
    std::vector<float> interleaved(static_cast<size_t>(block) * channels);
    std::vector<std::vector<float>> in(channels, std::vector<float>(block));
    std::vector<std::vector<float>> out(channels, std::vector<float>(block));
    float* inPointers[2] = {in[0].data(), in[channels - 1].data()};
    float* outPointers[2] = {out[0].data(), out[channels - 1].data()};

    const bool showProgress = totalFrames > static_cast<int64_t>(10.0 * sampleRate);
    int lastTenth = -1;
    int64_t done = 0;
    for (;;)
    {
        int64_t frames = 0;
        if (input)
        {
            frames = sf_readf_float(input.get(), interleaved.data(), block);
        }
        else
        {
            frames = std::min<int64_t>(block, totalFrames - done);
            if (frames > 0)
                std::memcpy(interleaved.data(), demo.data() + done * 2, static_cast<size_t>(frames) * 2 * sizeof(float));
        }
        if (frames <= 0)
            break;
        for (int64_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                in[c][i] = interleaved[i * channels + c];
        if (instance.processBlock(inPointers, outPointers, static_cast<int32_t>(frames)) != Steinberg::kResultOk)
        {
            log << "tessaro-render: the plug-in failed to process a block\n";
            return 1;
        }
        for (int64_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[i * channels + c] = out[c][i];
        if (sf_writef_float(output.get(), interleaved.data(), frames) != frames)
        {
            log << "tessaro-render: writing " << options.output << " failed: " << sf_strerror(output.get()) << "\n";
            return 1;
        }
        done += frames;
        if (showProgress && totalFrames > 0)
        {
            const int tenth = static_cast<int>(done * 10 / totalFrames);
            if (tenth != lastTenth)
            {
                log << "\rtessaro-render: " << std::min(tenth * 10, 100) << "%" << std::flush;
                lastTenth = tenth;
            }
        }
    }
    if (showProgress)
        log << "\n";
    log << "tessaro-render: wrote " << done << " frames at " << sampleRate << " Hz to " << options.output << "\n";
    return 0;
}
