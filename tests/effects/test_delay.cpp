/*
 * Tests for the Delay effect: how the time parameter maps to delay samples in synced and free
 * modes, how tempo and rate are handled, and how the lines clamp. Further tests place echoes
 * through the engine and directly, and check the feedback limit, the tone filter, ping-pong, and
 * state on selection, bypass and resume. The rest check bounded output at every rate, block size
 * and extreme value, and bit-identical output across block sizes and against the baseline vector
 * path. Direct tests call process2 through runDelay in fixed blocks; engine tests use EngineRig
 * and read the delay's fields through internals(). Unprepared Delays are expected to start at
 * 22050 samples per beat.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "effects/delay.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

constexpr double kRates[] = {8000.0, 44100.0, 48000.0, 96000.0, 192000.0};
constexpr int kBlocks[] = {1, 64, 512, 4096};

using effect_test::EngineRig;
using effect_test::sine;
using effect_test::whiteNoise;

// Root mean square over [from, to); to must exceed from, or the division is by zero.
double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Returns the first index with the largest magnitude; the strict comparison keeps the earliest of
// equal peaks.
size_t peakIndex(const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

// Walks the buffers in blocks of block samples, with a shorter last block. With channels 1 both
// pointers go to left and right is never touched.
void runDelay(Delay& delay, std::vector<float>& left, std::vector<float>& right, int block, int channels = 2)
{
    for (size_t done = 0; done < left.size(); done += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(left.size() - done, static_cast<size_t>(block)));
        float* buffers[2] = {left.data() + done, channels == 2 ? right.data() + done : left.data() + done};
        delay.process2(buffers, buffers, n, channels);
    }
}

// A delay that repeats what it hears once, wet only, at unity, with the tone filter open.
void setCleanEcho(Delay& delay, double timeParam)
{
    delay.setDryWet(1.0);
    delay.setVolume(1.0);
    delay.setFeedback(0.0);
    delay.setTune(0.55);
    // Sync on, so the time parameter picks note steps.
    delay.setSync(true);
    delay.setTimeF(timeParam);
}

// True if any position of the line reads nonzero through valueAt.
bool lineHoldsSound(const DelayBuffer& line)
{
    for (int pos = 0; pos < line.size; ++pos)
        if (line.valueAt(pos) != 0.0)
            return true;
    return false;
}

TEST(DelayTime, SynchronisedStepsAt120Bpm)
{
    // 22050 samples per beat; each step is the truncated note length.
    const struct
    {
        double time;
        int samples;
    } cases[] = {{0.0, 689},  {0.1, 1378},  {0.2, 2756},  {0.3, 5512},  {0.4, 7350}, {0.5, 11025},
                 {0.6, 14700}, {0.7, 22050}, {0.8, 29400}, {0.9, 44100}, {1.0, 88200}};
    for (const auto& c : cases)
    {
        Delay delay;
        delay.setTimeF(c.time);
        EXPECT_EQ(delay.delaySamples, c.samples) << c.time;
        EXPECT_EQ(delay.lineL.target, c.samples) << c.time;
        // A restored project hands back the stored single-precision value.
        delay.setTimeF(0.0625);
        // The float round trip of each step must land on the same sample count.
        delay.setTimeF(static_cast<double>(static_cast<float>(c.time)));
        EXPECT_EQ(delay.delaySamples, c.samples) << "float " << c.time;
    }
}

TEST(DelayTime, FreeTimesRunFromMinimumToFourBeats)
{
    const struct
    {
        double time;
        int samples;
    } cases[] = {{0.0, 343}, {0.5, 11325}, {1.0, 88200}, {-3.0, 343}, {7.0, 88200}};
    for (const auto& c : cases)
    {
        Delay delay;
        delay.setSync(false);
        delay.setTimeF(c.time);
        EXPECT_EQ(delay.delaySamples, c.samples) << c.time;
    }
}

TEST(DelayTime, LongDelaysClampInTheLinesButNotInThePingPongPeriod)
{
    Delay delay;
    // At 60 BPM and 44100 Hz a beat is 44100 samples, so four beats is 176400. delaySamples keeps
    // the full length while both line targets stop at 131071.
    delay.setSamplePerBeat(60.0, 44100.0);
    delay.setTimeF(1.0);
    EXPECT_EQ(delay.delaySamples, 176400);
    EXPECT_EQ(delay.lineL.target, 131071);
    EXPECT_EQ(delay.lineR.target, 131071);
}

TEST(DelayTime, TempoAndRateOfZeroAreIgnored)
{
    Delay delay;
    // Zero tempo, zero rate and NaN tempo are all ignored, so the defaults stay: 22050 per beat
    // and a half-beat delay of 11025.
    delay.setSamplePerBeat(0.0, 48000.0);
    delay.setSamplePerBeat(140.0, 0.0);
    delay.setSamplePerBeat(std::numeric_limits<double>::quiet_NaN(), 48000.0);
    EXPECT_EQ(delay.samplesPerBeat, 22050.0);
    EXPECT_EQ(delay.delaySamples, 11025);
}

TEST(DelayTime, ResumeSetsTheRateAtASteadyTempo)
{
    // Every synchronised step at 120 BPM fits the lines at every rate.
    for (double rate : kRates)
    {
        TessaroFX fx;
        fx.resume(rate, 512);
        const Delay& delay = internals(fx).effect<DelayFx>().delay;
        EXPECT_EQ(delay.sampleRate, static_cast<int>(rate));
        EXPECT_DOUBLE_EQ(delay.samplesPerBeat, rate / 2.0);
        // After resume the default half beat at 120 BPM is rate / 4 samples.
        EXPECT_EQ(delay.delaySamples, static_cast<int>(rate / 4.0)) << rate;
        for (int step = 0; step <= 10; ++step)
        {
            fx.setParameter(kDelayTime, step / 10.0);
            EXPECT_EQ(delay.lineL.target, delay.delaySamples) << rate << " step " << step;
            EXPECT_LT(delay.lineL.target, delay.lineL.size);
        }
        // Step 10 is four beats, 2 * rate samples, which must still fit below the line size at 192
        // kHz.
        EXPECT_EQ(delay.delaySamples, static_cast<int>(2.0 * rate)) << rate;
    }
}

TEST(DelayTime, LinesHoldTheSameSpanAtEveryRate)
{
    for (double rate : kRates)
    {
        Delay delay;
        // At 10 BPM four beats is 24 s, so the target is limited to the larger of 131071 and
        // kMaxDelaySeconds * rate.
        delay.prepare(rate, 10.0); // 4 beats = 24 s, beyond every line
        delay.setTimeF(1.0);
        const int expected = std::max(131071, static_cast<int>(Delay::kMaxDelaySeconds * rate));
        EXPECT_EQ(delay.lineL.target, expected) << rate;
        EXPECT_EQ(delay.lineR.target, expected) << rate;
        EXPECT_LT(delay.lineL.target, delay.lineL.size) << rate;
        EXPECT_EQ(static_cast<size_t>(delay.lineL.size), delay.lineL.buffer.size());
    }
}

TEST(DelayTime, AutomationAndReloadAgreeAtEverySynchronisedStep)
{
    for (double rate : {44100.0, 48000.0})
        for (int step = 0; step <= 10; ++step)
        {
            TessaroFX source;
            source.resume(rate, 256);
            source.setParameter(kDelayTime, step / 10.0);

            void* chunk = nullptr;
            // The chunk from getChunk is loaded into a second engine and then released with
            // freeChunk.
            const int size = source.getChunk(&chunk, false);
            ASSERT_GT(size, 0);
            TessaroFX restored;
            restored.resume(rate, 256);
            restored.setChunk(chunk, size, false);
            TessaroFX::freeChunk(chunk);

            EXPECT_EQ(internals(restored).effect<DelayFx>().delay.delaySamples, internals(source).effect<DelayFx>().delay.delaySamples)
                << rate << " step " << step;
            const double spb = rate / 2.0;
            // Note lengths in beats for steps 0 to 10, from 1/32 beat to four beats, each
            // truncated to whole samples below.
            const double lengths[] = {0.03125 * spb, 0.0625 * spb, 0.125 * spb, 0.25 * spb, spb / 3.0, 0.5 * spb,
                                      spb * 2.0 / 3.0, spb, 4.0 * spb / 3.0, 2.0 * spb, 4.0 * spb};
            EXPECT_EQ(internals(source).effect<DelayFx>().delay.delaySamples, static_cast<int>(lengths[step]));
        }
}

TEST(DelayEcho, LandsOnTheBeatThroughTheEngine)
{
    const struct
    {
        double rate;
        double tempo;
        double time;
        double beats;
    } cases[] = {
        {44100.0, 120.0, 0.5, 0.5}, {48000.0, 120.0, 0.5, 0.5}, {96000.0, 120.0, 0.5, 0.5},
        {44100.0, 120.0, 0.7, 1.0}, {48000.0, 120.0, 0.7, 1.0}, {96000.0, 120.0, 0.7, 1.0},
        {48000.0, 100.0, 0.5, 0.5}, {96000.0, 140.0, 0.3, 0.25},
    };
    for (const auto& c : cases)
    {
        EngineRig rig(c.rate);
        rig.fx->setParameter(kDelayMix, 1.0);
        rig.fx->setParameter(kDelayVol, 1.0);
        rig.fx->setParameter(kDelayFdbk, 0.0);
        rig.fx->setParameter(kDelayTune, 0.55);
        rig.fx->setParameter(kDelayTime, c.time);
        rig.select(kDelay);
        editTransport(*rig.fx, [&](TransportRecord& t) { t.tempo = c.tempo; });
        // Silence first so the settings and tempo have settled before the click.
        rig.runSilence(8192);

        // For example, half a beat at 48 kHz and 120 BPM is 0.5 * 60 * 48000 / 120 = 12000
        // samples.
        const size_t expected = static_cast<size_t>(c.beats * 60.0 * c.rate / c.tempo);
        std::vector<float> left(expected + 4096, 0.0f);
        std::vector<float> right(expected + 4096, 0.0f);
        left[0] = right[0] = 0.5f;
        rig.run(left, right);
        EXPECT_EQ(peakIndex(left, 0, left.size()), expected) << c.rate << " " << c.tempo;
        EXPECT_EQ(peakIndex(right, 0, right.size()), expected) << c.rate << " " << c.tempo;
        EXPECT_NEAR(left[expected], 0.5f, 0.02f);
    }
}

TEST(DelayEcho, StaysPutOverManyPassesAroundTheLine)
{
    Delay delay;
    setCleanEcho(delay, 0.5);
    // Five times 131072 samples, so the writes wrap the line several times.
    const size_t length = 5 * 131072;
    std::vector<float> left(length, 0.0f);
    std::vector<float> right(length, 0.0f);
    std::vector<size_t> clicks;
    // Clicks every 37123 samples, each with a 20000-sample window for its echo.
    for (size_t t = 4096; t + 20000 < length; t += 37123)
        clicks.push_back(t);
    for (size_t t : clicks)
        left[t] = 0.5f;
    runDelay(delay, left, right, 512);
    for (size_t t : clicks)
    {
        // Every echo must peak exactly 11025 samples after its click, wherever the line has
        // wrapped.
        EXPECT_EQ(peakIndex(left, t + 1, t + 20000), t + 11025) << t;
        EXPECT_NEAR(left[t + 11025], 0.5f, 0.02f) << t;
    }
}

TEST(DelayFeedback, LimitedTo095AndLinesStayWithinUnity)
{
    for (double feedback : {1.0, 50.0})
    {
        Delay delay;
        setCleanEcho(delay, 0.1); // 1378 samples
        // Feedback 1 and 50 must both be limited.
        delay.setFeedback(feedback);
        std::vector<float> left = whiteNoise(44100, 7);
        std::vector<float> right = whiteNoise(44100, 8);
        // The input is doubled past unity, yet every stored line value must stay within ±1.
        for (float& x : left)
            x *= 2.0f;
        runDelay(delay, left, right, 512);
        for (const DelayBuffer* line : {&delay.lineL, &delay.lineR})
            for (double v : line->buffer)
                ASSERT_TRUE(v >= -1.0 && v <= 1.0) << v;
    }

    // Successive repeats of a click shrink by the limited feedback (and a little filter loss).
    Delay delay;
    setCleanEcho(delay, 0.1);
    delay.setFeedback(1.0);
    std::vector<float> left(4096 + 6 * 1378, 0.0f);
    std::vector<float> right(left.size(), 0.0f);
    left[4096] = 0.5f;
    runDelay(delay, left, right, 64);
    for (int k = 1; k < 5; ++k)
    {
        const double now = std::fabs(left[4096 + static_cast<size_t>(k) * 1378]);
        const double next = std::fabs(left[4096 + static_cast<size_t>(k + 1) * 1378]);
        // Each repeat is at most 0.95 and at least 0.9 of the one before it.
        EXPECT_LE(next / now, 0.95) << k;
        EXPECT_GE(next / now, 0.9) << k;
    }
}

TEST(DelayTone, LowPassBelowTheMiddleHighPassAbove)
{
    // Echo level of a low and a high tone: the knob darkens the repeats below its middle
    // and thins them above it.
    const struct
    {
        double tune;
        double lowHz;
        double highHz;
        double minLowOverHighDb;
    } cases[] = {{0.2, 200.0, 10000.0, 20.0}, {0.95, 40.0, 2000.0, -20.0}};
    for (const auto& c : cases)
    {
        double level[2];
        const double freqs[2] = {c.lowHz, c.highHz};
        for (int i = 0; i < 2; ++i)
        {
            Delay delay;
            setCleanEcho(delay, 0.3); // 5512 samples
            delay.setTune(c.tune);
            std::vector<float> left = sine(30000, freqs[i], 44100.0, 0.25f);
            std::vector<float> right = left;
            runDelay(delay, left, right, 512);
            // The echo level in dB relative to the input sine's RMS of 0.25 / √2, measured after
            // the 5512-sample echo has started.
            level[i] = 20.0 * std::log10(rms(left, 15000, 30000) / (0.25 / std::sqrt(2.0)));
        }
        if (c.minLowOverHighDb > 0)
            EXPECT_GT(level[0] - level[1], c.minLowOverHighDb) << c.tune;
        else
            EXPECT_LT(level[0] - level[1], c.minLowOverHighDb) << c.tune;
        // The louder tone must stay within 3 dB of the input, so the filter shapes the sound
        // rather than just muting it.
        EXPECT_GT(std::max(level[0], level[1]), -3.0) << c.tune;
    }
}

TEST(DelayTone, FullyOpenToneFilterPassesTheFirstEchoOfAClick)
{
    // With the knob at the top the low-pass is open (transparent) and the high-passes take
    // their largest step: each of the tuned three stages passes 1 - 0.375 * 0.5^2 of a
    // click's first sample, each fixed stage 1 - 0.001.
    for (int block : {1, 512})
    {
        Delay delay;
        setCleanEcho(delay, 0.5); // 11025 samples
        delay.setTune(1.0);
        std::vector<float> left(20000 + 11025 + 100, 0.0f);
        std::vector<float> right(left.size(), 0.0f);
        left[20000] = 0.5f;
        right[20000] = -0.25f;
        runDelay(delay, left, right, block);
        // 1 - 0.375 * 0.25 = 0.90625; cubed and multiplied by 0.999^3 this gives about 0.742, so
        // the left echo is about 0.371.
        const double tuned = 1.0 - 0.375 * 0.25;
        const double expected = std::pow(tuned, 3) * std::pow(0.999, 3);
        EXPECT_NEAR(left[20000 + 11025], 0.5 * expected, 1e-4) << block;
        EXPECT_NEAR(right[20000 + 11025], -0.25 * expected, 1e-4) << block;
    }
}

TEST(DelayTone, OpeningTheFilterLeavesNoLastingResidue)
{
    // A bright signal while the knob crosses into the open range, then silence: the
    // repeats of the silence must be silent.
    Delay delay;
    setCleanEcho(delay, 0.5);
    delay.setTune(0.3);
    std::vector<float> left = sine(22050, 17000.0, 44100.0, 0.5f);
    std::vector<float> right = left;
    runDelay(delay, left, right, 512);
    // Moves the knob into the open range before the second bright burst.
    delay.setTune(0.6);
    left.assign(66150, 0.0f);
    right.assign(66150, 0.0f);
    std::vector<float> loud = sine(22050, 17000.0, 44100.0, 0.5f);
    std::copy(loud.begin(), loud.end(), left.begin());
    std::copy(loud.begin(), loud.end(), right.begin());
    runDelay(delay, left, right, 512);
    // Measured from 2000 samples after the end of the burst's echo; the repeats of the silence
    // must stay below 1e-4 RMS.
    EXPECT_LT(rms(left, 22050 + 11025 + 2000, left.size()), 1e-4);
}

TEST(DelayPingPong, EchoesAlternateBetweenChannels)
{
    Delay delay;
    setCleanEcho(delay, 0.5); // period = 11025
    delay.setFeedback(0.6);
    delay.setPingPong(true);
    std::vector<float> left(4096 + 4 * 11025 + 100, 0.0f);
    std::vector<float> right(left.size(), 0.0f);
    left[4096] = 0.5f;
    runDelay(delay, left, right, 256);
    bool previousOnLeft = false;
    for (int k = 1; k <= 4; ++k)
    {
        const size_t t = 4096 + static_cast<size_t>(k) * 11025;
        const double l = std::fabs(left[t]);
        const double r = std::fabs(right[t]);
        const bool onLeft = l > r;
        // The louder channel must beat the other by ten times plus 1e-3, so each echo sits clearly
        // on one side.
        EXPECT_GT(std::max(l, r), 10.0 * std::min(l, r) + 1e-3) << k;
        if (k > 1)
        {
            EXPECT_NE(onLeft, previousOnLeft) << k;
        }
        previousOnLeft = onLeft;
    }
}

TEST(DelayPingPong, MakesNoDifferenceWithOneChannel)
{
    std::vector<float> outputs[2];
    for (int on = 0; on < 2; ++on)
    {
        Delay delay;
        setCleanEcho(delay, 0.2);
        delay.setFeedback(0.5);
        delay.setPingPong(on == 1);
        std::vector<float> mono(2048, 0.0f);
        std::vector<float> noise = whiteNoise(20000, 3);
        mono.insert(mono.end(), noise.begin(), noise.end());
        // One channel on an aliased buffer: turning ping-pong on must change nothing, down to the
        // bit.
        runDelay(delay, mono, mono, 128, 1);
        outputs[on] = mono;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(DelayState, ClearedWhenSelectedKeptOnBypassToggles)
{
    EngineRig rig(44100.0);
    rig.select(kDelay);
    std::vector<float> left = whiteNoise(8192, 11);
    std::vector<float> right = whiteNoise(8192, 12);
    rig.run(left, right);
    const Delay& delay = internals(*rig.fx).effect<DelayFx>().delay;
    ASSERT_TRUE(lineHoldsSound(delay.lineL));

    // Turning the slot off and on again must keep what both lines hold.
    rig.fx->setParameter(kFx1Bypass, 0.0);
    rig.runSilence(512);
    rig.fx->setParameter(kFx1Bypass, 1.0);
    EXPECT_TRUE(lineHoldsSound(delay.lineL));
    EXPECT_TRUE(lineHoldsSound(delay.lineR));

    // Changing to no effect also keeps the lines, but selecting the delay again clears both lines
    // and its write fade.
    rig.select(kNoFx);
    rig.runSilence(512);
    EXPECT_TRUE(lineHoldsSound(delay.lineL));
    rig.select(kDelay);
    EXPECT_FALSE(lineHoldsSound(delay.lineL));
    EXPECT_FALSE(lineHoldsSound(delay.lineR));
    EXPECT_EQ(delay.writeFade, 0.0);

    // Selected anew, it repeats nothing of what it heard before.
    rig.fx->setParameter(kDelayMix, 1.0);
    std::vector<float> quietL(44100, 0.0f);
    std::vector<float> quietR(44100, 0.0f);
    rig.run(quietL, quietR);
    // After being selected again, a wet-only delay fed silence repeats nothing of the earlier
    // noise.
    EXPECT_LT(rms(quietL, 1000, quietL.size()), 1e-4);
}

TEST(DelayState, ResumeKeepsTheEchoesAtTheSameRate)
{
    TessaroFX fx;
    fx.resume(48000.0, 512);
    fx.setParameter(kFx1Id, kDelay / 18.0);
    std::vector<float> left = whiteNoise(4096, 5);
    std::vector<float> right = whiteNoise(4096, 6);
    float* buffers[2] = {left.data(), right.data()};
    for (int i = 0; i < 8; ++i)
        fx.process(buffers, buffers, 512);
    // Resuming at the same rate with a new block size keeps the lines.
    fx.resume(48000.0, 256);
    EXPECT_TRUE(lineHoldsSound(internals(fx).effect<DelayFx>().delay.lineL));
}

// Every rate and block size, through the engine: stressful settings on full-scale noise
// give finite output within the delay's reach (dry plus a limited line).
TEST(DelaySweep, FiniteAndBoundedAtEveryRateAndBlock)
{
    for (double rate : kRates)
        for (int block : kBlocks)
        {
            EngineRig rig(rate, block);
            // Maximum feedback, an open filter, the shortest time and ping-pong on full-scale
            // noise.
            rig.fx->setParameter(kDelayFdbk, 1.0);
            rig.fx->setParameter(kDelayTune, 1.0);
            rig.fx->setParameter(kDelayTime, 0.0);
            rig.fx->setParameter(kDelayPing, 1.0);
            rig.select(kDelay);
            std::vector<float> left = whiteNoise(20000, 21);
            std::vector<float> right = whiteNoise(20000, 22);
            rig.run(left, right);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate << " " << block;
                ASSERT_LE(std::fabs(left[i]), 2.0f) << rate << " " << block << " " << i;
                ASSERT_LE(std::fabs(right[i]), 2.0f) << rate << " " << block << " " << i;
            }
            // RMS above 0.1 shows the sound still passes rather than being muted.
            EXPECT_GT(rms(left, 10000, 20000), 0.1) << rate << " " << block;
        }
}

TEST(DelaySweep, ExtremeParameterValuesStaySane)
{
    const double extremes[] = {-1e9, -1.0, 2.0, 1e9, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (double v : extremes)
    {
        EngineRig rig(44100.0, 512);
        rig.select(kDelay);
        // Sets every parameter id from kDelayMix to kDelaySync to the same extreme value.
        for (int id = kDelayMix; id <= kDelaySync; ++id)
            rig.fx->setParameter(id, v);
        std::vector<float> left = whiteNoise(30000, 31);
        std::vector<float> right = whiteNoise(30000, 32);
        rig.run(left, right);
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << v;
            ASSERT_LE(std::fabs(left[i]), 2.0f) << v;
        }
        const Delay& delay = internals(*rig.fx).effect<DelayFx>().delay;
        EXPECT_GE(delay.lineL.target, 0);
        // The line target must stay between 0 and maxDelay.
        EXPECT_LE(delay.lineL.target, delay.lineL.maxDelay);
    }
}

TEST(DelaySweep, BlockSizeDoesNotChangeTheOutput)
{
    // Steady settings, then time and tone changes between blocks (the read jumps with its
    // fade), all at positions both block sizes share.
    std::vector<float> outputs[2];
    // Single-sample blocks against one block larger than each 16384-sample part.
    const int blocks[2] = {1, 8192};
    for (int b = 0; b < 2; ++b)
    {
        Delay delay;
        delay.setFeedback(0.8);
        delay.setTimeF(0.1);
        delay.setPingPong(true);
        std::vector<float> left = whiteNoise(3 * 16384, 41);
        std::vector<float> right = whiteNoise(3 * 16384, 42);
        for (int part = 0; part < 3; ++part)
        {
            std::vector<float> pieceL(left.begin() + part * 16384, left.begin() + (part + 1) * 16384);
            std::vector<float> pieceR(right.begin() + part * 16384, right.begin() + (part + 1) * 16384);
            runDelay(delay, pieceL, pieceR, blocks[b]);
            outputs[b].insert(outputs[b].end(), pieceL.begin(), pieceL.end());
            outputs[b].insert(outputs[b].end(), pieceR.begin(), pieceR.end());
            // Time and tone change between parts, so reads jump with their fade at the same
            // positions for both block sizes.
            delay.setTimeF(part == 0 ? 0.0 : 0.35);
            delay.setTune(part == 0 ? 0.8 : 0.2);
        }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(DelaySweep, JumpsDeferredByARunningFadeLandTheSameInAnyBlock)
{
    // A new time every 300 samples, sooner than the 441-sample fade ends, so most jumps
    // happen in the middle of a block.
    std::vector<float> outputs[2];
    const int blocks[2] = {1, 300};
    for (int b = 0; b < 2; ++b)
    {
        Delay delay;
        delay.setFeedback(0.7);
        std::vector<float> left = whiteNoise(300 * 40, 43);
        std::vector<float> right = whiteNoise(300 * 40, 44);
        for (size_t done = 0; done < left.size(); done += 300)
        {
            // Alternates times 0.1 and 0.2 every 300 samples, over 40 segments.
            delay.setTimeF((done / 300) % 2 == 0 ? 0.1 : 0.2);
            for (size_t i = 0; i < 300; i += static_cast<size_t>(blocks[b]))
            {
                float* buffers[2] = {left.data() + done + i, right.data() + done + i};
                delay.process2(buffers, buffers, blocks[b], 2);
            }
        }
        left.insert(left.end(), right.begin(), right.end());
        outputs[b] = left;
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

} // namespace

TEST(DelayLanes, BaselineVectorsGiveTheSameBits)
{
    // Time, filter and mode changes on the way, so reads jump, fades run and every stage
    // of the feedback path works on both paths.
    std::vector<float> left(48000), right(48000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The left signal is switched on and off every 7000 samples, so the line alternately fills
        // and empties.
        left[i] = 0.5f * static_cast<float>(std::sin(0.013 * i)) * ((i / 7000) % 2 == 0 ? 1.0f : 0.0f);
        right[i] = 0.4f * static_cast<float>(std::sin(0.029 * i + 1.0));
    }
    std::vector<float> outputs[2][2];
    for (int path = 0; path < 2; ++path)
    {
        Delay delay;
        if (path == 1)
            delay.useBaselineVectors();
        delay.prepare(48000.0, 120.0);
        delay.setFeedback(0.8);
        delay.setTune(0.3);
        std::vector<float> l = left, r = right;
        // Block sizes cycle through 512, 1, 77 and 300, with time, tone and ping-pong changed at
        // blocks 20, 40 and 60.
        const int blocks[] = {512, 1, 77, 300};
        int block = 0;
        for (size_t done = 0; done < l.size(); ++block)
        {
            const int n = static_cast<int>(std::min<size_t>(blocks[block % 4], l.size() - done));
            if (block == 20)
                delay.setTimeF(0.2);
            if (block == 40)
                delay.setTune(0.9);
            if (block == 60)
                delay.setPingPong(true);
            float* buffers[2] = {l.data() + done, r.data() + done};
            delay.process2(buffers, buffers, n, 2);
            done += static_cast<size_t>(n);
        }
        outputs[path][0] = l;
        outputs[path][1] = r;
    }
    EXPECT_EQ(outputs[0][0], outputs[1][0]);
    EXPECT_EQ(outputs[0][1], outputs[1][1]);
    // The output must differ from the input, so the delay did change the signal.
    EXPECT_NE(outputs[0][0], left);
}
