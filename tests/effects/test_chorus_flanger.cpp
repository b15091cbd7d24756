/*
 * Unit tests for the Chorus4 and Flanger effects, run either directly through their process method
 * or through the first effect slot of the TessaroFX engine. Direct tests feed a Stereo pair
 * through runDirect, often in small blocks with the parameters applied again before every block,
 * and measure impulse echoes by their sum and centre of mass with measureEcho. Each direct test
 * builds its own effect and calls init with a sample rate before setting parameters. Engine tests
 * select an effect by writing its index divided by 18 to kFx1Id, and read internal state through
 * internals() to check what selection and bypass switches reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "effects/chorus4.h"
#include "effects/flanger.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// Two equal-length channels filled with the constants l and r; tests then overwrite them with
// noise or impulses.
struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;
    explicit Stereo(size_t n, float l = 0.0f, float r = 0.0f) : left(n, l), right(n, r) {}
};

// Processes samples [begin, end) of both channels in place, with one pointer array as both input
// and output; end - begin must fit an int.
template <typename Effect>
void runDirect(Effect& effect, Stereo& s, size_t begin, size_t end)
{
    // The effect only sees the sub-block, but its state carries over, so consecutive calls
    // continue one stream.
    float* buffers[2] = {s.left.data() + begin, s.right.data() + begin};
    effect.process(buffers, buffers, static_cast<int>(end - begin));
}

// Applies all five chorus parameters in one fixed order; values are normally 0..1, and
// out-of-range ones are passed on purpose to test clamping.
void setChorus(Chorus4& chorus, float level, float delay, float rate, float depth, float spread)
{
    chorus.setLevel(level);
    chorus.setDelay(delay);
    chorus.setRate(rate);
    chorus.setDepth(depth);
    chorus.setSpread(spread);
}

// Flanger tests call this before every block, so the parameter smoothers keep gliding towards the
// same targets.
void setFlanger(Flanger& flanger, float mix, float delay, float rate, float depth, float feedback)
{
    flanger.setMix(mix);
    flanger.setDelay(delay);
    flanger.setRate(rate);
    flanger.setDepth(depth);
    flanger.setFeedback(feedback);
}

using effect_test::noise;

// Sum and centre of mass of an echo spread over a few samples. The delay smoothers settle
// in single precision to within a fraction of a sample, so echoes are compared by these.
struct Echo
{
    double sum = 0.0;
    double centre = 0.0;
};

// Sums the samples in [from, to), clipped to the vector's end, and takes the first moment about
// from. For example, 0.25 at offset 2 and 0.5 at offset 3 give sum 0.75 and centre from + (0.5 +
// 1.5) / 0.75 = from + 2.667.
Echo measureEcho(const std::vector<float>& v, size_t from, size_t to)
{
    Echo e;
    double moment = 0.0;
    for (size_t i = from; i < to && i < v.size(); ++i)
    {
        e.sum += v[i];
        moment += static_cast<double>(v[i]) * static_cast<double>(i - from);
    }
    // A zero sum gives centre 0 instead of dividing by zero.
    e.centre = e.sum != 0.0 ? static_cast<double>(from) + moment / e.sum : 0.0;
    return e;
}

// LEVEL 0 with SPREAD 0 must match the input to 1e-6 from the very first sample, even with RATE
// and DEPTH nonzero.
TEST(Chorus4Test, LevelZeroSpreadZeroPassesInput)
{
    auto chorus = std::make_unique<Chorus4>();
    chorus->init(48000);
    setChorus(*chorus, 0.0f, 0.4f, 0.3f, 0.5f, 0.0f);
    Stereo s(4096);
    s.left = noise(4096, 1);
    s.right = noise(4096, 2);
    const Stereo input = s;
    runDirect(*chorus, s, 0, 4096);
    for (size_t i = 0; i < 4096; ++i)
    {
        ASSERT_NEAR(s.left[i], input.left[i], 1e-6f) << i;
        ASSERT_NEAR(s.right[i], input.right[i], 1e-6f) << i;
    }
}

// With DEPTH 0 each tap is a fixed delay of delay * fs / 2 samples, split linearly over
// the two neighbouring samples; LEVEL 1 gives g = 0.75.
TEST(Chorus4Test, DepthZeroIsFixedInterpolatedDelay)
{
    struct Case
    {
        int rate;
        float delayValue;
    };
    // Rates run from 8 kHz to 192 kHz, each paired with a different delay value.
    for (const Case c : {Case{44100, 0.4f}, Case{48000, 1.0f}, Case{96000, 0.1f}, Case{192000, 1.0f}, Case{8000, 0.7f}})
    {
        auto chorus = std::make_unique<Chorus4>();
        chorus->init(c.rate);
        setChorus(*chorus, 1.0f, c.delayValue, 0.3f, 0.0f, 0.0f);
        // Seconds are delayValue^2 * 0.15 + 0.002, rounded through float. For 0.4 this is 0.026 s,
        // and at 44100 Hz d = 0.026 * 44100 * 0.5 ≈ 573.3 samples.
        const double seconds = static_cast<double>(static_cast<float>(c.delayValue * c.delayValue * 0.15 + 0.002));
        const double d = seconds * c.rate * 0.5;
        const size_t settle = 40000; // the delay smoother's 1000-sample time constant, many times over
        // Leaves 8 samples past the tap so the echo window below fits inside the buffer.
        const size_t length = settle + static_cast<size_t>(d) + 8;
        Stereo s(length);
        // The impulse is on the left only; the loop below expects the right channel to stay
        // exactly zero, so no signal crosses over at SPREAD 0.
        s.left[settle] = 1.0f;
        runDirect(*chorus, s, 0, length);
        const size_t n = static_cast<size_t>(d);
        // The dry path at the impulse itself carries g = 0.75.
        EXPECT_NEAR(s.left[settle], 0.75, 1e-5) << c.rate;
        // The window from n - 2 to n + 4 covers both interpolated taps, with slack for whatever
        // offset the smoother has left.
        const Echo echo = measureEcho(s.left, settle + n - 2, settle + n + 4);
        EXPECT_NEAR(echo.sum, 0.75, 1e-4) << c.rate;
        EXPECT_NEAR(echo.centre, static_cast<double>(settle) + d, 0.25) << c.rate;
        for (size_t i = 0; i < length; ++i)
        {
            ASSERT_EQ(s.right[i], 0.0f) << c.rate << " " << i;
            // Outside the impulse and the echo window the left channel must be silent, so there
            // are no extra taps.
            if (i != settle && (i + 2 < settle + n || i > settle + n + 4))
            {
                ASSERT_NEAR(s.left[i], 0.0f, 1e-6f) << c.rate << " " << i;
            }
        }
    }
}

// One channel: the right path hears the left result, so an impulse comes back at D and
// 2D with weights 2 * lv * g and lv^2 * g.
TEST(Chorus4Test, OneChannelRunsBothPathsInSeries)
{
    // Both pointers alias one mono buffer, which is how a one-channel call is made here.
    auto chorus = std::make_unique<Chorus4>();
    chorus->init(44100);
    setChorus(*chorus, 1.0f, 0.4f, 0.3f, 0.0f, 0.0f);
    const size_t settle = 40000;
    std::vector<float> mono(settle + 1200, 0.0f);
    mono[settle] = 1.0f;
    float* buffers[2] = {mono.data(), mono.data()};
    chorus->process(buffers, buffers, static_cast<int>(mono.size()));
    // 0.026 s * 22050 gives about 573.3 samples, so n = 573.
    const double d = static_cast<double>(static_cast<float>(0.4 * 0.4 * 0.15 + 0.002)) * 22050.0;
    const size_t n = static_cast<size_t>(d);
    EXPECT_NEAR(mono[settle], 0.75, 1e-5);
    // With lv = 1 and g = 0.75 the first echo weighs 2 * 1 * 0.75 = 1.5, split over n and n + 1.
    // The second echo at 2D weighs 0.75 and spreads over three samples because two fractional
    // splits combine.
    EXPECT_NEAR(mono[settle + n] + mono[settle + n + 1], 1.5, 1e-3);
    EXPECT_NEAR(mono[settle + 2 * n] + mono[settle + 2 * n + 1] + mono[settle + 2 * n + 2], 0.75, 1e-3);
}

// SPREAD 1 doubles the side signal plus 5 %: L = 1, R = 0 gives 1.525 and -0.525.
TEST(Chorus4Test, SpreadWidensSide)
{
    // LEVEL 0 leaves no wet signal, so only the widening remains. L = 1, R = 0 has mid 0.5 and
    // side 0.5; 0.5 * 2.05 = 1.025, giving L = 1.525 and R = -0.525 once the 20000 samples have
    // settled.
    auto chorus = std::make_unique<Chorus4>();
    chorus->init(44100);
    setChorus(*chorus, 0.0f, 0.4f, 0.3f, 0.12f, 1.0f);
    Stereo s(20000, 1.0f, 0.0f);
    runDirect(*chorus, s, 0, s.left.size());
    EXPECT_NEAR(s.left.back(), 1.525f, 1e-4f);
    EXPECT_NEAR(s.right.back(), -0.525f, 1e-4f);
}

// RATE v runs the LFO at 10 v Hz: the phase after one second is 10 v cycles, i.e. 0 mod 1
// for the integer rates, and a quarter for 0.025 (0.25 Hz).
TEST(Chorus4Test, LfoRateFollowsRate)
{
    struct Case
    {
        float value;
        float expectedPhase;
    };
    // 0.025 gives 0.25 Hz and phase 0.25, 0.3 gives 3 Hz and phase 0, and 0.05 gives 0.5 Hz and
    // phase 0.5 after 48000 samples at 48 kHz.
    for (const Case c : {Case{0.025f, 0.25f}, Case{0.3f, 0.0f}, Case{0.05f, 0.5f}})
    {
        auto chorus = std::make_unique<Chorus4>();
        chorus->init(48000);
        setChorus(*chorus, 0.5f, 0.4f, c.value, 0.5f, 0.0f);
        Stereo s(48000);
        runDirect(*chorus, s, 0, s.left.size());
        // Distance is measured around the unit circle, so phases 0.999 and 0.001 both count as
        // close to 0.
        const float wrapped = std::fabs(chorus->phase - c.expectedPhase);
        EXPECT_LT(std::min(wrapped, 1.0f - wrapped), 2e-3f) << c.value;
    }
}

// Out-of-range values are mapped as the nearest end of 0..1.
TEST(Chorus4Test, ExtremeParametersStayInsideLines)
{
    auto chorus = std::make_unique<Chorus4>();
    chorus->init(192000);
    const std::vector<float> input = noise(8192, 7);
    // NaN is among the inputs; the depth check expects it to map to 0 like a negative value.
    for (const float v : {-1e9f, -3.0f, 0.0f, 1.0f, 5.0f, 1e9f, std::nanf("")})
    {
        setChorus(*chorus, v, v, v, v, v);
        // Reads the depth field directly. The expected value is v clamped to [0, 1], with NaN and
        // negatives giving 0.
        EXPECT_EQ(chorus->depth, std::isnan(v) || v < 0.0f ? 0.0 : std::min(1.0, static_cast<double>(v)));
        Stereo s(8192);
        s.left = input;
        s.right = input;
        runDirect(*chorus, s, 0, 8192);
        // Every output must be finite, and the left channel must also stay below 8 in magnitude.
        for (size_t i = 0; i < 8192; ++i)
            ASSERT_TRUE(std::isfinite(s.left[i]) && std::fabs(s.left[i]) < 8.0f && std::isfinite(s.right[i])) << v;
    }
}

TEST(FlangerTest, DryWetZeroPassesInput)
{
    Flanger flanger;
    flanger.init(44100.0);
    const std::vector<float> input = noise(30000, 3);
    Stereo s(30000);
    s.left = input;
    s.right = input;
    // 500-sample blocks, with the parameters applied again before each one.
    for (size_t begin = 0; begin < 30000; begin += 500)
    {
        setFlanger(flanger, 0.0f, 0.1f, 0.2f, 0.9f, 0.75f);
        runDirect(flanger, s, begin, begin + 500);
    }
    // After the 40 ms smoothers have settled.
    for (size_t i = 10000; i < 30000; ++i)
        ASSERT_NEAR(s.left[i], input[i], 1e-5f) << i;
}

// RATE below 0.01 stops the sweep at its widest point: a static comb at A samples.
// DRY/WET 1 leaves -0.82 times the delayed signal only.
TEST(FlangerTest, StoppedSweepIsStaticDelayOfA)
{
    struct Case
    {
        float delayValue;
        double samples;
    };
    // The expected delay A in samples is the same at 8, 44.1 and 192 kHz for each delay value.
    for (const Case c : {Case{0.0f, 151.25}, Case{0.5f, 812.8125}, Case{1.0f, 2000.0}})
    {
        for (const double rate : {44100.0, 8000.0, 192000.0})
        {
            Flanger flanger;
            flanger.init(rate);
            // Half a second of settling at each rate before the impulse.
            const size_t settle = static_cast<size_t>(rate * 0.5);
            Stereo s(settle + 2100);
            // The impulse is on the right; the left input is zero and must stay exactly zero.
            s.right[settle] = 1.0f;
            for (size_t begin = 0; begin < s.left.size(); begin += 256)
            {
                // RATE 0.005 is below the 0.01 stop, and feedback 0 leaves a single echo.
                setFlanger(flanger, 1.0f, c.delayValue, 0.005f, 0.9f, 0.0f);
                runDirect(flanger, s, begin, std::min(begin + 256, s.left.size()));
            }
            const size_t n = static_cast<size_t>(c.samples);
            const Echo echo = measureEcho(s.right, settle + n - 2, settle + n + 4);
            EXPECT_NEAR(echo.sum, -0.82, 1e-4) << c.delayValue << " " << rate;
            EXPECT_NEAR(echo.centre, static_cast<double>(settle) + c.samples, 0.25) << c.delayValue << " " << rate;
            // At DRY/WET 1 nothing of the impulse passes dry.
            EXPECT_NEAR(s.right[settle], 0.0f, 1e-6f);
            for (const float x : s.left)
                ASSERT_EQ(x, 0.0f);
        }
    }
}

// Feedback returns each echo scaled by -0.95 * FEEDBACK, one delay (plus the one-sample
// loop) later.
TEST(FlangerTest, FeedbackScalesEchoes)
{
    // Feedback 4 is clamped, so it expects the same -0.95 gain as feedback 1.
    for (const float feedback : {0.0f, 0.5f, 1.0f, 4.0f})
    {
        Flanger flanger;
        flanger.init(48000.0);
        const size_t settle = 24000;
        Stereo s(settle + 4100);
        s.left[settle] = 1.0f;
        for (size_t begin = 0; begin < s.left.size(); begin += 512)
        {
            // RATE 0 stops the sweep, and delay 1 gives the 2000-sample delay expected at 48 kHz.
            setFlanger(flanger, 1.0f, 1.0f, 0.0f, 0.5f, feedback);
            runDirect(flanger, s, begin, std::min(begin + 512, s.left.size()));
        }
        const float expected = -0.95f * std::min(feedback, 1.0f);
        EXPECT_FLOAT_EQ(flanger.feedbackGain, expected);
        // First echo around settle + 2000, second around settle + 4000 plus the one-sample loop.
        const Echo first = measureEcho(s.left, settle + 1998, settle + 2004);
        const Echo second = measureEcho(s.left, settle + 3998, settle + 4006);
        EXPECT_NEAR(first.sum, -0.82, 1e-4);
        EXPECT_NEAR(first.centre, settle + 2000.0, 0.25);
        // The ratio of the second echo to the first equals the feedback gain. With feedback 0 the
        // second sum is near zero, so its centre is not checked below.
        EXPECT_NEAR(second.sum / first.sum, expected, 1e-3) << feedback;
        if (feedback > 0.0f)
        {
            EXPECT_NEAR(second.centre, settle + 4001.0, 0.5) << feedback;
        }
    }
}

// RATE 1 is 10 Hz: the phase (-1..1) wraps ten times a second; RATE 0 never moves it.
TEST(FlangerTest, LfoRate)
{
    // Each pair is a RATE value and the number of phase wraps expected in a little over one
    // second.
    for (const auto& [value, wraps] : {std::pair<float, int>{1.0f, 10}, {2.0f / 3.0f, 1}, {0.0f, 0}})
    {
        Flanger flanger;
        flanger.init(44100.0);
        int count = 0;
        float previous = flanger.phase;
        float input[64] = {};
        float* buffers[2] = {input, input};
        // 44100 / 64 + 40 = 729 blocks of 64, which is 46656 samples.
        for (int block = 0; block < 44100 / 64 + 40; ++block)
        {
            setFlanger(flanger, 0.5f, 0.1f, value, 0.9f, 0.7f);
            for (int i = 0; i < 64; ++i)
            {
                // One sample per call, so every wrap is seen between two consecutive phase
                // readings.
                flanger.process(buffers, buffers, 1);
                // The phase runs from -1 to 1, so a wrap shows as a drop of more than 1 from the
                // previous reading.
                if (flanger.phase < previous - 1.0f)
                    ++count;
                previous = flanger.phase;
            }
        }
        // The first 40 ms the rate is still gliding up from 0.
        EXPECT_NEAR(count, wraps, wraps > 1 ? 1 : 0) << value;
    }
}

// A mono call on an aliased buffer must give bit-identical output to a stereo call with two equal
// channels, and both stereo channels must stay equal.
TEST(FlangerTest, OneChannelEqualsIdenticalStereo)
{
    Flanger stereo;
    Flanger mono;
    stereo.init(44100.0);
    mono.init(44100.0);
    const std::vector<float> input = noise(9000, 11);
    Stereo s(9000);
    s.left = input;
    s.right = input;
    std::vector<float> single = input;
    for (size_t begin = 0; begin < 9000; begin += 300)
    {
        setFlanger(stereo, 0.6f, 0.3f, 0.7f, 0.8f, 0.9f);
        setFlanger(mono, 0.6f, 0.3f, 0.7f, 0.8f, 0.9f);
        runDirect(stereo, s, begin, begin + 300);
        float* buffers[2] = {single.data() + begin, single.data() + begin};
        mono.process(buffers, buffers, 300);
    }
    for (size_t i = 0; i < 9000; ++i)
    {
        ASSERT_EQ(single[i], s.left[i]) << i;
        ASSERT_EQ(s.right[i], s.left[i]) << i;
    }
}

// Selects the effect in slot 1 through its normalised index, sets the transport's sample rate, and
// only then calls resume with the same rate.
std::unique_ptr<TessaroFX> makeEngine(int effect, double rate, int maxBlock)
{
    auto fx = std::make_unique<TessaroFX>();
    fx->setParameter(kFx1Id, effect / 18.0);
    editTransport(*fx, [&](TransportRecord& t) { t.sampleRate = rate; });
    fx->resume(rate, maxBlock);
    return fx;
}

// Runs both channels through the engine in place, in blocks of block samples.
void processEngine(TessaroFX& fx, Stereo& s, int block)
{
    effect_test::runInPlace(fx, s.left, s.right, block);
}

// True only if every sample of both chorus delay lines is exactly zero.
bool linesClear(const Chorus4& chorus)
{
    for (int i = 0; i < Chorus4::kLineSize; ++i)
        if (chorus.lineL[i] != 0.0f || chorus.lineR[i] != 0.0f)
            return false;
    return true;
}

// Selecting ST CHORUS, or switching its slot off or on, starts it from silence; other
// switches leave it alone, and no switch resets the flanger.
TEST(ChorusSlotSwitchTest, ChorusReinitialisedOnSelectionAndBypass)
{
    auto fx = makeEngine(kStChorus, 48000.0, 512);
    Stereo s(4096);
    s.left = noise(4096, 5);
    s.right = noise(4096, 6);
    processEngine(*fx, s, 512);
    // After noise has been processed the chorus lines hold sound, which makes the clearing checks
    // below meaningful.
    ASSERT_FALSE(linesClear(internals(*fx).effect<ChorusFx>().chorus));

    // Switching the slot to the flanger must leave the chorus lines as they were.
    fx->setParameter(kFx1Id, kFlanger / 18.0);
    EXPECT_FALSE(linesClear(internals(*fx).effect<ChorusFx>().chorus));
    Stereo f(4096);
    f.left = noise(4096, 8);
    f.right = f.left;
    processEngine(*fx, f, 512);
    // A flanger line sample is recorded to show later that selecting the chorus again does not
    // touch the flanger.
    const float flangerSample = internals(*fx).effect<FlangerFx>().flanger.lineL[100];
    ASSERT_NE(flangerSample, 0.0f);

    // Selecting the chorus again clears its lines, write index and level smoother, and keeps the
    // 48 kHz rate.
    fx->setParameter(kFx1Id, kStChorus / 18.0);
    EXPECT_TRUE(linesClear(internals(*fx).effect<ChorusFx>().chorus));
    EXPECT_EQ(internals(*fx).effect<ChorusFx>().chorus.writeIndex, 0);
    EXPECT_EQ(internals(*fx).effect<ChorusFx>().chorus.levelSmooth.z, 0.0f);
    EXPECT_EQ(internals(*fx).effect<ChorusFx>().chorus.sampleRate, 48000);
    EXPECT_EQ(internals(*fx).effect<FlangerFx>().flanger.lineL[100], flangerSample);

    processEngine(*fx, s, 512);
    ASSERT_FALSE(linesClear(internals(*fx).effect<ChorusFx>().chorus));
    // Bypass 0 turns the slot off, which clears the chorus; processing while the slot is off must
    // leave it cleared.
    fx->setParameter(kFx1Bypass, 0.0);
    EXPECT_TRUE(linesClear(internals(*fx).effect<ChorusFx>().chorus));
    processEngine(*fx, s, 512);
    EXPECT_TRUE(linesClear(internals(*fx).effect<ChorusFx>().chorus)) << "a slot that is off does not run its effect";
    fx->setParameter(kFx1Bypass, 1.0);
    processEngine(*fx, s, 512);
    // Writing 1.0 a second time is not a switch, so the sound written by the previous block must
    // remain.
    fx->setParameter(kFx1Bypass, 1.0);
    EXPECT_FALSE(linesClear(internals(*fx).effect<ChorusFx>().chorus)) << "the same on value twice is no switch";
}

// Through the engine the chorus and flanger read their values every block; with LEVEL 0
// and SPREAD 0 the chorus passes its input, and FLANGER DRY/WET 0 does too.
TEST(ChorusSlotSwitchTest, EngineTransparentSettings)
{
    struct Case
    {
        int effect;
        int param;
    };
    // Sets each effect's mix parameter to 0; only the second half second is compared, after the
    // smoothers have settled.
    for (const Case c : {Case{kStChorus, kChorusMix}, Case{kFlanger, kFlangerMix}})
    {
        auto fx = makeEngine(c.effect, 44100.0, 256);
        fx->setParameter(c.param, 0.0);
        Stereo s(44100);
        s.left = noise(44100, 9, 0.1f);
        s.right = noise(44100, 10, 0.1f);
        const Stereo input = s;
        processEngine(*fx, s, 256);
        for (size_t i = 22050; i < 44100; ++i)
        {
            ASSERT_NEAR(s.left[i], input.left[i], 1e-5f) << c.effect << " " << i;
            ASSERT_NEAR(s.right[i], input.right[i], 1e-5f) << c.effect << " " << i;
        }
    }
}

} // namespace
