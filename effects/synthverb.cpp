#include "effects/synthverb.h"

#include <algorithm>

namespace {

// Zero when the exponent bits are all zero, so subnormals never circulate in the lines
// (they would be orders of magnitude slower on most FPUs when flush-to-zero is off).
inline float undenormalise(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7F800000u) == 0 ? 0.0f : x;
}

float unitValue(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Comb state copied out of the objects for the length of one run without wrap-around,
// so the inner loop works on locals the compiler knows nothing else can touch.
struct CombRun
{
    float* p;
    float store;
    float feedback;
    float damp1;
    float damp2;
};

struct AllpassRun
{
    float* p;
    float feedback;
};

inline float combSample(CombRun& c, long j, float input)
{
    const float output = undenormalise(c.p[j]);
    c.store = undenormalise(output * c.damp2 + c.store * c.damp1);
    c.p[j] = input + c.store * c.feedback;
    return output;
}

inline float allpassSample(const AllpassRun& a, long j, float input)
{
    const float bufout = undenormalise(a.p[j]);
    a.p[j] = input + bufout * a.feedback;
    return -input + bufout;
}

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
    CombRun cl[numcombs];
    CombRun cr[numcombs];
    AllpassRun al[numallpasses];
    AllpassRun ar[numallpasses];
    for (int i = 0; i < numcombs; ++i)
    {
        cl[i] = {nullptr, combL[i].filterstore, combL[i].feedback, combL[i].damp1, combL[i].damp2};
        cr[i] = {nullptr, combR[i].filterstore, combR[i].feedback, combR[i].damp1, combR[i].damp2};
    }
    for (int i = 0; i < numallpasses; ++i)
    {
        al[i] = {nullptr, allpassL[i].feedback};
        ar[i] = {nullptr, allpassR[i].feedback};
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
            cl[i].p = combL[i].buffer + combL[i].bufidx;
            cr[i].p = combR[i].buffer + combR[i].bufidx;
        }
        for (int i = 0; i < numallpasses; ++i)
        {
            run = std::min<long>(run, allpassL[i].bufsize - allpassL[i].bufidx);
            run = std::min<long>(run, allpassR[i].bufsize - allpassR[i].bufidx);
            al[i].p = allpassL[i].buffer + allpassL[i].bufidx;
            ar[i].p = allpassR[i].buffer + allpassR[i].bufidx;
        }

        for (long j = 0; j < run; ++j)
        {
            float outL = 0.0f;
            float outR = 0.0f;
            const float input = (*inputL + *inputR) * g;
            for (int i = 0; i < numcombs; ++i)
            {
                outL += combSample(cl[i], j, input);
                outR += combSample(cr[i], j, input);
            }
            for (int i = 0; i < numallpasses; ++i)
            {
                outL = allpassSample(al[i], j, outL);
                outR = allpassSample(ar[i], j, outR);
            }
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

    for (int i = 0; i < numcombs; ++i)
    {
        combL[i].filterstore = cl[i].store;
        combR[i].filterstore = cr[i].store;
    }
}
