#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/host/plugin_host.h"

// A long run of one instance through the test host, the way a project left open for hours
// treats it: every parameter automated at random, effects switched, the transport played,
// stopped, moved and looped at 20 to 300 BPM, the rate changed between 8 and 192 kHz,
// blocks of 1 to 8192 frames, state saved and restored, on noise at 0 dBFS and on silence.
namespace TessaroSoak {

struct Options
{
    double seconds = 60.0; // wall-clock length of the run
    uint32_t seed = 1;
    // Keeps the audio clock from running ahead of the wall clock, as a host's audio
    // device does; off, blocks follow each other as fast as they can be computed.
    bool realTime = false;
    // Length of the silence measured after a loud passage and again once it has settled.
    double probeSeconds = 2.0;
    // Progress lines (may be empty).
    std::function<void(const std::string&)> progress;
};

struct Figures
{
    double wallSeconds = 0.0;
    double audioSeconds = 0.0; // at the rates in use
    int64_t blocks = 0;
    int64_t parameterChanges = 0;
    int64_t stateRoundTrips = 0;
    int64_t rateChanges = 0;
    int64_t transportJumps = 0;
    int64_t nonFiniteSamples = 0;
    double peak = 0.0; // largest output magnitude, input never above 1
    double peakDb = -300.0;
    // Resident memory once the first minute (or a tenth of a shorter run) has passed, and
    // the largest value after that. The warm-up visits every rate at the largest block.
    int64_t rssAfterWarmUpKiB = 0;
    int64_t rssMaxLaterKiB = 0;
    int64_t rssGrowthKiB() const { return rssMaxLaterKiB > rssAfterWarmUpKiB ? rssMaxLaterKiB - rssAfterWarmUpKiB : 0; }
    // CPU per block of silence while a loud passage decays against the same silence once
    // settled; the worst and the median of all probes.
    int probes = 0;
    double worstSilenceRatio = 0.0;
    double medianSilenceRatio = 0.0;
    std::string failure; // empty unless the instance could not be set up
};

Figures run(TessaroHost::PluginModule& module, const Options& options);

// The figures as "key: value" lines.
std::string describe(const Figures& figures);

} // namespace TessaroSoak
