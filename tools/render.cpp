/*
 * Renders sound files, or a generated demo groove, through the Tessaro VST3 plug-in and writes the
 * results, reporting the effect chain, length, peak and RMS. runRender parses the arguments and
 * hands them to Renderer::run, which lists factory presets, loads the --preset state, plans the
 * jobs and loads the module. It then validates every --set on a throwaway probe instance before
 * any file is touched, optionally lists parameters or saves a preset, and renders each job in
 * turn. renderJob chains openInput, chooseOutput, startInstance, preRoll, stream, renderTail and
 * commit over one shared Pass, stopping at the first failure, then reports. Finished outputs are
 * remembered by device and inode, so later jobs of a batch refuse to overwrite them.
 */
#include "tools/render.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iomanip>
#include <memory>
#include <set>
#include <sndfile.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "tools/host/plugin_host.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"
#include "tessaro_version.h"
#include "tools/parameter_names.h"
#include "tools/preset_source.h"
#include "tools/render_options.h"
#include "tools/sound_output.h"

namespace {

// The demo is always stereo at this rate, and the probe and --list instances are prepared at it
// too.
constexpr double kDemoSampleRate = 48000.0;
constexpr double kDemoSeconds = 8.0;
// -90 dBFS is about 3.16e-5 linear; a rendered sample at or above that magnitude counts as
// audible.
constexpr double kQuietDbfs = -90.0;
// How much quiet an automatic tail keeps after the last audible frame.
constexpr double kQuietSeconds = 0.2;
// An automatic tail renders at most this much after the input ends.
constexpr double kLongestAutoTailSeconds = 30.0;
// The shortest silent stretch an automatic tail waits through before it may stop.
constexpr double kLongestEchoGapSeconds = 4.0;

// Lets SndFile close its file on destruction; a null pointer is skipped.
struct SndFileCloser
{
    void operator()(SNDFILE* file) const
    {
        if (file)
            sf_close(file);
    }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// Everything after the last '/', or the whole path when there is none.
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "-" names the standard streams in messages, for input and output alike.
std::string shown(const std::string& path)
{
    return path == "-" ? std::string("standard input/output") : path;
}

// E.g. a WAV format with PCM_24 and 2 channels gives "WAV 24-bit, stereo". An unlisted subtype
// adds no bit depth, and any channel count other than 1 reads "stereo".
std::string formatDescription(int sfFormat, int channels)
{
    std::string text;
    switch (sfFormat & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        text = "WAV";
        break;
    case SF_FORMAT_FLAC:
        text = "FLAC";
        break;
    case SF_FORMAT_AIFF:
        text = "AIFF";
        break;
    case SF_FORMAT_OGG:
        text = "Ogg Vorbis";
        break;
    default:
        text = extensionOfFormat(sfFormat);
    }
    switch (sfFormat & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        text += " 8-bit";
        break;
    case SF_FORMAT_PCM_16:
        text += " 16-bit";
        break;
    case SF_FORMAT_PCM_24:
        text += " 24-bit";
        break;
    case SF_FORMAT_PCM_32:
        text += " 32-bit";
        break;
    case SF_FORMAT_FLOAT:
        text += " 32-bit float";
        break;
    case SF_FORMAT_DOUBLE:
        text += " 64-bit float";
        break;
    default:
        break;
    }
    return text + (channels == 1 ? ", mono" : ", stereo");
}

// Zero, negative and NaN levels all read "-inf dBFS"; 0.5 reads "-6.02 dBFS".
std::string dbfs(double linear)
{
    if (!(linear > 0.0))
        return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(linear));
    return text;
}

// E.g. 24000 frames at 48000 Hz give "0.500 s".
std::string seconds(int64_t frames, double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / rate);
    return text;
}

// A short groove: kick on the beats, a hi-hat on the off-beats and a sustained chord, so
// rhythmic and tonal effects both have something to work on.
std::vector<float> makeDemo(double sampleRate, double tempo, int64_t frames)
{
    std::vector<float> interleaved(static_cast<size_t>(frames) * 2);
    // Seconds per beat: 120 BPM gives 0.5.
    const double beat = 60.0 / tempo;
    // A fixed seed makes every demo render identical.
    uint32_t noise = 12345;
    const double chord[] = {220.0, 277.18, 329.63, 440.0};
    for (int64_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / sampleRate;
        const double inBeat = std::fmod(t, beat);
        // The phase's rate is 50 + 60·e^(−30t) Hz, so the kick drops from 110 Hz towards 50 Hz
        // while its level decays as e^(−8t).
        const double kick = std::sin(2.0 * M_PI * (50.0 * inBeat + 60.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0))
                            * std::exp(-inBeat * 8.0);
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits of the generator, divided by 2^23 and less 1, give white noise in -1..1.
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        // Shifting by half a beat restarts the hat's decay on each off-beat.
        const double inHalf = std::fmod(t + beat / 2.0, beat);
        const double hat = white * std::exp(-inHalf * 60.0) * 0.25;
        double tone = 0.0;
        for (double f : chord)
            tone += std::sin(2.0 * M_PI * f * t);
        tone *= 0.06;
        // 0.85 leaves headroom for the reverb and delay the demo runs through.
        interleaved[2 * i] = static_cast<float>(0.85 * (0.6 * kick + hat + tone));
        // The right channel carries the hat at 0.8, so the two channels differ slightly.
        interleaved[2 * i + 1] = static_cast<float>(0.85 * (0.6 * kick + 0.8 * hat + tone));
    }
    return interleaved;
}

// --plugin wins. Otherwise the first folder holding a Tessaro.vst3 is used, checking ~/.vst3,
// ../lib/vst3 beside the executable, /usr/local/lib/vst3 and /usr/lib/vst3 in that order, else the
// build tree's bundle.
std::string resolvePlugin(const RenderOptions& options)
{
    if (!options.plugin.empty())
        return options.plugin;
    // Where hosts look for VST3 modules on Linux, the user's folder first.
    const char* home = std::getenv("HOME");
    // An installed renderer (/usr/bin) uses the bundle its package put in ../lib/vst3.
    std::string beside;
    char self[4096];
    // readlink does not terminate the text, so only `length` bytes are used; a failure leaves
    // `beside` empty and that folder is skipped.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0)
    {
        beside.assign(self, static_cast<size_t>(length));
        // Drops the executable's name: /usr/bin/tessaro-render becomes /usr/bin/../lib/vst3.
        beside = beside.substr(0, beside.find_last_of('/')) + "/../lib/vst3";
    }
    for (const std::string& folder : {std::string(home ? home : "") + "/.vst3", beside,
                                      std::string("/usr/local/lib/vst3"), std::string("/usr/lib/vst3")})
    {
        struct stat info{};
        const std::string bundle = folder + "/Tessaro.vst3";
        if (!folder.empty() && ::stat(bundle.c_str(), &info) == 0)
            return bundle;
    }
    return TESSARO_BUILD_BUNDLE;
}

// The factory presets a bundle carries, in the editor menu's order (by category).
std::vector<std::string> factoryPresetFiles(const std::string& bundle)
{
    return collectPresetFiles(bundle + "/Contents/Resources/Presets");
}

// Sizes are compared first, so std::equal never reads past b.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A --preset that names no file is looked up among the factory presets by name.
std::string presetPath(const std::string& preset, const std::string& bundle)
{
    // An existing path is used as given; otherwise the first factory preset whose base name
    // matches, letter case ignored; otherwise the text unchanged, which run then reports as
    // missing.
    struct stat info{};
    if (::stat(preset.c_str(), &info) == 0)
        return preset;
    for (const std::string& path : factoryPresetFiles(bundle))
        if (sameIgnoringCase(getBaseName(path), preset))
            return path;
    return preset;
}

// The frame count a damaged header claims. libsndfile shortens the data of a WAV or AIFF
// file to what is really there and keeps the header's figure only in its log ("data :
// 44100 (should be 16000)").
int64_t framesClaimedByHeader(SNDFILE* file, const SF_INFO& info)
{
    char log[8192] = {};
    // The buffer starts zeroed, so the log stays terminated when it fills it.
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    int bytes = 0;
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        bytes = 1;
        break;
    case SF_FORMAT_PCM_16:
        bytes = 2;
        break;
    case SF_FORMAT_PCM_24:
        bytes = 3;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        bytes = 4;
        break;
    case SF_FORMAT_DOUBLE:
        bytes = 8;
        break;
    // Compressed and other subtypes have no fixed sample size, so libsndfile's count is kept.
    default:
        return info.frames;
    }
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        long long claimed = 0;
        long long real = 0;
        const bool aiff = line.rfind("SSND :", 0) == 0;
        // Only a header claiming more than is there counts. An AIFF SSND size includes 8 bytes of
        // offset and block-size fields, which are removed. E.g. "data : 44100 (should be 16000)"
        // in 16-bit stereo claims 44100 / (2 × 2) = 11025 frames; a smaller figure than
        // libsndfile's own is never returned.
        if ((aiff || line.rfind("data :", 0) == 0)
            && std::sscanf(line.c_str() + 6, " %lld (should be %lld)", &claimed, &real) == 2 && claimed > real)
            return std::max<int64_t>(info.frames, (claimed - (aiff ? 8 : 0)) / (bytes * info.channels));
    }
    return info.frames;
}

class Renderer
{
public:
    Renderer(const RenderOptions& options, RenderIo& io) : options(options), io(io) {}

    int run();

private:
    struct Job
    {
        std::string input; // empty: the demo
        std::string output; // empty: chosen from the input in --out-dir
    };

    // --quiet silences the progress and the report, not the failures.
    bool say() const { return !options.quiet; }
    void fail(const std::string& message) { io.log << "tessaro-render: " << message << "\n"; }

    // One file's render, handed from step to step.
    struct Pass
    {
        bool demo = false;
        std::string in;
        // The input, with the real cause of any refusal. The descriptor outlives the sound
        // file that reads it.
        struct Descriptor
        {
            int fd = -1;
            ~Descriptor()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } inputFd;
        // Members are destroyed in reverse order, so this file closes before the descriptor
        // declared above it.
        SndFile input;
        SF_INFO inInfo{};
        double sampleRate = 0.0;
        int fileChannels = 0;
        // 2 for a mono file unless --mono was given; the plug-in and the output both use this
        // count.
        int outChannels = 0;
        std::string output;
        int sfFormat = 0;

        std::unique_ptr<TessaroHost::PluginInstance> instance;
        // The frames libsndfile or the demo says there are; headerFrames can be larger for a
        // damaged header.
        int64_t claimedFrames = 0;
        int64_t headerFrames = 0;
        // False for an unseekable input such as a pipe: the render then runs until the input ends
        // and shows no progress.
        bool knownLength = false;
        std::vector<float> demoSamples;
        OutputFile out;

        std::vector<float> interleaved;
        std::vector<std::vector<float>> inBuffers;
        std::vector<std::vector<float>> outBuffers;
        // For a mono file both entries point at the same buffer.
        float* inPointers[2] = {};
        float* outPointers[2] = {};
        std::vector<float> rendered;

        // What has been read and written.
        int64_t done = 0;
        int64_t lastLoud = -1; // last frame of the output at or above the quiet level
        double peak = 0.0;
        double sumSquares = 0.0;
        // Stream and tail together, the frames the report and RMS use.
        int64_t writtenFrames = 0;
        int64_t tailFrames = 0;
        std::string error;
    };

    bool setUp(TessaroHost::PluginInstance& instance, double sampleRate, int channels, bool demo, std::string& error);
    bool listAndSave();
    bool renderJob(const Job& job);

    // The steps of renderJob, in order; each reports its own failure.
    bool openInput(Pass& pass);
    bool chooseOutput(const Job& job, Pass& pass);
    bool startInstance(Pass& pass);
    bool preRoll(Pass& pass);
    bool stream(Pass& pass);
    bool renderTail(Pass& pass);
    bool commit(Pass& pass);
    void report(const Pass& pass);

    // One block through the plug-in into pass.rendered.
    bool process(Pass& pass, int32_t frames);
    // Appends frames to the output, counting what is written.
    bool emit(Pass& pass, const float* samples, int64_t frames);
    // Moves pass.lastLoud past the rendered frames at or above the quiet level.
    void track(Pass& pass, int64_t firstFrame, int32_t frames);

    // Held by reference: the options passed in must outlive the Renderer.
    const RenderOptions& options;
    RenderIo& io;
    // Empty when no --preset was given; every instance set up then starts from its defaults.
    std::vector<uint8_t> presetState;
    std::unique_ptr<TessaroHost::PluginModule> module;
    TessaroHost::HostApplication host{"tessaro-render"};
    std::string bundle;
    std::set<std::pair<dev_t, ino_t>> written; // outputs of this run, so a batch never overwrites its own
};

// A fresh instance with the preset and every --set applied, as a host restoring a project
// and then automating would leave it.
bool Renderer::setUp(TessaroHost::PluginInstance& instance, double sampleRate, int channels, bool demo,
                     std::string& error)
{
    TessaroHost::InstanceOptions setup;
    setup.sampleRate = sampleRate;
    setup.maxBlockSize = options.block;
    setup.inputChannels = channels;
    setup.outputChannels = channels;
    // The bundle path is added to the instance's own error, so the message names which plug-in
    // failed.
    if (!instance.create(error) || !instance.prepare(setup, error))
    {
        error = "the plug-in at " + bundle + " failed: " + error;
        return false;
    }
    if (!presetState.empty())
    {
        // Only the processor's refusal fails the setup; the controller's result is not checked.
        if (instance.setProcessorState(presetState) != Steinberg::kResultOk)
        {
            error = "the plug-in refused the settings of " + options.preset;
            return false;
        }
        instance.setControllerComponentState(presetState);
    }
    // A demo with neither preset nor --set gets reverb in slot 1 and delay in slot 2, so it is not
    // played dry.
    if (demo && options.settings.empty() && presetState.empty())
    {
        instance.queueParameter(kFx1Id, effectValue(kReverb));
        instance.queueParameter(kFx1Id + 1, effectValue(kDelay));
    }
    for (const auto& text : options.settings)
    {
        int32_t id = 0;
        double value = 0.0;
        // Names are resolved against this instance's controller, after the preset. The "--set"
        // prefix of the error is what run uses to choose exit code 2.
        if (!resolveSetting(*instance.controller(), text, id, value, error))
        {
            error = "--set " + text + ": " + error;
            return false;
        }
        instance.queueParameter(static_cast<Steinberg::Vst::ParamID>(id), value);
    }
    // The tempo is set before the flush, with the queued parameters.
    instance.setTempo(options.tempo);
    // Queued changes reach the processor now, so its state and the chain report are those
    // the render will use.
    instance.flushParameters();
    return true;
}

bool Renderer::listAndSave()
{
    // Set up as for the demo but stereo and without its default effects, so the list and the saved
    // state show exactly the preset and the --set values.
    TessaroHost::PluginInstance instance(*module, host);
    std::string error;
    if (!setUp(instance, kDemoSampleRate, 2, false, error))
    {
        fail(error);
        return false;
    }
    if (options.list)
    {
        for (const auto& p : describeParameters(*instance.controller()))
        {
            char head[80];
            // The head is cut at 79 characters; titles are padded to 16.
            std::snprintf(head, sizeof head, "%4d  %-16s %.4f  ", p.id, p.title.c_str(), p.value);
            io.out << head << p.display;
            if (!p.entries.empty())
            {
                io.out << "  [";
                for (size_t i = 0; i < p.entries.size(); ++i)
                    io.out << (i ? " | " : "") << p.entries[i].name;
                io.out << "]";
            }
            io.out << "\n";
        }
    }
    if (!options.savePreset.empty())
    {
        std::vector<uint8_t> state;
        const std::string path = options.savePreset;
        if (!instance.getProcessorState(state))
        {
            fail("the plug-in gave no settings to save");
            return false;
        }
        // An existing file is refused without --force, but only after the plug-in has produced its
        // state.
        if (!options.force && ::access(path.c_str(), F_OK) == 0)
        {
            fail(path + " exists; add --force (-f) to replace it");
            return false;
        }
        // errno is cleared so that only a cause set by the write itself is reported.
        errno = 0;
        if (!writeVST3PresetFile(path, std::string(state.begin(), state.end())))
        {
            fail("cannot write the preset " + path + (errno ? std::string(": ") + std::strerror(errno) : ""));
            return false;
        }
        if (say())
            io.log << "tessaro-render: saved the settings as " << path << "\n";
    }
    return true;
}

int Renderer::run()
{
    std::string error;
    if (options.listPresets)
    {
        // The folder ends in '/', so each path's remainder starts with its category, e.g.
        // "Category/Name…", whose first part is the group heading.
        const std::string folder = resolvePlugin(options) + "/Contents/Resources/Presets/";
        std::string category;
        for (const std::string& path : factoryPresetFiles(resolvePlugin(options)))
        {
            const std::string relative = path.substr(folder.size());
            const std::string group = relative.substr(0, relative.find('/'));
            if (group != category)
                io.out << (category.empty() ? "" : "\n") << (category = group) << "\n";
            io.out << "  " << getBaseName(path) << "\n";
        }
        // Listing presets alone exits here; with files, --list or --save-preset the run goes on.
        if (options.files.empty() && !options.list && options.savePreset.empty())
            return 0;
    }
    if (!options.preset.empty())
    {
        const std::string path = presetPath(options.preset, resolvePlugin(options));
        struct stat info{};
        if (::stat(path.c_str(), &info) != 0)
        {
            fail("no preset file or factory preset is named \"" + options.preset
                 + "\" (tessaro-render --list-presets shows the factory presets)");
            return 1;
        }
        if (!loadPresetComponentState(path, presetState, error))
        {
            fail(error);
            return 1;
        }
    }

    // What is to be rendered, and where; what can be refused without the plug-in is.
    std::vector<Job> jobs;
    // With --out-dir every named file is an input and its output name is chosen later.
    if (!options.outDir.empty())
    {
        struct stat info{};
        if (::stat(options.outDir.c_str(), &info) != 0)
        {
            fail("--out-dir " + options.outDir + ": " + std::strerror(errno));
            return 1;
        }
        if (!S_ISDIR(info.st_mode))
        {
            fail("--out-dir " + options.outDir + ": not a folder");
            return 1;
        }
        for (const auto& input : options.files)
            jobs.push_back({input, {}});
    }
    else if (options.files.size() == 2)
    {
        jobs.push_back({options.files[0], options.files[1]});
    }
    else if (options.files.size() == 1)
    {
        const std::string& output = options.files[0];
        struct stat info{};
        if (output != "-" && ::stat(output.c_str(), &info) == 0 && !options.force)
        {
            fail(output + " exists. With one file name, tessaro-render renders its built-in demo into that file; "
                          "to render " + output + ", name an output too (tessaro-render " + output
                 + " OUT.wav), or add --force (-f) to replace it with the demo");
            return 1;
        }
        jobs.push_back({{}, output});
    }

    // The module is loaded only after the checks that need no plug-in have passed.
    bundle = resolvePlugin(options);
    module = TessaroHost::PluginModule::load(bundle, error);
    if (!module)
    {
        fail(error);
        return 1;
    }

    // Names and values are checked once, before any file is touched.
    {
        // The probe is destroyed at the end of this block; only its verdict on the preset and the
        // --set values is kept. --set errors exit 2, like argument errors; others exit 1.
        TessaroHost::PluginInstance probe(*module, host);
        if (!setUp(probe, kDemoSampleRate, 2, false, error))
        {
            fail(error);
            return error.rfind("--set", 0) == 0 ? 2 : 1;
        }
    }
    if ((options.list || !options.savePreset.empty()) && !listAndSave())
        return 1;

    // Every job is attempted even after one fails; the count is reported only for a batch.
    int failed = 0;
    for (const auto& job : jobs)
        if (!renderJob(job))
            ++failed;
    if (failed && jobs.size() > 1)
        fail(std::to_string(failed) + " of " + std::to_string(jobs.size()) + " files failed");
    return failed ? 1 : 0;
}

bool Renderer::renderJob(const Job& job)
{
    Pass pass;
    pass.demo = job.input.empty();
    pass.in = job.input;
    // The steps run in order and stop at the first failure, each having reported its own; report
    // runs only after a complete render.
    if (!openInput(pass) || !chooseOutput(job, pass) || !startInstance(pass) || !preRoll(pass) || !stream(pass)
        || !renderTail(pass) || !commit(pass))
        return false;
    report(pass);
    return true;
}

bool Renderer::openInput(Pass& pass)
{
    const std::string& in = pass.in;
    if (!pass.demo)
    {
        if (in == "-")
        {
            // SF_FALSE leaves the descriptor open when the sound file closes, as it does for the
            // file case below.
            pass.input.reset(sf_open_fd(io.stdinFd, SFM_READ, &pass.inInfo, SF_FALSE));
            if (!pass.input)
            {
                fail("cannot read standard input: not a sound file in a format libsndfile reads ("
                     + std::string(sf_strerror(nullptr)) + ")");
                return false;
            }
        }
        else
        {
            // Checking the path first gives a precise reason (missing, folder, empty) where
            // libsndfile would only say it cannot read the file.
            struct stat info{};
            if (::stat(in.c_str(), &info) != 0)
            {
                fail("cannot read " + in + ": " + std::strerror(errno));
                return false;
            }
            if (S_ISDIR(info.st_mode))
            {
                fail("cannot read " + in + ": it is a folder");
                return false;
            }
            if (S_ISREG(info.st_mode) && info.st_size == 0)
            {
                fail("cannot read " + in + ": the file is empty");
                return false;
            }
            pass.inputFd.fd = ::open(in.c_str(), O_RDONLY);
            if (pass.inputFd.fd < 0)
            {
                fail("cannot read " + in + ": " + std::strerror(errno));
                return false;
            }
            pass.input.reset(sf_open_fd(pass.inputFd.fd, SFM_READ, &pass.inInfo, SF_FALSE));
            if (!pass.input)
            {
                fail("cannot read " + in + ": not a sound file in a format libsndfile reads ("
                     + sf_strerror(nullptr) + ")");
                return false;
            }
        }
        // Only 1 or 2 channels and rates from 8000 to 384000 Hz are accepted.
        if (pass.inInfo.channels < 1 || pass.inInfo.channels > 2)
        {
            fail(shown(in) + " has " + std::to_string(pass.inInfo.channels)
                 + " channels; only mono and stereo files can be rendered");
            return false;
        }
        if (pass.inInfo.samplerate < 8000 || pass.inInfo.samplerate > 384000)
        {
            fail(shown(in) + " has an unsupported sample rate of " + std::to_string(pass.inInfo.samplerate) + " Hz");
            return false;
        }
    }
    // The demo is stereo at 48000 Hz.
    pass.sampleRate = pass.demo ? kDemoSampleRate : pass.inInfo.samplerate;
    pass.fileChannels = pass.demo ? 2 : pass.inInfo.channels;
    // A host feeds a mono track to both inputs of a stereo plug-in; the one-channel
    // arrangement is a different sound (one side of a stereo reverb, for one).
    pass.outChannels = pass.fileChannels == 1 && !options.mono ? 2 : pass.fileChannels;
    return true;
}

// The output: its format, its name, and whether it may be written at all.
bool Renderer::chooseOutput(const Job& job, Pass& pass)
{
    const std::string& in = pass.in;
    std::string& output = pass.output;
    std::string error;
    output = job.output;
    if (output.empty())
    {
        // With no output name, the format comes from the input's format and the format options
        // alone.
        if (!chooseOutputFormat({}, pass.inInfo.format, options.format, options.bits, pass.sfFormat, error))
        {
            fail(in + ": " + error);
            return false;
        }
        std::string stem = baseName(in);
        const size_t dot = stem.find_last_of('.');
        // "take.1.wav" gives the stem "take.1" and the extension "wav"; a leading dot, as in
        // ".wav", counts as no extension and the stem stays whole.
        const std::string inputExtension = dot == std::string::npos || dot == 0 ? std::string() : stem.substr(dot + 1);
        if (dot != std::string::npos && dot > 0)
            stem.resize(dot);
        // When the chosen format keeps the input's container, the output reuses the input's own
        // extension text.
        const bool sameContainer = containerOfPath(in) == extensionOfFormat(pass.sfFormat);
        // --out-dir is non-empty here, since only --out-dir jobs arrive with no output name.
        output = options.outDir + (options.outDir.back() == '/' ? "" : "/") + stem + "."
                 + (sameContainer ? inputExtension : extensionOfFormat(pass.sfFormat));
    }
    else if (!chooseOutputFormat(output, pass.demo ? 0 : pass.inInfo.format, options.format, options.bits,
                                 pass.sfFormat, error))
    {
        fail(error);
        return false;
    }
    if (output != "-")
    {
        struct stat target{};
        if (::stat(output.c_str(), &target) == 0)
        {
            struct stat source{};
            // Device and inode catch the same file under another spelling or through a hard link.
            if (!pass.demo && in != "-" && ::stat(in.c_str(), &source) == 0 && source.st_dev == target.st_dev
                && source.st_ino == target.st_ino)
            {
                fail(output + " is the input file " + in + "; choose another output name");
                return false;
            }
            if (S_ISDIR(target.st_mode))
            {
                fail("cannot write " + output + ": it is a folder");
                return false;
            }
            // Checked before --force, so --force cannot replace an output this run has already
            // written.
            if (written.count({target.st_dev, target.st_ino}))
            {
                fail(output + " was written by this run for another input; not replaced");
                return false;
            }
            if (!options.force)
            {
                fail(output + " exists; add --force (-f) to replace it");
                return false;
            }
        }
    }
    return true;
}

// The instance set up for this file, what will be rendered told, the output started and
// the buffers made.
bool Renderer::startInstance(Pass& pass)
{
    const double sampleRate = pass.sampleRate;
    pass.instance = std::make_unique<TessaroHost::PluginInstance>(*module, host);
    if (!setUp(*pass.instance, sampleRate, pass.outChannels, pass.demo, pass.error))
    {
        fail(pass.error);
        return false;
    }

    // 8 s at 48000 Hz gives the demo 384000 frames.
    pass.claimedFrames = pass.demo ? static_cast<int64_t>(kDemoSeconds * sampleRate) : pass.inInfo.frames;
    // Only a seekable file input has a header worth re-reading for its claimed length.
    pass.headerFrames = pass.demo || !pass.inInfo.seekable ? pass.claimedFrames
                                                           : framesClaimedByHeader(pass.input.get(), pass.inInfo);
    pass.knownLength = pass.demo || (pass.inInfo.seekable && pass.claimedFrames >= 0);
    if (pass.demo)
        pass.demoSamples = makeDemo(sampleRate, options.tempo, pass.claimedFrames);

    if (say())
    {
        // The chain is read from the processor state after the flush, so it shows the preset, the
        // --set values and the demo defaults together; a non-zero bypass value of a used slot
        // prints "(on)".
        std::vector<uint8_t> state;
        pass.instance->getProcessorState(state);
        const EngineState parsed = parseEngineChunk(state.data(), state.size());
        std::ostringstream chain;
        for (int slot = 0; slot < 4; ++slot)
        {
            const int effect = effectIndexFromValue(parsed.values[kFx1Id + slot]);
            chain << (slot ? ", " : "") << slot + 1 << " " << effectName(effect);
            if (effect != kNoFx)
                chain << (parsed.values[kFx1Bypass + slot] != 0.0 ? " (on)" : " (off)");
        }
        io.log << "tessaro-render: " << (pass.demo ? std::string("demo") : shown(pass.in)) << " -> "
               << shown(pass.output) << "\n"
               << "  chain: " << chain.str() << "\n"
               << "  preset: " << (parsed.hasName && parsed.nameLength ? parsed.nameString() : "Default")
               << "; tempo " << options.tempo << " BPM; rate " << sampleRate << " Hz; length "
               << (pass.knownLength
                       ? seconds(pass.claimedFrames, sampleRate) + " (" + std::to_string(pass.claimedFrames) + " frames)"
                       : std::string("until the input ends"))
               << "\n  output: " << formatDescription(pass.sfFormat, pass.outChannels) << "; pre-roll "
               << options.prerollMs << " ms; tail "
               << (options.tailAuto ? std::string("auto") : seconds(static_cast<int64_t>(options.tailSeconds * 1000),
                                                                     1000.0))
               << "\n";
    }

    // The output is opened only after the report line, and after every check that can refuse the
    // job.
    if (!pass.out.open(pass.output, options.force, pass.sfFormat, pass.outChannels, static_cast<int>(sampleRate),
                       io.stdoutFd, pass.error))
    {
        fail(pass.error);
        return false;
    }

    const int block = options.block;
    // Input buffers are always two channels of one block each.
    pass.interleaved.assign(static_cast<size_t>(block) * 2, 0.0f);
    pass.inBuffers.assign(2, std::vector<float>(block, 0.0f));
    pass.outBuffers.assign(2, std::vector<float>(block, 0.0f));
    pass.inPointers[0] = pass.inBuffers[0].data();
    // A mono file fills only buffer 0, so both plug-in inputs see the same signal.
    pass.inPointers[1] = pass.inBuffers[pass.fileChannels == 1 ? 0 : 1].data();
    pass.outPointers[0] = pass.outBuffers[0].data();
    pass.outPointers[1] = pass.outBuffers[1].data();
    // Interleaved at the output's channel count, holding at most one block.
    pass.rendered.assign(static_cast<size_t>(block) * pass.outChannels, 0.0f);
    return true;
}

bool Renderer::process(Pass& pass, int32_t frames)
{
    if (pass.instance->processBlock(pass.inPointers, pass.outPointers, frames) != Steinberg::kResultOk)
    {
        pass.error = "the plug-in failed to process a block";
        return false;
    }
    // Interleaves the plug-in's first outChannels output channels into rendered: frame i, channel
    // c lands at i × outChannels + c.
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < pass.outChannels; ++c)
            pass.rendered[static_cast<size_t>(i) * pass.outChannels + c] = pass.outBuffers[c][i];
    return true;
}

bool Renderer::emit(Pass& pass, const float* samples, int64_t frames)
{
    // Peak and sum of squares cover every written sample, the tail included.
    for (int64_t i = 0; i < frames * pass.outChannels; ++i)
    {
        const double v = samples[i];
        pass.peak = std::max(pass.peak, std::fabs(v));
        pass.sumSquares += v * v;
    }
    pass.writtenFrames += frames;
    return pass.out.write(samples, frames, pass.error);
}

void Renderer::track(Pass& pass, int64_t firstFrame, int32_t frames)
{
    // Recomputed on each call: 10^(−90/20) ≈ 3.16e-5.
    const double quiet = std::pow(10.0, kQuietDbfs / 20.0);
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < pass.outChannels; ++c)
            if (std::fabs(pass.rendered[static_cast<size_t>(i) * pass.outChannels + c]) >= quiet)
            {
                pass.lastLoud = firstFrame + i;
                // The break leaves only the channel loop; frames are scanned in order, so lastLoud
                // ends at the block's last frame with any audible channel.
                break;
            }
}

// A host processes silence from activation on, with the transport stopped at the start of
// the song, so every smoother has settled when the first sample arrives.
bool Renderer::preRoll(Pass& pass)
{
    auto& instance = *pass.instance;
    auto& context = instance.context();
    // With the transport stopped, position is put back to zero before every block, so the
    // plug-in's time stays at the song's start. E.g. 100 ms at 48000 Hz is 4800 frames in blocks
    // of at most options.block. Nothing rendered here is written out.
    instance.setPlaying(false);
    int64_t preroll = static_cast<int64_t>(std::llround(options.prerollMs * 0.001 * pass.sampleRate));
    while (preroll > 0)
    {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(options.block, preroll));
        context.projectTimeSamples = 0;
        context.projectTimeMusic = 0.0;
        context.barPositionMusic = 0.0;
        if (!process(pass, n))
        {
            fail(pass.error);
            return false;
        }
        preroll -= n;
    }
    // Reset once more, so playback starts exactly at zero when the transport starts.
    context.projectTimeSamples = 0;
    context.projectTimeMusic = 0.0;
    context.barPositionMusic = 0.0;
    instance.setPlaying(true);
    return true;
}

// The input (or the demo) through the plug-in into the output, block by block.
bool Renderer::stream(Pass& pass)
{
    const int block = options.block;
    // Progress shows only for a known length over ten seconds, and only when the log is a
    // terminal-style progress sink and --quiet is off.
    const bool showProgress = io.progress && say() && pass.knownLength && pass.claimedFrames > 10.0 * pass.sampleRate;
    int lastTenth = -1;
    for (;;)
    {
        int64_t frames = 0;
        if (pass.input)
        {
            // Up to one block; 0 at the end of the file or on a read error ends the loop.
            frames = sf_readf_float(pass.input.get(), pass.interleaved.data(), block);
        }
        else
        {
            // The demo is copied block by block from the buffer made in startInstance until
            // claimedFrames.
            frames = std::min<int64_t>(block, pass.claimedFrames - pass.done);
            if (frames > 0)
                std::memcpy(pass.interleaved.data(), pass.demoSamples.data() + pass.done * 2,
                            static_cast<size_t>(frames) * 2 * sizeof(float));
        }
        if (frames <= 0)
            break;
        // Splits the interleaved block into per-channel input buffers; for a mono file only buffer
        // 0 is written.
        for (int64_t i = 0; i < frames; ++i)
            for (int c = 0; c < pass.fileChannels; ++c)
                pass.inBuffers[c][i] = pass.interleaved[i * pass.fileChannels + c];
        if (!process(pass, static_cast<int32_t>(frames)))
        {
            fail(pass.error);
            return false;
        }
        // Tracked with the absolute frame number, which renderTail compares against pass.done.
        track(pass, pass.done, static_cast<int32_t>(frames));
        if (!emit(pass, pass.rendered.data(), frames))
        {
            fail(pass.error);
            return false;
        }
        pass.done += frames;
        if (showProgress)
        {
            // E.g. 250000 of 1000000 frames gives tenth 2 and "20%"; the cap at 100 covers a file
            // longer than its claim.
            const int tenth = static_cast<int>(pass.done * 10 / pass.claimedFrames);
            if (tenth != lastTenth)
            {
                io.log << "\rtessaro-render: " << std::min(tenth * 10, 100) << "%" << std::flush;
                lastTenth = tenth;
            }
        }
    }
    if (showProgress)
        io.log << "\n";
    // A seekable file that ran out before its header's count is rendered as far as it goes, with a
    // warning.
    if (say() && pass.input && pass.inInfo.seekable && pass.done < pass.headerFrames)
        io.log << "tessaro-render: warning: " << pass.in << " is shorter than its header says: " << pass.done
               << " frames read of " << pass.headerFrames << " claimed; rendered what was there\n";
    return true;
}

// Silence in, the effects' decay out.
bool Renderer::renderTail(Pass& pass)
{
    const int block = options.block;
    const double sampleRate = pass.sampleRate;
    // From here the plug-in hears only silence.
    for (auto& channel : pass.inBuffers)
        std::fill(channel.begin(), channel.end(), 0.0f);
    if (!options.tailAuto)
    {
        // A fixed tail is written in full, e.g. 2 s at 48000 Hz is 96000 frames, however quiet it
        // is.
        int64_t remaining = static_cast<int64_t>(std::llround(options.tailSeconds * sampleRate));
        while (remaining > 0)
        {
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(block, remaining));
            if (!process(pass, n) || !emit(pass, pass.rendered.data(), n))
            {
                fail(pass.error);
                return false;
            }
            remaining -= n;
            pass.tailFrames += n;
        }
        return true;
    }
    // The file ends 200 ms after the last audible frame. Deciding which frame is the
    // last takes longer: an echo may follow a silent gap as long as the longest delay
    // (four seconds, or a bar at a slow tempo), so the render listens that long before
    // it stops.
    const int64_t hold = static_cast<int64_t>(std::llround(kQuietSeconds * sampleRate));
    // Four seconds or one four-beat bar, whichever is longer, plus 200 ms: at 120 BPM a bar is 2
    // s, giving 4.2 s; at 40 BPM a bar is 6 s, giving 6.2 s.
    const double listenSeconds = std::max(kLongestEchoGapSeconds, 4.0 * 60.0 / options.tempo) + kQuietSeconds;
    const int64_t listen = static_cast<int64_t>(std::llround(listenSeconds * sampleRate));
    const int64_t longest = static_cast<int64_t>(kLongestAutoTailSeconds * sampleRate);
    std::vector<float> tail;
    int64_t tailRendered = 0;
    // The frame last rendered is pass.done + tailRendered − 1; rendering goes on while it is less
    // than `listen` past the last audible frame and under the 30 s cap. If nothing was ever
    // audible, no tail is rendered.
    while (pass.lastLoud >= 0 && pass.done + tailRendered - 1 - pass.lastLoud < listen && tailRendered < longest)
    {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(block, longest - tailRendered));
        if (!process(pass, n))
        {
            fail(pass.error);
            return false;
        }
        track(pass, pass.done + tailRendered, n);
        // The tail is buffered instead of written, so the quiet after the last audible frame can
        // be cut.
        tail.insert(tail.end(), pass.rendered.begin(), pass.rendered.begin() + static_cast<size_t>(n) * pass.outChannels);
        tailRendered += n;
    }
    // Keeps frames up to 200 ms past the last audible one. E.g. done 480000, lastLoud 490000, hold
    // 9600 give 490000 + 1 + 9600 − 480000 = 19601 frames, clamped to what was rendered; an input
    // ending long silent keeps none.
    const int64_t keep =
        pass.lastLoud < 0 ? 0 : std::clamp<int64_t>(pass.lastLoud + 1 + hold - pass.done, 0, tailRendered);
    if (keep > 0 && !emit(pass, tail.data(), keep))
    {
        fail(pass.error);
        return false;
    }
    pass.tailFrames = keep;
    return true;
}

bool Renderer::commit(Pass& pass)
{
    if (!pass.out.commit(pass.error))
    {
        fail(pass.error);
        return false;
    }
    if (pass.output != "-")
    {
        struct stat result{};
        // The identity is taken after commit, so it is that of the file finally in place.
        if (::stat(pass.output.c_str(), &result) == 0)
            written.insert({result.st_dev, result.st_ino});
    }
    return true;
}

void Renderer::report(const Pass& pass)
{
    if (!say())
        return;
    // RMS over every written sample, in both channels, the tail included.
    const double rms = pass.writtenFrames > 0
                           ? std::sqrt(pass.sumSquares / static_cast<double>(pass.writtenFrames * pass.outChannels))
                           : 0.0;
    io.log << "  wrote " << shown(pass.output) << ": " << seconds(pass.writtenFrames, pass.sampleRate) << " ("
           << pass.writtenFrames << " frames, tail " << seconds(pass.tailFrames, pass.sampleRate) << "); peak "
           << dbfs(pass.peak) << ", RMS " << dbfs(rms) << ", " << pass.out.clippedSamples() << " samples clipped\n";
}

} // namespace

int runRender(const std::vector<std::string>& arguments, RenderIo& io)
{
    const ParsedArguments parsed = parseRenderArguments(arguments);
    // Help and version are answered before any parse error. Exit codes are 0, 2 for bad arguments,
    // and otherwise what run returns.
    if (parsed.help)
    {
        io.out << renderHelp();
        return 0;
    }
    if (parsed.version)
    {
        io.out << "tessaro-render " << TESSARO_VERSION_STRING << "\nLicence " << TESSARO_LICENSE << "\n";
        return 0;
    }
    if (!parsed.ok)
    {
        io.log << "tessaro-render: " << parsed.error << "\nRun tessaro-render --help for the options.\n";
        return 2;
    }
    Renderer renderer(parsed.options, io);
    return renderer.run();
}

int runRender(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& log)
{
    // The remaining RenderIo members keep their own defaults.
    RenderIo io{out, log};
    return runRender(arguments, io);
}
