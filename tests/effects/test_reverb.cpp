/*
 * Tests the REVERB effect's tank and engine against PlainReverb, a slow reference written out
 * sample by sample over bounds-checked vectors. The Synthverb effect is also checked through the
 * whole engine. The model keeps the engine's arithmetic in the same order, so most comparisons are
 * bit-exact memcmp checks across rates, block sizes, vector encodings and one-channel use. Other
 * cases pin line lengths, prime rounding, the tone stages' response, mapped defaults, clearing and
 * clamping. They also cover what slot switches, bypass and resume do to the tail. Helpers prepare
 * an engine, run TessaroFX in blocks and check that outputs stay finite and bounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "effects/reverb.h"
#include "effects/synthverb.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// A deliberately plain model of the REVERB: one vector per line, one record per
// modulator, per-sample coefficient checks and bounds-checked indexing, so any read
// outside a line throws instead of landing in a neighbouring line.
class PlainReverb
{
public:
    // Random ramp. r climbs or falls by the step s, and each time it reaches 1 or 0 a new step of
    // ±1/draw() is chosen, so one leg lasts about draw() samples, e.g. about 30000 samples for a
    // draw of 30000. z follows r through a one-pole smoother.
    struct Ramp
    {
        uint32_t seed = 1;
        float r = 0.0f, s = 0.0f, z = 0.0f;
        float draw()
        {
            // Multiplication wraps in 32-bit unsigned arithmetic. Starting from 1 and multiplying
            // by an odd number, the seed stays odd and never reaches zero.
            seed = seed * 16807u;
            const float u = static_cast<float>(seed & 0x7FFFFFFFu) * 4.656612873077393e-10f;
            // Whole numbers from 22188 upward, used as the leg length in samples.
            return std::trunc(u * 22768.0f) + 22188.0f;
        }
    };
    struct Tone
    {
        // cached starts at −1, so the first call with any other value computes the coefficients.
        float cached = -1.0f, rf = 1.0f, f = 0, k = 0, p = 0, x1 = 0, s1 = 0, s1p = 0, s2 = 0;
        float run(float q, float x)
        {
            // Coefficients are recomputed only when q changes. E.g. q 0.5 with rf 1 gives f 0.25,
            // k −0.2 and p 0.4; a constant input x then settles at n = 2·0.4x/0.8 = x, unity at
            // DC.
            if (q != cached)
            {
                cached = q;
                const float c = q * rf;
                f = c * c;
                k = 3.6f * f - f * (1.6f * f) - 1.0f;
                p = (k + 1.0f) * 0.5f;
            }
            // Summing the current and previous input cancels a signal that alternates sign every
            // sample, so each stage rejects Nyquist.
            const float n = (x1 + x) * p - k * s1;
            x1 = x;
            // s1p still holds the previous first-stage output here; it is updated to n only
            // afterwards.
            s2 = (s1p + n) * p - k * s2;
            s1 = n;
            s1p = n;
            return s2;
        }
    };
    struct Line
    {
        std::vector<float> buf;
        // w is the write index. y is the previous interpolated read, the allpass memory.
        int w = 0;
        float y = 0;
        Ramp mod;
    };
    struct Diffuser
    {
        std::vector<float> buf;
        int pos = 0;
    };

    explicit PlainReverb(int rate)
    {
        const float sr = static_cast<float>(rate);
        float t[9];
        // t[8] is 82 ms and each lower entry divides by another 2^(1/9), so t[0] is about 44.28
        // ms.
        for (int i = 0; i < 9; ++i)
            t[i] = 82.0f / std::pow(2.0f, static_cast<float>(8 - i) / 9.0f);
        for (int l = 0; l < 4; ++l)
        {
            const int lng = reverbNextPrime(static_cast<int>(1.008f * t[l] * sr / 1000.0f));
            const int shrt = reverbNextPrime(static_cast<int>(sr * t[l] / 1000.0f));
            lines[0][l].buf.assign(l % 2 == 0 ? lng : shrt, 0.0f);
            lines[1][l].buf.assign(l % 2 == 0 ? shrt : lng, 0.0f);
        }
        for (int k = 0; k < 5; ++k)
        {
            // The diffusers use t[3] to t[7], scaled by 0.105 on the left and 0.1 on the right.
            diff[0][k].buf.assign(reverbNextPrime(static_cast<int>(0.105f * t[k + 3] * sr / 1000.0f)), 0.0f);
            diff[1][k].buf.assign(reverbNextPrime(static_cast<int>(0.1f * t[k + 3] * sr / 1000.0f)), 0.0f);
        }
        const float factor = 44100.0f / sr;
        // Rate factor min(1, 44100/rate), e.g. 0.5 at 88200.
        toneA.rf = toneB.rf = factor > 1.0f ? 1.0f : factor;
        drySmooth.init(30.0f, static_cast<float>(rate));
        wetSmooth.init(30.0f, static_cast<float>(rate));
    }

    void set(float dryV, float wetV, float sizeV, float loV, float hiV)
    {
        dryTarget = reverbMap(dryV);
        wetTarget = reverbMap(wetV);
        // Size goes through the map inverted. The fresh-engine expectations show size 1 giving
        // 0.99, and with tank's ×0.954 a feedback of 0.94446; size 0 gives 0.
        size = 0.99f * (1.0f - reverbMap(1.0f - sizeV));
        loCut = reverbMap(loV);
        hiCut = reverbMap(hiV);
    }

    void tank(float& L, float& R)
    {
        // A quarter of the channel sum, heard one call later through delayed.
        const float m = 0.25f * (L + R);
        const float x = delayed;
        delayed = m;
        const float a = toneA.run(loCut, x);
        const float b = toneB.run(hiCut, a);
        // Tone A uses loCut and tone B filters A's output with hiCut. Both pass DC at unity, so
        // their difference u, which feeds every line, carries no DC.
        const float u = a - b;
        // The product is formed in double and rounded once to float; the bit-exact comparisons
        // depend on this order.
        const float fb = static_cast<float>(static_cast<double>(size) * 0.954);
        float sum[2] = {0, 0};
        for (int l = 0; l < 4; ++l)
        {
            for (int side = 0; side < 2; ++side)
            {
                Line& line = lines[side][l];
                Ramp& md = line.mod;
                // r starts at 0, so the first sample draws a rising step. Past either end the sign
                // of the step flips with a fresh length.
                if (md.r >= 1.0f)
                    md.s = -1.0f / md.draw();
                if (md.r <= 0.0f)
                    md.s = 1.0f / md.draw();
                md.r = md.r + md.s;
                // Weights 0.9998 (5000·1.9996e-4) on the old value and 1.9996e-4 on r.
                md.z = (md.z * 5000.0f + md.r) * 1.9996e-4f;
                const int n = static_cast<int>(line.buf.size());
                // Read delay in samples. E.g. n 1973, feedback 0.94446 and z 0.5: (0.006 +
                // 0.94446)·1971 + 1 ≈ 1874.36, so i is 1874 and g about 0.64.
                const float d = (md.z * 0.012f + fb) * static_cast<float>(n - 2) + 1.0f;
                const int i = static_cast<int>(std::floor(d));
                const float g = 1.0f - (d - static_cast<float>(i));
                // One wrap suffices while i ≤ n; the bounds-checked at() turns any other case into
                // an exception.
                int r0 = line.w - i;
                if (r0 < 0)
                    r0 += n;
                int r1 = r0 - 1;
                if (r1 < 0)
                    r1 += n;
                // First-order allpass interpolation between the read at r0 and the sample one
                // older at r1, using the previous output.
                const float y = g * line.buf.at(r0) + line.buf.at(r1) - g * line.y;
                line.y = y;
                // The same fb sets each line's recirculation gain.
                line.buf.at(line.w) = y * fb + u;
                if (++line.w == n)
                    line.w = 0;
                // Even lines add and odd lines subtract in each side's sum.
                sum[side] += (l % 2 == 0) ? y : -y;
            }
        }
        for (int side = 0; side < 2; ++side)
        {
            // Five allpass stages with coefficient 0.68 in series per side, each advancing its own
            // position.
            for (Diffuser& st : diff[side])
            {
                const float o = st.buf.at(st.pos);
                const float tt = 0.68f * o + sum[side];
                st.buf.at(st.pos) = tt;
                sum[side] = o - 0.68f * tt;
                if (++st.pos == static_cast<int>(st.buf.size()))
                    st.pos = 0;
            }
        }
        L = sum[0];
        R = sum[1];
    }

    void process(float* c0, float* c1, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float dry = drySmooth.process(dryTarget);
            const float wet = wetSmooth.process(wetTarget);
            noiseSeed *= 16807u;
            // A tiny noise term, scaled by 1e-9, is added to both inputs each sample.
            const float nz = static_cast<float>(noiseSeed & 0x7FFFFFFFu) * 4.656612873077393e-10f * 1e-9f;
            float L = c0[i] + nz;
            float R = c1[i] + nz;
            // The tank works on copies; L and R, noise included, are kept for the dry path.
            float l = L, r = R;
            tank(l, r);
            // With width 1, a equals wet and b is 0, so each side gets wet times its own tank
            // output plus dry times its input.
            const float a = (1.0f * 0.5f + 0.5f) * wet;
            const float b = (1.0f - 1.0f) * 0.5f * wet;
            c0[i] = a * l + b * r + dry * L;
            c1[i] = a * r + b * l + dry * R;
        }
    }

    // Indexed [side][line], side 0 being left.
    Line lines[2][4];
    Diffuser diff[2][5];
    Tone toneA, toneB;
    float delayed = 0;
    float dryTarget = 0, wetTarget = 0, size = 0, loCut = 0, hiCut = 0;
    CParamSmooth drySmooth, wetSmooth;
    // Starts at 1, the value a rebuilt engine's noise seed must also return to.
    uint32_t noiseSeed = 1;
};

using effect_test::noise;

void prepareEngine(ReverbEngine& fx, int rate, float dryV, float wetV, float sizeV, float loV, float hiV)
{
    // prepare comes first so the setters act on the prepared engine.
    fx.prepare(rate);
    fx.setDry(dryV);
    fx.setWet(wetV);
    fx.setSize(sizeV);
    fx.setLoCut(loV);
    fx.setHiCut(hiV);
}

bool allFinite(const std::vector<float>& v, float bound)
{
    // False on any NaN, infinity or magnitude above bound.
    for (float x : v)
        if (!std::isfinite(x) || std::fabs(x) > bound)
            return false;
    return true;
}

std::unique_ptr<TessaroFX> engineWith(int effectIndex, double rate, int block)
{
    auto fx = std::make_unique<TessaroFX>();
    // The slot is chosen by index/18 before resume sets the rate and block size.
    fx->setParameter(kFx1Id, effectIndex / 18.0);
    fx->resume(rate, block);
    return fx;
}

void runEngine(TessaroFX& fx, std::vector<float>& l, std::vector<float>& r, int block)
{
    std::vector<float> outL(l.size()), outR(r.size());
    // Outputs go to separate vectors, which then replace the inputs.
    effect_test::runInto(fx, l, r, outL, outR, block);
    l = outL;
    r = outR;
}

} // namespace

TEST(ReverbTank, LineLengthsAt44100)
{
    const Reverb3 tank(44100);
    const int combL[] = {1973, 2111, 2297, 2467};
    const int combR[] = {1973, 2129, 2281, 2503};
    const int diffL[] = {263, 281, 307, 331, 353};
    const int diffR[] = {251, 269, 293, 311, 337};
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_EQ(tank.combLeft(l).length, combL[l]) << "left comb " << l;
        EXPECT_EQ(tank.combRight(l).length, combR[l]) << "right comb " << l;
    }
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ(tank.diffuserLeft(k).length, diffL[k]) << "left diffuser " << k;
        EXPECT_EQ(tank.diffuserRight(k).length, diffR[k]) << "right diffuser " << k;
    }
}

TEST(ReverbTank, NextPrimeAndToneRateFactor)
{
    const struct
    {
        int n, prime;
    } primes[] = {{0, 1}, {1, 1}, {2, 2}, {4, 5}, {24, 29}, {1957, 1973}, {2465, 2467}};
    for (const auto& c : primes)
        EXPECT_EQ(reverbNextPrime(c.n), c.prime) << c.n;

    const struct
    {
        int rate;
        float factor;
    } rates[] = {{8000, 1.0f}, {22050, 1.0f}, {44100, 1.0f}, {88200, 0.5f}, {176400, 0.25f}};
    for (const auto& c : rates)
    {
        const Reverb3 tank(c.rate);
        EXPECT_EQ(tank.toneFilterA().rateFactor, c.factor) << c.rate;
        EXPECT_EQ(tank.toneFilterB().rateFactor, c.factor) << c.rate;
    }
}

double toneGain(float q, double cyclesPerSample)
{
    ReverbToneFilter filter;
    filter.setParameter(q);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 20000; ++i)
    {
        // At 0.5 cycles per sample the cosine alternates +1 and −1, i.e. Nyquist.
        const float x = static_cast<float>(std::cos(2.0 * M_PI * cyclesPerSample * i));
        const float y = filter.process(x);
        // Only the second half is measured, once the filter has settled; the result is an RMS
        // ratio.
        if (i >= 10000)
        {
            in += double(x) * x;
            out += double(y) * y;
        }
    }
    return std::sqrt(out / in);
}

// The tone stages pass DC at unity, cancel Nyquist, and open up as the parameter rises;
// their difference (what the tank hears) therefore rejects DC (seen here without
// feedback, so no earlier transient is still circulating).
TEST(ReverbTank, ToneStagesAndDcRejection)
{
    for (float q : {0.1f, 0.5f, 0.9f})
    {
        EXPECT_NEAR(toneGain(q, 0.0), 1.0, 1e-4) << q;
        EXPECT_LT(toneGain(q, 0.5), 1e-3) << q;
    }
    EXPECT_LT(toneGain(0.1f, 0.05), toneGain(0.5f, 0.05));
    EXPECT_LT(toneGain(0.5f, 0.05), toneGain(0.9f, 0.05));

    ReverbEngine fx;
    // Size 0 means zero feedback, so nothing recirculates. Dry 0 leaves only the wet path in the
    // output.
    prepareEngine(fx, 44100, 0.0f, 1.0f, 0.0f, 0.85f, 0.15f);
    std::vector<float> l(40000, 0.5f), r(40000, 0.5f);
    fx.process(l.data(), r.data(), 40000);
    float late = 0.0f;
    for (int i = 30000; i < 40000; ++i)
        late = std::max(late, std::fabs(l[i]) + std::fabs(r[i]));
    EXPECT_LT(late, 1e-3f);
}

TEST(ReverbEngineTest, FreshEngineHoldsMappedDefaults)
{
    auto fx = std::make_unique<TessaroFX>();
    const ReverbEngine& rev = internals(*fx).effect<ReverbFx>().reverb;
    // Single-precision mapping gives these values exactly.
    EXPECT_EQ(rev.dryTarget, 1.0f);
    EXPECT_EQ(rev.wetTarget, 0.182744f);
    EXPECT_EQ(rev.tank.size, 0.8978168f);
    EXPECT_EQ(rev.tank.loCut, 0.6189857f);
    EXPECT_EQ(rev.tank.hiCut, 0.029858345f);
    EXPECT_EQ(rev.width, 1.0f);

    const struct
    {
        float v, fb;
    } sizes[] = {{0.0f, 0.0f}, {1.0f, 0.94446f}};
    for (const auto& c : sizes)
    {
        fx->setParameter(kRev3Size, c.v);
        EXPECT_FLOAT_EQ(internals(*fx).effect<ReverbFx>().reverb.tank.feedback(), c.fb) << c.v;
    }
}

// The optimised effect must match the plain model bit for bit, at every rate (the tone
// filters' rate factor changes above 44.1 kHz) and at the settings that stretch the read
// positions furthest (size 0 and 1). The model's bounds checks cover the real indices.
TEST(ReverbEngineTest, MatchesPlainModelBitExactly)
{
    const struct
    {
        int rate;
        float dry, wet, size, lo, hi;
        int samples;
    } cases[] = {
        {44100, 1.0f, 0.5f, 0.66f, 0.85f, 0.15f, 30000},
        {48000, 0.3f, 1.0f, 1.0f, 1.0f, 0.0f, 50000},
        {8000, 1.0f, 1.0f, 1.0f, 0.5f, 0.3f, 50000},
        {192000, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 50000},
        {96000, 0.7f, 0.8f, 1.0f, 0.2f, 0.9f, 20000},
        // The shortest diffusers five samples long, then three (too short for four
        // samples at a time).
        {800, 0.5f, 1.0f, 0.9f, 0.5f, 0.5f, 20000},
        {700, 0.5f, 1.0f, 0.9f, 0.5f, 0.5f, 20000},
    };
    // The processor's widest encodings, then the baseline ones.
    for (bool baseline : {false, true})
        for (const auto& c : cases)
        {
            ReverbEngine fx;
            if (baseline)
                fx.useBaselineVectors();
            prepareEngine(fx, c.rate, c.dry, c.wet, c.size, c.lo, c.hi);
            // At 800 Hz the shortest right diffuser is 0.1·55.79·0.8 ≈ 4.46 → 4 → prime 5; at 700
            // Hz it is 3.9 → 3.
            PlainReverb model(c.rate);
            model.set(c.dry, c.wet, c.size, c.lo, c.hi);

            auto l = noise(c.samples, 1, 0.5f);
            auto r = noise(c.samples, 2, 0.5f);
            auto ml = l, mr = r;
            // The engine runs in blocks of 333 while the model runs whole, so equality also shows
            // block-size independence.
            for (int done = 0; done < c.samples; done += 333)
            {
                const int n = std::min(333, c.samples - done);
                fx.process(l.data() + done, r.data() + done, n);
            }
            // Any read or write outside a model line throws from at() and fails here.
            ASSERT_NO_THROW(model.process(ml.data(), mr.data(), c.samples)) << c.rate;
            ASSERT_EQ(0, std::memcmp(l.data(), ml.data(), sizeof(float) * l.size())) << c.rate << " " << baseline;
            ASSERT_EQ(0, std::memcmp(r.data(), mr.data(), sizeof(float) * r.size())) << c.rate << " " << baseline;
        }
}

// One buffer behind both pointers: the tank hears half the sample, the noise is added
// twice, and the buffer ends with the right-hand result.
TEST(ReverbEngineTest, OneChannelMatchesPlainModel)
{
    ReverbEngine fx;
    prepareEngine(fx, 48000, 0.8f, 0.7f, 0.9f, 0.8f, 0.1f);
    PlainReverb model(48000);
    model.set(0.8f, 0.7f, 0.9f, 0.8f, 0.1f);
    auto x = noise(20000, 3, 0.5f);
    auto m = x;
    fx.process(x.data(), x.data(), static_cast<int>(x.size()));
    model.process(m.data(), m.data(), static_cast<int>(m.size()));
    ASSERT_EQ(0, std::memcmp(x.data(), m.data(), sizeof(float) * x.size()));
}

// The engine's one-channel dispatch hands the same buffer in as both sides; once the
// master volume has settled its output is the one-channel result above.
TEST(ReverbEngineTest, OneChannelThroughTheEngine)
{
    auto fx = engineWith(kReverb, 48000.0, 512);
    fx->setChannels(1, 1);
    ReverbEngine direct;
    prepareEngine(direct, 48000, 1.0f, 0.5f, 0.66f, 0.85f, 0.15f);

    const int total = 12000;
    auto x = noise(total, 16, 0.5f);
    auto expected = x;
    direct.process(expected.data(), expected.data(), total);
    std::vector<float> out(total);
    for (int done = 0; done < total; done += 512)
    {
        const int n = std::min(512, total - done);
        // With one channel the second pointers are null.
        float* in[2] = {x.data() + done, nullptr};
        float* o[2] = {out.data() + done, nullptr};
        fx->process(in, o, n);
    }
    // From sample 9000 on the master volume has settled. The relative tolerance absorbs its
    // rounding.
    for (int i = 9000; i < total; ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5f + 1e-4f * std::fabs(expected[i])) << i;
}

TEST(ReverbEngineTest, WetZeroLeavesTheDryGainTimesInput)
{
    ReverbEngine fx;
    prepareEngine(fx, 44100, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    auto l = noise(8000, 4, 1.0f), r = noise(8000, 5, 1.0f);
    auto inL = l, inR = r;
    // A separate smoother starting from zero reproduces the dry gain ramp sample by sample.
    CParamSmooth dry(30.0f, 44100.0f);
    fx.process(l.data(), r.data(), 8000);
    for (int i = 0; i < 8000; ++i)
    {
        const float g = dry.process(1.0f);
        // The 2e-9 margin covers the dry path's tiny noise term.
        ASSERT_NEAR(l[i], g * inL[i], 2e-9f) << i;
        ASSERT_NEAR(r[i], g * inR[i], 2e-9f) << i;
    }
}

TEST(ReverbEngineTest, ClearDropsTheTailButKeepsPositionsAndModulators)
{
    ReverbEngine fx;
    prepareEngine(fx, 44100, 0.0f, 1.0f, 0.9f, 0.9f, 0.1f);
    auto l = noise(6000, 6, 0.5f), r = noise(6000, 7, 0.5f);
    fx.process(l.data(), r.data(), 6000);

    const Reverb3& tank = fx.tank;
    std::vector<ReverbCombLine> combsBefore;
    for (int i = 0; i < 4; ++i)
        combsBefore.push_back(tank.combLeft(i));
    const RandomRamp modBefore = tank.modulator(1, 3);
    const ReverbToneFilter toneBefore = tank.toneFilterA();

    fx.clear();
    for (int i = 0; i < 4; ++i)
    {
        // Write positions and interpolation memories survive; the buffer contents must be zero.
        EXPECT_EQ(tank.combLeft(i).write, combsBefore[i].write);
        EXPECT_EQ(tank.combLeft(i).y, combsBefore[i].y);
        for (int j = 0; j < tank.combLeft(i).length; ++j)
            ASSERT_EQ(tank.combLeft(i).buffer[j], 0.0f);
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(tank.diffuserRight(k).position, 0);
    // Modulator seed and smoothed value are kept, as is the tone filter's cached parameter, while
    // its state is zeroed.
    EXPECT_EQ(tank.modulator(1, 3).seed, modBefore.seed);
    EXPECT_EQ(tank.modulator(1, 3).z, modBefore.z);
    EXPECT_EQ(tank.toneFilterA().cached, toneBefore.cached);
    EXPECT_EQ(tank.toneFilterA().s2, 0.0f);

    // With silence in, what is left is the noise floor and the single interpolation
    // memories ringing out: far below the tail an uncleared twin still produces.
    ReverbEngine twin;
    prepareEngine(twin, 44100, 0.0f, 1.0f, 0.9f, 0.9f, 0.1f);
    auto tl = noise(6000, 6, 0.5f), tr = noise(6000, 7, 0.5f);
    twin.process(tl.data(), tr.data(), 6000);
    auto energy = [](ReverbEngine& e) {
        std::vector<float> l(8000, 0.0f), r(8000, 0.0f);
        e.process(l.data(), r.data(), 8000);
        double sum = 0.0;
        for (int i = 0; i < 8000; ++i)
            sum += double(l[i]) * l[i] + double(r[i]) * r[i];
        return sum;
    };
    const double cleared = energy(fx);
    const double kept = energy(twin);
    EXPECT_GT(kept, 1.0);
    // The cleared engine must leave under 1 % of the tail energy the twin still produces.
    EXPECT_LT(cleared, kept * 0.01) << cleared << " vs " << kept;
}

TEST(ReverbEngineTest, OutOfRangeValuesAreHeldAtTheEnds)
{
    const struct
    {
        float v, expectedRaw;
    } cases[] = {{-3.0f, 0.0f}, {7.5f, 1.0f}, {NAN, 0.0f}, {INFINITY, 1.0f}};
    for (const auto& c : cases)
    {
        ReverbEngine fx;
        fx.setSize(c.v);
        fx.setLoCut(c.v);
        fx.setHiCut(c.v);
        fx.setDry(c.v);
        fx.setWet(c.v);
        EXPECT_EQ(fx.sizeRaw, c.expectedRaw);
        EXPECT_EQ(fx.loCutRaw, c.expectedRaw);
        EXPECT_EQ(fx.hiCutRaw, c.expectedRaw);
        // The wet target is the mapped value of the held raw setting.
        EXPECT_EQ(fx.wetTarget, reverbMap(c.expectedRaw));
        auto l = noise(4000, 8, 1.0f), r = noise(4000, 9, 1.0f);
        fx.process(l.data(), r.data(), 4000);
        EXPECT_TRUE(allFinite(l, 100.0f) && allFinite(r, 100.0f)) << c.v;
    }
}

// Through the engine: slot switches clear the tail, resume at the same rate keeps it, a
// new rate rebuilds the tank and restarts the gains.
TEST(ReverbEngineTest, SlotSwitchAndResumeThroughTheEngine)
{
    auto fx = engineWith(kReverb, 44100.0, 512);
    fx->setParameter(kRev3Dry, 0.0);
    fx->setParameter(kRev3Wet, 1.0);
    fx->setParameter(kRev3Size, 1.0);

    // Energy of the response to silence, after the switching fade has run out.
    auto tailEnergy = [&](int blocks) {
        double energy = 0.0;
        // The two extra leading blocks, while the switching fade runs, are run but not counted.
        for (int b = 0; b < blocks + 2; ++b)
        {
            std::vector<float> l(512, 0.0f), r(512, 0.0f);
            runEngine(*fx, l, r, 512);
            for (int i = 0; i < 512 && b >= 2; ++i)
                energy += double(l[i]) * l[i] + double(r[i]) * r[i];
        }
        return energy;
    };
    auto excite = [&] {
        auto l = noise(4096, 10, 0.5f), r = noise(4096, 11, 0.5f);
        runEngine(*fx, l, r, 512);
    };

    excite();
    const double full = tailEnergy(8);
    EXPECT_GT(full, 1.0);

    // Same-rate resume: the tail continues.
    excite();
    // A resume at the same rate must keep at least half the tail.
    fx->resume(44100.0, 512);
    EXPECT_GT(tailEnergy(8), full * 0.5);
    EXPECT_EQ(internals(*fx).effect<ReverbFx>().reverb.tank.sampleRate(), 44100);

    // Away: the reverb is not run, its state stays as it was.
    fx->setParameter(kFx1Id, kDelay / 18.0);
    // Snapshot of the noise seed and one line's memory and write index while another effect is
    // selected.
    const uint32_t seed = internals(*fx).effect<ReverbFx>().reverb.noise.seed;
    const float lineY = internals(*fx).effect<ReverbFx>().reverb.tank.combRight(2).y;
    const int write = internals(*fx).effect<ReverbFx>().reverb.tank.combRight(2).write;
    tailEnergy(2);
    EXPECT_EQ(internals(*fx).effect<ReverbFx>().reverb.noise.seed, seed);
    EXPECT_EQ(internals(*fx).effect<ReverbFx>().reverb.tank.combRight(2).y, lineY);
    EXPECT_EQ(internals(*fx).effect<ReverbFx>().reverb.tank.combRight(2).write, write);

    // And back: the tail is gone.
    fx->setParameter(kFx1Id, kReverb / 18.0);
    // Selecting the reverb again starts with the tail cleared.
    EXPECT_LT(tailEnergy(8), full * 0.01);

    // Bypass off and on clears it as well.
    excite();
    fx->setParameter(kFx1Bypass, 0.0);
    // Turning bypass off and on again also clears it.
    fx->setParameter(kFx1Bypass, 1.0);
    EXPECT_LT(tailEnergy(8), full * 0.01);

    // A new rate: new tank, gains restart from 0, controls carried over.
    excite();
    fx->resume(96000.0, 512);
    const ReverbEngine& rev = internals(*fx).effect<ReverbFx>().reverb;
    EXPECT_EQ(rev.tank.sampleRate(), 96000);
    // At a new rate the gain smoothers start from 0 and the noise seed from 1, while the size
    // setting still gives full feedback.
    EXPECT_EQ(rev.drySmooth.z, 0.0f);
    EXPECT_EQ(rev.wetSmooth.z, 0.0f);
    EXPECT_EQ(rev.noise.seed, 1u);
    EXPECT_FLOAT_EQ(rev.tank.feedback(), 0.94446f);
    EXPECT_EQ(rev.tank.toneFilterA().rateFactor, 44100.0f / 96000.0f);
    const float t0 = 82.0f / std::pow(2.0f, 8.0f / 9.0f);
    // Line lengths are recomputed with the new rate in the same formula the model uses.
    EXPECT_EQ(rev.tank.combLeft(0).length, reverbNextPrime(static_cast<int>(1.008f * t0 * 96000.0f / 1000.0f)));
    EXPECT_EQ(rev.tank.combRight(0).length, reverbNextPrime(static_cast<int>(96000.0f * t0 / 1000.0f)));
    EXPECT_LT(tailEnergy(8), 1e-9);
}

// Both effects at the common rates and block sizes: the direct effect gives the same
// samples whatever the block size, and the whole engine stays finite and bounded with
// full-scale noise at the hottest settings.
TEST(ReverbFamily, RatesAndBlockSizes)
{
    const int rates[] = {44100, 48000, 96000, 192000};
    const int blocks[] = {1, 64, 512, 4096};
    const int effects[] = {kReverb, kSynthverb};
    const int total = 12288;
    const auto inL = noise(total, 12, 1.0f);
    const auto inR = noise(total, 13, 1.0f);

    for (int effect : effects)
    {
        for (int rate : rates)
        {
            std::vector<float> refL, refR;
            for (int block : blocks)
            {
                auto l = inL, r = inR;
                if (effect == kReverb)
                {
                    auto fx = std::make_unique<ReverbEngine>();
                    // Full dry, wet, size and lo-cut with hi-cut 0: the hottest settings.
                    prepareEngine(*fx, rate, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
                    for (int done = 0; done < total; done += block)
                        fx->process(l.data() + done, r.data() + done, std::min(block, total - done));
                }
                else
                {
                    auto fx = std::make_unique<revmodel>();
                    fx->setroomsize(1.0f);
                    fx->setdamp(0.0f);
                    fx->setwet(1.0f);
                    fx->setdry(1.0f);
                    for (int done = 0; done < total; done += block)
                    {
                        const int n = std::min(block, total - done);
                        // In-place processing, one block at a time.
                        fx->processreplace(l.data() + done, r.data() + done, l.data() + done, r.data() + done, n, 1);
                    }
                }
                // The first block size for each effect and rate becomes the reference.
                if (refL.empty())
                {
                    refL = l;
                    refR = r;
                }
                EXPECT_EQ(0, std::memcmp(l.data(), refL.data(), sizeof(float) * total))
                    << effect << " " << rate << " " << block;
                EXPECT_EQ(0, std::memcmp(r.data(), refR.data(), sizeof(float) * total))
                    << effect << " " << rate << " " << block;

                auto engine = engineWith(effect, rate, block);
                // Every level and size control is pushed to 1, and the two filter controls to 0
                // below.
                const int extremes[] = {kRev3Dry, kRev3Wet, kRev3Size, kRev3LoCut, kRev1Dry, kRev1Wet, kRev1Size};
                for (int id : extremes)
                    engine->setParameter(id, 1.0);
                engine->setParameter(kRev3HiCut, 0.0);
                engine->setParameter(kRev1Filt, 0.0);
                auto el = inL, er = inR;
                runEngine(*engine, el, er, block);
                EXPECT_TRUE(allFinite(el, 100.0f) && allFinite(er, 100.0f)) << effect << " " << rate << " " << block;
                float peak = 0.0f;
                for (int i = total / 2; i < total; ++i)
                    peak = std::max(peak, std::fabs(el[i]));
                // A peak above 0.1 in the second half shows the engine actually ran the selected
                // effect.
                EXPECT_GT(peak, 0.1f) << "engine ran the effect " << effect;
            }
        }
    }
}

TEST(ReverbFamily, ExtremeRatesAndValuesStaySane)
{
    const double rates[] = {8000.0, 11025.0, 22050.0, 192000.0};
    const double values[] = {-1e9, -1.0, 0.0, 1.0, 2.0, 1e30};
    for (int effect : {kReverb, kSynthverb})
    {
        for (double rate : rates)
        {
            for (double v : values)
            {
                auto fx = engineWith(effect, rate, 256);
                // Sets every id from kRev3Dry to kRev1Filt, so it relies on those ids being
                // consecutive.
                for (int id = kRev3Dry; id <= kRev1Filt; ++id)
                    fx->setParameter(id, v);
                auto l = noise(3000, 14, 1.0f), r = noise(3000, 15, 1.0f);
                runEngine(*fx, l, r, 256);
                // Extreme rates and values may change the sound but must stay finite and within
                // 1000.
                EXPECT_TRUE(allFinite(l, 1000.0f) && allFinite(r, 1000.0f))
                    << effect << " " << rate << " " << v;
            }
        }
    }
}
