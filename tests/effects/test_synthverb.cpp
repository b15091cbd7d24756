/*
 * Checks the reverb effect against a plain per-sample reference model in this file, PlainFreeverb.
 * Both are fed the same noise and compared byte for byte, across block sizes, strides, shared
 * buffers and both vector widths. Other tests read the engine's reverb settings through test
 * internals and check pass-through at zero wet. They also check that subnormals are flushed and
 * that slot switching and resume mute the tail. Each engine test builds a fresh TessaroFX, and
 * settings made by setParameter persist from one case to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "effects/synthverb.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// Returns zero when all exponent bits are clear, which covers both zeros and every subnormal of
// either sign; any other value passes through unchanged.
float flushed(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : x;
}

// Zero is excluded explicitly so that only true subnormals count.
bool isSubnormal(float x)
{
    return x != 0.0f && std::fpclassify(x) == FP_SUBNORMAL;
}

// The textbook per-sample loop with one index per line, wrapping after every sample and
// bounds-checked, to hold the run-based implementation to.
struct PlainFreeverb
{
    // Holds one feedback comb: the delay line, its read/write position, and the one-pole lowpass
    // memory carried from sample to sample.
    struct Comb
    {
        std::vector<float> buf;
        size_t idx = 0;
        float store = 0;
    };
    // Holds one allpass stage: a delay line and its position, with a fixed feedback of 0.5.
    struct Allpass
    {
        std::vector<float> buf;
        size_t idx = 0;
    };

    // Each right-channel line is 23 samples longer than its left twin, which the engine test below
    // expects of revmodel as well.
    PlainFreeverb()
    {
        const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int allpasses[] = {556, 441, 341, 225};
        for (int i = 0; i < 8; ++i)
        {
            combL[i].buf.assign(combs[i], 0.0f);
            combR[i].buf.assign(combs[i] + 23, 0.0f);
        }
        for (int i = 0; i < 4; ++i)
        {
            apL[i].buf.assign(allpasses[i], 0.0f);
            apR[i].buf.assign(allpasses[i] + 23, 0.0f);
        }
    }

    // Mirrors configure: the same input scaling is applied here and then undone with *2 and *3, so
    // the float results match what the setters receive. Example: dryV 1.0 gives 0.5, then dry 1.0;
    // sizeV 0.5 gives feedback 0.84; dampV 0.5 gives damp1 0.2 and damp2 0.8.
    void set(float dryV, float wetV, float sizeV, float dampV)
    {
        dry = static_cast<float>(dryV * 0.5) * 2.0f;
        const float wet = static_cast<float>(wetV * 0.3333333432674408) * 3.0f;
        // The cross-feed factor works out to 0, so wet1 equals wet and wet2 is 0; with wetV 0.6,
        // wet1 is 0.6.
        wet1 = wet * (1.0f / 2.0f + 0.5f);
        wet2 = wet * ((1.0f - 1.0f) / 2.0f);
        feedback = sizeV * 0.28f + 0.7f;
        damp1 = dampV * 0.4f;
        damp2 = 1.0f - damp1;
    }

    // Reads the sample written one buffer length ago and flushes it. It runs that sample through
    // the lowpass memory, writes input plus filtered feedback back to the same slot, and then
    // advances. The at() calls throw if the index ever leaves the buffer.
    float comb(Comb& c, float input)
    {
        const float o = flushed(c.buf.at(c.idx));
        // The lowpass memory is flushed as well, so it cannot settle into subnormals during a long
        // decay.
        c.store = flushed(o * damp2 + c.store * damp1);
        c.buf.at(c.idx) = input + c.store * feedback;
        if (++c.idx >= c.buf.size())
            c.idx = 0;
        return o;
    }

    // Writes input plus half the delayed sample, and returns the delayed sample minus the input.
    float allpass(Allpass& a, float input)
    {
        const float b = flushed(a.buf.at(a.idx));
        a.buf.at(a.idx) = input + b * 0.5f;
        if (++a.idx >= a.buf.size())
            a.idx = 0;
        return -input + b;
    }

    // Both channels share one mono input, scaled by 0.015. Each channel sums its eight parallel
    // combs, then runs the result through four allpasses in series.
    void process(float* l, float* r, long n)
    {
        for (long j = 0; j < n; ++j)
        {
            const float input = (l[j] + r[j]) * 0.015f;
            float outL = 0.0f, outR = 0.0f;
            for (int i = 0; i < 8; ++i)
            {
                outL += comb(combL[i], input);
                outR += comb(combR[i], input);
            }
            for (int i = 0; i < 4; ++i)
            {
                outL = allpass(apL[i], outL);
                outR = allpass(apR[i], outR);
            }
            // The left output is written before the right one is computed, which matters only when
            // l and r alias.
            l[j] = outL * wet1 + outR * wet2 + l[j] * dry;
            r[j] = outR * wet1 + outL * wet2 + r[j] * dry;
        }
    }

    Comb combL[8], combR[8];
    Allpass apL[4], apR[4];
    float dry = 0, wet1 = 0, wet2 = 0, feedback = 0, damp1 = 0, damp2 = 0;
};

using effect_test::noise;

// Passes the same pre-scaled values that PlainFreeverb::set starts from, so both sides do
// identical float arithmetic.
void configure(revmodel& fx, float dryV, float wetV, float sizeV, float dampV)
{
    fx.setdry(static_cast<float>(dryV * 0.5));
    fx.setwet(static_cast<float>(wetV * 0.3333333432674408));
    fx.setroomsize(sizeV);
    fx.setdamp(dampV);
}

} // namespace

TEST(Synthverb, EngineSettingsFollowTheStandardTuning)
{
    auto fx = std::make_unique<TessaroFX>();
    const revmodel& rev = internals(*fx).effect<SynthverbFx>().synthverb;
    // Construction settings, before any parameter arrives.
    EXPECT_FLOAT_EQ(rev.getwet1(), 0.6f);
    EXPECT_EQ(rev.getwet2(), 0.0f);
    EXPECT_EQ(rev.getdryscaled(), 1.0f);
    EXPECT_EQ(rev.getgain(), 0.015f);
    EXPECT_EQ(rev.combLeft(0).getfeedback(), 0.5f * 0.28f + 0.7f);
    EXPECT_EQ(rev.allpassRight(3).getfeedback(), 0.5f);

    const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpasses[] = {556, 441, 341, 225};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(rev.combLeft(i).bufsize, combs[i]);
        EXPECT_EQ(rev.combRight(i).bufsize, combs[i] + 23);
    }
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rev.allpassLeft(i).bufsize, allpasses[i]);
        EXPECT_EQ(rev.allpassRight(i).bufsize, allpasses[i] + 23);
    }

    const struct
    {
        int id;
        double v;
        float feedback, damp1, damp2, dry, wet1;
    } cases[] = {
        {kRev1Size, 1.0, 0.98f, 0.2f, 0.8f, 1.0f, 0.6f},
        {kRev1Size, 0.0, 0.7f, 0.2f, 0.8f, 1.0f, 0.6f},
        {kRev1Filt, 0.0, 0.7f, 0.0f, 1.0f, 1.0f, 0.6f},
        {kRev1Filt, 1.0, 0.7f, 0.4f, 0.6f, 1.0f, 0.6f},
        {kRev1Dry, 0.25, 0.7f, 0.4f, 0.6f, 0.25f, 0.6f},
        {kRev1Wet, 1.0, 0.7f, 0.4f, 0.6f, 0.25f, 1.0f},
    };
    for (const auto& c : cases)
    {
        fx->setParameter(c.id, c.v);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_FLOAT_EQ(rev.combLeft(i).getfeedback(), c.feedback) << c.id << " " << c.v;
            EXPECT_FLOAT_EQ(rev.combRight(i).getdamp(), c.damp1) << c.id << " " << c.v;
            EXPECT_FLOAT_EQ(rev.combRight(i).getdamp2(), c.damp2) << c.id << " " << c.v;
        }
        EXPECT_FLOAT_EQ(rev.getdryscaled(), c.dry) << c.id << " " << c.v;
        EXPECT_FLOAT_EQ(rev.getwet1(), c.wet1) << c.id << " " << c.v;
    }
}

// Demands identical bytes, so any change in the order of float operations in the run-based loop
// fails. The block sizes split the 20000 samples differently: 777 leaves a final block of 575, and
// a block of 1 processes sample by sample.
TEST(Synthverb, MatchesPlainFreeverbBitExactly)
{
    const struct
    {
        float dry, wet, size, damp;
        int block;
    } cases[] = {
        {1.0f, 0.6f, 0.5f, 0.5f, 512},
        {0.0f, 1.0f, 1.0f, 0.0f, 1},
        {0.5f, 0.2f, 0.0f, 1.0f, 4096},
        {0.3f, 0.9f, 0.8f, 0.3f, 777},
    };
    const int total = 20000;
    // The widest vectors the processor has, then the baseline ones.
    for (bool baseline : {false, true})
        for (const auto& c : cases)
        {
            auto fx = std::make_unique<revmodel>();
            if (baseline)
                fx->useBaselineVectors();
            configure(*fx, c.dry, c.wet, c.size, c.damp);
            PlainFreeverb model;
            model.set(c.dry, c.wet, c.size, c.damp);
            auto l = noise(total, 1, 1.0f), r = noise(total, 2, 1.0f);
            auto ml = l, mr = r;
            // Processes in place, block by block, so the line positions must carry correctly
            // across call boundaries.
            for (int done = 0; done < total; done += c.block)
            {
                const int n = std::min(c.block, total - done);
                fx->processreplace(l.data() + done, r.data() + done, l.data() + done, r.data() + done, n, 1);
            }
            model.process(ml.data(), mr.data(), total);
            ASSERT_EQ(0, std::memcmp(l.data(), ml.data(), sizeof(float) * total)) << c.block << " " << baseline;
            ASSERT_EQ(0, std::memcmp(r.data(), mr.data(), sizeof(float) * total)) << c.block << " " << baseline;
        }
}

// Interleaved stereo with a stride of 2 runs the same loop.
TEST(Synthverb, StrideTwoMatchesSeparateBuffers)
{
    // The stride of 2 reads and writes back into the same interleaved slots, so the result can be
    // compared in place with the separate buffers.
    auto a = std::make_unique<revmodel>();
    auto b = std::make_unique<revmodel>();
    auto l = noise(5000, 3, 1.0f), r = noise(5000, 4, 1.0f);
    std::vector<float> interleaved(10000);
    for (int i = 0; i < 5000; ++i)
    {
        interleaved[2 * i] = l[i];
        interleaved[2 * i + 1] = r[i];
    }
    a->processreplace(l.data(), r.data(), l.data(), r.data(), 5000, 1);
    b->processreplace(interleaved.data(), interleaved.data() + 1, interleaved.data(), interleaved.data() + 1, 5000, 2);
    for (int i = 0; i < 5000; ++i)
    {
        ASSERT_EQ(interleaved[2 * i], l[i]) << i;
        ASSERT_EQ(interleaved[2 * i + 1], r[i]) << i;
    }
}

// One buffer for both channels: the combs hear (x + x) * 0.015, and the right dry term
// reads the value just written for the left.
TEST(Synthverb, OneChannelThroughTheEngineDispatch)
{
    // Dry is set through the engine, and the other reverb parameters keep their construction
    // values, which set() reproduces as wet 0.6, size 0.5 and damp 0.5.
    auto fx = std::make_unique<TessaroFX>();
    fx->setParameter(kFx1Id, kSynthverb / 18.0);
    fx->setParameter(kRev1Dry, 0.7);
    fx->resume(44100.0, 512);
    fx->setChannels(1, 1);

    PlainFreeverb model;
    model.set(0.7f, 0.6f, 0.5f, 0.5f);
    auto x = noise(6000, 5, 0.8f);
    std::vector<float> expected = x;
    for (float& v : expected)
    {
        float l = v, r = v;
        // Same buffer: the right input is the freshly written left output.
        const float input = (l + r) * 0.015f;
        float outL = 0, outR = 0;
        for (int i = 0; i < 8; ++i)
        {
            outL += model.comb(model.combL[i], input);
            outR += model.comb(model.combR[i], input);
        }
        for (int i = 0; i < 4; ++i)
        {
            outL = model.allpass(model.apL[i], outL);
            outR = model.allpass(model.apR[i], outR);
        }
        l = outL * model.wet1 + outR * model.wet2 + l * model.dry;
        // Uses the already updated l, just as processreplace does when the right input and the
        // left output are the same buffer.
        r = outR * model.wet1 + outL * model.wet2 + l * model.dry;
        v = r;
    }

    std::vector<float> direct = x;
    auto rev = std::make_unique<revmodel>();
    configure(*rev, 0.7f, 0.6f, 0.5f, 0.5f);
    // All four pointers are the same buffer, which exercises the aliasing path traced above.
    rev->processreplace(direct.data(), direct.data(), direct.data(), direct.data(), 6000, 1);
    ASSERT_EQ(0, std::memcmp(direct.data(), expected.data(), sizeof(float) * expected.size()));

    // The engine runs the same thing on its single channel; the master stage only scales.
    std::vector<float> out(6000);
    for (int done = 0; done < 6000; done += 512)
    {
        const int n = std::min(512, 6000 - done);
        // A null second pointer gives the single-channel layout set by setChannels(1, 1).
        float* in[2] = {x.data() + done, nullptr};
        float* o[2] = {out.data() + done, nullptr};
        fx->process(in, o, n);
    }
    // Only the last 1500 samples are compared, with an absolute bound of 1e-5 plus a relative
    // bound of 1e-4 of each expected value.
    for (int i = 4500; i < 6000; ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-5f + 1e-4f * std::fabs(expected[i])) << i;
}

// Wet 0 zeroes both wet gains, and dry 1.0 scales to exactly 1.0, so each output is 0 plus the
// input times 1 and must equal the input bitwise.
TEST(Synthverb, WetZeroDryOnePassesInputUnchanged)
{
    auto fx = std::make_unique<revmodel>();
    configure(*fx, 1.0f, 0.0f, 1.0f, 0.0f);
    auto l = noise(4000, 6, 1.0f), r = noise(4000, 7, 1.0f);
    const auto inL = l, inR = r;
    fx->processreplace(l.data(), r.data(), l.data(), r.data(), 4000, 1);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
}

// Without flush-to-zero in the FPU, subnormals fed in are stored, but are zeroed on the
// way out of every comb and allpass, so nothing subnormal ever comes out.
TEST(Synthverb, SubnormalsNeverLeaveALine)
{
    auto fx = std::make_unique<revmodel>();
    configure(*fx, 0.0f, 1.0f, 1.0f, 0.0f);
    // Scaled by 1000, denorm_min is still below the smallest normal float, so every input sample
    // is subnormal.
    const float tiny = std::numeric_limits<float>::denorm_min() * 1000.0f;
    std::vector<float> l(8000, tiny), r(8000, -tiny * 0.5f);
    // Dry is 0 here, so the output consists only of the flushed line outputs and must be zero.
    fx->processreplace(l.data(), r.data(), l.data(), r.data(), 8000, 1);
    for (int i = 0; i < 8000; ++i)
    {
        ASSERT_EQ(l[i], 0.0f) << i;
        ASSERT_EQ(r[i], 0.0f) << i;
    }

    // A decaying tail with no input keeps producing only normal numbers or zero.
    auto burst = noise(2000, 8, 1e-30f);
    std::vector<float> bl = burst, br = burst;
    bl.resize(60000, 0.0f);
    br.resize(60000, 0.0f);
    fx->processreplace(bl.data(), br.data(), bl.data(), br.data(), 60000, 1);
    for (int i = 0; i < 60000; ++i)
        ASSERT_FALSE(isSubnormal(bl[i]) || isSubnormal(br[i])) << i;
}

// Selecting, switching the slot off and on, and every resume mute the lines; staying
// selected does not.
TEST(Synthverb, MutedOnSlotSwitchAndResume)
{
    auto fx = std::make_unique<TessaroFX>();
    fx->setParameter(kFx1Id, kSynthverb / 18.0);
    fx->setParameter(kRev1Dry, 0.0);
    fx->setParameter(kRev1Wet, 1.0);
    fx->setParameter(kRev1Size, 1.0);
    fx->resume(48000.0, 256);

    // Energy of the output after the switching fade has run out.
    auto run = [&](bool excite) {
        double energy = 0.0;
        for (int b = 0; b < 12; ++b)
        {
            auto l = excite ? noise(256, b, 0.5f) : std::vector<float>(256, 0.0f);
            auto r = l;
            std::vector<float> ol(256), orr(256);
            float* in[2] = {l.data(), r.data()};
            float* out[2] = {ol.data(), orr.data()};
            fx->process(in, out, 256);
            for (int i = 0; i < 256 && b >= 4; ++i)
                energy += double(ol[i]) * ol[i] + double(orr[i]) * orr[i];
        }
        return energy;
    };
    const struct
    {
        const char* what;
        void (*action)(TessaroFX&);
        bool clears;
    } cases[] = {
        {"nothing", [](TessaroFX&) {}, false},
        {"same selector value again", [](TessaroFX& f) { f.setParameter(kFx1Id, kSynthverb / 18.0); }, false},
        {"resume at the same rate", [](TessaroFX& f) { f.resume(48000.0, 256); }, true},
        {"resume at a new rate", [](TessaroFX& f) { f.resume(96000.0, 256); }, true},
        {"reselect", [](TessaroFX& f) {
             f.setParameter(kFx1Id, 0.0);
             f.setParameter(kFx1Id, kSynthverb / 18.0);
         }, true},
        {"bypass off and on", [](TessaroFX& f) {
             f.setParameter(kFx1Bypass, 0.0);
             f.setParameter(kFx1Bypass, 1.0);
         }, true},
    };
    // mute() zeroes the lines but not the combs' filter memories, so a faint remnant
    // may leak back in; it must be far below an untouched tail.
    run(true);
    const double untouched = run(false);
    EXPECT_GT(untouched, 1e-3);
    for (const auto& c : cases)
    {
        // Each case re-excites the lines first, so leftovers from the previous case do not decide
        // its outcome.
        run(true);
        c.action(*fx);
        const double tail = run(false);
        if (c.clears)
            EXPECT_LT(tail, untouched * 0.01) << c.what;
        else
            EXPECT_GT(tail, untouched * 0.5) << c.what;
    }
}
