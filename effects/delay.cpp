#include "effects/delay.h"
#include "effects/dsp/wide_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kStartDelay = 22050;
// Longest sizing rate: beyond it the lines keep the 384 kHz size and times clamp.
constexpr int kMaxSizingRate = 384000;

// Host automation arrives as doubles, a restored project as the stored floats: TIME 0.7
// is 6.99999988 x 10 in single precision. A margin far above float rounding and far
// below any real knob step keeps both on the same note value.
constexpr double kStepTolerance = 1e-5;

// Length of synchronised TIME step 0..10 at spb samples per beat, from 1/32 beat to four
// beats; the thirds divide last so whole-beat lengths stay exact.
double syncLength(int step, double spb)
{
    switch (step)
    {
    case 0: return 0.03125 * spb;
    case 1: return 0.0625 * spb;
    case 2: return 0.125 * spb;
    case 3: return 0.25 * spb;
    case 4: return spb / 3.0;
    case 5: return 0.5 * spb;
    case 6: return spb * 2.0 / 3.0;
    case 7: return spb;
    case 8: return 4.0 * spb / 3.0;
    case 9: return 2.0 * spb;
    default: return 4.0 * spb;
    }
}

// The left and right tone filters as the lanes of one vector: lane by lane the arithmetic
// of CHighLifeFilter::work, including each filter's own noise generator. Both filters
// always get the same cutoff and resonance, so their coefficients agree and are kept once.
typedef float ToneLanes __attribute__((vector_size(4 * sizeof(float))));

class StereoTone
{
public:
    // False when the two filters' coefficients differ, which only a caller that drove
    // them apart could cause; such a caller runs them one by one.
    static bool canPair(const CHighLifeFilter& l, const CHighLifeFilter& r)
    {
        const float a[5] = {l.k, l.p, l.f, l.lastCutoff, l.lastResonance};
        const float b[5] = {r.k, r.p, r.f, r.lastCutoff, r.lastResonance};
        return std::memcmp(a, b, sizeof a) == 0;
    }

    StereoTone(const CHighLifeFilter& l, const CHighLifeFilter& r)
        : k(l.k), p(l.p), f(l.f), lastCutoff(l.lastCutoff), lastResonance(l.lastResonance)
    {
        b0 = ToneLanes{l.b0, r.b0, 0.0f, 0.0f};
        b1 = ToneLanes{l.b1, r.b1, 0.0f, 0.0f};
        b2 = ToneLanes{l.b2, r.b2, 0.0f, 0.0f};
        b3 = ToneLanes{l.b3, r.b3, 0.0f, 0.0f};
        b4 = ToneLanes{l.b4, r.b4, 0.0f, 0.0f};
        t1 = ToneLanes{l.t1, r.t1, 0.0f, 0.0f};
        t2 = ToneLanes{l.t2, r.t2, 0.0f, 0.0f};
        t3 = ToneLanes{l.t3, r.t3, 0.0f, 0.0f};
        noiseL = l.noiseState;
        noiseR = r.noiseState;
    }

    void store(CHighLifeFilter& l, CHighLifeFilter& r) const
    {
        CHighLifeFilter* both[2] = {&l, &r};
        for (int c = 0; c < 2; ++c)
        {
            CHighLifeFilter& t = *both[c];
            t.k = k;
            t.p = p;
            t.f = f;
            t.lastCutoff = lastCutoff;
            t.lastResonance = lastResonance;
            t.b0 = b0[c];
            t.b1 = b1[c];
            t.b2 = b2[c];
            t.b3 = b3[c];
            t.b4 = b4[c];
            t.t1 = t1[c];
            t.t2 = t2[c];
            t.t3 = t3[c];
            t.noiseState = c == 0 ? noiseL : noiseR;
        }
    }

    // The low-pass output of work(x, cutoff, resonance, kLowPass) for both lanes.
    ToneLanes lowPass(ToneLanes x, float cutoff, float resonance)
    {
        if (cutoff != lastCutoff || resonance != lastResonance)
        {
            lastCutoff = cutoff;
            lastResonance = resonance;
            const float q = 1.0f - cutoff;
            p = cutoff + 0.8f * cutoff * q;
            f = p + p - 1.0f;
            k = (1.0f + 0.5f * q * (5.6f * q * q + (1.0f - q))) * (0.89f * resonance);
        }
        noiseL = noiseL * 1664525u + 1013904223u;
        noiseR = noiseR * 1664525u + 1013904223u;
        const __m128i drawn = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(noiseL >> 1)),
                                                 _mm_cvtsi32_si128(static_cast<int32_t>(noiseR >> 1)));
        const ToneLanes n = _mm_cvtepi32_ps(drawn) * 1e-14f;
        const ToneLanes in = k != 0.0f ? x + n - k * b4 : x + n;
        if (p == 1.0f && f == 1.0f && k == 0.0f)
        {
            // Fully open: see passOpen.
            t1 = t2 = t3 = b0 = b1 = b2 = b3 = b4 = in;
            return in;
        }
        t1 = b1;
        b1 = (b0 + in) * p - f * b1;
        t2 = b2;
        b2 = (t1 + b1) * p - f * b2;
        t3 = b3;
        b3 = (t2 + b2) * p - f * b3;
        b4 = (t3 + b3) * p - f * b4;
        b0 = in;
        return b4;
    }

private:
    float k, p, f, lastCutoff, lastResonance;
    ToneLanes b0, b1, b2, b3, b4, t1, t2, t3;
    uint32_t noiseL, noiseR;
};

// The tone filter fully open (cutoff 1, no resonance), one sample. There every stage's
// pole sits on the unit circle at half the sample rate, exactly cancelled by its zero: the
// response is flat, but whatever the stages held when the knob reached the top (a bright
// input leaves plenty) would ring there for ever, with the feedback at 0 as well, and be
// written into the lines. So the open filter passes its input and keeps every stage on
// it, which is the same response with nothing left ringing.
float passOpen(CHighLifeFilter& filter, float x)
{
    filter.lastCutoff = 1.0f;
    filter.lastResonance = 0.0f;
    filter.p = 1.0f;
    filter.f = 1.0f;
    filter.k = 0.0f;
    const float in = x + static_cast<float>(filter.nextNoise()) * 1e-14f;
    filter.t1 = filter.t2 = filter.t3 = filter.b0 = filter.b1 = filter.b2 = filter.b3 = filter.b4 = in;
    return in;
}

int nextPowerOfTwo(int n)
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

double unitRange(double v)
{
    if (!(v >= 0.0))
        return 0.0;
    return v > 1.0 ? 1.0 : v;
}

int toSamples(double t)
{
    // Keeps absurd tempos from overflowing the integer; the lines clamp far below this.
    if (!(t >= 0.0))
        return 0;
    return t > 1.0e9 ? 1000000000 : static_cast<int>(t);
}

} // namespace

DelayBuffer::DelayBuffer()
{
    prepare(Delay::kMinLineSamples, 44100);
}

void DelayBuffer::prepare(int maxDelaySamples, int sampleRate)
{
    maxDelay = std::max(1, maxDelaySamples);
    const int needed = nextPowerOfTwo(maxDelay + 1);
    if (needed != size)
    {
        buffer.assign(static_cast<size_t>(needed), 0.0);
        size = needed;
        mask = needed - 1;
        writeIndex = 0;
        clearStart = 0;
        cleared = size;
        current = std::min(current, maxDelay);
        readPos = static_cast<double>((writeIndex - current) & mask);
    }
    target = std::min(target, maxDelay);
    jumpFade.setSamplerate(sampleRate);
}

double DelayBuffer::readJumping(int pendingWrites)
{
    if (readPos >= size)
        readPos -= size;
    int pos = static_cast<int>(readPos) & mask;
    if (current != target && !jumpFade.isActive())
    {
        const float old = static_cast<float>(valueAt(pos));
        jumpFade.setFadeOutBuffer(old, old);
        jumpFade.start();
        current = target;
        pos = (writeIndex + pendingWrites - target) & mask;
    }
    double value = valueAt(pos);
    if (jumpFade.isActive())
    {
        double unused = value;
        jumpFade.process(value, unused);
    }
    readPos = pos + 1.0;
    return value;
}

void DelayBuffer::clearAhead(int writes)
{
    if (!clearing())
        return;
    // 8192 places (64 KiB) a call: at 192 kHz the longest line is done within about 130
    // calls, and no block pays for more than its own writes and that stretch.
    constexpr int kStretch = 8192;
    const int written = (writeIndex - clearStart) & mask;
    const int end = static_cast<int>(std::min<int64_t>(size, int64_t{written} + std::max(writes, 0) + kStretch));
    for (int from = cleared; from < end;)
    {
        const int pos = (clearStart + from) & mask;
        const int run = std::min(end - from, size - pos);
        std::fill_n(buffer.begin() + pos, run, 0.0);
        from += run;
    }
    cleared = std::max(cleared, end);
}

Delay::Delay()
{
    lineL.current = lineL.target = kStartDelay;
    lineR.current = lineR.target = kStartDelay;
    lineL.readPos = lineR.readPos = static_cast<double>(lineL.size - kStartDelay);
    delaySamples = kStartDelay;
    setTimeF(timeParam);
    wideVectors = cpuHasWideVectors();
}

void Delay::prepare(double newSampleRate, double newTempo)
{
    int rate = 44100;
    if (std::isfinite(newSampleRate) && newSampleRate >= 1.0)
        rate = static_cast<int>(std::min(newSampleRate, 1.0e7));
    const int sizingRate = std::min(rate, kMaxSizingRate);
    const int maxDelay = std::max(kMinLineSamples, static_cast<int>(kMaxDelaySeconds * sizingRate));
    lineL.prepare(maxDelay, rate);
    lineR.prepare(maxDelay, rate);
    modeFade.setSamplerate(rate);
    setSamplePerBeat(std::isfinite(newTempo) && newTempo > 0.0 ? newTempo : tempo, rate);
    lineL.setNewDelayTime(delaySamples);
    lineR.setNewDelayTime(delaySamples);
}

void Delay::setSync(bool on)
{
    sync = on;
    setTimeF(timeParam);
}

void Delay::setPingPong(bool on)
{
    if (on == pingPong)
        return;
    pingPong = on;
    modeFade.setFadeOutBuffer(static_cast<float>(lastOutL), static_cast<float>(lastOutR));
    modeFade.start();
}

void Delay::setSamplePerBeat(double newTempo, double newSampleRate)
{
    if (!(std::isfinite(newTempo) && newTempo > 0.0) || !(std::isfinite(newSampleRate) && newSampleRate >= 1.0))
        return;
    tempo = newTempo;
    sampleRate = static_cast<int>(std::min(newSampleRate, 1.0e7));
    samplesPerBeat = 60.0 * sampleRate / tempo;
    minPeriod = static_cast<int>(0.05 * sampleRate);
    update();
}

int Delay::timeForParam(double v) const
{
    v = unitRange(v);
    const double spb = samplesPerBeat;
    if (sync)
    {
        const int step = std::min(10, static_cast<int>(v * 10.0 + kStepTolerance));
        return toSamples(syncLength(step, spb));
    }
    const int t0 = static_cast<int>(sampleRate * 0.0078);
    return toSamples((4.0 * spb - t0) * v * v * v + t0);
}

void Delay::setTimeF(double v)
{
    timeParam = v;
    setTime(timeForParam(v));
}

void Delay::setTime(int t)
{
    if (t == delaySamples)
        return;
    t = std::max(t, static_cast<int>(sampleRate * 0.0078));
    delaySamples = t;
    lineL.setNewDelayTime(t);
    lineR.setNewDelayTime(t);
}

void Delay::clear()
{
    lineL.clear();
    lineR.clear();
    // The feedback path's filters hold a decaying trace of the old input too; left alone
    // it would be written into the fresh lines and repeat.
    toneL.clear_filter();
    toneR.clear_filter();
    for (ThreeStageHighpass* hp : {&hpTuneL, &hpTuneR, &hpFixedL, &hpFixedR})
        hp->reset();
    writeFade = 0.0;
}

void Delay::process2(float** in, float** out, int count, int channels)
{
    lineL.clearAhead(count);
    lineR.clearAhead(count);
    if (wideVectors)
        processWide(in, out, count, channels);
    else
        processBaseline(in, out, count, channels);
}

// The three-operand AVX forms alone save the many register copies the two-lane filters
// need with SSE2; no fused multiply-add is enabled, so every product is rounded as before.
TESSARO_WIDE void Delay::processWide(float** in, float** out, int count, int channels)
{
    processLanes(in, out, count, channels);
}

void Delay::processBaseline(float** in, float** out, int count, int channels)
{
    processLanes(in, out, count, channels);
}

inline __attribute__((always_inline)) void Delay::processLanes(float** in, float** out, int count, int channels)
{
    const bool stereo = channels >= 2;
    const float feedbackTarget = static_cast<float>(unitRange(feedback));
    const float tuneTarget = static_cast<float>(unitRange(tune));
    const float volumeTarget = static_cast<float>(unitRange(volume));
    const float dryWetTarget = static_cast<float>(unitRange(dryWet));
    const double panStep = 100.0 / sampleRate;

    // The state lives in locals for the block, so the compiler keeps the filter chains in
    // registers instead of storing and reloading every stage. Left and right run as the
    // two lanes of one vector through the feedback path.
    const bool pairTone = StereoTone::canPair(toneL, toneR);
    StereoTone tone(toneL, toneR);
    StereoThreeStageHighpass hpTune(hpTuneL, hpTuneR);
    StereoThreeStageHighpass hpFixed(hpFixedL, hpFixedR);
    CParamSmooth fbSmooth = feedbackSmooth;
    CParamSmooth tnSmooth = tuneSmooth;
    CParamSmooth volSmooth = volumeSmooth;
    CParamSmooth dwSmooth = dryWetSmooth;
    double fade = writeFade;
    double panNow = pan;
    int counter = periodCounter;
    bool sideNow = side;
    double outL = lastOutL;
    double outR = lastOutR;

    // A sample read from a line was written at least one delay ago, so within a stretch no
    // longer than the delay no read depends on a write of the same stretch. Each stretch
    // therefore runs stage by stage (reads, tone filters, high-passes, writes, outputs):
    // the same arithmetic in the same order per sample, but every loop carries only its own
    // filter's state from one sample to the next instead of the whole chain.
    constexpr int kStretch = 64;
    StereoSample d[kStretch];
    StereoSample sig[kStretch];
    float tn[kStretch];
    float cutoffs[kStretch];

    for (int start = 0; start < count;)
    {
        const int reach = std::min(std::min(lineL.current, lineL.target), std::min(lineR.current, lineR.target));
        const int n = std::max(1, std::min({kStretch, count - start, reach}));
        const float* inL = in[0] + start;
        const float* inR = stereo ? in[1] + start : inL;

        if (lineL.canReadStraight(n) && lineR.canReadStraight(n))
        {
            const double* straightL = lineL.readStraight(n);
            const double* straightR = lineR.readStraight(n);
            for (int i = 0; i < n; ++i)
                d[i] = StereoSample{straightL[i], straightR[i]};
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const double readL = lineL.read(i);
                d[i] = StereoSample{readL, lineR.read(i)};
            }
        }
        // Tone: below the middle only the low-pass closes; above it the low-pass is open
        // and the high-passes start to thin the repeats.
        for (int i = 0; i < n; ++i)
        {
            const double fb = std::min(0.95f, fbSmooth.process(feedbackTarget));
            sig[i] = d[i] * fb + StereoSample{inL[i], inR[i]};
            tn[i] = tnSmooth.process(tuneTarget);
            float cutoff = 1.0f;
            if (!(1.95f * tn[i] > 1.0f))
            {
                const float base = 1.95f * tn[i] * 0.75f + 0.25f;
                cutoff = std::max(0.01f, base * base * base);
            }
            cutoffs[i] = cutoff;
        }

        if (pairTone)
        {
            for (int i = 0; i < n; ++i)
            {
                // cvtpd2ps leaves the upper two lanes 0; cvtps2pd widens the lower two.
                const ToneLanes y = tone.lowPass(_mm_cvtpd_ps(sig[i]), cutoffs[i], 0.0f);
                sig[i] = _mm_cvtps_pd(y);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const float xL = static_cast<float>(sig[i][0]);
                const float xR = static_cast<float>(sig[i][1]);
                if (cutoffs[i] == 1.0f)
                {
                    const float yL = passOpen(toneL, xL);
                    sig[i] = StereoSample{yL, passOpen(toneR, xR)};
                    continue;
                }
                const float yL = toneL.work(xL, cutoffs[i], 0.0f, CHighLifeFilter::kLowPass);
                sig[i] = StereoSample{yL, toneR.work(xR, cutoffs[i], 0.0f, CHighLifeFilter::kLowPass)};
            }
        }

        // Both high-passes and the write into the lines. Once the fade-in is complete it
        // scales by exactly 1, which changes nothing, and the lines take a straight run.
        const auto highpassAndWrite = [&](auto tuned) {
            if (fade == 1.0 && lineL.canWriteStraight(n) && lineR.canWriteStraight(n))
            {
                double* toL = lineL.writeStraight(n);
                double* toR = lineR.writeStraight(n);
                for (int i = 0; i < n; ++i)
                {
                    const StereoSample v = hpFixed.process(tuned(i), 0.001);
                    toL[i] = v[0];
                    toR[i] = v[1];
                }
                return;
            }
            for (int i = 0; i < n; ++i)
            {
                const StereoSample faded = hpFixed.process(tuned(i), 0.001) * fade;
                lineL.write(faded[0]);
                lineR.write(faded[1]);
                fade = std::min(1.0, fade + 0.02);
            }
        };

        // Up to the middle of the knob the tuned high-pass has a coefficient of 0: its
        // states hold still and it only subtracts them, which is all that is done then.
        // Within a block the smoothed knob moves monotonically, so its ends tell.
        if (tn[0] >= 0.5f || tn[n - 1] >= 0.5f)
        {
            highpassAndWrite([&](int i) {
                const double excess = tn[i] - 0.5;
                const double a = tn[i] >= 0.5f ? 0.375 * excess * excess : 0.0;
                return hpTune.process(sig[i], a);
            });
        }
        else
        {
            highpassAndWrite([&](int i) { return hpTune.processResting(sig[i]); });
        }

        float* destL = out[0] + start;
        float* destR = stereo ? out[1] + start : destL;
        for (int i = 0; i < n; ++i)
        {
            const double xL = inL[i];
            const double xR = inR[i];
            const double vol = volSmooth.process(volumeTarget);
            const double dw = dwSmooth.process(dryWetTarget);
            const double dry = std::min(1.0, 2.0 * (1.0 - dw));
            const double wet = std::min(1.0, 2.0 * dw);

            // The clock toggles whenever the counter is a multiple of the period; the
            // counter restarts at each toggle, so the division only runs after the period
            // shrank.
            const int period = std::max(delaySamples, minPeriod);
            if (counter == 0 || (counter >= period && (period <= 0 || counter % period == 0)))
            {
                sideNow = !sideNow;
                counter = 0;
                panNow = 1.0;
            }

            if (!stereo)
            {
                outL = xL * dry + wet * vol * d[i][0];
                outR = outL;
            }
            else if (!pingPong)
            {
                outL = xL * dry + d[i][0] * vol * wet;
                outR = xR * dry + wet * vol * d[i][1];
            }
            else if (sideNow)
            {
                outL = xL * dry + (1.0 - panNow) * vol * wet * d[i][0];
                outR = panNow * wet * vol * d[i][0] + xR * dry;
            }
            else
            {
                outR = xR * dry + (1.0 - panNow) * vol * wet * d[i][0];
                outL = panNow * wet * vol * d[i][0] + xL * dry;
            }

            panNow = std::max(0.0, panNow - panStep);
            if (modeFade.isActive())
                modeFade.process(outL, outR);
            ++counter;

            destL[i] = static_cast<float>(outL);
            if (stereo)
                destR[i] = static_cast<float>(outR);
        }
        start += n;
    }

    if (pairTone)
        tone.store(toneL, toneR);
    hpTune.store(hpTuneL, hpTuneR);
    hpFixed.store(hpFixedL, hpFixedR);
    feedbackSmooth = fbSmooth;
    tuneSmooth = tnSmooth;
    volumeSmooth = volSmooth;
    dryWetSmooth = dwSmooth;
    writeFade = fade;
    pan = panNow;
    periodCounter = counter;
    side = sideNow;
    lastOutL = outL;
    lastOutR = outR;
}
