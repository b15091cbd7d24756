#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

constexpr double kStepBeats = 0.125; // 32 steps over four quarter notes

// Plays the host: a process context per block, then the engine's process call. The
// input is a constant 1 on the left and 0.5 on the right, so the output is the gain.
struct Host : effect_test::HostClock
{
    explicit Host(double rate, int maxBlock = 8192) : HostClock(rate)
    {
        fx.resume(rate, maxBlock);
        fx.setParameter(kFx1Id, kGater / 18.0);
    }

    double beatLength() const { return 60.0 * sampleRate / tempo; }
    double ppq() const { return static_cast<double>(hostSample) / beatLength(); }
    void setPpq(double quarterNotes) { hostSample = std::llround(quarterNotes * beatLength()); }

    void setSteps(const std::vector<double>& pattern)
    {
        for (int k = 0; k < 32; ++k)
            fx.setParameter(kStepValue1 + k, pattern[k % pattern.size()]);
    }

    void block(float* outL, float* outR, int n)
    {
        editTransport(fx, [&](TransportRecord& t) { describe(t, ppq()); });
        inL.assign(static_cast<size_t>(n), 1.0f);
        inR.assign(static_cast<size_t>(n), 0.5f);
        float* in[2] = {inL.data(), mono ? inL.data() : inR.data()};
        float* out[2] = {outL, mono ? outL : outR};
        fx.setChannels(mono ? 1 : 2, mono ? 1 : 2);
        fx.process(in, out, n);
        advance(n);
    }

    // Runs `length` samples in blocks of `blockSize`; returns left and right output.
    std::vector<float> run(size_t length, int blockSize, std::vector<float>* right = nullptr)
    {
        std::vector<float> l(length), r(length);
        for (size_t done = 0; done < length;)
        {
            const int n = static_cast<int>(std::min<size_t>(blockSize, length - done));
            block(&l[done], &r[done], n);
            done += n;
        }
        if (right != nullptr)
            *right = r;
        return l;
    }

    // Lets the master volume and the switching fade settle with the transport stopped.
    void settle() { run(static_cast<size_t>(0.5 * sampleRate), 512); }

    TessaroFX fx;
    bool mono = false;
    std::vector<float> inL, inR;
};

// Recovers, sample by sample, the target that the 12 ms one-pole smoother was moving
// toward: out[j] = out[j-1] * a + target * (1 - a).
class TargetReader
{
public:
    TargetReader(double rate, float previousOutput)
        : smoother(12.0f, static_cast<float>(rate)), previous(previousOutput)
    {
    }

    double next(float out)
    {
        const double target = (out - static_cast<double>(smoother.a) * previous) / smoother.b;
        previous = out;
        return target;
    }

private:
    CParamSmooth smoother;
    float previous;
};

// The step value in force at position x (quarter notes), and whether x lies so close to
// a step boundary that the sample before or after may be the one that starts the step.
struct Expected
{
    double value;
    bool ambiguous;
};

Expected expectedAt(const std::vector<double>& pattern, double x)
{
    const double steps = std::fmod(x, 4.0) / kStepBeats;
    const double nearest = std::round(steps);
    const auto k = static_cast<int>(std::floor(steps)) % 32;
    return {pattern[k % pattern.size()], std::fabs(steps - nearest) < 1e-5};
}

// Checks that the gain targets in `out` follow the pattern from host position x0, one
// sample per 1 / beatLength quarter notes. Returns the number of samples checked.
size_t expectInTime(const std::vector<float>& out, float previous, double rate, double beatLength, double x0,
                    const std::vector<double>& pattern, const std::string& what)
{
    TargetReader reader(rate, previous);
    size_t checked = 0;
    int failures = 0;
    bool lastAmbiguous = true;
    for (size_t j = 0; j < out.size(); ++j)
    {
        const double target = reader.next(out[j]);
        const Expected e = expectedAt(pattern, x0 + static_cast<double>(j) / beatLength);
        // Next to an ambiguous boundary the sample either side may hold either value.
        const bool skip = e.ambiguous || lastAmbiguous;
        lastAmbiguous = e.ambiguous;
        if (skip)
            continue;
        ++checked;
        if (std::fabs(target - e.value) > 2e-3 && failures++ < 5)
            ADD_FAILURE() << what << ": sample " << j << " (" << x0 + j / beatLength << " quarter notes) targets "
                          << target << ", the step holds " << e.value;
    }
    return checked;
}

const std::vector<double> kSixteenStepGate = {1.0, 0.0};
const std::vector<double> kSidechainer = {0.1, 0.22, 0.45, 0.7, 1.0, 1.0, 1.0, 0.7};
const std::vector<double> kTranceGate = {1, 0, 1, 0, 1, 1, 1, 0};

TEST(Gater, StepEdgesLandWhereTheSequencerStartsTheSteps)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        std::vector<std::vector<float>> outputs;
        for (const int blockSize : {64, 1, 512, 4096})
        {
            Host host(rate);
            host.settle();
            const float previous = internals(host.fx).lastOutL;
            host.playing = true;
            std::vector<float> right;
            const auto length = static_cast<size_t>(1.25 * 4.0 * host.beatLength());
            const std::vector<float> left = host.run(length, blockSize, &right);
            const std::string what = std::to_string(rate) + " Hz, blocks of " + std::to_string(blockSize);
            EXPECT_GT(expectInTime(left, previous, rate, host.beatLength(), 0.0, kSixteenStepGate, what),
                      length * 9 / 10);
            for (size_t j = 0; j < length; ++j)
                ASSERT_EQ(right[j], 0.5f * left[j]) << "both channels get the same gain";
            outputs.push_back(left);
        }
        for (size_t i = 1; i < outputs.size(); ++i)
            EXPECT_TRUE(outputs[i] == outputs[0]) << rate << " Hz: block layout " << i << " changes the output";
    }
}

TEST(Gater, FirstStepEdgesAtOneHundredTwentyBeatsPerMinute)
{
    // 2756.25 samples per step at 44.1 kHz: step 1 begins at sample 2757, step 2 at 5513.
    Host host(44100.0);
    host.settle();
    const float previous = internals(host.fx).lastOutL;
    host.playing = true;
    const std::vector<float> out = host.run(6000, 512);
    TargetReader reader(44100.0, previous);
    std::vector<double> target;
    for (const float v : out)
        target.push_back(reader.next(v));
    EXPECT_NEAR(target[0], 1.0, 2e-3);
    EXPECT_NEAR(target[2756], 1.0, 2e-3);
    EXPECT_NEAR(target[2757], 0.0, 2e-3);
    EXPECT_NEAR(target[5512], 0.0, 2e-3);
    EXPECT_NEAR(target[5513], 1.0, 2e-3);
    // The closed step decays to silence through the 12 ms smoother.
    EXPECT_LT(out[5512], 1e-3f);
    EXPECT_GT(out[2757], 0.98f);
}

TEST(Gater, GainFollowsTheStepValuesThroughTheTwelveMillisecondSmoother)
{
    for (const double rate : {44100.0, 48000.0})
    {
        Host host(rate);
        host.setSteps(kSidechainer);
        host.settle();
        const float previous = internals(host.fx).lastOutL;
        host.playing = true;
        const auto length = static_cast<size_t>(4.0 * host.beatLength());
        const std::vector<float> out = host.run(length, 512);
        expectInTime(out, previous, rate, host.beatLength(), 0.0, kSidechainer, std::to_string(rate) + " Hz");

        // 12 ms after each change of value the gain has covered 1 - e^-2pi of the step,
        // approaching from one side only.
        const auto settle = static_cast<size_t>(0.012 * rate);
        const double stepSamples = kStepBeats * host.beatLength();
        const float volume = internals(host.fx).volumeSmoother.z;
        for (int k = 1; k < 32; ++k)
        {
            const double from = kSidechainer[(k - 1) % 8];
            const double to = kSidechainer[k % 8];
            if (from == to)
                continue;
            const auto edge = static_cast<size_t>(std::ceil(k * stepSamples));
            const double left = (out[edge + settle - 1] / volume - to) / (from - to);
            EXPECT_NEAR(left, std::exp(-6.2831853), 2e-4) << rate << " Hz step " << k;
            for (size_t j = edge; j < edge + settle; ++j)
                ASSERT_GE((out[j] / volume - to) / (from - to), -1e-4) << "overshoot at step " << k;
        }
    }
}

TEST(Gater, OneChannelIsGatedOnce)
{
    std::vector<std::vector<float>> outputs;
    for (const bool mono : {false, true})
    {
        Host host(44100.0);
        host.setSteps(kTranceGate);
        host.mono = mono;
        host.settle();
        host.playing = true;
        outputs.push_back(host.run(88200, 512));
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

TEST(Gater, StopStartJumpsAndCyclesStayInTime)
{
    Host host(44100.0);
    host.setSteps(kTranceGate);
    host.settle();
    host.playing = true;
    float previous = internals(host.fx).lastOutL;
    const double beat = host.beatLength();
    auto segment = [&](size_t length, int blockSize, double x0, const std::string& what) {
        const std::vector<float> out = host.run(length, blockSize);
        EXPECT_GT(expectInTime(out, previous, 44100.0, beat, x0, kTranceGate, what), length * 9 / 10) << what;
        previous = out.back();
    };

    segment(88200, 512, 0.0, "from the start");
    host.playing = false; // stopped at quarter note 4: the sequencer cycles on
    segment(44100, 512, 4.0, "stopped");
    host.setPpq(2.3);
    host.playing = true;
    segment(44100, 512, 2.3, "started at 2.3");
    host.setPpq(7.05);
    const double jumpedTo = host.ppq();
    segment(44100, 512, jumpedTo, "after a jump");

    // Back to quarter note 4, then a cycle over the second bar in blocks that meet its
    // ends: each wrap continues the pattern without a resynchronisation.
    host.setPpq(4.0);
    segment(44100, 441, 4.0, "back to the second bar");
    host.cycle = true;
    host.cycleStart = 4.0;
    host.cycleEnd = 8.0;
    segment(static_cast<size_t>(2.5 * 4 * beat), 441, 6.0, "cycling");
}

TEST(Gater, StaysInTimeOverOneHundredBarsAtAnOddTempo)
{
    struct Run
    {
        int blockSize;
        int bars;
    };
    for (const Run run : {Run{4096, 100}, Run{333, 20}})
    {
        const int blockSize = run.blockSize;
        Host host(44100.0);
        host.tempo = 137.0;
        host.setSteps(kTranceGate);
        host.settle();
        host.playing = true;
        const double beat = host.beatLength();
        float previous = internals(host.fx).lastOutL;
        // Ten-bar pieces, each checked against the host's position where it begins.
        for (int piece = 0; piece < run.bars / 10; ++piece)
        {
            const double x0 = host.ppq();
            const int64_t end = std::llround((piece + 1) * 40.0 * beat);
            const std::vector<float> out = host.run(static_cast<size_t>(end - host.hostSample), blockSize);
            const std::string what = "bars " + std::to_string(piece * 10) + "+, blocks of " + std::to_string(blockSize);
            EXPECT_GT(expectInTime(out, previous, 44100.0, beat, x0, kTranceGate, what), out.size() * 9 / 10);
            previous = out.back();
        }
    }
}

TEST(Gater, SelectingMidStepHoldsTheGainUntilTheNextStep)
{
    Host host(44100.0);
    host.fx.setParameter(kFx1Id, 0.0);
    host.settle();
    host.playing = true;
    host.run(33200, 400); // the sequencer posts with nobody taking: the messages pile up
    EXPECT_GT(internals(host.fx).sequencer.getStepTrack(0)->fifoCount, 0);

    // Step 12 began at 33075; step 13 (a closed one) begins at 35832.
    host.fx.setParameter(kFx1Id, kGater / 18.0);
    const std::vector<float> out = host.run(35832 - 33200, 400);
    EXPECT_DOUBLE_EQ(internals(host.fx).effect<GaterFx>().gateTarget, 0.5) << "the gain at selection stays until the next step";
    EXPECT_NEAR(out.back(), 0.5f * internals(host.fx).volumeSmoother.z, 1e-4f);
    host.run(1, 1);
    EXPECT_DOUBLE_EQ(internals(host.fx).effect<GaterFx>().gateTarget, 0.0);
}

TEST(Gater, MessagesLeftAtTheEndOfABlockAreTakenFirstInTheNext)
{
    // Only one message is taken per sample, so a one-sample block that receives two
    // leaves one over; it must still be taken, before anything posted later.
    Host host(44100.0);
    host.settle();
    StepTrack& track = *internals(host.fx).sequencer.getStepTrack(0);
    track.resetStepFifo();
    Step2 first{3, 0.375, 0.25, 0.5, 0};
    Step2 second{4, 0.5, 0.75, 0.5, 0};
    track.addStepMsg(&first);
    track.addStepMsg(&second);
    // Far from any step start, so these are the only messages in the next blocks.
    track.patternPosition = 0.3;
    track.currentStep = 3;
    host.run(1, 1);
    EXPECT_DOUBLE_EQ(internals(host.fx).effect<GaterFx>().gateTarget, 0.25);
    host.run(1, 1);
    EXPECT_DOUBLE_EQ(internals(host.fx).effect<GaterFx>().gateTarget, 0.75);
    EXPECT_EQ(track.fifoCount, 0);
}

TEST(Gater, ExtremeValuesAndTransportGiveSaneOutput)
{
    struct Case
    {
        double rate;
        double tempo;
        int maxBlock;
    };
    const double nan = std::nan("");
    const std::vector<double> wild = {-5.0, 1e30, nan, 0.3, INFINITY, 1.0, -INFINITY, 7.0};
    uint32_t seed = 777;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case c : {Case{8000.0, 999.0, 8192}, Case{8000.0, 20.0, 128}, Case{192000.0, 999.0, 8192},
                         Case{192000.0, 20.0, 1000}})
    {
        Host host(c.rate, c.maxBlock);
        host.tempo = c.tempo;
        host.setSteps(wild);
        host.playing = true;
        std::vector<float> l(8192), r(8192);
        for (int b = 0; b < 60; ++b)
        {
            const int n = 1 + static_cast<int>(next() % 8192);
            switch (next() % 6)
            {
            case 0: host.setPpq(std::fmod(next() * 0.001, 900.0)); break;
            case 1: host.playing = !host.playing; break;
            case 2: host.tempo = 20.0 + next() % 980; break;
            case 3: host.cycle = !host.cycle; host.cycleStart = 1.0; host.cycleEnd = 3.0; break;
            default: break;
            }
            host.block(l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE(l[i] >= 0.0f && l[i] <= 1.0f) << l[i] << " at block " << b;
                ASSERT_TRUE(r[i] >= 0.0f && r[i] <= 0.5f) << r[i] << " at block " << b;
            }
        }
    }
}

} // namespace
