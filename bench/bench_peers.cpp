// Tessaro as a host sees it, next to the open-source LV2 plug-ins Debian ships for the same
// kinds of effect, in one run. Everything goes through lilv: Tessaro.lv2 from the build with
// each effect in slot 1 (the other slots at NO FX), all slots at NO FX and the four costliest
// effects chained; each peer in the table below with the settings given there. The same
// music-like stereo signal at -20 dBFS RMS, 48 kHz, blocks of 512 and 64, flush-to-zero,
// one Tessaro instance (a mono peer runs one instance per channel, so every figure is per
// stereo frame). A peer that is not installed, or needs a feature this host lacks, is
// skipped with the reason. scripts/install-peers.sh installs the peers; scripts/bench-peers.sh
// runs this and turns its JSON into the tables in BENCHMARKS.md and the charts in docs/.
//
// Also here, because a host pays for them too:
//   sweep/block/<effect>/<n>   cost against block size (1 to 4096) at 48 kHz
//   sweep/rate/<effect>/<hz>   cost against sample rate (44.1 to 192 kHz) at 512
//   switch/<effect>            the slowest block while the effect is switched into slot 1 at
//                              192 kHz with 64-sample blocks, audio running: CPU time of each
//                              block after the switch, the slowest of each round kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "bench/lv2_bench_support.h"

namespace {

constexpr const char* kTessaroUri = "urn:corvane:tessaro:1";
constexpr float kTempo = 128.0f;

// The four effects whose chain is the plug-in's heaviest load.
const char* const kCostliest[] = {"4BAND-FUZZ", "DISTOFUZZ", "REVERB", "LP FILTER"};

const char* const kEffects[] = {"REVERB",    "SYNTHVERB", "DISTOFUZZ", "RAGECLIP",  "4BAND-FUZZ", "BIT REDUCER",
                                "ST CHORUS", "OVERDRIVE", "FLANGER",   "DELAY",     "GATER",      "AUTOPAN",
                                "LP FILTER", "HP FILTER", "BP FILTER", "PHASER",    "VIBRATO",    "LOOPER"};

struct Setting
{
    const char* symbol;
    float value;
};

struct Peer
{
    const char* label;
    const char* uri;
    std::vector<Setting> settings;
};

// Kind of effect -> the Tessaro effects of that kind and the peers that do comparable work,
// with the settings that make them do it (wet, engaged, modulating) where their defaults
// would not.
struct Kind
{
    const char* name;
    std::vector<const char*> effects;
    std::vector<Peer> peers;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> table = {
        {"gain", {"NO FX"}, {{"lv2 example amp", "http://lv2plug.in/plugins/eg-amp", {}}}},
        {"reverb",
         {"REVERB", "SYNTHVERB"},
         {{"Calf Reverb", "http://calf.sourceforge.net/plugins/Reverb", {}},
          {"Guitarix stereo reverb (Freeverb)", "http://guitarix.sourceforge.net/plugins/gx_reverb_stereo#_reverb_stereo",
           {}},
          {"swh plate", "http://plugin.org.uk/swh-plugins/plate", {}},
          {"ZamVerb", "urn:zamaudio:ZamVerb", {}},
          {"Ardour a-reverb", "urn:ardour:a-reverb", {}},
          {"fomp reverb", "http://drobilla.net/plugins/fomp/reverb", {}}}},
        {"distortion",
         {"DISTOFUZZ", "4BAND-FUZZ", "OVERDRIVE"},
         {{"Calf Saturator", "http://calf.sourceforge.net/plugins/Saturator", {{"pre", 1.0f}, {"post", 1.0f}}},
          {"mda Overdrive", "http://drobilla.net/plugins/mda/Overdrive", {{"drive", 0.7f}}},
          {"swh fast overdrive", "http://plugin.org.uk/swh-plugins/foverdrive", {{"drive", 3.0f}}},
          {"swh valve", "http://plugin.org.uk/swh-plugins/valve", {{"q_p", 0.5f}, {"dist_p", 0.8f}}},
          {"Invada tube", "http://invadarecords.com/plugins/lv2/tube/stereo", {{"drive", 12.0f}}}}},
        {"clipper, limiter",
         {"RAGECLIP"},
         {{"swh hard limiter", "http://plugin.org.uk/swh-plugins/hardLimiter", {{"limit_db", -26.0f}}},
          {"mda Limiter", "http://drobilla.net/plugins/mda/Limiter", {{"thresh", 0.2f}}},
          {"Calf Limiter", "http://calf.sourceforge.net/plugins/Limiter", {{"limit", 0.0625f}}},
          {"x42 digital peak limiter", "http://gareus.org/oss/lv2/dpl#stereo", {{"threshold", -10.0f}}},
          {"LSP limiter", "http://lsp-plug.in/plugins/lv2/limiter_stereo", {{"th", 0.05f}}}}},
        {"bit crusher, decimator",
         {"BIT REDUCER"},
         {{"swh decimator", "http://plugin.org.uk/swh-plugins/decimator", {{"bits", 6.0f}, {"fs", 0.25f}}},
          {"mda Degrade", "http://drobilla.net/plugins/mda/Degrade", {}},
          {"Calf Crusher", "http://calf.sourceforge.net/plugins/Crusher", {}}}},
        {"chorus",
         {"ST CHORUS", "VIBRATO"},
         {{"Calf Multi Chorus", "http://calf.sourceforge.net/plugins/MultiChorus", {}},
          {"swh multivoice chorus", "http://plugin.org.uk/swh-plugins/multivoiceChorus", {}},
          {"fomp one-voice chorus", "http://drobilla.net/plugins/fomp/cs_chorus1", {}},
          {"Guitarix stereo chorus", "http://guitarix.sourceforge.net/plugins/gx_chorus_stereo#_chorus_stereo", {}},
          {"Guitarix tube vibrato", "http://guitarix.sourceforge.net/plugins/gxtubevibrato#tubevibrato", {}}}},
        {"flanger",
         {"FLANGER"},
         {{"Calf Flanger", "http://calf.sourceforge.net/plugins/Flanger", {}},
          {"swh flanger", "http://plugin.org.uk/swh-plugins/flanger", {}},
          {"Guitarix flanger", "http://guitarix.sourceforge.net/plugins/gx_flanger#_flanger", {}}}},
        {"phaser",
         {"PHASER"},
         {{"Calf Phaser", "http://calf.sourceforge.net/plugins/Phaser", {}},
          {"swh LFO phaser", "http://plugin.org.uk/swh-plugins/lfoPhaser", {}},
          {"fomp phaser with LFO", "http://drobilla.net/plugins/fomp/cs_phaser1_lfo", {}},
          {"Guitarix phaser", "http://guitarix.sourceforge.net/plugins/gx_phaser#_phaser", {}},
          {"Invada stereo phaser", "http://invadarecords.com/plugins/lv2/phaser/stereo", {}}}},
        {"auto-pan, tremolo",
         {"AUTOPAN", "GATER"},
         {{"Calf Pulsator (sine, autopan)", "http://calf.sourceforge.net/plugins/Pulsator", {}},
          {"Calf Pulsator (square, gate)", "http://calf.sourceforge.net/plugins/Pulsator",
           {{"mode", 1.0f}, {"offset_r", 0.0f}}},
          {"mda RoundPan", "http://drobilla.net/plugins/mda/RoundPan", {}},
          {"Guitarix tremolo", "http://guitarix.sourceforge.net/plugins/gx_tremolo#_tremolo", {}}}},
        {"delay",
         {"DELAY"},
         {{"Calf Vintage Delay", "http://calf.sourceforge.net/plugins/VintageDelay", {}},
          {"mda DubDelay", "http://drobilla.net/plugins/mda/DubDelay", {}},
          {"ZamDelay", "urn:zamaudio:ZamDelay", {}},
          {"Ardour a-delay", "urn:ardour:a-delay", {}},
          {"Guitarix stereo delay", "http://guitarix.sourceforge.net/plugins/gx_delay_stereo#_delay_stereo", {}},
          {"LSP slapback delay", "http://lsp-plug.in/plugins/lv2/slap_delay_stereo", {}},
          {"Invada delay munge", "http://invadarecords.com/plugins/lv2/delay/sum", {}}}},
        {"resonant, envelope filter",
         {"LP FILTER", "HP FILTER", "BP FILTER"},
         {{"Calf Envelope Filter", "http://calf.sourceforge.net/plugins/EnvelopeFilter", {}},
          {"Calf Filter", "http://calf.sourceforge.net/plugins/Filter", {}},
          {"fomp auto-wah", "http://drobilla.net/plugins/fomp/autowah", {{"mix", 1.0f}}},
          {"fomp Moog low-pass 4", "http://drobilla.net/plugins/fomp/mvclpf4", {}},
          {"swh state-variable filter", "http://plugin.org.uk/swh-plugins/svf",
           {{"filt_type", 1.0f}, {"filt_freq", 1200.0f}, {"filt_res", 0.5f}}},
          {"Invada low-pass", "http://invadarecords.com/plugins/lv2/filter/lpf/stereo", {}}}},
        {"repeater, looper",
         {"LOOPER"},
         {{"mda RePsycho!", "http://drobilla.net/plugins/mda/RePsycho", {{"thresh", 0.3f}}}}},
    };
    return table;
}

// Ten seconds of a music-like stereo signal at `rate`, scaled to -20 dBFS RMS: a detuned
// chord with harmonics, a pluck on every half second and a little noise, different per side.
struct MusicSignal
{
    explicit MusicSignal(double rate)
    {
        const size_t frames = static_cast<size_t>(rate * 10.0);
        left.resize(frames);
        right.resize(frames);
        const double notes[] = {110.0, 164.8, 220.0, 277.2, 329.6, 440.0};
        uint32_t seed = 12345u;
        double sum = 0.0;
        for (size_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const double pluck = std::exp(-5.0 * std::fmod(t, 0.5));
            double l = 0.0;
            double r = 0.0;
            for (double f : notes)
                for (int h = 1; h <= 5; ++h)
                {
                    l += std::sin(2.0 * M_PI * f * h * t) / (h * h);
                    r += std::sin(2.0 * M_PI * f * 1.003 * h * t + 0.7) / (h * h);
                }
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
            left[i] = static_cast<float>(pluck * l + 0.05 * noise);
            right[i] = static_cast<float>(pluck * r - 0.05 * noise);
            sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        }
        const double gain = 0.1 / std::sqrt(sum / (2.0 * static_cast<double>(frames)));
        for (size_t i = 0; i < frames; ++i)
        {
            left[i] = static_cast<float>(left[i] * gain);
            right[i] = static_cast<float>(right[i] * gain);
        }
    }

    std::vector<float> left, right;
};

const MusicSignal& musicAt(double rate)
{
    static std::vector<std::pair<double, std::unique_ptr<MusicSignal>>> made;
    for (const auto& [r, signal] : made)
        if (r == rate)
            return *signal;
    made.emplace_back(rate, std::make_unique<MusicSignal>(rate));
    return *made.back().second;
}

// Input and output blocks fed from the music, looping, as a host keeps feeding audio.
struct Stream
{
    Stream(double rate, int block)
        : signal(musicAt(rate)), block(block), inL(block), inR(block), outL(block), outR(block)
    {
    }

    void next()
    {
        if (position + static_cast<size_t>(block) > signal.left.size())
            position = 0;
        std::copy_n(signal.left.data() + position, block, inL.data());
        std::copy_n(signal.right.data() + position, block, inR.data());
        position += static_cast<size_t>(block);
    }

    double outputRms() const
    {
        double sum = 0.0;
        for (int i = 0; i < block; ++i)
            sum += static_cast<double>(outL[i]) * outL[i] + static_cast<double>(outR[i]) * outR[i];
        return std::sqrt(sum / (2.0 * block));
    }

    const MusicSignal& signal;
    int block;
    size_t position = 0;
    std::vector<float> inL, inR, outL, outR;
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
};

// One plug-in as the benchmark drives it: one instance with two outputs (a mono-input reverb
// takes the left channel), or one mono instance per side.
class Unit
{
public:
    Unit(const char* uri, double rate, int block, const std::vector<Setting>& settings)
    {
        instances.push_back(std::make_unique<bench::Lv2Instance>(uri, rate, block));
        if (!instances[0]->ok())
        {
            error = instances[0]->error;
            return;
        }
        if (!instances[0]->stereoOut())
            instances.push_back(std::make_unique<bench::Lv2Instance>(uri, rate, block));
        for (auto& instance : instances)
            for (const Setting& s : settings)
                if (!instance->set(s.symbol, s.value))
                    error = std::string("no port ") + s.symbol;
    }

    void connect(Stream& stream)
    {
        if (instances.size() == 1)
        {
            instances[0]->connect(stream.in, stream.out, 2);
            return;
        }
        float* left[2] = {stream.inL.data(), stream.outL.data()};
        float* right[2] = {stream.inR.data(), stream.outR.data()};
        instances[0]->connect(&left[0], &left[1], 1);
        instances[1]->connect(&right[0], &right[1], 1);
    }

    void run(int frames)
    {
        for (auto& instance : instances)
            instance->run(frames);
    }

    bench::Lv2Instance& first() { return *instances[0]; }
    bool mono() const { return instances.size() == 2; }

    std::string error;

private:
    std::vector<std::unique_ptr<bench::Lv2Instance>> instances;
};

// Tessaro.lv2 with `effects` in slots 1 onwards, the transport playing.
std::unique_ptr<Unit> tessaro(double rate, int block, const std::vector<std::string>& effects)
{
    auto unit = std::make_unique<Unit>(kTessaroUri, rate, block, std::vector<Setting>{});
    if (!unit->error.empty())
        return unit;
    for (size_t slot = 0; slot < effects.size(); ++slot)
    {
        const std::string symbol = "fx" + std::to_string(slot + 1) + "id";
        const float value = unit->first().scalePoint(symbol.c_str(), effects[slot].c_str());
        if (std::isnan(value))
            unit->error = "no effect " + effects[slot];
        else
            unit->first().set(symbol.c_str(), value);
    }
    unit->first().startTransport(kTempo);
    return unit;
}

// Times one unit block by block; reports ns per stereo frame and, measured after the timed
// loop, the output level (so a peer left silent or bypassed shows).
void timeUnit(benchmark::State& state, Unit& unit, Stream& stream)
{
    if (!unit.error.empty())
    {
        state.SkipWithError(unit.error.c_str());
        return;
    }
    _mm_setcsr(_mm_getcsr() | 0x8040);
    unit.connect(stream);
    // Past the first second, so every effect has settled into its steady work.
    const int warmBlocks = static_cast<int>(stream.signal.left.size() / 10 / static_cast<size_t>(stream.block)) + 1;
    for (int i = 0; i < warmBlocks; ++i)
    {
        stream.next();
        unit.run(stream.block);
    }
    for (auto _ : state)
    {
        stream.next();
        unit.run(stream.block);
        benchmark::DoNotOptimize(stream.outL.data());
        benchmark::DoNotOptimize(stream.outR.data());
    }
    bench::setFrameCounters(state, stream.block);
    double sum = 0.0;
    const int levelBlocks = 64;
    for (int i = 0; i < levelBlocks; ++i)
    {
        stream.next();
        unit.run(stream.block);
        const double rms = stream.outputRms();
        sum += rms * rms;
    }
    state.counters["out_dbfs"] = 10.0 * std::log10(sum / levelBlocks + 1e-30);
    state.counters["mono_pair"] = unit.mono() ? 1.0 : 0.0;
}

void registerWhole(const std::string& label, std::vector<std::string> effects, int block)
{
    benchmark::RegisterBenchmark(("whole/" + label + "/" + std::to_string(block)).c_str(),
                                 [effects, block](benchmark::State& state)
                                 {
                                     bench::useTemporaryHome();
                                     auto unit = tessaro(48000.0, block, effects);
                                     Stream stream(48000.0, block);
                                     timeUnit(state, *unit, stream);
                                 });
}

void registerPeer(const Kind& kind, const Peer& peer, int block)
{
    const std::string name = std::string("peer/") + kind.name + "/" + peer.label + "/" + std::to_string(block);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&peer, block](benchmark::State& state)
                                 {
                                     Unit unit(peer.uri, 48000.0, block, peer.settings);
                                     Stream stream(48000.0, block);
                                     timeUnit(state, unit, stream);
                                 });
}

void registerSweep(const std::string& effect, double rate, int block, const std::string& name)
{
    benchmark::RegisterBenchmark(name.c_str(),
                                 [effect, rate, block](benchmark::State& state)
                                 {
                                     bench::useTemporaryHome();
                                     auto unit = tessaro(rate, block, {effect});
                                     Stream stream(rate, block);
                                     timeUnit(state, *unit, stream);
                                 });
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Each round: slot 1 at NO FX for 100 ms of audio, then `effect` selected and every block
// timed for 100 ms (the switching fade and whatever the selection set off fall in the first
// half), then NO FX again. Reports, in milliseconds, the slowest block of the first half in
// the median round and in the worst round, the slowest of the second half in the median round
// (what the machine's noise alone gives with the effect running) and the median block.
void BM_SwitchWorstBlock(benchmark::State& state, const std::string& effect)
{
    constexpr double kRate = 192000.0;
    constexpr int kBlock = 64;
    bench::useTemporaryHome();
    auto unit = tessaro(kRate, kBlock, {});
    if (!unit->error.empty())
    {
        state.SkipWithError(unit->error.c_str());
        return;
    }
    _mm_setcsr(_mm_getcsr() | 0x8040);
    Stream stream(kRate, kBlock);
    unit->connect(stream);
    bench::Lv2Instance& plugin = unit->first();
    const float noFx = plugin.scalePoint("fx1id", "NO FX");
    const float selected = plugin.scalePoint("fx1id", effect.c_str());
    const int blocks = static_cast<int>(kRate * 0.1) / kBlock;
    std::vector<double> worst, steadyWorst, all;
    for (auto _ : state)
    {
        plugin.set("fx1id", noFx);
        for (int i = 0; i < blocks; ++i)
        {
            stream.next();
            unit->run(kBlock);
        }
        plugin.set("fx1id", selected);
        double slowest = 0.0;
        double steady = 0.0;
        for (int i = 0; i < blocks; ++i)
        {
            stream.next();
            const double start = threadSeconds();
            unit->run(kBlock);
            const double took = threadSeconds() - start;
            double& half = i < blocks / 2 ? slowest : steady;
            half = std::max(half, took);
            all.push_back(took);
        }
        worst.push_back(slowest);
        steadyWorst.push_back(steady);
        state.SetIterationTime(slowest);
    }
    const auto median = [](std::vector<double>& v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["worst_ms"] = 1e3 * median(worst);
    state.counters["worst_max_ms"] = 1e3 * worst.back();
    state.counters["steady_worst_ms"] = 1e3 * median(steadyWorst);
    state.counters["block_ms"] = 1e3 * median(all);
}

// The report reads the effects and which of them each kind holds from the context.
void describeKinds()
{
    const auto join = [](const auto& names)
    {
        std::string joined;
        for (const char* name : names)
            joined += (joined.empty() ? "" : ", ") + std::string(name);
        return joined;
    };
    benchmark::AddCustomContext("effects", join(kEffects));
    benchmark::AddCustomContext("costliest", join(kCostliest));
    for (const Kind& kind : kinds())
        benchmark::AddCustomContext(std::string("kind:") + kind.name, join(kind.effects));
}

void registerAll()
{
    describeKinds();
    for (int block : {512, 64})
    {
        registerWhole("NO FX", {}, block);
        for (const char* effect : kEffects)
            registerWhole(effect, {effect}, block);
        registerWhole("four costliest", {std::begin(kCostliest), std::end(kCostliest)}, block);
        for (const Kind& kind : kinds())
            for (const Peer& peer : kind.peers)
                registerPeer(kind, peer, block);
    }
    for (const char* effect : {"NO FX", "REVERB", "4BAND-FUZZ", "DELAY"})
    {
        for (int block = 1; block <= 4096; block *= 2)
            registerSweep(effect, 48000.0, block, std::string("sweep/block/") + effect + "/" + std::to_string(block));
        for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
            registerSweep(effect, rate, 512,
                          std::string("sweep/rate/") + effect + "/" + std::to_string(static_cast<int>(rate)));
    }
    for (const char* effect : kEffects)
        benchmark::RegisterBenchmark((std::string("switch/") + effect).c_str(), BM_SwitchWorstBlock,
                                     std::string(effect))
            ->UseManualTime()
            ->Iterations(25)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
