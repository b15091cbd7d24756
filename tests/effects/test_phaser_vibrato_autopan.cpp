/*
 * Tests the modulation effects (phaser, vibrato, autopan, with chorus and flanger in the sweeps),
 * both as standalone classes and inside a TessaroFX engine. makeEngine builds an engine already
 * past its start-up ramps, and Host drives it block by block, rewriting the transport record
 * before each block and advancing the song position only while playing. Most tests compare engine
 * output against effect classes run by hand, or read LFO and ring state through internals() to
 * check phase, range and restart positions. The parameterised ModulationSweep runs every effect at
 * every rate and block size with hostile parameter values and checks only that the output stays
 * finite and bounded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "effects/chorus4.h"
#include "effects/flanger.h"
#include "effects/lfo.h"
#include "effects/phaser.h"
#include "effects/vibratox.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// ParameterMapping checks increments with EXPECT_FLOAT_EQ against hz / rate times this constant,
// so its exact digits matter, not just its closeness to two pi.
constexpr double kPhaserTwoPi = 6.283180236816406;

using effect_test::noise;

// An engine with one effect in slot 1, resumed, with its master volume already settled
// and no selection fade pending, so that the output is the slot's result from the first
// sample on.
std::unique_ptr<TessaroFX> makeEngine(int effect, double rate, int maxBlock, int channels = 2)
{
    auto fx = std::make_unique<TessaroFX>();
    // Effect indices are sent as a normalised value, index / 18.
    fx->setParameter(kFx1Id, effect / 18.0);
    fx->setChannels(channels, channels);
    // The transport's sample rate is set before resume so the engine prepares at the rate the test
    // asks for.
    editTransport(*fx, [&](TransportRecord& t) { t.sampleRate = rate; });
    fx->resume(rate, maxBlock);
    // Writing the smoother state directly skips the volume ramp that would otherwise scale the
    // first samples.
    internals(*fx).volumeSmoother.z = 1.0f;
    internals(*fx).startCrossfade = false;
    return fx;
}

// Plays the host side: fills the transport record for every block, then processes it.
struct Host
{
    // Held by reference: the engine must outlive the Host.
    TessaroFX& fx;
    double rate;
    double tempo = 120.0;
    bool playing = false;
    // samples and beats are the song position sent with the next block; they stay frozen while
    // playing is false.
    int64_t samples = 0;
    double beats = 0.0;

    void block(float* left, float* right, int n)
    {
        // Every field is rewritten each block, so a test can change tempo, position or playing
        // between blocks and the engine sees it at the next one.
        editTransport(fx, [&](TransportRecord& t) {
            t.transportPlaying = playing;
            t.projectTimeMusicValid = true;
            t.tempoValid = true;
            t.tempo = tempo;
            t.sampleRate = rate;
            t.projectTimeSamples = samples;
            t.projectTimeMusic = beats;
        });
        // The same pointers go in as input and output, so the engine processes the buffers in
        // place; passing one vector as both channels makes the two pointers equal.
        float* io[2] = {left, right};
        fx.process(io, io, n);
        if (playing)
        {
            samples += n;
            // Beats advance by n * tempo / (60 * rate): 512 samples at 120 BPM and 44.1 kHz add
            // 512 * 2 / 44100, about 0.0232 beats.
            beats += n * tempo / (60.0 * rate);
        }
    }

    // Splits the buffers into blocks of blockSize; the last block takes what is left, so 22050
    // samples in blocks of 512 give 43 full blocks and one of 34.
    void run(std::vector<float>& left, std::vector<float>& right, int blockSize)
    {
        for (size_t begin = 0; begin < left.size(); begin += static_cast<size_t>(blockSize))
        {
            const int n = static_cast<int>(std::min<size_t>(blockSize, left.size() - begin));
            block(left.data() + begin, right.data() + begin, n);
        }
    }
};

// Average distance between upward crossings of the signal's mean, or 0 for fewer than two.
double averagePeriod(const std::vector<float>& v, size_t from)
{
    // The mean is taken only over v[from..], so a warm-up section before from neither moves the
    // threshold nor counts crossings.
    double mean = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        mean += v[i];
    mean /= static_cast<double>(v.size() - from);
    size_t first = 0;
    size_t last = 0;
    int count = 0;
    // Starts at from + 1 because each test looks back one sample; an upward crossing is a step
    // from below the mean to at or above it.
    for (size_t i = from + 1; i < v.size(); ++i)
        if (v[i - 1] < mean && v[i] >= mean)
        {
            if (count == 0)
                first = i;
            last = i;
            ++count;
        }
    // The period is the span between the first and last crossings over the gaps between them:
    // crossings at 100, 300 and 500 give (500 - 100) / 2 = 200.
    return count < 2 ? 0.0 : static_cast<double>(last - first) / (count - 1);
}

// Distance between two phases on a circle of length period: a = 1020, b = 4, period 1024 gives
// fmod 1016, then min(1016, 8) = 8.
double wrappedDistance(double a, double b, double period)
{
    const double d = std::fmod(std::fabs(a - b), period);
    return std::min(d, period - d);
}

TEST(PhaserTest, DepthZeroScalesInput)
{
    for (const int channels : {2, 1})
    {
        auto fx = makeEngine(kPhaser, 44100.0, 256, channels);
        fx->setParameter(kPhaserDepth, 0.0);
        std::vector<float> left = noise(4096, 1);
        std::vector<float> right = noise(4096, 2);
        const std::vector<float> in = left;
        Host host{*fx, 44100.0};
        host.run(left, right, 256);
        const float expected = channels == 2 ? 0.8f : 0.64f;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(left[i], expected * in[i], 1e-6f) << channels << " " << i;
    }
}

TEST(PhaserTest, ParameterMapping)
{
    // The rate is passed to the engine here only through resume, so the first check reads the
    // increment the phaser starts with.
    auto fx = makeEngine(kPhaser, 48000.0, 256);
    // After resume the LFO runs at 0.5 Hz until the rate arrives again.
    EXPECT_FLOAT_EQ(internals(*fx).effect<PhaserFx>().phaser[0].increment, static_cast<float>(kPhaserTwoPi * 0.5 / 48000.0));
    struct Case
    {
        double value;
        float feedback;
        float depth;
        double hz;
    };
    // The same value goes to all three parameters: 1.0 and 0.5 map linearly (feedback up to 0.94,
    // rate up to 1 Hz), 4.0 gives the same as 1.0, and -2.0 and NaN both give zero feedback, depth
    // and increment.
    for (const Case c : {Case{1.0, 0.94f, 1.0f, 1.0}, Case{0.5, 0.47f, 0.5f, 0.5}, Case{4.0, 0.94f, 1.0f, 1.0},
                         Case{-2.0, 0.0f, 0.0f, 0.0}, Case{std::nan(""), 0.0f, 0.0f, 0.0}})
    {
        fx->setParameter(kPhaseRate, c.value);
        fx->setParameter(kPhaserFdbk, c.value);
        fx->setParameter(kPhaserDepth, c.value);
        // Both sides of the stereo pair must receive the same mapped values.
        for (const PhaserSide& side : internals(*fx).effect<PhaserFx>().phaser)
        {
            EXPECT_FLOAT_EQ(side.feedback, c.feedback) << c.value;
            EXPECT_FLOAT_EQ(side.depth, c.depth) << c.value;
            EXPECT_FLOAT_EQ(side.increment, static_cast<float>(c.hz / 48000.0 * kPhaserTwoPi)) << c.value;
        }
    }
}

// Over one LFO cycle the shared coefficient sweeps exactly the range of its break
// frequencies: 440..4000 Hz on the left, 420..2000 Hz on the right; the cycle lasts
// 1 / RATE seconds.
TEST(PhaserTest, SweepRangeAndRate)
{
    struct Side
    {
        int index;
        double lowHz;
        double highHz;
    };
    for (const double rate : {8000.0, 44100.0, 96000.0, 192000.0})
    {
        for (const Side side : {Side{0, 440.0, 4000.0}, Side{1, 420.0, 2000.0}})
        {
            PhaserSide phaser;
            // The break-frequency range each side uses in the engine: 440..4000 Hz for index 0,
            // 420..2000 Hz for index 1.
            phaser.resume(rate, side.index == 0 ? 440.0f : 420.0f, side.index == 0 ? 4000.0f : 2000.0f);
            phaser.setRate(1.0f);
            // At RATE 1 the expected cycle is exactly rate samples, so two cycles are rendered to
            // find a minimum and the next one.
            const size_t cycle = static_cast<size_t>(rate);
            std::vector<float> coef(cycle * 2);
            // The input is silence; only the coefficient the sweep writes into coef[0] is
            // recorded, one sample at a time.
            float x = 0.0f;
            for (auto& c : coef)
            {
                phaser.process(&x, 1);
                c = phaser.coef[0];
            }
            const auto low = std::min_element(coef.begin(), coef.begin() + cycle);
            const auto high = std::max_element(coef.begin(), coef.begin() + cycle);
            // The expected extremes come from the first-order all-pass coefficient (1 - d) / (1 +
            // d) with d = f / (rate / 2): at 44.1 kHz, 4000 Hz gives d = 0.18141 and a coefficient
            // of about 0.6929, so the highest frequency is the lowest coefficient.
            const double dmax = side.highHz / (rate / 2.0);
            const double dmin = side.lowHz / (rate / 2.0);
            EXPECT_NEAR(*low, (1.0 - dmax) / (1.0 + dmax), 1e-5) << rate;
            EXPECT_NEAR(*high, (1.0 - dmin) / (1.0 + dmin), 1e-5) << rate;
            // The search for the next minimum begins half a cycle after the first one, so it
            // cannot find the first minimum again; the distance between them is the cycle length.
            const auto nextLow = std::min_element(coef.begin() + cycle / 2 + (low - coef.begin()), coef.end());
            // The single-precision phase drifts by a few tenths of a percent at 192 kHz.
            EXPECT_NEAR(static_cast<double>(nextLow - low), rate, rate * 5e-3) << rate;
        }
    }
}

TEST(PhaserTest, OneChannelRunsBothSidesInSeries)
{
    // One channel: the engine must give exactly what the left side then the right side would give
    // on one buffer.
    auto fx = makeEngine(kPhaser, 44100.0, 128, 1);
    fx->setParameter(kPhaseRate, 0.8);
    fx->setParameter(kPhaserFdbk, 0.9);
    fx->setParameter(kPhaserDepth, 1.0);
    PhaserSide left;
    PhaserSide right;
    left.resume(44100.0, 440.0f, 4000.0f);
    right.resume(44100.0, 420.0f, 2000.0f);
    for (PhaserSide* side : {&left, &right})
    {
        side->setRate(0.8f);
        side->setFeedback(0.9f);
        side->setDepth(1.0f);
    }
    std::vector<float> mono = noise(8192, 3, 0.5f);
    std::vector<float> expected = mono;
    // The reference runs the full 8192 samples in one call, while the engine runs blocks of 128,
    // so this also checks that block size does not change the phaser.
    left.process(expected.data(), 8192);
    right.process(expected.data(), 8192);
    Host host{*fx, 44100.0};
    // The same vector serves as left and right, which is how one channel reaches the engine
    // through Host.
    host.run(mono, mono, 128);
    for (size_t i = 0; i < mono.size(); ++i)
        ASSERT_NEAR(mono[i], expected[i], 1e-5f) << i;
}

// The stereo pair processing (which shares one LFO between sides in the same state) gives
// what the sides give one at a time: in parallel on two buffers, in series on one.
TEST(PairProcessingTest, PairEqualsSidesOneAtATime)
{
    for (const bool sameState : {true, false})
    {
        for (const bool oneBuffer : {false, true})
        {
            PhaserSide phaser[2];
            PhaserSide phaserRef[2];
            Vibratox vibrato[2];
            Vibratox vibratoRef[2];
            for (int k = 0; k < 2; ++k)
            {
                phaser[k].resume(44100.0, k == 0 ? 440.0f : 420.0f, k == 0 ? 4000.0f : 2000.0f);
                phaser[k].setRate(0.9f);
                phaser[k].setFeedback(0.8f);
                vibrato[k].init(44100.0f);
                vibrato[k].setDepth(1.2f);
                vibrato[k].setFrequency(6.0f);
            }
            // With sameState false the second side's LFO phase and the vibrato's waveform differ,
            // so processPair cannot rely on sharing one oscillator between the sides.
            if (!sameState)
            {
                phaser[1].phase = 1.0f;
                vibrato[1].lfo.phase = 2.0f;
                vibrato[1].setWaveform(1);
            }
            for (int k = 0; k < 2; ++k)
            {
                // Copies are taken before any processing so the references start from exactly the
                // same state as the pair.
                phaserRef[k] = phaser[k];
                vibratoRef[k] = vibrato[k];
            }
            const std::vector<float> a = noise(3000, 41);
            const std::vector<float> b = noise(3000, 42);
            // With oneBuffer both sides start from signal a; p1 and r1 then go unused because the
            // second side is pointed at the first buffer.
            std::vector<float> p0 = a, p1 = oneBuffer ? a : b, v0 = a, v1 = oneBuffer ? a : b;
            std::vector<float> r0 = a, r1 = oneBuffer ? a : b, w0 = a, w1 = oneBuffer ? a : b;
            for (size_t begin = 0; begin < 3000; begin += 250)
            {
                // In the one-buffer case both sides of the pair work on p0, so the second
                // processes what the first has already written, in series.
                float* q1 = oneBuffer ? p0.data() : p1.data();
                PhaserSide::processPair(phaser[0], phaser[1], p0.data() + begin, q1 + begin, 250);
                float* u1 = oneBuffer ? v0.data() : v1.data();
                Vibratox::processPair(vibrato[0], vibrato[1], v0.data() + begin, u1 + begin, 250);
                phaserRef[0].process(r0.data() + begin, 250);
                phaserRef[1].process((oneBuffer ? r0.data() : r1.data()) + begin, 250);
                vibratoRef[0].process(w0.data() + begin, 250);
                vibratoRef[1].process((oneBuffer ? w0.data() : w1.data()) + begin, 250);
            }
            for (size_t i = 0; i < 3000; ++i)
            {
                ASSERT_NEAR(p0[i], r0[i], 1e-6f) << sameState << oneBuffer << i;
                ASSERT_NEAR(v0[i], w0[i], 1e-6f) << sameState << oneBuffer << i;
                if (!oneBuffer)
                {
                    ASSERT_NEAR(p1[i], r1[i], 1e-6f) << sameState << i;
                    ASSERT_NEAR(v1[i], w1[i], 1e-6f) << sameState << i;
                }
            }
            // Beyond the output, the second side must end in the same phase and ring position as
            // its reference, or the next block would differ.
            EXPECT_EQ(phaser[1].phase, phaserRef[1].phase);
            EXPECT_EQ(vibrato[1].lfo.phase, vibratoRef[1].lfo.phase);
            EXPECT_EQ(vibrato[1].ring.writePos, vibratoRef[1].ring.writePos);
        }
    }
}

TEST(VibratoxTest, DepthZeroDelaysThreeSamples)
{
    // Rates run from 8 kHz to 192 kHz because the fixed three-sample delay must hold at each of
    // them.
    for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        Vibratox vibrato;
        vibrato.init(rate);
        vibrato.setDepth(0.0f);
        vibrato.setFrequency(7.0f);
        const std::vector<float> in = noise(3000, 4);
        std::vector<float> out = in;
        for (size_t begin = 0; begin < out.size(); begin += 100)
            vibrato.process(out.data() + begin, 100);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i < 3 ? 0.0f : in[i - 3]) << rate << " " << i;
    }
}

// A ramp read through the cubic interpolation comes out exactly as the ramp D samples
// ago, so the output reveals the modulated distance: 3 samples at the LFO's bottom and
// 1.5 * trunc(0.002 * rate) + 3 at its top at full depth, always inside the ring.
TEST(VibratoxTest, ModulationRange)
{
    struct Case
    {
        float rate;
        double span;
    };
    // span is trunc(0.002 * rate): 44.1 kHz gives 88.2, truncated to 88, so the top distance is
    // 1.5 * 88 + 3 = 135 samples in a ring of 176.
    for (const Case c : {Case{8000.0f, 16.0}, Case{44100.0f, 88.0}, Case{48000.0f, 96.0}, Case{96000.0f, 192.0},
                         Case{192000.0f, 384.0}})
    {
        for (const int wave : {0, 1})
        {
            Vibratox vibrato;
            vibrato.init(c.rate);
            vibrato.setDepth(1.5f);
            vibrato.setFrequency(5.0f);
            vibrato.setWaveform(wave);
            const size_t total = static_cast<size_t>(c.rate * 1.5f);
            // A step of 1/1024 makes every ramp value exact in single precision up to the 288000
            // samples rendered at 192 kHz, so the distance divides out exactly.
            const float step = 1.0f / 1024.0f;
            std::vector<float> ramp(total);
            for (size_t i = 0; i < total; ++i)
                ramp[i] = static_cast<float>(i) * step;
            std::vector<float> out = ramp;
            for (size_t begin = 0; begin < total; begin += 64)
                vibrato.process(out.data() + begin, static_cast<int>(std::min<size_t>(64, total - begin)));
            // Only the last half second is measured, after a full second for the depth smoother to
            // settle.
            const size_t from = static_cast<size_t>(c.rate); // the 120 ms depth smoother has settled
            std::vector<float> distance;
            for (size_t i = from; i < total; ++i)
                distance.push_back((ramp[i] - out[i]) / step);
            const auto [low, high] = std::minmax_element(distance.begin(), distance.end());
            EXPECT_NEAR(*low, 3.0, 0.1) << c.rate << " " << wave;
            // The depth smoother settles to within 0.1 sample in single precision.
            EXPECT_NEAR(*high, 1.5 * c.span + 3.0, 0.2) << c.rate << " " << wave;
            EXPECT_LT(*high, vibrato.ring.size) << c.rate;
            EXPECT_EQ(vibrato.ring.size, static_cast<int>(2.0 * c.span));
            // The modulation repeats at the 5 Hz LFO rate, so the distance should cross its mean
            // every rate / 5 samples, 8820 at 44.1 kHz.
            EXPECT_NEAR(averagePeriod(distance, 0), c.rate / 5.0, c.rate / 5.0 * 2e-3) << c.rate << " " << wave;
        }
    }
}

// The read position lands a hair below zero and rounds to exactly the ring size after
// wrapping; the read must still come from inside the ring (size + 3 entries at 192 kHz).
TEST(VibratoxTest, ReadPositionNeverReachesRingSize)
{
    Vibratox vibrato;
    vibrato.init(192000.0f);
    // The ring holds size + 3 entries, so the cubic read can take its neighbours past the end
    // without wrapping.
    ASSERT_EQ(vibrato.ring.data.size(), static_cast<size_t>(vibrato.ring.size + 3));
    // Values 1, 2, 3, ... make each ring entry identifiable, and size + 4 writes wrap the write
    // position once to 4.
    std::vector<float> history(vibrato.ring.size + 4);
    for (size_t i = 0; i < history.size(); ++i)
        history[i] = static_cast<float>(i + 1);
    std::vector<float> out = history;
    vibrato.setDepth(0.0f);
    vibrato.process(out.data(), static_cast<int>(out.size()));
    ASSERT_EQ(vibrato.ring.writePos, 4);
    // A tiny but nonzero depth with this LFO phase sets up the read position the comment above
    // describes; the result must equal an entry that is really in the ring.
    vibrato.depthSmooth.z = 1e-9f;
    vibrato.lfo.phase = 1.5707964f;
    float x = 0.0f;
    vibrato.process(&x, 1);
    EXPECT_NEAR(x, history[history.size() - 3], 1e-3f);
}

// A resume at another rate keeps the ring's samples and restarts a write position that
// lies beyond the new size.
TEST(VibratoxTest, ResumeAcrossRates)
{
    Vibratox vibrato;
    // One Vibratox is re-initialised at rates that rise and fall, including 384 kHz, beyond the
    // other tests, so the ring shrinks after being large.
    vibrato.setDepth(1.5f);
    std::vector<float> buffer = noise(2048, 5);
    for (const float rate : {192000.0f, 8000.0f, 96000.0f, 44100.0f, 384000.0f, 8000.0f})
    {
        vibrato.init(rate);
        EXPECT_LT(vibrato.ring.writePos, vibrato.ring.size);
        // After a drop in rate the ring data may stay larger than needed; only size + 3 entries
        // are required.
        EXPECT_GE(vibrato.ring.data.size(), static_cast<size_t>(vibrato.ring.size + 3));
        // The buffer is processed in place each round, so each rate works on the previous round's
        // output; the bound below 2 holds for input that was noise at the start.
        vibrato.process(buffer.data(), static_cast<int>(buffer.size()));
        for (const float v : buffer)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 2.0f) << rate;
    }
}

// Through the engine each channel has its own vibrato; with one channel both run in
// series on the same buffer.
TEST(VibratoxTest, EngineDepthZeroDelayPerChannelLayout)
{
    // Each vibrato delays by three samples at depth 0; with one channel the two vibratos run in
    // series and the delay doubles to six.
    for (const auto& [channels, delay] : {std::pair<int, size_t>{2, 3}, {1, 6}})
    {
        auto fx = makeEngine(kVibrato, 48000.0, 64, channels);
        fx->setParameter(kVibratoDepth, 0.0);
        std::vector<float> left = noise(1024, 6);
        std::vector<float> right = noise(1024, 7);
        const std::vector<float> inL = left;
        const std::vector<float> inR = right;
        Host host{*fx, 48000.0};
        host.run(left, right, 64);
        // Comparison starts at the delay, since the first outputs come from the empty ring.
        for (size_t i = delay; i < left.size(); ++i)
        {
            ASSERT_NEAR(left[i], inL[i - delay], 1e-6f) << channels << " " << i;
            if (channels == 2)
            {
                ASSERT_NEAR(right[i], inR[i - delay], 1e-6f) << i;
            }
        }
    }
}

// Cycle length in samples for RATE r: a bar (four beats) divided by 2, 4, 8, 16 or 32.
double cycleSamples(double rate, double tempo, int cyclesPerBar)
{
    // 4 * 60 * rate / tempo samples make a bar: at 44.1 kHz and 120 BPM with 2 cycles per bar this
    // is 44100, with 32 it is 2756.25.
    return 4.0 * 60.0 * rate / tempo / cyclesPerBar;
}

// RATE 0 at 120 BPM is one cycle per two beats (44100 samples at 44.1 kHz), RATE 1 is
// 32 cycles per bar; the same whether the song plays (restarting every block at its
// position) or not (running free), from a fresh engine with no RATE ever sent.
TEST(AutopanTest, CycleLengthInBars)
{
    struct Case
    {
        double rateValue;
        int cyclesPerBar;
    };
    for (const double tempo : {120.0, 140.0})
        for (const Case c : {Case{0.0, 2}, Case{0.25, 4}, Case{0.5, 8}, Case{0.75, 16}, Case{1.0, 32}})
            for (const bool playing : {true, false})
            {
                auto fx = makeEngine(kAutopan, 44100.0, 512);
                // RATE 0 is never sent, so the default mapping of a fresh engine is tested, not
                // the value 0 arriving.
                if (c.rateValue != 0.0)
                    fx->setParameter(kPanRate, c.rateValue);
                Host host{*fx, 44100.0, tempo, playing};
                const double expected = cycleSamples(44100.0, tempo, c.cyclesPerBar);
                // About three cycles after the first 4096 samples give averagePeriod at least two
                // crossings to measure.
                const size_t length = static_cast<size_t>(expected * 3.2) + 4096;
                // A constant input of 1 makes the output the autopan gain itself.
                std::vector<float> left(length, 1.0f);
                std::vector<float> right(length, 1.0f);
                host.run(left, right, 512);
                EXPECT_NEAR(averagePeriod(left, 4096), expected, expected * 1e-3)
                    << tempo << " BPM, RATE " << c.rateValue << (playing ? " playing" : " stopped");
                EXPECT_NEAR(averagePeriod(right, 4096), expected, expected * 1e-3);
            }
}

struct BoundaryCase
{
    // name labels the case in failure messages; rateValue 0 means RATE is never sent.
    const char* name;
    double rate;
    double rateValue;
    int block;
    double tempoChange; // 0 for none
};

// While the song plays every block restarts the oscillators at the song position; the
// oscillators must already be there, or the gain jumps at every block boundary.
TEST(AutopanTest, NoJumpAtBlockBoundariesWhilePlaying)
{
    for (const BoundaryCase c : {BoundaryCase{"fresh engine", 44100.0, 0.0, 512, 0.0},
                                 BoundaryCase{"tempo change", 44100.0, 0.0, 512, 140.0},
                                 BoundaryCase{"48 kHz, 8 per bar", 48000.0, 0.5, 100, 0.0},
                                 BoundaryCase{"96 kHz, tempo change", 96000.0, 0.25, 333, 97.0}})
    {
        auto fx = makeEngine(kAutopan, c.rate, c.block);
        if (c.rateValue != 0.0)
            fx->setParameter(kPanRate, c.rateValue);
        Host host{*fx, c.rate, 120.0, true};
        const size_t length = static_cast<size_t>(c.rate * 3.0);
        std::vector<float> left(length, 1.0f);
        std::vector<float> right(length, 1.0f);
        double worstPhase = 0.0;
        for (size_t begin = 0; begin < length; begin += static_cast<size_t>(c.block))
        {
            // Halfway through, the tempo switches, so the song position advances at a new rate and
            // the restarts must follow it.
            if (c.tempoChange != 0.0 && begin >= length / 2)
                host.tempo = c.tempoChange;
            if (begin > 0)
            {
                // Where the next block's restart will put the oscillator.
                Lfo restarted = internals(*fx).effect<AutopanFx>().lfo[0];
                restarted.update(host.tempo);
                restarted.start(host.beats);
                // Phases live on a circle of 1024 steps, so the distance wraps at 1024.
                worstPhase = std::max(worstPhase, wrappedDistance(restarted.phase, internals(*fx).effect<AutopanFx>().lfo[0].phase, 1024.0));
            }
            const int n = static_cast<int>(std::min<size_t>(c.block, length - begin));
            host.block(left.data() + begin, right.data() + begin, n);
        }
        EXPECT_LT(worstPhase, 1e-6) << c.name;

        // Second differences of the smoothed gain: a phase jump shows as a kink.
        const size_t from = static_cast<size_t>(c.rate * 0.2);
        double boundary = 0.0;
        double inside = 0.0;
        for (const auto* channel : {&left, &right})
            for (size_t i = from; i + 1 < length; ++i)
            {
                const double second = std::fabs((*channel)[i + 1] - 2.0 * (*channel)[i] + (*channel)[i - 1]);
                // Sample i is the first of a block when it is a multiple of the block size; those
                // second differences are kept apart from all the others.
                if (i % static_cast<size_t>(c.block) == 0)
                    boundary = std::max(boundary, second);
                else
                    inside = std::max(inside, second);
            }
        // A boundary may bend at most twice as hard as anywhere inside a block; the small constant
        // allows for near-flat gains.
        EXPECT_LT(boundary, 2.0 * inside + 2e-6) << c.name;
    }
}

// Starting the transport puts both oscillators at the song position (the right one half
// a cycle on), and so does selecting the effect, once, at the next block.
TEST(AutopanTest, RestartOnTransportStartAndSelection)
{
    // The engine starts without the autopan, so selecting it later is the event under test.
    auto fx = makeEngine(kNoFx, 44100.0, 256);
    fx->setParameter(kPanRate, 0.25); // 4 cycles per bar: 1024 steps per beat
    Host host{*fx, 44100.0};
    std::vector<float> left(256, 1.0f);
    std::vector<float> right(256, 1.0f);
    // One cycle per beat: 1024 steps over cycleSamples(44100, 120, 4) = 5512.5 samples, about
    // 0.18576 steps per sample.
    const double increment = 1024.0 / cycleSamples(44100.0, 120.0, 4);

    fx->setParameter(kFx1Id, kAutopan / 18.0);
    // With the transport stopped the restart on selection puts the left oscillator at beat 0, so
    // after one block it has moved 256 increments, and the right one sits half a cycle (512 steps)
    // ahead.
    host.block(left.data(), right.data(), 256);
    EXPECT_NEAR(internals(*fx).effect<AutopanFx>().lfo[0].phase, 256 * increment, 1e-9);
    EXPECT_NEAR(internals(*fx).effect<AutopanFx>().lfo[1].phase, 512.0 + 256 * increment, 1e-9);

    // Forty more stopped blocks let the oscillators run free away from the song position.
    for (int k = 0; k < 40; ++k)
        host.block(left.data(), right.data(), 256);
    host.beats = 6.5;
    // At 120 BPM and 44.1 kHz a beat is 22050 samples, so this matches beat 6.5.
    host.samples = static_cast<int64_t>(6.5 * 22050.0);
    host.playing = true;
    host.block(left.data(), right.data(), 256);
    // 6.5 beats at 1024 steps per beat is 6656 steps, which wraps to 512.
    const double start = std::fmod(6.5 * 1024.0, 1024.0);
    EXPECT_NEAR(wrappedDistance(internals(*fx).effect<AutopanFx>().lfo[0].phase, start + 256 * increment, 1024.0), 0.0, 1e-9);
    EXPECT_NEAR(wrappedDistance(internals(*fx).effect<AutopanFx>().lfo[1].phase, start + 512.0 + 256 * increment, 1024.0), 0.0, 1e-9);
}

// OFFSET moves the right oscillator by OFFSET * 180 degrees: 0 gives identical gains,
// 1 opposite ones (their sum stays near the sine's 1.2 peak-to-peak middle).
TEST(AutopanTest, PhaseOffset)
{
    for (const double offset : {0.0, 0.5, 1.0, 3.0, -0.5})
    {
        auto fx = makeEngine(kAutopan, 44100.0, 512);
        fx->setParameter(kPanRate, 0.5);
        fx->setParameter(kPanOffset, offset);
        std::vector<float> left(44100, 1.0f);
        std::vector<float> right(44100, 1.0f);
        Host host{*fx, 44100.0};
        host.run(left, right, 512);
        // offset * 180 degrees wrapped into 0..360 and scaled to 1024 steps: 3.0 gives 540,
        // wrapped to 180, so 512 steps; -0.5 gives -90, wrapped to 270, so 768 steps.
        const double expected = std::fmod(std::fmod(offset * 180.0, 360.0) + 360.0, 360.0) * 1024.0 / 360.0;
        const double between = internals(*fx).effect<AutopanFx>().lfo[1].phase - internals(*fx).effect<AutopanFx>().lfo[0].phase;
        EXPECT_NEAR(wrappedDistance(between, expected, 1024.0), 0.0, 1e-6) << offset;
        // The first 4410 samples, 100 ms, are skipped while the gains settle.
        for (size_t i = 4410; i < left.size(); ++i)
        {
            if (offset == 0.0)
            {
                ASSERT_EQ(left[i], right[i]) << i;
            }
            if (offset == 1.0)
            {
                // Opposite gains sum to the middle of the sine's swing, 1.2 within 0.02.
                ASSERT_NEAR(left[i] + right[i], 1.2f, 0.02f) << i;
            }
        }
    }
}

// The square wave shuts each channel for half a cycle, less the smoother's 20 ms fall,
// and opens it to 1.2; the right channel is open while the left is shut.
TEST(AutopanTest, SquareSilencesHalfCycle)
{
    auto fx = makeEngine(kAutopan, 44100.0, 512);
    // PanWave 1 selects the square; RATE stays at its default of one cycle per two beats, 44100
    // samples at 120 BPM, so the window 44100..88200 holds exactly one cycle.
    fx->setParameter(kPanWave, 1.0);
    std::vector<float> left(44100 * 3, 1.0f);
    std::vector<float> right(44100 * 3, 1.0f);
    Host host{*fx, 44100.0};
    host.run(left, right, 512);
    int silentLeft = 0;
    int silentRight = 0;
    int bothSilent = 0;
    float peak = 0.0f;
    for (size_t i = 44100; i < 88200; ++i)
    {
        silentLeft += left[i] < 1e-3f;
        silentRight += right[i] < 1e-3f;
        bothSilent += left[i] < 1e-3f && right[i] < 1e-3f;
        peak = std::max(peak, left[i]);
    }
    EXPECT_NEAR(silentLeft / 44100.0, 0.477, 0.01);
    EXPECT_NEAR(silentRight / 44100.0, 0.477, 0.01);
    // The two channels are never shut at the same sample.
    EXPECT_EQ(bothSilent, 0);
    EXPECT_NEAR(peak, 1.2f, 1e-4f);
}

TEST(AutopanTest, OneChannelHearsBothGains)
{
    auto stereo = makeEngine(kAutopan, 44100.0, 512);
    auto mono = makeEngine(kAutopan, 44100.0, 512, 1);
    for (TessaroFX* fx : {stereo.get(), mono.get()})
    {
        fx->setParameter(kPanRate, 0.75);
        fx->setParameter(kPanOffset, 0.5);
    }
    std::vector<float> left(22050, 1.0f);
    std::vector<float> right(22050, 1.0f);
    std::vector<float> single(22050, 1.0f);
    Host{*stereo, 44100.0}.run(left, right, 512);
    // A temporary Host is enough here because the stopped song position is never read again.
    Host{*mono, 44100.0}.run(single, single, 512);
    for (size_t i = 0; i < single.size(); ++i)
        ASSERT_NEAR(single[i], left[i] * right[i], 1e-5f) << i;
}

// Every effect of the family, at every rate and block size, with full-scale noise and
// parameters far outside 0..1: finite, bounded output, also with one channel.
using SweepCase = std::tuple<int, double, int>;

// Parameters are effect, sample rate and block size; the fixture adds nothing.
class ModulationSweep : public ::testing::TestWithParam<SweepCase>
{
};

const std::vector<float>& extremeValues()
{
    // Values from normal through far out of range to huge and NaN; every parameter sees each of
    // them over the run.
    static const std::vector<float> values = {0.5f, 0.0f, 1.0f, -3.0f, 7.0f, 1e9f, -1e9f,
                                              std::numeric_limits<float>::quiet_NaN()};
    return values;
}

// The parameter ids of each effect; every effect without a case of its own gets the vibrato's.
std::vector<int> effectParameters(int effect)
{
    switch (effect)
    {
    case kStChorus:
        return {kChorusMix, kChorusDelay, kChorusRate, kChorusDepth, kChorusSpread};
    case kFlanger:
        return {kFlangerMix, kFlangerDelay, kFlangerRate, kFlangerDepth, kFlangerFeedback};
    case kAutopan:
        return {kPanWave, kPanRate, kPanDepth, kPanOffset, kPanSync};
    case kPhaser:
        return {kPhaseRate, kPhaserFdbk, kPhaserDepth};
    default:
        return {kVibratoRate, kVibratoDepth, kVibratoWave};
    }
}

TEST_P(ModulationSweep, EngineOutputFiniteAndBounded)
{
    const auto [effect, rate, block] = GetParam();
    // At least 8192 samples, or four blocks when the block is larger, so each of the eight
    // segments spans whole blocks at small sizes.
    const size_t length = static_cast<size_t>(std::max(4 * block, 8192));
    const std::vector<float>& values = extremeValues();
    for (const int channels : {2, 1})
    {
        auto fx = makeEngine(effect, rate, block, channels);
        Host host{*fx, rate, 120.0, true};
        std::vector<float> left = noise(length, 21);
        std::vector<float> right = noise(length, 22);
        const size_t segment = length / values.size();
        for (size_t s = 0; s < values.size(); ++s)
        {
            for (const int id : effectParameters(effect))
                fx->setParameter(id, values[(s + static_cast<size_t>(id)) % values.size()]);
            // The tempo rotates through 120, 33 and 290 BPM so the synced effects see slow and
            // fast tempos while playing.
            host.tempo = s % 3 == 0 ? 120.0 : (s % 3 == 1 ? 33.0 : 290.0);
            for (size_t begin = s * segment; begin < (s + 1) * segment; begin += static_cast<size_t>(block))
            {
                const int n = static_cast<int>(std::min<size_t>(block, (s + 1) * segment - begin));
                host.block(left.data() + begin, right.data() + begin, n);
            }
        }
        // Samples past segment * values.size() were never processed, so only the processed part is
        // checked.
        for (size_t i = 0; i < segment * values.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(left[i]) && std::fabs(left[i]) < 64.0f) << channels << " " << i << " " << left[i];
            ASSERT_TRUE(std::isfinite(right[i]) && std::fabs(right[i]) < 64.0f) << channels << " " << i;
        }
    }
}

// The effect classes on their own, with the engine's mappings applied by hand.
TEST_P(ModulationSweep, DirectOutputFiniteAndBounded)
{
    const auto [effect, rate, block] = GetParam();
    const size_t length = static_cast<size_t>(std::max(4 * block, 8192));
    std::vector<float> left = noise(length, 31);
    std::vector<float> right = noise(length, 32);
    auto chorus = std::make_unique<Chorus4>();
    Flanger flanger;
    PhaserSide phaserL;
    PhaserSide phaserR;
    Vibratox vibratoL;
    Vibratox vibratoR;
    Lfo lfoL;
    Lfo lfoR;
    chorus->init(static_cast<int>(rate));
    flanger.init(rate);
    phaserL.resume(rate, 440.0f, 4000.0f);
    phaserR.resume(rate, 420.0f, 2000.0f);
    vibratoL.init(static_cast<float>(rate));
    vibratoR.init(static_cast<float>(rate));
    lfoL.setSampleRate(rate);
    lfoR.setSampleRate(rate);
    const std::vector<float>& values = extremeValues();
    const size_t segment = length / values.size();
    for (size_t s = 0; s < values.size(); ++s)
    {
        // Rotates the extreme values across the setters per segment, as the engine sweep does
        // across parameter ids.
        const auto value = [&](size_t index) { return values[(s + index) % values.size()]; };
        chorus->setRate(value(0));
        chorus->setDelay(value(1));
        chorus->setDepth(value(2));
        chorus->setLevel(value(3));
        chorus->setSpread(value(4));
        flanger.setRate(value(0));
        flanger.setDelay(value(1));
        flanger.setMix(value(2));
        flanger.setFeedback(value(3));
        flanger.setDepth(value(4));
        for (PhaserSide* side : {&phaserL, &phaserR})
        {
            side->setRate(value(0));
            side->setFeedback(value(1));
            side->setDepth(value(2));
        }
        for (Vibratox* side : {&vibratoL, &vibratoR})
        {
            // Multiplying by 1000 pushes the vibrato frequency far beyond any musical rate, with
            // NaN and infinities passing through.
            side->setFrequency(value(0) * 1000.0f);
            side->setDepth(value(1));
            side->setWaveform(static_cast<int>(s % 3));
        }
        for (Lfo* lfo : {&lfoL, &lfoR})
        {
            lfo->setWaveform(value(0));
            lfo->setRate(value(1));
            // Alternating tempos of 1e6 and 0.01 drive the LFO far too fast and far too slow.
            lfo->update(s % 2 ? 1e6 : 0.01);
            lfo->setPhaseOffset(value(2));
        }
        for (size_t begin = s * segment; begin < (s + 1) * segment; begin += static_cast<size_t>(block))
        {
            const int n = static_cast<int>(std::min<size_t>(block, (s + 1) * segment - begin));
            float* io[2] = {left.data() + begin, right.data() + begin};
            switch (effect)
            {
            case kStChorus:
                chorus->process(io, io, n);
                break;
            case kFlanger:
                flanger.process(io, io, n);
                break;
            case kPhaser:
                phaserL.process(io[0], n);
                phaserR.process(io[1], n);
                break;
            case kVibrato:
                vibratoL.process(io[0], n);
                vibratoR.process(io[1], n);
                break;
            default:
                for (Lfo* lfo : {&lfoL, &lfoR})
                    lfo->start(begin % 3 ? -7.25 : 1e12);
                for (int i = 0; i < n; ++i)
                {
                    io[0][i] *= lfoL.getNextValue();
                    io[1][i] *= lfoR.getNextValue();
                }
                break;
            }
        }
    }
    for (size_t i = 0; i < segment * values.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(left[i]) && std::fabs(left[i]) < 64.0f) << i << " " << left[i];
        ASSERT_TRUE(std::isfinite(right[i]) && std::fabs(right[i]) < 64.0f) << i;
    }
}

// Five effects, five rates and four block sizes give 100 cases for each of the two tests.
INSTANTIATE_TEST_SUITE_P(AllRatesAndBlocks, ModulationSweep,
                         ::testing::Combine(::testing::Values(kStChorus, kFlanger, kAutopan, kPhaser, kVibrato),
                                            ::testing::Values(8000.0, 44100.0, 48000.0, 96000.0, 192000.0),
                                            ::testing::Values(1, 64, 512, 4096)),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             // Names each case like Phaser_44100Hz_64, built from effect,
                             // truncated rate and block size.
                             const int effect = std::get<0>(info.param);
                             const char* name = effect == kStChorus ? "Chorus"
                                 : effect == kFlanger               ? "Flanger"
                                 : effect == kAutopan               ? "Autopan"
                                 : effect == kPhaser                ? "Phaser"
                                                                    : "Vibrato";
                             return std::string(name) + "_"
                                 + std::to_string(static_cast<int>(std::get<1>(info.param))) + "Hz_"
                                 + std::to_string(std::get<2>(info.param));
                         });

} // namespace
