#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

struct Stereo
{
    std::vector<float> l, r;
    size_t size() const { return l.size(); }
};

// Distinct, non-zero sample values, so every output sample tells which input sample it
// replays. The right channel is the left one negated and halved.
Stereo numberedInput(size_t n, size_t offset = 0)
{
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (size_t i = 0; i < n; ++i)
    {
        const auto k = static_cast<double>(((i + offset) * 7919) % 65521);
        s.l[i] = static_cast<float>(0.25 + 0.5 * k / 65521.0);
        s.r[i] = -0.5f * s.l[i];
    }
    return s;
}

Stereo constantInput(size_t n, float value)
{
    return Stereo{std::vector<float>(n, value), std::vector<float>(n, value)};
}

// Plays the host: a process context per block, then the engine's process call.
struct Host : effect_test::HostClock
{
    explicit Host(double rate, int maxBlock = 8192) : HostClock(rate)
    {
        fx.resume(rate, maxBlock);
    }

    double ppq() const { return static_cast<double>(hostSample) * tempo / (60.0 * sampleRate); }

    void setPpq(double quarterNotes)
    {
        hostSample = static_cast<int64_t>(std::llround(quarterNotes * 60.0 * sampleRate / tempo));
    }

    void select(int index, int slot = 0) { fx.setParameter(kFx1Id + slot, index / 18.0); }

    // All 16 slices get the same loop and gate lengths.
    void setAllSlices(double loopSize, double gate)
    {
        for (int s = 0; s < 16; ++s)
        {
            fx.setParameter(kLoopSize1 + s, loopSize);
            fx.setParameter(kLoopGate1 + s, gate);
        }
    }

    void block(float* l, float* r, float* outL, float* outR, int n)
    {
        editTransport(fx, [&](TransportRecord& t) { describe(t, ppq()); });
        float* in[2] = {l, r};
        float* out[2] = {outL, outR};
        fx.process(in, out, n);
        advance(n);
    }

    // Runs the whole input in blocks of `blockSize`; afterEach sees the samples done.
    template <typename F>
    Stereo run(const Stereo& input, int blockSize, F afterEach)
    {
        Stereo work = input;
        Stereo out{std::vector<float>(input.size()), std::vector<float>(input.size())};
        for (size_t done = 0; done < input.size();)
        {
            const int n = static_cast<int>(std::min<size_t>(blockSize, input.size() - done));
            block(&work.l[done], &work.r[done], &out.l[done], &out.r[done], n);
            done += n;
            afterEach(done);
        }
        return out;
    }

    Stereo run(const Stereo& input, int blockSize)
    {
        return run(input, blockSize, [](size_t) {});
    }

    // Lets the master volume and any switching fade settle with the transport stopped.
    void settle() { run(constantInput(static_cast<size_t>(0.5 * sampleRate), 0.1f), 512); }

    TessaroFX fx;
};

// Host-side settled master volume: everything that leaves the engine is scaled by it.
float volumeOf(Host& host)
{
    return internals(host.fx).volumeSmoother.z;
}

// The looper's observable promises for one slice that begins at `trigger`: inside each
// pass's open gate the output is the input recorded at the matching sample of the first
// pass; once the gate and its release are over, the output is silent.
void expectSlice(const Stereo& in, const Stereo& out, float volume, size_t trigger, size_t end,
                 int loopLength, int gateLength, int attack, int release, const std::string& what)
{
    int mismatches = 0;
    for (size_t j = trigger; j < end && j < out.size() && mismatches < 5; ++j)
    {
        const auto q = static_cast<int>(j - trigger);
        const int p = q % loopLength;
        const size_t source = trigger + static_cast<size_t>(p);
        if (p >= attack && p < gateLength)
        {
            const float expectL = in.l[source] * volume;
            const float expectR = in.r[source] * volume;
            if (std::fabs(out.l[j] - expectL) > 2e-6f || std::fabs(out.r[j] - expectR) > 2e-6f)
            {
                ADD_FAILURE() << what << ": open sample " << q << " of the slice (pass position " << p
                              << ") is " << out.l[j] << ", expected " << expectL;
                ++mismatches;
            }
        }
        else if (p >= gateLength + release)
        {
            if (out.l[j] != 0.0f || out.r[j] != 0.0f)
            {
                ADD_FAILURE() << what << ": closed sample " << q << " of the slice is " << out.l[j];
                ++mismatches;
            }
        }
        else if (std::fabs(out.l[j]) > std::fabs(in.l[source]) + 1e-6f)
        {
            ADD_FAILURE() << what << ": attack or release louder than its input at " << q;
            ++mismatches;
        }
    }
}

// The divisor that a loop-size display text names: the loop is the slice divided by it.
double divisorOfText(const std::string& text)
{
    if (text == "NO LOOP")
        return 1.0;
    const size_t slash = text.find('/');
    std::string number = text.substr(slash + 1);
    number.erase(0, number.find_first_not_of(' '));
    const double n = std::stod(number);
    return number.back() == 'T' ? n * 3.0 / 4.0 : n;
}

struct LengthCase
{
    double nbSlice;
    double range;
    double loopSize;
    double gate;
    int slices;
    int loopLength;
    int gateLength;
    const char* text; // the display text of this loop size in this range
};

TEST(Looper, RepeatsEachSliceWithTheSelectedLoopAndGateLengths)
{
    // 120 BPM at 44.1 kHz: a beat is 22050 samples; 2 ms attack = 88, 8 ms release = 352.
    const LengthCase cases[] = {
        {0.0, 0.0, 0.0, 1.0, 4, 22050, 22050 - 352, "NO LOOP"},
        {0.0, 0.0, 0.25, 1.0, 4, 11025, 11025 - 352, "STEP/2"},
        {0.0, 0.0, 0.25, 0.5, 4, 11025, 5777, "STEP/2"},
        {0.0, 0.0, 0.0, 0.0, 4, 22050, 882, "NO LOOP"},
        {0.0, 0.5, 1.0 / 7.0, 1.0, 4, 14700, 14700 - 352, "STEP / 2T"},
        {0.0, 0.5, 3.0 / 7.0, 1.0, 4, 7350, 7350 - 352, "STEP / 4T"},
        {0.0, 1.0, 1.0, 1.0, 4, 1378, 1378 - 352, " STEP / 16.00"},
        {0.0, 1.0, 0.2, 1.0, 4, 5512, 5512 - 352, " STEP / 4.00"},
        {0.5, 0.0, 0.75, 1.0, 8, 1378, 1378 - 352, "STEP/8"},
        {1.0, 0.5, 5.0 / 7.0, 1.0, 16, 918, 918 - 352, "STEP / 8T"},
        {1.0, 0.0, 1.0, 0.0, 16, 344, 882, "STEP/16"},
    };
    for (const LengthCase& c : cases)
    {
        const std::string what = std::string("case ") + c.text + " gate " + std::to_string(c.gate);
        Host host(44100.0);
        host.select(kLooper);
        host.fx.setParameter(kLoopNbSlice, c.nbSlice);
        host.fx.setParameter(kLoopRange, c.range);
        host.setAllSlices(c.loopSize, c.gate);
        host.settle();
        host.playing = true;

        const double sliceLength = 4.0 * 22050.0 / c.slices;
        const auto sliceSamples = static_cast<int>(sliceLength);
        EXPECT_LT(std::fabs(sliceSamples / divisorOfText(c.text) - c.loopLength), 1.0) << what;

        const Stereo in = numberedInput(88200 + 100);
        const Stereo out = host.run(in, 512);
        const float volume = volumeOf(host);
        for (int k = 0; k < c.slices; ++k)
        {
            const auto start = static_cast<size_t>(std::ceil(k * sliceLength));
            const auto end = static_cast<size_t>(std::ceil((k + 1) * sliceLength));
            expectSlice(in, out, volume, start, end, c.loopLength, c.gateLength, 88, 352,
                        what + " slice " + std::to_string(k));
        }
    }
}

TEST(Looper, EachSliceReadsItsOwnParameters)
{
    Host host(44100.0);
    host.select(kLooper);
    const double sizes[4] = {0.0, 0.25, 0.5, 0.75};
    const double gates[4] = {1.0, 0.0, 1.0, 0.5};
    const int lengths[4] = {22050, 11025, 5512, 2756};
    const int gateLengths[4] = {22050 - 352, 882, 5512 - 352, 1643};
    for (int s = 0; s < 4; ++s)
    {
        host.fx.setParameter(kLoopSize1 + s, sizes[s]);
        host.fx.setParameter(kLoopGate1 + s, gates[s]);
    }
    // Slices 5 to 16 exist only with more slices per bar and must not be read here.
    for (int s = 4; s < 32; ++s)
        host.fx.setParameter(kLoopSize1 + s, 1.0);
    host.settle();
    host.playing = true;
    const Stereo in = numberedInput(2 * 88200);
    const Stereo out = host.run(in, 333);
    for (int k = 0; k < 8; ++k)
        expectSlice(in, out, volumeOf(host), k * 22050u, (k + 1) * 22050u, lengths[k % 4], gateLengths[k % 4],
                    88, 352, "slice " + std::to_string(k));
}

TEST(Looper, GateLengthsFollowTheSampleRate)
{
    // Gate 0 opens for 20 ms and releases over 8 ms; the envelope tables are rebuilt for
    // each rate by resume.
    for (const double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        Host host(rate, 4096);
        host.select(kLooper);
        host.setAllSlices(0.0, 0.0);
        host.settle();
        host.playing = true;
        const auto beat = static_cast<size_t>(60.0 * rate / 120.0);
        const Stereo in = numberedInput(2 * beat);
        const Stereo out = host.run(in, 4096);
        const auto attack = static_cast<int>(2 * static_cast<int>(rate) / 1000);
        const auto open = static_cast<int>(20 * static_cast<int>(rate) / 1000);
        const auto release = static_cast<int>(8 * static_cast<int>(rate) / 1000);
        for (int k = 0; k < 2; ++k)
            expectSlice(in, out, volumeOf(host), k * beat, (k + 1) * beat, static_cast<int>(beat), open, attack,
                        release, "rate " + std::to_string(rate));
    }
}

TEST(Looper, ReportsTheSliceIndexOnTheTriggerSample)
{
    struct Case
    {
        double rate;
        double tempo;
        double nbSlice;
        int slices;
    };
    for (const Case c : {Case{44100.0, 120.0, 1.0, 16}, Case{48000.0, 137.0, 0.5, 8}, Case{96000.0, 90.0, 0.0, 4}})
    {
        Host host(c.rate);
        host.tempo = c.tempo;
        host.select(kLooper);
        host.fx.setParameter(kLoopNbSlice, c.nbSlice);
        host.settle();
        host.playing = true;
        const double sliceLength = 4.0 * 60.0 * c.rate / c.tempo / c.slices;
        const auto bar = static_cast<size_t>(std::ceil(sliceLength * c.slices)) + 10;
        std::vector<int32_t> reported;
        host.run(constantInput(bar, 0.2f), 1,
                 [&](size_t) { reported.push_back(internals(host.fx).looperSlice.load()); });
        for (int k = 0; k < c.slices; ++k)
        {
            const auto start = static_cast<size_t>(std::ceil(k * sliceLength));
            const auto end = static_cast<size_t>(std::ceil((k + 1) * sliceLength));
            EXPECT_EQ(reported[start], k) << c.rate << " Hz slice " << k;
            EXPECT_EQ(reported[end - 1], k) << c.rate << " Hz slice " << k;
            if (start > 0)
            {
                EXPECT_EQ(reported[start - 1], (k + c.slices - 1) % c.slices) << c.rate << " Hz slice " << k;
            }
        }
        EXPECT_EQ(reported[bar - 1], 0) << "the next bar begins again at slice 0";
    }
}

TEST(Looper, PassesInputAfterSelectionUntilTheNextSlice)
{
    // Selecting LOOPER, and switching its slot off and on again, both restart it: the
    // input passes (past the switching fade) until the next boundary, then it loops.
    for (const bool toggle : {false, true})
    {
        Host host(44100.0);
        host.setAllSlices(1.0, 1.0); // a sixteenth of each slice, repeated
        if (toggle)
            host.select(kLooper);
        host.settle();
        host.playing = true;
        const Stereo in = numberedInput(3 * 22050);
        Stereo out = host.run(Stereo{{in.l.begin(), in.l.begin() + 30000}, {in.r.begin(), in.r.begin() + 30000}}, 500);
        if (toggle)
        {
            host.fx.setParameter(kFx1Bypass, 0.0);
            host.fx.setParameter(kFx1Bypass, 1.0);
        }
        else
            host.select(kLooper);
        const Stereo rest{{in.l.begin() + 30000, in.l.end()}, {in.r.begin() + 30000, in.r.end()}};
        const Stereo tail = host.run(rest, 500);
        out.l.insert(out.l.end(), tail.l.begin(), tail.l.end());
        out.r.insert(out.r.end(), tail.r.begin(), tail.r.end());

        const float volume = volumeOf(host);
        const size_t fadeEnd = 30000 + 441 + 1;
        for (size_t j = fadeEnd; j < 44100; ++j)
            ASSERT_NEAR(out.l[j], in.l[j] * volume, 2e-6f) << "toggle " << toggle << " sample " << j;
        expectSlice(in, out, volume, 44100, 66150, 22050 / 16, 22050 / 16 - 352, 88, 352, "after restart");
    }
}

TEST(Looper, TransportStartForgetsEarlierAudio)
{
    Host host(44100.0);
    host.select(kLooper);
    host.setAllSlices(0.5, 1.0);
    host.settle();
    host.playing = true;
    host.run(numberedInput(88200), 512);
    host.playing = false; // stopped: the looper keeps slicing loud audio on its own clock
    host.run(numberedInput(30000), 512);

    host.setPpq(1.37); // start away from any boundary, with silence coming in
    host.playing = true;
    const Stereo out = host.run(constantInput(88200, 0.0f), 512);
    for (size_t j = 0; j < out.size(); ++j)
        ASSERT_EQ(out.l[j], 0.0f) << "sample " << j << " replays audio from before the start";
    EXPECT_DOUBLE_EQ(internals(host.fx).effect<LooperFx>().stopPosition, 88200 / 22050.0) << "advanced from 0 at the start";
}

TEST(Looper, RunsOnItsOwnClockWhileTheTransportIsStopped)
{
    Host host(44100.0);
    host.select(kLooper);
    host.setAllSlices(0.25, 1.0);
    host.settle();
    host.setPpq(17.0);
    host.playing = true;
    host.run(numberedInput(11025), 441); // now at 17.5 quarter notes
    host.playing = false;

    // The host keeps reporting 17.5; the looper goes on from there: slice 2 of the bar
    // begins at 18.0, half a beat (11025 samples) later.
    std::vector<int32_t> reported;
    const Stereo in = numberedInput(3 * 22050, 11025);
    const Stereo out = host.run(in, 1, [&](size_t) { reported.push_back(internals(host.fx).looperSlice.load()); });
    EXPECT_DOUBLE_EQ(host.fx.transport().projectTimeMusic, 17.5);
    EXPECT_EQ(reported[11024], 1);
    EXPECT_EQ(reported[11025], 2);
    EXPECT_EQ(reported[33075], 3);
    EXPECT_EQ(reported[55125], 0);
    EXPECT_NEAR(internals(host.fx).effect<LooperFx>().stopPosition, 17.5 + in.size() / 22050.0, 1e-9);
    expectSlice(in, out, volumeOf(host), 11025, 33075, 11025, 11025 - 352, 88, 352, "stopped slice 2");
    expectSlice(in, out, volumeOf(host), 33075, 55125, 11025, 11025 - 352, 88, 352, "stopped slice 3");
}

TEST(Looper, FollowsHostJumpsAndCycles)
{
    // A cycle from quarter note 1 to 3, not on the bar: at every wrap the grid goes back
    // with the host and slice 1 starts again.
    Host host(44100.0);
    host.select(kLooper);
    host.settle();
    host.setPpq(1.0);
    host.cycle = true;
    host.cycleStart = 1.0;
    host.cycleEnd = 3.0;
    host.playing = true;
    std::vector<int32_t> reported;
    std::vector<int32_t> expected;
    for (int b = 0; b < 3 * 100; ++b)
    {
        const int64_t last = host.hostSample + 440;
        host.run(constantInput(441, 0.2f), 441);
        reported.push_back(internals(host.fx).looperSlice.load());
        expected.push_back(static_cast<int32_t>(last / 22050) % 4);
    }
    EXPECT_EQ(reported, expected);

    // A jump into the middle of slice 3 starts nothing: the loop of the slice last
    // triggered plays on until the next bar's slice 0 begins.
    const int32_t before = reported.back();
    host.cycle = false;
    host.setPpq(7.5);
    reported.clear();
    host.run(constantInput(22050, 0.2f), 1, [&](size_t) { reported.push_back(internals(host.fx).looperSlice.load()); });
    EXPECT_EQ(reported[11024], before);
    EXPECT_EQ(reported[11025], 0);
}

TEST(Looper, SameOutputForAnyBlockLayout)
{
    struct Case
    {
        double rate;
        double tempo;
        bool stopped;
    };
    const Case cases[] = {{44100.0, 120.0, false}, {48000.0, 137.0, false}, {96000.0, 93.0, false},
                          {44100.0, 137.0, true}};
    for (const Case c : cases)
    {
        const auto length = static_cast<size_t>(4.0 * 60.0 * c.rate / c.tempo * 1.3);
        const Stereo in = numberedInput(length);
        struct Layout
        {
            int maxBlock;
            int block;
        };
        std::vector<Stereo> outputs;
        std::vector<int32_t> lastSlice;
        // The last layout hands the engine blocks longer than its resumed maximum.
        for (const Layout layout : {Layout{8192, 64}, Layout{8192, 1}, Layout{8192, 512}, Layout{8192, 4096},
                                    Layout{512, 4096}})
        {
            Host host(c.rate, layout.maxBlock);
            host.tempo = c.tempo;
            host.select(kLooper);
            host.fx.setParameter(kLoopNbSlice, 1.0);
            host.fx.setParameter(kLoopRange, 0.5);
            for (int s = 0; s < 16; ++s)
            {
                host.fx.setParameter(kLoopSize1 + s, (s % 8) / 7.0);
                host.fx.setParameter(kLoopGate1 + s, (s % 5) / 4.0);
            }
            host.settle();
            host.setPpq(0.3);
            host.playing = !c.stopped;
            outputs.push_back(host.run(in, layout.block));
            lastSlice.push_back(internals(host.fx).looperSlice.load());
        }
        for (size_t i = 1; i < outputs.size(); ++i)
        {
            EXPECT_EQ(lastSlice[i], lastSlice[0]);
            size_t firstDifference = length;
            for (size_t j = 0; j < length && firstDifference == length; ++j)
                if (outputs[i].l[j] != outputs[0].l[j] || outputs[i].r[j] != outputs[0].r[j])
                    firstDifference = j;
            EXPECT_EQ(firstDifference, length)
                << c.rate << " Hz " << c.tempo << " BPM" << (c.stopped ? " stopped" : "") << ", layout " << i;
        }
    }
}

TEST(Looper, LoopsLongerThanTheRingStayInsideIt)
{
    // 20 BPM at 192 kHz: a slice of 576000 samples, more than four times the ring. The
    // first pass still plays the live input.
    Host host(192000.0);
    host.tempo = 20.0;
    host.select(kLooper);
    host.setAllSlices(0.0, 1.0);
    host.settle();
    host.playing = true;
    const Stereo in = numberedInput(600000);
    const Stereo out = host.run(in, 8192);
    const float volume = volumeOf(host);
    for (size_t j = 1000; j < 576000 - 2000; j += 7)
        ASSERT_NEAR(out.l[j], in.l[j] * volume, 2e-6f) << j;
    EXPECT_EQ(internals(host.fx).looperSlice.load(), 1);
}

TEST(Looper, ExtremeSettingsGiveSaneOutput)
{
    struct Case
    {
        double rate;
        double tempo;
        int maxBlock;
        double nbSlice, range, loopSize, gate;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {8000.0, 999.0, 8192, 1.0, 0.0, 1.0, 0.0},
        {8000.0, 20.0, 256, -3.0, 7.0, 1e9, -5.0},
        {192000.0, 999.0, 1024, 1e9, -1.0, -1e9, 1e9},
        {192000.0, 20.0, 8192, nan, nan, nan, nan},
        {44100.0, 300.0, 64, 1.0, 1.0, -0.5, 2.0},
        {96000.0, 45.0, 8192, 0.5, 1.0, 3.0, 0.5},
    };
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : cases)
    {
        Host host(c.rate, c.maxBlock);
        host.tempo = c.tempo;
        host.select(kLooper);
        host.fx.setParameter(kLoopNbSlice, c.nbSlice);
        host.fx.setParameter(kLoopRange, c.range);
        host.setAllSlices(c.loopSize, c.gate);
        host.playing = true;
        std::vector<float> l(8192), r(8192), outL(8192), outR(8192);
        for (int b = 0; b < 60; ++b)
        {
            const int n = 1 + static_cast<int>(next() % 8192);
            for (int i = 0; i < n; ++i)
            {
                l[i] = static_cast<float>(static_cast<int>(next() % 2001) - 1000) / 1000.0f;
                r[i] = -l[i];
            }
            switch (next() % 8)
            {
            case 0: host.setPpq(std::fmod(next() * 0.01, 500.0)); break; // jump
            case 1: host.playing = !host.playing; break;
            case 2: host.tempo = 20.0 + next() % 980; break;
            case 3: editTransport(host.fx, [](TransportRecord& t) { t.cycleActive = !t.cycleActive; }); break;
            default: break;
            }
            editTransport(host.fx, [&](TransportRecord& t) {
                t.cycleStartMusic = 4.0;
                t.cycleEndMusic = 8.0;
            });
            host.block(l.data(), r.data(), outL.data(), outR.data(), n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "block " << b;
                ASSERT_LE(std::fabs(outL[i]), 1.0f + 1e-6f);
                ASSERT_LE(std::fabs(outR[i]), 1.0f + 1e-6f);
            }
            const int32_t slice = internals(host.fx).looperSlice.load();
            ASSERT_GE(slice, 0);
            ASSERT_LT(slice, 16);
        }
    }
}

TEST(Looper, PreRollAndMissingMusicalTimeKeepRunning)
{
    // A host in pre-roll (negative position) leaves the engine's position alone, and one
    // that reports no musical time runs at position 0: either way the looper keeps a
    // steady slice grid instead of retriggering every block.
    for (const bool preRoll : {true, false})
    {
        Host host(44100.0);
        host.select(kLooper);
        host.setAllSlices(0.25, 1.0);
        host.settle();
        host.playing = true;
        host.run(constantInput(4096, 0.1f), 512);
        float* in[2];
        Stereo input = numberedInput(512 * 100);
        Stereo output = constantInput(input.size(), 0.0f);
        for (size_t done = 0; done < input.size(); done += 512)
        {
            editTransport(host.fx, [&](TransportRecord& t) {
                t.transportPlaying = true;
                t.projectTimeMusicValid = preRoll;
                t.projectTimeMusic = -2.0;
            });
            in[0] = &input.l[done];
            in[1] = &input.r[done];
            float* out[2] = {&output.l[done], &output.r[done]};
            host.fx.process(in, out, 512);
        }
        // Each pass of the loop begins at gain 0, the numbered input never is 0: with a
        // steady grid, passes of 11025 samples begin about five times in 100 blocks,
        // where a grid placed afresh at every block would restart one at each block.
        const auto passStarts = std::count(output.l.begin(), output.l.end(), 0.0f);
        EXPECT_LE(passStarts, 6) << (preRoll ? "pre-roll" : "no musical time");
        EXPECT_GE(passStarts, 4) << (preRoll ? "pre-roll" : "no musical time");
        for (const float v : output.l)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(Looper, LoopLengthMappingMatchesTheDisplayTexts)
{
    // For each length mode, every value that names a loop length gives the slice divided
    // by the divisor the display names; values naming none keep the previous length.
    struct Case
    {
        float x;
        int mode;
        const char* text;
    };
    const Case cases[] = {
        {0.0f, 0, "NO LOOP"},      {0.25f, 0, "STEP/2"},       {0.6f, 0, "STEP/4"},
        {0.75f, 0, "STEP/8"},      {0.9f, 0, "STEP/16"},       {0.0f, 1, "NO LOOP"},
        {1 / 7.0f, 1, "STEP / 2T"}, {2 / 7.0f, 1, "STEP / 2"},  {3 / 7.0f, 1, "STEP / 4T"},
        {4 / 7.0f, 1, "STEP / 4"},  {5 / 7.0f, 1, "STEP / 8T"}, {6 / 7.0f, 1, "STEP / 8"},
        {1.0f, 1, "STEP / 16"},    {0.0f, 2, " STEP / 1.00"}, {0.5f, 2, " STEP / 8.50"},
        {1.0f, 2, " STEP / 16.00"},
    };
    for (const Case& c : cases)
        for (const int32_t slice : {22050, 5512, 14700, 120})
        {
            const int32_t length = looperLoopLength(c.x, c.mode, slice, -1);
            EXPECT_LT(std::fabs(slice / divisorOfText(c.text) - length), 1.0) << c.text << " of " << slice;
        }
    EXPECT_EQ(looperLoopLength(1.3f, 0, 22050, 777), 777);
    EXPECT_EQ(looperLoopLength(-0.2f, 1, 22050, 777), 777);
    EXPECT_EQ(looperLoopLength(0.5f, -1, 22050, 777), 777);
    EXPECT_EQ(looperLoopLength(-7.0f, 2, 22050, 777), 22050);
    EXPECT_EQ(looperRangeMode(1.2f), 2);
    EXPECT_EQ(looperRangeMode(1.3f), -1);
    EXPECT_EQ(looperSlicesPerBar(0.24f), 4);
    EXPECT_EQ(looperSlicesPerBar(0.25f), 8);
    EXPECT_EQ(looperSlicesPerBar(0.75f), 16);
    EXPECT_EQ(looperSlicesPerBar(2.0f), 4);
}

} // namespace
