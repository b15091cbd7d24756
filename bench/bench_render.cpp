// tessaro-render's speed, whole: a 60 s stereo 48 kHz float WAV read, pre-rolled and
// rendered through the real bundle with the four costliest effects chained, and written
// as float WAV. Reported as a multiple of real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bundle_bench_support.h"
#include "tools/host/plugin_host.h"
#include "tools/render.h"

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 60;

// A temporary home (the plug-in writes its settings folder there) holding the input and
// the output; removed when the program ends.
struct Folder
{
    std::string path;
    ~Folder()
    {
        if (path.rfind("/tmp/tessaro-bench-", 0) == 0)
            [[maybe_unused]] int ignored = std::system(("rm -rf '" + path + "'").c_str());
    }
};

const std::string& folder()
{
    static const Folder made{[] {
        char pattern[] = "/tmp/tessaro-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string dir = made ? made : "/tmp";
        setenv("HOME", dir.c_str(), 1);
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open((dir + "/in.wav").c_str(), SFM_WRITE, &info);
        std::vector<float> second(2 * kRate);
        uint32_t noise = 1;
        for (int s = 0; s < kSeconds && file; ++s)
        {
            for (int i = 0; i < kRate; ++i)
            {
                const double t = s + static_cast<double>(i) / kRate;
                noise = noise * 1664525u + 1013904223u;
                const float hiss = 0.02f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
                second[2 * i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 110.0 * t)) + hiss;
                second[2 * i + 1] = static_cast<float>(0.2 * std::sin(2 * M_PI * 165.0 * t)) - hiss;
            }
            sf_writef_float(file, second.data(), kRate);
        }
        if (file)
            sf_close(file);
        return dir;
    }()};
    return made.path;
}

void BM_RenderFourCostliest(benchmark::State& state)
{
    const std::string in = folder() + "/in.wav";
    const std::string out = folder() + "/out.wav";
    const std::vector<std::string> arguments{in, out, "--force", "--quiet", "--tail", "0", "--plugin", bench::vst3BundlePath(),
                                             "--set", "fx1Id=4BAND-FUZZ", "--set", "fx2Id=DISTOFUZZ", "--set",
                                             "fx3Id=REVERB", "--set", "fx4Id=LP FILTER"};
    for (auto _ : state)
    {
        std::ostringstream out, log;
        if (runRender(arguments, out, log) != 0)
        {
            state.SkipWithError(log.str().c_str());
            break;
        }
    }
    // Seconds of audio per second of wall-clock time.
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderFourCostliest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

} // namespace

BENCHMARK_MAIN();
