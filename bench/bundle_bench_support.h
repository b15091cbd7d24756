#pragma once

// Pieces the benchmarks that load the built bundles share: where the build folder is, a
// home the plug-in may write its settings folder into, and one steady stereo block.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/host/plugin_host.h"

namespace bench {

// The build folder: TESSARO_BUILD_DIR, or the parent of the folder this program runs from
// (benchmarks live in <build>/bench).
inline std::string buildDir()
{
    if (const char* dir = std::getenv("TESSARO_BUILD_DIR"))
        return dir;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.find_last_of('/'));
    return dir.substr(0, dir.find_last_of('/'));
}

inline std::string vst3BundlePath()
{
    if (std::getenv("TESSARO_BUILD_DIR"))
        return TessaroHost::defaultBundlePath();
    return buildDir() + "/Tessaro.vst3";
}

// Engine constructors create the settings folder: keep it out of the real home.
inline void useTemporaryHome()
{
    static bool done = false;
    if (done)
        return;
    char pattern[] = "/tmp/tessaro-bench-XXXXXX";
    if (const char* made = mkdtemp(pattern))
        setenv("HOME", made, 1);
    done = true;
}

// A quiet sine on both channels and room for the output, `frames` long.
struct SineBlock
{
    explicit SineBlock(int frames) : inL(frames), inR(frames), outL(frames), outR(frames)
    {
        for (int i = 0; i < frames; ++i)
            inL[i] = inR[i] = 0.25f * std::sin(0.03f * static_cast<float>(i));
    }
    std::vector<float> inL, inR, outL, outR;
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
};

// Items processed and the time per frame ("ns_per_frame") for `frames` per iteration.
inline void setFrameCounters(benchmark::State& state, int frames)
{
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace bench
