#include "effects/synthverb.h"
#include "effects/dsp/wide_vectors.h"

#include <algorithm>
#include <cstdlib>

namespace {

float unitValue(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Zero in every lane whose exponent bits are all zero, so subnormals never circulate in
// the lines (they are orders of magnitude slower on most FPUs when flush-to-zero is off).
inline __m128 undenormalise(__m128 x)
{
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7F800000));
    const __m128 isTiny = _mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128()));
    return _mm_andnot_ps(isTiny, x);
}

// One channel's eight combs side by side in two vectors, for the length of a run in
// which no line wraps. Every lane does exactly the scalar comb's operations in the same
// order; only the loads and stores are per line.
struct CombBank
{
    __m128 store[2];
    __m128 damp1[2];
    __m128 damp2[2];
    __m128 feedback[2];
    float* p[revmodel::numcombs];

    void load(const revmodel::comb* combs)
    {
        for (int h = 0; h < 2; ++h)
        {
            const revmodel::comb* c = combs + 4 * h;
            store[h] = _mm_setr_ps(c[0].filterstore, c[1].filterstore, c[2].filterstore, c[3].filterstore);
            damp1[h] = _mm_setr_ps(c[0].damp1, c[1].damp1, c[2].damp1, c[3].damp1);
            damp2[h] = _mm_setr_ps(c[0].damp2, c[1].damp2, c[2].damp2, c[3].damp2);
            feedback[h] = _mm_setr_ps(c[0].feedback, c[1].feedback, c[2].feedback, c[3].feedback);
        }
    }

    void save(revmodel::comb* combs) const
    {
        alignas(16) float values[revmodel::numcombs];
        _mm_store_ps(values, store[0]);
        _mm_store_ps(values + 4, store[1]);
        for (int i = 0; i < revmodel::numcombs; ++i)
            combs[i].filterstore = values[i];
    }

    // Runs all eight combs on one input sample; output[h] holds combs 4h..4h+3.
    inline void process(long j, float input, __m128* output)
    {
        const __m128 in = _mm_set1_ps(input);
        for (int h = 0; h < 2; ++h)
        {
            float* const* q = p + 4 * h;
            output[h] = undenormalise(_mm_setr_ps(q[0][j], q[1][j], q[2][j], q[3][j]));
            store[h] = undenormalise(_mm_add_ps(_mm_mul_ps(output[h], damp2[h]), _mm_mul_ps(store[h], damp1[h])));
            const __m128 written = _mm_add_ps(in, _mm_mul_ps(store[h], feedback[h]));
            _mm_store_ss(q[0] + j, written);
            _mm_store_ss(q[1] + j, _mm_shuffle_ps(written, written, 1));
            _mm_store_ss(q[2] + j, _mm_shuffle_ps(written, written, 2));
            _mm_store_ss(q[3] + j, _mm_shuffle_ps(written, written, 3));
        }
    }

    // Runs all eight combs on four consecutive samples (input holds one sample per lane)
    // and returns the sum of their outputs per sample. No line is shorter than four
    // samples, so the four reads of a line all precede its four writes, as they do one
    // sample at a time. The feedback recursion runs sample by sample across the combs;
    // the loads, stores and sums work along time.
    inline __m128 processFour(long j, __m128 input)
    {
        __m128 sum = _mm_setzero_ps();
        for (int h = 0; h < 2; ++h)
        {
            float* const* q = p + 4 * h;
            __m128 t0 = undenormalise(_mm_loadu_ps(q[0] + j));
            __m128 t1 = undenormalise(_mm_loadu_ps(q[1] + j));
            __m128 t2 = undenormalise(_mm_loadu_ps(q[2] + j));
            __m128 t3 = undenormalise(_mm_loadu_ps(q[3] + j));
            sum = _mm_add_ps(sum, t0);
            sum = _mm_add_ps(sum, t1);
            sum = _mm_add_ps(sum, t2);
            sum = _mm_add_ps(sum, t3);
            _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
            auto step = [&](__m128& output, __m128 in) {
                store[h] = undenormalise(_mm_add_ps(_mm_mul_ps(output, damp2[h]), _mm_mul_ps(store[h], damp1[h])));
                output = _mm_add_ps(in, _mm_mul_ps(store[h], feedback[h]));
            };
            step(t0, _mm_shuffle_ps(input, input, 0x00));
            step(t1, _mm_shuffle_ps(input, input, 0x55));
            step(t2, _mm_shuffle_ps(input, input, 0xAA));
            step(t3, _mm_shuffle_ps(input, input, 0xFF));
            _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
            _mm_storeu_ps(q[0] + j, t0);
            _mm_storeu_ps(q[1] + j, t1);
            _mm_storeu_ps(q[2] + j, t2);
            _mm_storeu_ps(q[3] + j, t3);
        }
        return sum;
    }
};

// Adds the outputs of both channels' combs pairwise (left in lane 0, right in lane 1),
// one comb after another from zero, which is the scalar summing order of each channel.
inline __m128 sumCombs(const __m128* left, const __m128* right)
{
    __m128 sum = _mm_setzero_ps();
    for (int h = 0; h < 2; ++h)
    {
        const __m128 first = _mm_unpacklo_ps(left[h], right[h]);
        const __m128 second = _mm_unpackhi_ps(left[h], right[h]);
        sum = _mm_add_ps(sum, first);
        sum = _mm_add_ps(sum, _mm_movehl_ps(first, first));
        sum = _mm_add_ps(sum, second);
        sum = _mm_add_ps(sum, _mm_movehl_ps(second, second));
    }
    return sum;
}

// Allpass stage i of both channels, left in lane 0 and right in lane 1.
struct AllpassPair
{
    float* left;
    float* right;
    __m128 feedback;

    inline __m128 process(long j, __m128 input) const
    {
        const __m128 bufout = undenormalise(_mm_unpacklo_ps(_mm_load_ss(left + j), _mm_load_ss(right + j)));
        const __m128 written = _mm_add_ps(input, _mm_mul_ps(bufout, feedback));
        _mm_store_ss(left + j, written);
        _mm_store_ss(right + j, _mm_shuffle_ps(written, written, 1));
        return _mm_sub_ps(bufout, input);
    }

    // Four consecutive samples of one channel's stage; no stage is shorter than four.
    static inline __m128 processFour(float* buffer, float feedback, __m128 input)
    {
        const __m128 bufout = undenormalise(_mm_loadu_ps(buffer));
        _mm_storeu_ps(buffer, _mm_add_ps(input, _mm_mul_ps(bufout, _mm_set1_ps(feedback))));
        return _mm_sub_ps(bufout, input);
    }
};

// Both channels' four-sample steps at once on 256-bit vectors: the left channel in the
// low half of every vector and the right one in the high half, otherwise the same steps
// as CombBank::processFour and AllpassPair::processFour, lane for lane.
TESSARO_WIDE_BEGIN

inline __m256 undenormaliseWide(__m256 x)
{
    const __m256i exponent = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x7F800000));
    const __m256 isTiny = _mm256_castsi256_ps(_mm256_cmpeq_epi32(exponent, _mm256_setzero_si256()));
    return _mm256_andnot_ps(isTiny, x);
}

inline __m256 loadSides(const float* left, const float* right)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(left)), _mm_loadu_ps(right), 1);
}

inline void storeSides(float* left, float* right, __m256 v)
{
    _mm_storeu_ps(left, _mm256_castps256_ps128(v));
    _mm_storeu_ps(right, _mm256_extractf128_ps(v, 1));
}

inline __m256 sides(__m128 left, __m128 right)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(left), right, 1);
}

// _MM_TRANSPOSE4_PS in each half.
inline void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d)
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpackhi_ps(a, b);
    const __m256 t2 = _mm256_unpacklo_ps(c, d);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t2, 0x44);
    b = _mm256_shuffle_ps(t0, t2, 0xEE);
    c = _mm256_shuffle_ps(t1, t3, 0x44);
    d = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// Samples j..run-1 of a run (a multiple of four of them) of the engine's in-place call,
// with the left and right buffers at least four samples apart; advances the buffers.
void processFoursWide(CombBank& left, CombBank& right, const AllpassPair* allpasses, const float* allpassFeedbackL,
                      const float* allpassFeedbackR, float g, float w1, float w2, float d, float*& bufferL,
                      float*& bufferR, long j, long run)
{
    __m256 store[2], damp1[2], damp2[2], feedback[2];
    for (int h = 0; h < 2; ++h)
    {
        store[h] = sides(left.store[h], right.store[h]);
        damp1[h] = sides(left.damp1[h], right.damp1[h]);
        damp2[h] = sides(left.damp2[h], right.damp2[h]);
        feedback[h] = sides(left.feedback[h], right.feedback[h]);
    }
    __m256 allpassFeedback[revmodel::numallpasses];
    for (int i = 0; i < revmodel::numallpasses; ++i)
        allpassFeedback[i] = sides(_mm_set1_ps(allpassFeedbackL[i]), _mm_set1_ps(allpassFeedbackR[i]));
    const __m256 wet1v = _mm256_set1_ps(w1);
    const __m256 wet2v = _mm256_set1_ps(w2);
    const __m256 dryv = _mm256_set1_ps(d);

    for (; j + 4 <= run; j += 4)
    {
        const __m128 inL = _mm_loadu_ps(bufferL);
        const __m128 inR = _mm_loadu_ps(bufferR);
        const __m128 input = _mm_mul_ps(_mm_add_ps(inL, inR), _mm_set1_ps(g));
        const __m256 inputs = sides(input, input);
        __m256 out = _mm256_setzero_ps();
        for (int h = 0; h < 2; ++h)
        {
            float* const* qL = left.p + 4 * h;
            float* const* qR = right.p + 4 * h;
            __m256 t0 = undenormaliseWide(loadSides(qL[0] + j, qR[0] + j));
            __m256 t1 = undenormaliseWide(loadSides(qL[1] + j, qR[1] + j));
            __m256 t2 = undenormaliseWide(loadSides(qL[2] + j, qR[2] + j));
            __m256 t3 = undenormaliseWide(loadSides(qL[3] + j, qR[3] + j));
            out = _mm256_add_ps(out, t0);
            out = _mm256_add_ps(out, t1);
            out = _mm256_add_ps(out, t2);
            out = _mm256_add_ps(out, t3);
            transposeHalves(t0, t1, t2, t3);
            __m256& s = store[h];
            const __m256 d1 = damp1[h];
            const __m256 d2 = damp2[h];
            const __m256 fb = feedback[h];
            s = undenormaliseWide(_mm256_add_ps(_mm256_mul_ps(t0, d2), _mm256_mul_ps(s, d1)));
            t0 = _mm256_add_ps(_mm256_shuffle_ps(inputs, inputs, 0x00), _mm256_mul_ps(s, fb));
            s = undenormaliseWide(_mm256_add_ps(_mm256_mul_ps(t1, d2), _mm256_mul_ps(s, d1)));
            t1 = _mm256_add_ps(_mm256_shuffle_ps(inputs, inputs, 0x55), _mm256_mul_ps(s, fb));
            s = undenormaliseWide(_mm256_add_ps(_mm256_mul_ps(t2, d2), _mm256_mul_ps(s, d1)));
            t2 = _mm256_add_ps(_mm256_shuffle_ps(inputs, inputs, 0xAA), _mm256_mul_ps(s, fb));
            s = undenormaliseWide(_mm256_add_ps(_mm256_mul_ps(t3, d2), _mm256_mul_ps(s, d1)));
            t3 = _mm256_add_ps(_mm256_shuffle_ps(inputs, inputs, 0xFF), _mm256_mul_ps(s, fb));
            transposeHalves(t0, t1, t2, t3);
            storeSides(qL[0] + j, qR[0] + j, t0);
            storeSides(qL[1] + j, qR[1] + j, t1);
            storeSides(qL[2] + j, qR[2] + j, t2);
            storeSides(qL[3] + j, qR[3] + j, t3);
        }
        for (int i = 0; i < revmodel::numallpasses; ++i)
        {
            float* apL = allpasses[i].left + j;
            float* apR = allpasses[i].right + j;
            const __m256 bufout = undenormaliseWide(loadSides(apL, apR));
            storeSides(apL, apR, _mm256_add_ps(out, _mm256_mul_ps(bufout, allpassFeedback[i])));
            out = _mm256_sub_ps(bufout, out);
        }
        // The other side's wet signal: the halves swapped.
        const __m256 cross = _mm256_permute2f128_ps(out, out, 0x01);
        const __m256 mixed = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(out, wet1v), _mm256_mul_ps(cross, wet2v)),
                                           _mm256_mul_ps(sides(inL, inR), dryv));
        storeSides(bufferL, bufferR, mixed);
        bufferL += 4;
        bufferR += 4;
    }

    for (int h = 0; h < 2; ++h)
    {
        left.store[h] = _mm256_castps256_ps128(store[h]);
        right.store[h] = _mm256_extractf128_ps(store[h], 1);
    }
}

TESSARO_WIDE_END

} // namespace

revmodel::revmodel()
{
    float* next = storage.data();
    for (int i = 0; i < numcombs; ++i)
    {
        combL[i].setbuffer(next, combtuning[i]);
        next += combtuning[i];
        combR[i].setbuffer(next, combtuning[i] + stereospread);
        next += combtuning[i] + stereospread;
    }
    for (int i = 0; i < numallpasses; ++i)
    {
        allpassL[i].setbuffer(next, allpasstuning[i]);
        next += allpasstuning[i];
        allpassR[i].setbuffer(next, allpasstuning[i] + stereospread);
        next += allpasstuning[i] + stereospread;
    }
    for (int i = 0; i < numallpasses; ++i)
    {
        allpassL[i].setfeedback(0.5f);
        allpassR[i].setfeedback(0.5f);
    }
    wideVectors = cpuHasWideVectors();
    // The engine's start values: wet 0.6, dry 1.0, room size and damping halfway.
    setwet(0.2f);
    setroomsize(0.5f);
    setdry(0.5f);
    setdamp(0.5f);
    setwidth(1.0f);
    setmode(0.0f);
    mute();
}

void revmodel::mute()
{
    if (mode >= freezemode)
        return;
    for (int i = 0; i < numcombs; ++i)
    {
        combL[i].mute();
        combR[i].mute();
    }
    for (int i = 0; i < numallpasses; ++i)
    {
        allpassL[i].mute();
        allpassR[i].mute();
    }
}

void revmodel::update()
{
    wet1 = wet * (width / 2.0f + 0.5f);
    wet2 = wet * ((1.0f - width) / 2.0f);
    if (mode >= freezemode)
    {
        roomsize1 = 1.0f;
        damp1 = 0.0f;
        gain = muted;
    }
    else
    {
        roomsize1 = roomsize;
        damp1 = damp;
        gain = fixedgain;
    }
    for (int i = 0; i < numcombs; ++i)
    {
        combL[i].setfeedback(roomsize1);
        combR[i].setfeedback(roomsize1);
        combL[i].setdamp(damp1);
        combR[i].setdamp(damp1);
    }
}

void revmodel::setroomsize(float value)
{
    roomsize = unitValue(value) * scaleroom + offsetroom;
    update();
}

void revmodel::setdamp(float value)
{
    damp = unitValue(value) * scaledamp;
    update();
}

void revmodel::setwet(float value)
{
    wet = unitValue(value) * scalewet;
    update();
}

void revmodel::setdry(float value)
{
    dry = unitValue(value) * scaledry;
}

void revmodel::setwidth(float value)
{
    width = unitValue(value);
    update();
}

void revmodel::setmode(float value)
{
    mode = value;
    update();
}

void revmodel::processreplace(const float* inputL, const float* inputR, float* outputL, float* outputR,
                              long numsamples, int skip)
{
    CombBank left;
    CombBank right;
    left.load(combL);
    right.load(combR);
    AllpassPair allpasses[numallpasses];
    float allpassFeedbackL[numallpasses];
    float allpassFeedbackR[numallpasses];
    for (int i = 0; i < numallpasses; ++i)
    {
        allpasses[i].feedback = _mm_setr_ps(allpassL[i].feedback, allpassR[i].feedback, 0.0f, 0.0f);
        allpassFeedbackL[i] = allpassL[i].feedback;
        allpassFeedbackR[i] = allpassR[i].feedback;
    }
    const float g = gain;
    const float w1 = wet1;
    const float w2 = wet2;
    const float d = dry;

    // Work in runs during which no line wraps, so the inner loop indexes every line
    // linearly; each run ends where the nearest line wraps.
    while (numsamples > 0)
    {
        long run = numsamples;
        for (int i = 0; i < numcombs; ++i)
        {
            run = std::min<long>(run, combL[i].bufsize - combL[i].bufidx);
            run = std::min<long>(run, combR[i].bufsize - combR[i].bufidx);
            left.p[i] = combL[i].buffer + combL[i].bufidx;
            right.p[i] = combR[i].buffer + combR[i].bufidx;
        }
        for (int i = 0; i < numallpasses; ++i)
        {
            run = std::min<long>(run, allpassL[i].bufsize - allpassL[i].bufidx);
            run = std::min<long>(run, allpassR[i].bufsize - allpassR[i].bufidx);
            allpasses[i].left = allpassL[i].buffer + allpassL[i].bufidx;
            allpasses[i].right = allpassR[i].buffer + allpassR[i].bufidx;
        }

        long j = 0;
        // The engine's in-place call (also with one buffer for both channels) goes four
        // samples at a time; the left output is stored before the right dry input is
        // read, as in the one-sample loop. With the buffers four or more samples apart
        // that order cannot matter, and both channels can go side by side.
        const bool inPlace = skip == 1 && outputL == inputL && outputR == inputR;
        if (inPlace && wideVectors && std::abs(inputR - inputL) >= 4)
        {
            const long whole = run - run % 4;
            processFoursWide(left, right, allpasses, allpassFeedbackL, allpassFeedbackR, g, w1, w2, d, outputL,
                             outputR, 0, whole);
            inputL = outputL;
            inputR = outputR;
            j = whole;
        }
        else if (inPlace)
        {
            for (; j + 4 <= run; j += 4)
            {
                const __m128 inL = _mm_loadu_ps(inputL);
                const __m128 input = _mm_mul_ps(_mm_add_ps(inL, _mm_loadu_ps(inputR)), _mm_set1_ps(g));
                __m128 outL = left.processFour(j, input);
                __m128 outR = right.processFour(j, input);
                for (int i = 0; i < numallpasses; ++i)
                {
                    outL = AllpassPair::processFour(allpasses[i].left + j, allpassL[i].feedback, outL);
                    outR = AllpassPair::processFour(allpasses[i].right + j, allpassR[i].feedback, outR);
                }
                const __m128 wet1v = _mm_set1_ps(w1);
                const __m128 wet2v = _mm_set1_ps(w2);
                const __m128 dryv = _mm_set1_ps(d);
                _mm_storeu_ps(outputL, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outL, wet1v), _mm_mul_ps(outR, wet2v)),
                                                  _mm_mul_ps(inL, dryv)));
                const __m128 inR = _mm_loadu_ps(inputR);
                _mm_storeu_ps(outputR, _mm_add_ps(_mm_add_ps(_mm_mul_ps(outR, wet1v), _mm_mul_ps(outL, wet2v)),
                                                  _mm_mul_ps(inR, dryv)));
                inputL += 4;
                inputR += 4;
                outputL += 4;
                outputR += 4;
            }
        }
        for (; j < run; ++j)
        {
            const float input = (*inputL + *inputR) * g;
            __m128 combsL[2];
            __m128 combsR[2];
            left.process(j, input, combsL);
            right.process(j, input, combsR);
            __m128 out = sumCombs(combsL, combsR);
            for (int i = 0; i < numallpasses; ++i)
                out = allpasses[i].process(j, out);
            const float outL = _mm_cvtss_f32(out);
            const float outR = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
            *outputL = outL * w1 + outR * w2 + *inputL * d;
            *outputR = outR * w1 + outL * w2 + *inputR * d;
            inputL += skip;
            inputR += skip;
            outputL += skip;
            outputR += skip;
        }

        for (int i = 0; i < numcombs; ++i)
        {
            combL[i].bufidx += static_cast<int>(run);
            if (combL[i].bufidx >= combL[i].bufsize)
                combL[i].bufidx = 0;
            combR[i].bufidx += static_cast<int>(run);
            if (combR[i].bufidx >= combR[i].bufsize)
                combR[i].bufidx = 0;
        }
        for (int i = 0; i < numallpasses; ++i)
        {
            allpassL[i].bufidx += static_cast<int>(run);
            if (allpassL[i].bufidx >= allpassL[i].bufsize)
                allpassL[i].bufidx = 0;
            allpassR[i].bufidx += static_cast<int>(run);
            if (allpassR[i].bufidx >= allpassR[i].bufsize)
                allpassR[i].bufidx = 0;
        }
        numsamples -= run;
    }

    left.save(combL);
    right.save(combR);
}
