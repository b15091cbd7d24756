#pragma once

#include <cstdint>
#include <vector>

#include "effects/dsp/highlife_filter.h"
#include "effects/dsp/three_stage_highpass.h"
#include "engine/crossfader.h"
#include "engine/param_smooth.h"

// One delay line of doubles with a jump crossfade: a new delay time moves the read
// position at once and fades from the old position's value, so the line never clicks
// and is never cleared by a time change.
class DelayBuffer
{
public:
    DelayBuffer();

    // Main thread. Makes the line hold delays up to maxDelaySamples (rounded up to a
    // power of two for masking). Keeps the contents when the size does not change;
    // otherwise the line restarts silent. The jump fade is 10 ms at sampleRate.
    void prepare(int maxDelaySamples, int sampleRate);

    // Audio thread. Requests a new delay, clamped to the line's maximum.
    void setNewDelayTime(int t) { target = t < 0 ? 0 : (t > maxDelay ? maxDelay : t); }

    void write(double x)
    {
        buffer[static_cast<size_t>(writeIndex)] = x;
        writeIndex = (writeIndex + 1) & mask;
    }

    // pendingWrites: samples that will be written before this one in sequence but are not
    // yet (a caller working stage by stage); a jump lands relative to that write position.
    double read(int pendingWrites = 0)
    {
        if (current != target || jumpFade.isActive() || readPos >= size || clearing())
            return readJumping(pendingWrites);
        const double value = buffer[static_cast<size_t>(static_cast<int>(readPos) & mask)];
        readPos += 1.0;
        return value;
    }
    // Silences the line. The line is large (megabytes at high rates) and this runs on the
    // audio thread, so the zeros are written over the following blocks (clearAhead), always
    // ahead of the writes; until then, reads of places not yet zeroed nor written since
    // return 0, so every read gives what a line cleared at once would.
    void clear()
    {
        clearStart = writeIndex;
        cleared = 0;
    }
    bool clearing() const { return cleared < size; }
    // Zeroes at least the places the next `writes` writes go to, plus a fixed stretch.
    void clearAhead(int writes);

    // Whether the next n writes go to n consecutive places; then writeStraight(n) returns
    // where they go, and they count as written.
    bool canWriteStraight(int n) const { return writeIndex + n <= size; }
    double* writeStraight(int n)
    {
        double* span = &buffer[static_cast<size_t>(writeIndex)];
        writeIndex = (writeIndex + n) & mask;
        return span;
    }

    // Whether the next n reads are n plain steps through the line: no jump pending, no
    // fade running, no wrap. Then readStraight(n) returns the span they would return.
    bool canReadStraight(int n) const
    {
        return current == target && !jumpFade.isActive() && readPos + n <= size && !clearing();
    }
    const double* readStraight(int n)
    {
        const double* span = &buffer[static_cast<size_t>(readPos)];
        readPos += n;
        return span;
    }

    // The read with its rare cases: wrapping, a pending jump, a running fade.
    double readJumping(int pendingWrites);

    std::vector<double> buffer;
    int size = 0;
    int mask = 0;
    int maxDelay = 0;
    int current = 22050;
    int target = 22050;
    int writeIndex = 0;
    double readPos = 0.0;
    Crossfader2 jumpFade;

    // The value at place pos (0..size-1) as a read gives it: 0 where a clear has not reached.
    double valueAt(int pos) const
    {
        return ((pos - clearStart) & mask) < cleared ? buffer[static_cast<size_t>(pos)] : 0.0;
    }

private:
    // While clearing: the places clearStart onwards, `cleared` of them, hold what was
    // written since or zeros; the rest count as zero. cleared == size: nothing pending.
    int clearStart = 0;
    int cleared = 0;
};

// Stereo feedback delay: two lines with a tone low-pass, two limiting high-passes and a
// fade-in in each feedback path, tempo-synchronised or free times, and a ping-pong mode
// that moves the left line's echo between the channels every period.
//
// Setters take the raw normalised values and run on the audio thread between blocks;
// prepare runs on the main thread while audio is stopped.
class Delay
{
public:
    // Longest delay, the same span of time at every rate: 131071 samples at 44.1 kHz.
    static constexpr double kMaxDelaySeconds = 131071.0 / 44100.0;
    // Nor do the lines ever hold fewer samples: below 44.1 kHz they reach further in time.
    static constexpr int kMinLineSamples = 131071;

    Delay();

    // Main thread. Sizes the lines for sampleRate, sets the fades to 10 ms there and
    // recomputes the delay time for tempo at that rate. Contents survive unless the lines
    // had to change size.
    void prepare(double sampleRate, double tempo);

    // DRY/WET, VOLUME, FEEDBACK and FILTER, normalised 0..1 as stored; values outside are
    // held to that range where they are used.
    void setDryWet(double v) { dryWet = v; }
    void setVolume(double v) { volume = v; }
    void setFeedback(double v) { feedback = v; }
    void setTune(double v) { tune = v; }
    void setSync(bool on);
    void setPingPong(bool on);
    // Tempo in BPM, rate in Hz; ignored when either is 0 or not usable.
    void setSamplePerBeat(double newTempo, double newSampleRate);
    // v: TIME, 0..1 (values outside are held to the range).
    void setTimeF(double v);
    // t: delay in samples.
    void setTime(int t);
    void update() { setTimeF(timeParam); }
    // Silences the lines and the feedback path's filters; the next input fades in.
    void clear();

    // Channel buffers in and out may be the same; with channels 1 both entries name the
    // one channel. count may be any length.
    void process2(float** in, float** out, int count, int channels);

    // process2 runs its loops with 256-bit vector instructions where the processor has
    // AVX2 (checked at construction); the same arithmetic in the same order, so the same
    // bits. This keeps it on the baseline instructions, so a test can compare the two.
    void useBaselineVectors() { wideVectors = false; }

    // The delay TIME v asks for at the current tempo and rate, before the minimum.
    int timeForParam(double v) const;

    double feedback = 0.25;
    double volume = 0.75;
    double dryWet = 0.5;
    double tune = 0.5;
    double timeParam = 0.5;
    bool sync = true;
    bool pingPong = false;
    int delaySamples = 0;
    int sampleRate = 44100;
    double tempo = 120.0;
    double samplesPerBeat = 22050.0;

    DelayBuffer lineL;
    DelayBuffer lineR;
    CHighLifeFilter toneL;
    CHighLifeFilter toneR;
    ThreeStageHighpass hpTuneL;
    ThreeStageHighpass hpTuneR;
    ThreeStageHighpass hpFixedL;
    ThreeStageHighpass hpFixedR;
    CParamSmooth feedbackSmooth{4.0f, 44100.0f};
    CParamSmooth volumeSmooth{4.0f, 44100.0f};
    CParamSmooth dryWetSmooth{4.0f, 44100.0f};
    CParamSmooth tuneSmooth{4.0f, 44100.0f};
    double writeFade = 0.0;
    bool side = false;
    double pan = 0.0;
    int periodCounter = 0;
    int minPeriod = 2205;
    double lastOutL = 0.0;
    double lastOutR = 0.0;
    Crossfader2 modeFade;

private:
    void processLanes(float** in, float** out, int count, int channels);
    void processWide(float** in, float** out, int count, int channels);
    void processBaseline(float** in, float** out, int count, int channels);

    bool wideVectors = false;
};
