#include "effects/delay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStartDelay = 22050;
// Longest sizing rate: beyond it the lines keep the 384 kHz size and times clamp.
constexpr int kMaxSizingRate = 384000;

// Host automation arrives as doubles, a restored project as the stored floats: TIME 0.7
// is 6.99999988 x 10 in single precision. A margin far above float rounding and far
// below any real knob step keeps both on the same note value.
constexpr double kStepTolerance = 1e-5;

// The tone filter's "open" setting. At a normalised cutoff of exactly 1 each stage's pole
// sits on the unit circle at Nyquist: whatever state mismatch the filter carries when the
// knob crosses into the open range (a bright input gives plenty) would ring there for
// ever and be written into the lines. Just below 1 the response is flat to within 0.02 dB
// up to 0.45 x the rate and any such residue dies within a few milliseconds.
constexpr float kOpenCutoff = 0.98f;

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
        const float old = static_cast<float>(buffer[static_cast<size_t>(pos)]);
        jumpFade.setFadeOutBuffer(old, old);
        jumpFade.start();
        current = target;
        pos = (writeIndex + pendingWrites - target) & mask;
    }
    double value = buffer[static_cast<size_t>(pos)];
    if (jumpFade.isActive())
    {
        double unused = value;
        jumpFade.process(value, unused);
    }
    readPos = pos + 1.0;
    return value;
}

void DelayBuffer::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0);
}

Delay::Delay()
{
    lineL.current = lineL.target = kStartDelay;
    lineR.current = lineR.target = kStartDelay;
    lineL.readPos = lineR.readPos = static_cast<double>(lineL.size - kStartDelay);
    delaySamples = kStartDelay;
    setTimeF(timeParam);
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
    const bool stereo = channels >= 2;
    const float feedbackTarget = static_cast<float>(unitRange(feedback));
    const float tuneTarget = static_cast<float>(unitRange(tune));
    const float volumeTarget = static_cast<float>(unitRange(volume));
    const float dryWetTarget = static_cast<float>(unitRange(dryWet));
    const double panStep = 100.0 / sampleRate;

    // The state lives in locals for the block, so the compiler keeps the filter chains in
    // registers instead of storing and reloading every stage.
    CHighLifeFilter toneLeft = toneL;
    CHighLifeFilter toneRight = toneR;
    ThreeStageHighpass hpTuneLeft = hpTuneL;
    ThreeStageHighpass hpTuneRight = hpTuneR;
    ThreeStageHighpass hpFixedLeft = hpFixedL;
    ThreeStageHighpass hpFixedRight = hpFixedR;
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
    double dL[kStretch];
    double dR[kStretch];
    double sL[kStretch];
    double sR[kStretch];
    float tn[kStretch];

    for (int start = 0; start < count;)
    {
        const int reach = std::min(std::min(lineL.current, lineL.target), std::min(lineR.current, lineR.target));
        const int n = std::max(1, std::min({kStretch, count - start, reach}));
        const float* inL = in[0] + start;
        const float* inR = stereo ? in[1] + start : inL;

        for (int i = 0; i < n; ++i)
        {
            const double fb = std::min(0.95f, fbSmooth.process(feedbackTarget));
            dL[i] = lineL.read(i);
            dR[i] = lineR.read(i);
            sL[i] = dL[i] * fb + inL[i];
            sR[i] = inR[i] + fb * dR[i];
            tn[i] = tnSmooth.process(tuneTarget);
        }

        // Tone: below the middle only the low-pass closes; above it the low-pass is open
        // and the high-passes start to thin the repeats.
        for (int i = 0; i < n; ++i)
        {
            float cutoff = kOpenCutoff;
            if (!(1.95f * tn[i] > 1.0f))
            {
                const float base = 1.95f * tn[i] * 0.75f + 0.25f;
                cutoff = std::max(0.01f, base * base * base);
            }
            sL[i] = toneLeft.work(static_cast<float>(sL[i]), cutoff, 0.0f, CHighLifeFilter::kLowPass);
            sR[i] = toneRight.work(static_cast<float>(sR[i]), cutoff, 0.0f, CHighLifeFilter::kLowPass);
        }

        // Up to the middle of the knob the tuned high-pass has a coefficient of 0: its
        // states hold still and it only subtracts them, which is all that is done then.
        // Within a block the smoothed knob moves monotonically, so its ends tell.
        if (tn[0] >= 0.5f || tn[n - 1] >= 0.5f)
        {
            for (int i = 0; i < n; ++i)
            {
                const double excess = tn[i] - 0.5;
                const double a = tn[i] >= 0.5f ? 0.375 * excess * excess : 0.0;
                sL[i] = hpTuneLeft.process(sL[i], a);
                sR[i] = hpTuneRight.process(sR[i], a);
            }
        }
        else
        {
            const double* stateL = hpTuneLeft.state;
            const double* stateR = hpTuneRight.state;
            for (int i = 0; i < n; ++i)
            {
                sL[i] = std::clamp(((sL[i] - stateL[0]) - stateL[1]) - stateL[2], -1.0, 1.0);
                sR[i] = std::clamp(((sR[i] - stateR[0]) - stateR[1]) - stateR[2], -1.0, 1.0);
            }
        }

        for (int i = 0; i < n; ++i)
        {
            sL[i] = hpFixedLeft.process(sL[i], 0.001);
            sR[i] = hpFixedRight.process(sR[i], 0.001);
        }

        for (int i = 0; i < n; ++i)
        {
            lineL.write(sL[i] * fade);
            lineR.write(sR[i] * fade);
            fade = std::min(1.0, fade + 0.02);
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
                outL = xL * dry + wet * vol * dL[i];
                outR = outL;
            }
            else if (!pingPong)
            {
                outL = xL * dry + dL[i] * vol * wet;
                outR = xR * dry + wet * vol * dR[i];
            }
            else if (sideNow)
            {
                outL = xL * dry + (1.0 - panNow) * vol * wet * dL[i];
                outR = panNow * wet * vol * dL[i] + xR * dry;
            }
            else
            {
                outR = xR * dry + (1.0 - panNow) * vol * wet * dL[i];
                outL = panNow * wet * vol * dL[i] + xL * dry;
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

    toneL = toneLeft;
    toneR = toneRight;
    hpTuneL = hpTuneLeft;
    hpTuneR = hpTuneRight;
    hpFixedL = hpFixedLeft;
    hpFixedR = hpFixedRight;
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
