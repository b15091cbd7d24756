/*
 * Runs a soak test that drives one plug-in instance with seeded random work until the requested
 * wall time has passed. The work includes rate changes, state round trips, transport moves and
 * loops, parameter automation, noise or silence, and block sizes from 1 to 8192. A Runner first
 * visits every sample rate at the largest block size as a warm-up. After that it watches resident
 * memory, and it periodically probes how much more CPU silent blocks cost while effect tails
 * decay. The results are collected into Figures, which describe() formats as one "name: value"
 * line per figure.
 */
#include "tools/soak.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/parameters.h"

namespace TessaroSoak {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kMaxBlock = 8192;
constexpr double kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// The second field of /proc/self/statm is the count of resident pages. With 4096-byte pages, 1000
// pages give 4000 KiB. If the file cannot be read, the result is 0.
int64_t residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// This counts CPU time of the calling thread only, so sleeping and other threads' work do not add
// to a block's measured cost.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The vector is taken by value because nth_element reorders it. For an even count this returns the
// upper middle value: with four values it returns index 2.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

class Runner
{
public:
    // host is declared before instance, so it is already constructed when instance receives it.
    // Every buffer holds kMaxBlock frames, which is the largest block the runner ever sends.
    Runner(TessaroHost::PluginModule& module, const Options& options)
        : options(options), instance(module, host), random(options.seed),
          inL(kMaxBlock), inR(kMaxBlock), outL(kMaxBlock), outR(kMaxBlock)
    {
    }

    Figures run()
    {
        std::string error;
        if (!instance.create(error) || !prepare(48000.0, error))
        {
            figures.failure = error;
            return figures;
        }
        start = Clock::now();
        // With 300 s requested, the warm-up lasts 30 s, the first probe comes at 30 s and later
        // probes every 25 s. With 3600 s requested, these become 60 s, 30 s and 300 s.
        const double warmUp = std::min(60.0, options.seconds / 10.0);
        double nextProbe = std::min(30.0, options.seconds / 4.0);
        const double probeEvery = std::clamp(options.seconds / 12.0, 20.0, 300.0);
        double nextReport = 60.0;
        std::vector<double> ratios;

        // Time is checked only between segments, so a run ends after the requested time by up to
        // one segment plus any probe.
        while (elapsed() < options.seconds)
        {
            segment();
            const double now = elapsed();
            const int64_t rss = residentKiB();
            // Memory is watched only once the warm-up time has passed and every rate has been
            // prepared. The first value seen becomes the baseline, and later values raise the
            // maximum.
            if (now >= warmUp && warmUpRates == std::size(kRates))
            {
                if (figures.rssAfterWarmUpKiB == 0)
                    figures.rssAfterWarmUpKiB = rss;
                figures.rssMaxLaterKiB = std::max(figures.rssMaxLaterKiB, rss);
            }
            if (now >= nextProbe)
            {
                ratios.push_back(probe());
                // The next probe is timed from the end of this one, so a probe's own duration
                // never shortens the gap.
                nextProbe = elapsed() + probeEvery;
            }
            if (options.progress && now >= nextReport)
            {
                std::ostringstream line;
                line << static_cast<int>(now) << " s: " << figures.blocks << " blocks, rss " << rss << " KiB, peak "
                     << 20.0 * std::log10(std::max(figures.peak, 1e-15)) << " dBFS, non-finite " << figures.nonFiniteSamples;
                options.progress(line.str());
                nextReport += 60.0;
            }
        }
        figures.wallSeconds = elapsed();
        figures.probes = static_cast<int>(ratios.size());
        if (!ratios.empty())
        {
            figures.worstSilenceRatio = *std::max_element(ratios.begin(), ratios.end());
            figures.medianSilenceRatio = median(ratios);
        }
        // A run that never produced a non-zero sample reports -300 dB.
        figures.peakDb = figures.peak > 0.0 ? 20.0 * std::log10(figures.peak) : -300.0;
        instance.stop();
        return figures;
    }

private:
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

    bool prepare(double rate, std::string& error)
    {
        TessaroHost::InstanceOptions o;
        o.sampleRate = rate;
        o.maxBlockSize = kMaxBlock;
        if (!instance.prepare(o, error))
            return false;
        // The runner's current tempo is written back after every prepare, so the tempo picked by
        // transport() carries across rate changes.
        instance.context().tempo = tempo;
        return true;
    }

    // Block sizes spread over every power of two, so tiny and huge blocks both come up.
    int32_t randomBlock()
    {
        // First an octave is picked, then a size within it, so each octave is equally likely. With
        // bits 3 the size is 8 to 15. With bits 13 the range 8192 to 16383 is clamped, so that
        // octave always yields 8192.
        const int bits = between(0, 13);
        return std::clamp<int32_t>(between(1 << bits, (2 << bits) - 1), 1, kMaxBlock);
    }

    void automate()
    {
        const int moves = between(1, 6);
        for (int i = 0; i < moves; ++i)
        {
            const int id = between(0, kNumParameters - 1);
            // One move in ten goes to an extreme of 0 or 1. The bypass parameter is then forced on
            // only one time in ten.
            double value = chance(0.1) ? (chance(0.5) ? 0.0 : 1.0) : uniform(0.0, 1.0);
            // The global bypass would hide the engine most of the time.
            if (id == kBypass)
                value = chance(0.1) ? 1.0 : 0.0;
            instance.queueParameter(static_cast<Steinberg::Vst::ParamID>(id), value);
            ++figures.parameterChanges;
        }
    }

    void transport()
    {
        auto& c = instance.context();
        if (chance(0.3))
            instance.setPlaying(!(c.state & Steinberg::Vst::ProcessContext::kPlaying));
        if (chance(0.3))
        {
            tempo = uniform(20.0, 300.0);
            instance.setTempo(tempo);
        }
        if (chance(0.2))
        {
            // Four jumps in five land on a quarter-beat grid between 0 and 512 beats. The rest
            // land anywhere in that range.
            const double beat = std::floor(uniform(0.0, 512.0) * 4.0) / 4.0;
            jumpTo(chance(0.2) ? uniform(0.0, 512.0) : beat);
        }
        if (chance(0.2))
        {
            if (c.state & Steinberg::Vst::ProcessContext::kCycleActive)
                c.state &= ~Steinberg::Vst::ProcessContext::kCycleActive;
            else
            {
                // The loop starts on a whole beat from 0 to 63 and is 1 to 8 beats long.
                c.cycleStartMusic = std::floor(uniform(0.0, 64.0));
                c.cycleEndMusic = c.cycleStartMusic + between(1, 8);
                c.state |= Steinberg::Vst::ProcessContext::kCycleActive;
            }
        }
    }

    void jumpTo(double beats)
    {
        auto& c = instance.context();
        c.projectTimeMusic = beats;
        // This assumes four beats per bar. The sample position follows from the tempo: 8 beats at
        // 120 BPM and 48000 Hz give 192000 samples. The max() keeps the division away from a zero
        // tempo.
        c.barPositionMusic = std::floor(beats / 4.0) * 4.0;
        c.projectTimeSamples = static_cast<int64_t>(beats * 60.0 / std::max(1.0, c.tempo) * c.sampleRate);
        ++figures.transportJumps;
    }

    void stateRoundTrip()
    {
        std::vector<uint8_t> bytes;
        if (instance.getProcessorState(bytes))
        {
            // The processor's own bytes are written back to both the processor and the controller.
            // Only successful reads are counted.
            instance.setProcessorState(bytes);
            instance.setControllerComponentState(bytes);
            ++figures.stateRoundTrips;
        }
    }

    void fill(bool loud, int32_t frames)
    {
        if (!loud)
        {
            std::fill_n(inL.begin(), frames, 0.0f);
            std::fill_n(inR.begin(), frames, 0.0f);
            return;
        }
        std::uniform_real_distribution<float> full(-1.0f, 1.0f);
        for (int32_t i = 0; i < frames; ++i)
        {
            inL[i] = full(random);
            inR[i] = full(random);
        }
    }

    // One block; returns the thread's CPU time spent in the plug-in.
    double block(bool loud, int32_t frames)
    {
        auto& c = instance.context();
        // While the transport plays with a loop active, the position jumps back to the loop start
        // once it reaches the loop end, before the block is processed.
        if ((c.state & Steinberg::Vst::ProcessContext::kPlaying) && (c.state & Steinberg::Vst::ProcessContext::kCycleActive)
            && c.projectTimeMusic >= c.cycleEndMusic)
            jumpTo(c.cycleStartMusic);
        fill(loud, frames);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        const double before = threadCpuSeconds();
        instance.processBlock(in, out, frames);
        const double cost = threadCpuSeconds() - before;
        // Non-finite samples are counted rather than compared, so a NaN never becomes the peak.
        for (const float* channel : {outL.data(), outR.data()})
            for (int32_t i = 0; i < frames; ++i)
            {
                const float v = channel[i];
                if (!std::isfinite(v))
                    ++figures.nonFiniteSamples;
                else
                    figures.peak = std::max(figures.peak, static_cast<double>(std::fabs(v)));
            }
        ++figures.blocks;
        // For example, 512 frames at 48000 Hz add about 0.0107 s of audio.
        const double seconds = frames / instance.options().sampleRate;
        figures.audioSeconds += seconds;
        pace(seconds);
        return cost;
    }

    void pace(double seconds)
    {
        if (!options.realTime)
            return;
        paced += seconds;
        // The runner sleeps only when it is more than 20 ms ahead of the wall clock. Without
        // realTime, blocks run as fast as they can.
        const double ahead = paced - elapsed();
        if (ahead > 0.02)
            std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }

    void segment()
    {
        // Every rate comes up once during the warm-up, so the buffers have had their largest
        // sizes before memory is watched; later the rate changes at random.
        const bool warming = warmUpRates < std::size(kRates);
        if (warming || chance(0.04))
        {
            std::string error;
            // During the warm-up the rates are taken in table order, one per segment, each with
            // loud input and 8192-frame blocks. A failed prepare is not counted, and its error is
            // dropped.
            const double rate = warming ? kRates[warmUpRates++] : kRates[between(0, static_cast<int>(std::size(kRates)) - 1)];
            if (prepare(rate, error))
                ++figures.rateChanges;
        }
        if (chance(0.3))
            stateRoundTrip();
        transport();
        const bool loud = warming || chance(0.6);
        const bool fixedBlock = warming || chance(0.5);
        int32_t frames = warming ? kMaxBlock : randomBlock();
        const double length = uniform(0.1, 3.0);
        // The rate is read after the possible prepare, so the segment length of 0.1 to 3 s is
        // measured at the current rate. The last block may overshoot that length.
        const double rate = instance.options().sampleRate;
        for (double done = 0.0; done < length * rate;)
        {
            if (!fixedBlock)
                frames = randomBlock();
            if (chance(0.3))
                automate();
            block(loud, frames);
            done += frames;
        }
    }

    // A loud passage, then silence measured one second at a time: the seconds while tails
    // decay against the settled last quarter. Each second counts its cheapest block, since
    // other work on the machine only ever adds to a block's cost, while tails that went
    // subnormal make every block of their seconds several times as expensive.
    double probe()
    {
        const double rate = instance.options().sampleRate;
        const int32_t frames = 512;
        // At 48000 Hz this gives 93 blocks, so one "second" is 47616 frames. Even at 8000 Hz there
        // are 15 blocks, so every second has a minimum.
        const int blocksPerSecond = static_cast<int>(rate / frames);
        for (int b = 0; b < 2 * blocksPerSecond; ++b)
            block(true, frames);
        // The silent stretch lasts probeSeconds × 10 one-second steps, but never fewer than 4.
        const int seconds = std::max(4, static_cast<int>(options.probeSeconds * 10));
        std::vector<double> perSecond;
        for (int s = 0; s < seconds; ++s)
        {
            std::vector<double> costs;
            for (int b = 0; b < blocksPerSecond; ++b)
                costs.push_back(block(false, frames));
            perSecond.push_back(*std::min_element(costs.begin(), costs.end()));
        }
        // With 10 seconds, the last 2 seconds (10 / 4) form the settled part and the first 8 form
        // the decaying part. Because there are at least 4 seconds, neither part is ever empty.
        const auto settledFrom = perSecond.end() - seconds / 4;
        const double steady = median(std::vector<double>(settledFrom, perSecond.end()));
        double decaying = 0.0;
        for (auto second = perSecond.begin(); second != settledFrom; ++second)
            decaying += *second;
        decaying /= static_cast<double>(settledFrom - perSecond.begin());
        // The result is the mean decaying cost divided by the median settled cost. If the settled
        // cost measured zero, the result falls back to 1.
        return steady > 0.0 ? decaying / steady : 1.0;
    }

    Options options;
    TessaroHost::HostApplication host;
    TessaroHost::PluginInstance instance;
    std::mt19937 random;
    std::vector<float> inL, inR, outL, outR;
    Figures figures;
    Clock::time_point start;
    // paced is the audio time sent so far, compared against wall time for real-time pacing.
    double paced = 0.0;
    double tempo = 120.0;
    // warmUpRates is both the index of the next rate to visit and the count of rates already
    // visited.
    size_t warmUpRates = 0;
};

} // namespace

Figures run(TessaroHost::PluginModule& module, const Options& options)
{
    Runner runner(module, options);
    return runner.run();
}

// Besides the counters, the report includes the memory growth that Figures derives from its two
// memory readings.
std::string describe(const Figures& f)
{
    std::ostringstream out;
    out << "wall seconds: " << f.wallSeconds << "\n"
        << "audio seconds: " << f.audioSeconds << "\n"
        << "blocks: " << f.blocks << "\n"
        << "parameter changes: " << f.parameterChanges << "\n"
        << "state round trips: " << f.stateRoundTrips << "\n"
        << "rate changes: " << f.rateChanges << "\n"
        << "transport jumps: " << f.transportJumps << "\n"
        << "non-finite samples: " << f.nonFiniteSamples << "\n"
        << "peak dBFS: " << f.peakDb << "\n"
        << "rss after warm-up KiB: " << f.rssAfterWarmUpKiB << "\n"
        << "rss max later KiB: " << f.rssMaxLaterKiB << "\n"
        << "rss growth KiB: " << f.rssGrowthKiB() << "\n"
        << "silence probes: " << f.probes << "\n"
        << "worst silence cost ratio: " << f.worstSilenceRatio << "\n"
        << "median silence cost ratio: " << f.medianSilenceRatio << "\n";
    return out.str();
}

} // namespace TessaroSoak
