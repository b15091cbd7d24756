/*
 * Builds and runs a stereo reverb tank and the engine that mixes it with the dry signal. The
 * constructor sizes eight prime-length comb lines and ten prime-length diffusers from one ladder
 * of delay times and carves them all out of a single buffer. Audio goes in runs that end where the
 * nearest line or diffuser wraps: beginRun sets per-run pointers, the per-sample code indexes them
 * linearly, and endRun advances and wraps the positions. Each sample feeds a delayed,
 * tone-filtered mono signal into all eight modulated comb lines side by side, sums them per side
 * and passes the sums through five allpasses per side. ReverbEngine adds smoothed dry and wet
 * gains, a tiny noise offset and a width mix.
 */
#include "effects/reverb.h"
#include "effects/dsp/wide_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Highest rate the tank is sized for; above it the lines keep this length, which only
// shortens the tail and keeps the allocation bounded.
constexpr int kMaxTankRate = 1000000;

// NaN fails the v >= 0 test and so becomes 0, as does any negative value.
float unitValue(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Nine delay times in ms spaced by equal ratios (a ninth of an octave apart), the
// longest 82 ms.
float baseTimeMs(int i)
{
    // For example, i = 0 gives 82 / 2^(8/9), about 44.3 ms, the shortest; the constructor uses
    // t[0..3] for comb lines and t[3..7] for diffusers.
    return 82.0f / std::pow(2.0f, static_cast<float>(8 - i) / 9.0f);
}

// Truncates, then moves up to a prime: 10.7 samples becomes 10, then 11.
int32_t lengthOf(float samples)
{
    return reverbNextPrime(static_cast<int32_t>(samples));
}

} // namespace

int32_t reverbNextPrime(int32_t n)
{
    // Negative n also gives 1.
    if (n < 2)
        return 1;
    // Trial division upward from n. k * k is formed in 64 bits so it cannot overflow for large m.
    // Example n = 24: 24 to 28 each have a divisor, so 29 is returned.
    for (int32_t m = n;; ++m)
    {
        bool prime = true;
        for (int32_t k = 2; static_cast<int64_t>(k) * k <= m; ++k)
        {
            if (m % k == 0)
            {
                prime = false;
                break;
            }
        }
        if (prime)
            return m;
    }
}

float reverbMap(float v)
{
    // For example, v = 0.5 gives (4.472 - 1) / 19, about 0.183.
    return (std::exp(2.9957323f * v) - 1.0f) / 19.0f;
}

Reverb3::Reverb3(int sampleRate)
{
    // Zero or negative rates become 1, so every later length and the allocation stay bounded at
    // both ends.
    rate = std::clamp(sampleRate, 1, kMaxTankRate);
    const float r = static_cast<float>(rate);
    float t[9];
    for (int i = 0; i < 9; ++i)
        t[i] = baseTimeMs(i);

    // Odd lines swap which side gets the slightly longer copy, decorrelating the sides.
    for (int l = 0; l < kCombs; ++l)
    {
        const int32_t longLength = lengthOf(1.008f * t[l] * r / 1000.0f);
        const int32_t shortLength = lengthOf(r * t[l] / 1000.0f);
        lineLength[l] = (l % 2 == 0) ? longLength : shortLength;
        lineLength[kCombs + l] = (l % 2 == 0) ? shortLength : longLength;
    }
    int32_t diffuserLength[2][kDiffusers];
    for (int k = 0; k < kDiffusers; ++k)
    {
        // Diffuser k of each side uses t[k + 3], scaled by 0.105 on the left and 0.1 on the right.
        // At 44100 Hz the shortest is about 246 samples before prime rounding, which makes it 251.
        diffuserLength[0][k] = lengthOf(0.105f * t[k + 3] * r / 1000.0f);
        diffuserLength[1][k] = lengthOf(0.1f * t[k + 3] * r / 1000.0f);
        // Any diffuser under four samples makes processBlock stay one sample at a time, because
        // diffuseFour's four reads would overlap its own writes.
        shortDiffusers = shortDiffusers || diffuserLength[0][k] < 4 || diffuserLength[1][k] < 4;
    }

    // Each line is preceded by one guard sample that mirrors its last sample, so the two
    // neighbouring samples an interpolated read needs are always adjacent in memory.
    size_t total = 0;
    for (int k = 0; k < kLines; ++k)
        total += static_cast<size_t>(lineLength[k]) + 1;
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < kDiffusers; ++k)
            total += static_cast<size_t>(diffuserLength[side][k]);
    // Every line and diffuser pointer set below points into this buffer, so it must not be resized
    // afterwards.
    memory.assign(total, 0.0f);

    float* next = memory.data();
    for (int k = 0; k < kLines; ++k)
    {
        // Skipping the guard slot makes lineBuffer[k][-1] the guard and lineBuffer[k][0..length-1]
        // the line itself.
        ++next;
        lineBuffer[k] = next;
        lineSpan[k] = static_cast<float>(lineLength[k] - 2);
        // modR starts at 0, so on the first sample every lane finds r <= 0 and draws a rising
        // slope.
        modSeed[k] = 1;
        next += lineLength[k];
    }
    for (int side = 0; side < 2; ++side)
    {
        for (int k = 0; k < kDiffusers; ++k)
        {
            // Diffusers follow the lines, the left side's five and then the right side's, with no
            // guard slots.
            diffusers[side][k].buffer = next;
            diffusers[side][k].length = diffuserLength[side][k];
            next += diffuserLength[side][k];
        }
    }

    // Tone parameters are scaled by min(1, 44100 / rate): at 88200 Hz the factor is 0.5, and at or
    // below 44100 Hz it stays 1.
    const float factor = 44100.0f / r;
    const float rateFactor = factor > 1.0f ? 1.0f : factor;
    toneA.rateFactor = rateFactor;
    toneB.rateFactor = rateFactor;
}

void Reverb3::clear()
{
    previousInput = 0.0f;
    // This also zeroes each line's guard sample.
    std::fill(memory.begin(), memory.end(), 0.0f);
    for (auto& side : diffusers)
        for (auto& stage : side)
            stage.position = 0;
    toneA.clear();
    toneB.clear();
}

void Reverb3::drawSlopes(int first, int mask)
{
    // mask has one bit per lane, starting at line first, set where r reached an end. Only seed and
    // slope are written back, and r is left where it overshot. combSample reloads modS after this
    // call, so the new slope applies on the same sample.
    for (int lane = 0; lane < 4; ++lane)
    {
        if ((mask & (1 << lane)) == 0)
            continue;
        const int k = first + lane;
        RandomRamp m = modulator(k / kCombs, k % kCombs);
        // A value at or past 1 turns downward and one at or below 0 turns upward. draw returns a
        // length in samples, so its reciprocal is the step per sample.
        if (m.r >= 1.0f)
            m.s = -1.0f / m.draw();
        if (m.r <= 0.0f)
            m.s = 1.0f / m.draw();
        modSeed[k] = m.seed;
        modS[k] = m.s;
    }
}

namespace {

// Two neighbouring floats, at any alignment, into the low half of a vector.
inline __m128 loadPair(const float* p)
{
    // _mm_loadl_epi64 needs no alignment and zeroes the upper two lanes.
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Diffuser stage k of both sides at once: left in lane 0, right in lane 1.
inline __m128 diffusePair(float* left, float* right, __m128 v)
{
    const __m128 gain = _mm_set1_ps(ReverbAllpass::kGain);
    // _mm_load_ss zeroes the upper lanes, so o is (left, right, 0, 0).
    const __m128 o = _mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right));
    const __m128 t = _mm_add_ps(_mm_mul_ps(gain, o), v);
    _mm_store_ss(left, t);
    _mm_store_ss(right, _mm_shuffle_ps(t, t, 1));
    // Example with gain 0.68, o = 1 and v = 0: the stage stores 0.68 and outputs 1 - 0.68 * 0.68 =
    // 0.5376.
    return _mm_sub_ps(o, _mm_mul_ps(gain, t));
}

} // namespace

int Reverb3::beginRun(int maxSamples)
{
    int run = maxSamples;
    for (int k = 0; k < kLines; ++k)
    {
        // While endRun is given the run returned here, each position stays below its length, so
        // every difference is at least 1. Example: a line of length 11 written at 8 limits the run
        // to 3 samples.
        run = std::min(run, lineLength[k] - lineWrite[k]);
        // Within the run, sample j of line k is simply runWrite[k][j].
        runWrite[k] = lineBuffer[k] + lineWrite[k];
    }
    for (int side = 0; side < 2; ++side)
    {
        for (int k = 0; k < kDiffusers; ++k)
        {
            const ReverbAllpass& stage = diffusers[side][k];
            run = std::min(run, stage.length - stage.position);
            runDiffuser[side][k] = stage.buffer + stage.position;
        }
    }
    return run;
}

void Reverb3::endRun(int samples)
{
    for (int k = 0; k < kLines; ++k)
    {
        lineWrite[k] += samples;
        // The run stopped at or before each wrap, so a position that reaches its length lands
        // exactly on it.
        if (lineWrite[k] >= lineLength[k])
        {
            lineWrite[k] = 0;
            // The guard is refreshed only here, once per pass, after the line's last sample has
            // been written.
            lineBuffer[k][-1] = lineBuffer[k][lineLength[k] - 1];
        }
    }
    for (auto& side : diffusers)
    {
        for (auto& stage : side)
        {
            stage.position += samples;
            if (stage.position >= stage.length)
                stage.position = 0;
        }
    }
}

// Every lane performs the scalar steps of one line in the given order (ramp, read
// position, interpolated read, write), so the result is the same as running the eight
// lines one after another; only the memory accesses are made per line.
[[gnu::always_inline]] inline void Reverb3::combSample(float left, float right, int j, float* sums)
{
    // Mono feed at a quarter gain per input, delayed by one sample through previousInput before
    // the tone filters.
    const float m = 0.25f * (left + right);
    const float x = previousInput;
    previousInput = m;
    const float a = toneA.process(x);
    const float b = toneB.process(a);
    // u, the loCut stage's output minus that output after the hiCut stage too, is the input every
    // line receives.
    const float u = a - b;
    // Computed through double like feedback(), so the two agree. For example, size 0.898 gives
    // about 0.857.
    const float fbScalar = static_cast<float>(static_cast<double>(size) * 0.954);

    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128i zeroi = _mm_setzero_si128();
    const __m128 fb = _mm_set1_ps(fbScalar);
    const __m128 uv = _mm_set1_ps(u);

    __m128 y[2];
    for (int h = 0; h < 2; ++h)
    {
        const int o = kCombs * h;
        __m128 r = _mm_load_ps(modR + o);
        // turning has one bit per lane whose r reached 1 or 0; drawSlopes runs only when some lane
        // turned.
        const int turning = _mm_movemask_ps(_mm_or_ps(_mm_cmpge_ps(r, one), _mm_cmple_ps(r, zero)));
        if (turning != 0)
            drawSlopes(o, turning);
        r = _mm_add_ps(r, _mm_load_ps(modS + o));
        _mm_store_ps(modR + o, r);
        const __m128 z = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(modZ + o), _mm_set1_ps(RandomRamp::kA)), r),
                                    _mm_set1_ps(RandomRamp::kG));
        _mm_store_ps(modZ + o, z);

        // The delay is d = (0.012 z + fb) * span + 1 samples. Example: z = 0, fb = 0.857 and span
        // 1500 give d = 1286.5.
        const __m128 d = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(z, _mm_set1_ps(0.012f)), fb), _mm_load_ps(lineSpan + o)), one);
        __m128i i = _mm_cvttps_epi32(d);
        __m128 fi = _mm_cvtepi32_ps(i);
        const __m128 roundedUp = _mm_cmpgt_ps(fi, d); // truncation of a negative value: floor is one less
        i = _mm_add_epi32(i, _mm_castps_si128(roundedUp));
        // d = 1286.5 gives i = 1286 and g = 0.5. For d = -0.5, truncation gives 0, so the mask
        // (integer -1) brings i and fi to -1 and g to 0.5.
        fi = _mm_sub_ps(fi, _mm_and_ps(roundedUp, one));
        const __m128 g = _mm_sub_ps(one, _mm_sub_ps(d, fi));

        const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(lineLength + o));
        const __m128i w =
            _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lineWrite + o)), _mm_set1_epi32(j));
        __m128i r0 = _mm_sub_epi32(w, i);
        // Only one wrap is applied. Example: w = 5, i = 1286 and N = 1511 give r0 = 230.
        r0 = _mm_add_epi32(r0, _mm_and_si128(_mm_cmplt_epi32(r0, zeroi), n));
        alignas(16) int32_t i0[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(i0), r0);

        // buf[r0 - 1] and buf[r0] in one load per line; at r0 = 0 the guard stands in for
        // buf[N - 1].
        float* const* buf = lineBuffer + o;
        const __m128 pair0 = loadPair(buf[0] + i0[0] - 1);
        const __m128 pair1 = loadPair(buf[1] + i0[1] - 1);
        const __m128 pair2 = loadPair(buf[2] + i0[2] - 1);
        const __m128 pair3 = loadPair(buf[3] + i0[3] - 1);
        const __m128 pairs01 = _mm_movelh_ps(pair0, pair1);
        const __m128 pairs23 = _mm_movelh_ps(pair2, pair3);
        const __m128 b1 = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 b0 = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
        // b1 is buf[r0 - 1] and b0 is buf[r0]; y = g * (buf[r0] - previous y) + buf[r0 - 1], with
        // lineY as the interpolator's memory.
        y[h] = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(g, b0), b1), _mm_mul_ps(g, _mm_load_ps(lineY + o)));
        _mm_store_ps(lineY + o, y[h]);

        alignas(16) float written[4];
        _mm_store_ps(written, _mm_add_ps(_mm_mul_ps(y[h], fb), uv));
        // Stores go lane by lane because each line has its own buffer.
        for (int lane = 0; lane < 4; ++lane)
            runWrite[o + lane][j] = written[lane];
    }

    // Both sides' sums at once (left in lane 0, right in lane 1), from zero in line order
    // with alternating signs.
    const __m128 first = _mm_unpacklo_ps(y[0], y[1]);
    const __m128 second = _mm_unpackhi_ps(y[0], y[1]);
    __m128 out = _mm_add_ps(_mm_setzero_ps(), first);
    out = _mm_sub_ps(out, _mm_movehl_ps(first, first));
    out = _mm_add_ps(out, second);
    out = _mm_sub_ps(out, _mm_movehl_ps(second, second));
    _mm_storel_pi(reinterpret_cast<__m64*>(sums), out);
}

[[gnu::always_inline]] inline void Reverb3::processSample(float& left, float& right, int j)
{
    alignas(16) float sums[4];
    combSample(left, right, j, sums);
    // Lanes 0 and 1 carry the left and right comb sums, so each diffusePair call runs one stage of
    // both sides.
    __m128 out = _mm_load_ps(sums);
    for (int k = 0; k < kDiffusers; ++k)
        out = diffusePair(runDiffuser[0][k] + j, runDiffuser[1][k] + j, out);
    left = _mm_cvtss_f32(out);
    right = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
}

// Each lane is one sample through diffusePair's steps; with every diffuser at least four
// samples long, none of the four reads what another of them writes.
[[gnu::always_inline]] inline void Reverb3::diffuseFour(float* left, float* right, int j)
{
    const __m128 gain = _mm_set1_ps(ReverbAllpass::kGain);
    // Both arrays must be 16-byte aligned for these loads.
    __m128 v[2] = {_mm_load_ps(left), _mm_load_ps(right)};
    for (int k = 0; k < kDiffusers; ++k)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Each stage runs all four samples before the next stage, so stage k's four outputs
            // feed stage k + 1 just as they would one sample at a time.
            float* buffer = runDiffuser[side][k] + j;
            const __m128 o = _mm_loadu_ps(buffer);
            const __m128 t = _mm_add_ps(_mm_mul_ps(gain, o), v[side]);
            _mm_storeu_ps(buffer, t);
            v[side] = _mm_sub_ps(o, _mm_mul_ps(gain, t));
        }
    }
    _mm_store_ps(left, v[0]);
    _mm_store_ps(right, v[1]);
}

void Reverb3::process(float* left, float* right)
{
    // prepareBlock picks up any tone change, and a one-sample run never passes a wrap.
    prepareBlock();
    beginRun(1);
    processSample(*left, *right, 0);
    endRun(1);
}

ReverbEngine::ReverbEngine()
{
    // Chosen once; useBaselineVectors can only turn it off.
    wideVectors = cpuHasWideVectors();
    // With these defaults, dry 1 maps to 1 and wet 0.5 to about 0.183.
    setDry(1.0f);
    setWet(0.5f);
    setSize(0.66f);
    setLoCut(0.85f);
    setHiCut(0.15f);
}

void ReverbEngine::prepare(double sampleRate)
{
    // NaN and infinities fall back to 44100, and the rate is truncated to an integer afterwards.
    const double clamped = std::isfinite(sampleRate) ? std::clamp(sampleRate, 1.0, double(kMaxTankRate)) : 44100.0;
    // The new tank's size and cut fields start from their defaults, so the stored raw values are
    // applied again below.
    tank = Reverb3(static_cast<int>(clamped));
    // noise restarts from seed 1.
    noise = RandomRamp();
    drySmooth.init(kSmoothMs, static_cast<float>(clamped));
    wetSmooth.init(kSmoothMs, static_cast<float>(clamped));
    setSize(sizeRaw);
    setLoCut(loCutRaw);
    setHiCut(hiCutRaw);
}

void ReverbEngine::setDry(float v)
{
    dryTarget = reverbMap(unitValue(v));
}

void ReverbEngine::setWet(float v)
{
    wetTarget = reverbMap(unitValue(v));
}

void ReverbEngine::setSize(float v)
{
    sizeRaw = unitValue(v);
    // Raw 1 gives 0.99 and raw 0 gives 0; 0.66 gives map(0.34) ≈ 0.093, so size ≈ 0.898.
    tank.size = 0.99f * (1.0f - reverbMap(1.0f - sizeRaw));
}

void ReverbEngine::setLoCut(float v)
{
    // The raw value is kept so prepare can apply it to a new tank.
    loCutRaw = unitValue(v);
    tank.loCut = reverbMap(loCutRaw);
}

void ReverbEngine::setHiCut(float v)
{
    hiCutRaw = unitValue(v);
    tank.hiCut = reverbMap(hiCutRaw);
}

void ReverbEngine::process(float* ch0, float* ch1, int numSamples)
{
    // Both paths run the same processBlock; only processWide's inlined copy is built under
    // TESSARO_WIDE.
    if (wideVectors)
        processWide(ch0, ch1, numSamples);
    else
        processBaseline(ch0, ch1, numSamples);
}

void ReverbEngine::processWide(float* ch0, float* ch1, int numSamples)
{
    processBlock(ch0, ch1, numSamples);
}

void ReverbEngine::processBaseline(float* ch0, float* ch1, int numSamples)
{
    processBlock(ch0, ch1, numSamples);
}

[[gnu::always_inline]] inline void ReverbEngine::processBlock(float* ch0, float* ch1, int numSamples)
{
    tank.prepareBlock();
    // Width 1 gives side 1 and cross 0, so each channel keeps its own wet signal; width 0 gives
    // 0.5 and 0.5, a mono wet signal.
    const float side = (width * 0.5f + 0.5f);
    const float cross = (1.0f - width) * 0.5f;
    // Four samples at a time where the diffusers allow it and the channels' buffers are
    // one buffer or at least four samples apart (so the reads of a group before its writes
    // see what one sample at a time would).
    const bool inFours = !tank.shortDiffusers && (ch0 == ch1 || std::abs(ch1 - ch0) >= 4);
    // Each pass handles one run; numSamples <= 0 does nothing.
    for (int done = 0; done < numSamples;)
    {
        const int run = tank.beginRun(numSamples - done);
        float* c0 = ch0 + done;
        float* c1 = ch1 + done;
        int j = 0;
        for (; inFours && j + 4 <= run; j += 4)
        {
            alignas(16) float sums[8];
            alignas(16) float dry[4], wet[4], inL[4], inR[4];
            // The comb steps stay sequential, each writing its sums to sums[2k] and sums[2k + 1],
            // and the gains and noise are drawn in the same order as in the scalar loop.
            for (int k = 0; k < 4; ++k)
            {
                dry[k] = drySmooth.process(dryTarget);
                wet[k] = wetSmooth.process(wetTarget);
                // The same tiny non-negative offset goes to both channels and also reaches the dry
                // path through inL and inR.
                const float n = static_cast<float>(noise.nextSeed() & 0x7FFFFFFFu) * 4.656612873077393e-10f * 1e-9f;
                inL[k] = c0[j + k] + n;
                inR[k] = c1[j + k] + n;
                tank.combSample(inL[k], inR[k], j + k, sums + 2 * k);
            }
            const __m128 first = _mm_load_ps(sums);
            const __m128 second = _mm_load_ps(sums + 4);
            alignas(16) float l[4], r[4];
            // The even floats of sums become l, the four samples' left sums, and the odd floats
            // become r.
            _mm_store_ps(l, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_store_ps(r, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
            tank.diffuseFour(l, r, j);
            const __m128 w = _mm_load_ps(wet);
            const __m128 d = _mm_load_ps(dry);
            const __m128 a = _mm_mul_ps(_mm_set1_ps(side), w);
            const __m128 b = _mm_mul_ps(_mm_set1_ps(cross), w);
            const __m128 lv = _mm_load_ps(l);
            const __m128 rv = _mm_load_ps(r);
            // Each output is side * wet of its own channel, plus cross * wet of the other, plus
            // dry times its own input.
            _mm_storeu_ps(c0 + j, _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, lv), _mm_mul_ps(b, rv)),
                                             _mm_mul_ps(d, _mm_load_ps(inL))));
            _mm_storeu_ps(c1 + j, _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, rv), _mm_mul_ps(b, lv)),
                                             _mm_mul_ps(d, _mm_load_ps(inR))));
        }
        // This loop takes the samples left after the groups of four, or all of them when inFours
        // is false.
        for (; j < run; ++j)
        {
            const float dry = drySmooth.process(dryTarget);
            const float wet = wetSmooth.process(wetTarget);
            const float n = static_cast<float>(noise.nextSeed() & 0x7FFFFFFFu) * 4.656612873077393e-10f * 1e-9f;
            const float inL = c0[j] + n;
            const float inR = c1[j] + n;
            float l = inL;
            float r = inR;
            tank.processSample(l, r, j);
            const float a = side * wet;
            const float b = cross * wet;
            c0[j] = a * l + b * r + dry * inL;
            c1[j] = a * r + b * l + dry * inR;
        }
        // endRun must get exactly this run so every position lands on its length and wraps to 0.
        tank.endRun(run);
        done += run;
    }
}
