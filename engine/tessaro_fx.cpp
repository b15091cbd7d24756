#include "engine/tessaro_fx.h"
#include "effects/dsp/float_mode.h"
#include "effects/dsp/wide_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Flush-to-zero and denormals-are-zero for the length of a block, so decaying tails never
// fall into slow subnormal arithmetic; the caller's mode comes back on return.
class DenormalGuard
{
public:
    DenormalGuard() : saved(FloatMode::read()) { FloatMode::write(saved | FloatMode::kFlushToZero); }
    ~DenormalGuard() { FloatMode::write(saved); }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned int saved;
};

bool isUsable(double v)
{
    return std::isfinite(v) && v > 0.0;
}

} // namespace

TessaroFX::TessaroFX()
{
    for (auto& v : paramValues)
        v.store(0.0f, std::memory_order_relaxed);
    const auto& table = parameterTable();
    // Start values go straight into the array; the objects behind them keep their own
    // construction settings, except for the few that are routed below.
    for (int id = 0; id < kNumParameters; ++id)
    {
        if (id >= kStepValue1 && id < kStepValue1 + kNumSteps)
            continue;
        if (id == kMasterVol || id == kRandomFx)
            continue;
        if (table[id].engineStart != 0.0f)
            storeParam(id, table[id].engineStart);
    }

    for (int index = 0; index < kNumEffects; ++index)
        effectFamily[index] = effectTable()[index].family;
    for (int id = 0; id < kNumParameters; ++id)
        if (table[id].owner == ParamOwner::Effect)
            parameterFamily[id] = effectFamily[table[id].effect];

    for (int family = 0; family < kNumEffectFamilies; ++family)
        if (const auto construct = hooksOf(static_cast<EffectFamily>(family)).construct)
            (this->*construct)();

    setParameter(kPanOffset, 1.0);
    setParameter(kVibratoDepth, 0.5);
    setParameter(kVibratoRate, 0.25);

    StepTrack* track = sequencer.getStepTrack(0);
    track->setNbStep(kNumSteps);
    track->muteMessages = false;
    for (int k = 0; k < kNumSteps; ++k)
    {
        const double value = (k % 2 == 0) ? 1.0 : 0.0;
        track->setStepValue(k, value);
        setParameter(kStepValue1 + k, value);
    }
    storeParam(kMasterVol, 1.0f);
    storeParam(kRandomFx, 1.0f);

    // Blocks may arrive before the first resume; they run in pieces of the start size.
    for (auto& buffer : dryBuffers)
        buffer.assign(static_cast<size_t>(blockSize), 0.0f);

    // File access belongs to the host layer; it installs this hook to make sure the
    // settings file exists whenever an engine is created.
    if (onConstructed != nullptr)
        onConstructed();
}

TessaroFX::~TessaroFX() = default;

void TessaroFX::resume(double newSampleRate, int maxBlockSize)
{
    if (!isUsable(newSampleRate))
        newSampleRate = 44100.0;
    if (maxBlockSize < 1)
        maxBlockSize = 1;
    const double previousRate = sampleRate;
    sampleRate = newSampleRate;
    const int32_t previousBlock = blockSize;
    blockSize = maxBlockSize;
    if (dryBuffers[0].empty() || previousBlock != maxBlockSize)
        for (auto& buffer : dryBuffers)
            buffer.assign(static_cast<size_t>(maxBlockSize), 0.0f);

    volumeSmoother.init(60.0f, static_cast<float>(sampleRate));

    for (int family = 0; family < kNumEffectFamilies; ++family)
        if (const auto resumeFamily = hooksOf(static_cast<EffectFamily>(family)).resume)
            (this->*resumeFamily)(previousRate);

    switchFader.setSamplerate(static_cast<int>(sampleRate));
    gaterSmoother.init(12.0f, static_cast<float>(sampleRate));
    sequencer.updateTempo(currentTempo, sampleRate);
}

void TessaroFX::process(float** inputs, float** outputs, int numSamples)
{
    if (inputs == nullptr || outputs == nullptr || numSamples < 0)
        return;
    DenormalGuard guard;
    processVstTimeInfo(numSamples);
    if (numSamples == 0)
    {
        processPiece(inputs, outputs, 0);
        return;
    }
    const int piece = std::max<int32_t>(1, std::min<int32_t>(blockSize, static_cast<int32_t>(dryBuffers[0].size())));
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min(piece, numSamples - done);
        const bool stereoIn = numInputChannels == 2;
        const bool stereoOut = numOutputChannels == 2;
        float* in[2] = {inputs[0] + done, stereoIn ? inputs[1] + done : inputs[0] + done};
        float* out[2] = {outputs[0] + done, stereoOut ? outputs[1] + done : outputs[0] + done};
        processPiece(in, out, n);
    }
}

void TessaroFX::processPiece(float** inputs, float** outputs, int n)
{
    float* outL = outputs[0];
    float* outR = numOutputChannels == 2 ? outputs[1] : outputs[0];
    float* inL = inputs[0];
    float* inR = numInputChannels == 2 ? inputs[1] : inputs[0];
    float* buffers[2] = {inL, inR};

    if (lfoRestart)
    {
        lfoRestart = false;
        restartAutopan();
    }

    // With no slot running an effect the buffers keep the input, so they are the dry
    // signal as well and need no copy, unless writing one channel's output would
    // overwrite the other's input.
    std::array<int32_t, kNumSlots> running{};
    const int runningCount = runningEffects(running);
    const int channels = numOutputChannels == 2 ? 2 : 1;
    const float* dry[2] = {buffers[0], buffers[channels - 1]};
    const bool separate = channels == 1
                          || (buffers[0] != buffers[1] && outputs[0] != buffers[1] && outputs[1] != buffers[0]);
    if (runningCount > 0 || !separate)
        for (int c = 0; c < channels; ++c)
        {
            std::memcpy(dryBuffers[c].data(), buffers[c], sizeof(float) * static_cast<size_t>(n));
            dry[c] = dryBuffers[c].data();
        }

    sequencer.process(n);
    StepTrack* track = sequencer.getStepTrack(0);
    if (track->stepChanged)
        seqStepChanged.store(true, std::memory_order_release);
    currentStepIndex.store(track->currentStep - 1, std::memory_order_relaxed);

    for (int k = 0; k < runningCount; ++k)
        (this->*hooksOf(effectFamily[running[k]]).process)(running[k], buffers, n);

    processMix(dry, buffers, outputs, n);

    if (startCrossfade)
    {
        switchFader.setFadeOutBuffer(static_cast<float>(lastOutL), static_cast<float>(lastOutR));
        switchFader.start();
        startCrossfade = false;
    }
    for (int i = 0; i < n && switchFader.position < switchFader.length - 1; ++i)
    {
        float l = outL[i];
        float r = outR[i];
        switchFader.process(l, r);
        outL[i] = l;
        if (outR != outL)
            outR[i] = r;
    }

    processOscilloscope(buffers, outputs, n);
    processVumeter(buffers, outputs, n);

    if (n > 0)
    {
        lastOutL = outL[n - 1];
        lastOutR = outR[n - 1];
    }
}

int32_t TessaroFX::slotIndex(int slot) const
{
    const float x = static_cast<float>(kMaxEffectIndex) * param(kFx1Id + slot);
    if (!(x > -1e6f && x < 1e6f))
        return -1;
    return static_cast<int32_t>(std::lround(x));
}

int TessaroFX::runningEffects(std::array<int32_t, kNumSlots>& effects)
{
    int count = 0;
    bool deduplicated = false;
    for (int slot = 0; slot < kNumSlots; ++slot)
    {
        if (param(kFx1Bypass + slot) == 0.0f)
            continue;
        // Only a slot that is on settles duplicates; nothing a slot's effect does moves
        // the selectors, so settling once before the first gives what each would see.
        if (!deduplicated)
        {
            removeDuplicateFx();
            deduplicated = true;
        }
        const int32_t index = slotIndex(slot);
        if (hasProcess(index))
            effects[static_cast<size_t>(count++)] = index;
    }
    return count;
}

bool TessaroFX::runsAnEffect() const
{
    // Settling duplicates only turns later copies of a running effect off, so it cannot
    // change whether one runs.
    for (int slot = 0; slot < kNumSlots; ++slot)
        if (param(kFx1Bypass + slot) != 0.0f && hasProcess(slotEffect[static_cast<size_t>(slot)]))
            return true;
    return false;
}

bool TessaroFX::hasProcess(int32_t index) const
{
    return index >= 0 && index < kNumEffects && hooksOf(effectFamily[index]).process != nullptr;
}

void TessaroFX::processMix(const float* const* dry, float** wet, float** outputs, int n)
{
    const double d = param(kMasterDryWet);
    const float volume = param(kMasterVol);
    const int channels = numOutputChannels == 2 ? 2 : 1;
    // A settled smoother maps its state onto itself, so it gives the same gain for the
    // whole block and the loops need no serial smoother.
    const float z = volumeSmoother.z;
    if (z * volumeSmoother.a + volume * volumeSmoother.b == z)
    {
        for (int c = 0; c < channels; ++c)
            mixSettled(dry[c], wet[c], outputs[c], n, d, z);
        return;
    }
    // One smoother step per frame, and that one gain for every channel: left and right
    // move together, and the result does not depend on where the host's blocks begin.
    for (int j = 0; j < n; ++j)
    {
        const double g = volumeSmoother.process(volume);
        for (int c = 0; c < channels; ++c)
            outputs[c][j] = static_cast<float>((dry[c][j] * (1.0 - d) + wet[c][j] * d) * g);
    }
}

void TessaroFX::mixSettled(const float* dry, const float* wet, float* out, int n, double d, float gain)
{
    int j = 0;
    if (d == 0.0 || d == 1.0)
    {
        // One of the two products is the sample itself and the other a signed zero (or
        // NaN), both exact, and a float times a float is exact in double: the double
        // expression rounds once, as these float operations do.
        const __m128 a = _mm_set1_ps(static_cast<float>(1.0 - d));
        const __m128 b = _mm_set1_ps(static_cast<float>(d));
        const __m128 g = _mm_set1_ps(gain);
        for (; j + 4 <= n; j += 4)
        {
            const __m128 mixed =
                _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(dry + j), a), _mm_mul_ps(_mm_loadu_ps(wet + j), b));
            _mm_storeu_ps(out + j, _mm_mul_ps(mixed, g));
        }
    }
    else
    {
        const __m128d a = _mm_set1_pd(1.0 - d);
        const __m128d b = _mm_set1_pd(d);
        const __m128d g = _mm_set1_pd(gain);
        for (; j + 4 <= n; j += 4)
        {
            const __m128 x = _mm_loadu_ps(dry + j);
            const __m128 w = _mm_loadu_ps(wet + j);
            const __m128d lo = _mm_mul_pd(
                _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(x), a), _mm_mul_pd(_mm_cvtps_pd(w), b)), g);
            const __m128d hi = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), a),
                                                     _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(w, w)), b)),
                                          g);
            _mm_storeu_ps(out + j, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
        }
    }
    const double g = gain;
    for (; j < n; ++j)
        out[j] = static_cast<float>((dry[j] * (1.0 - d) + wet[j] * d) * g);
}

void TessaroFX::processOscilloscope(float** /*wet*/, float** outputs, int n)
{
    const float* outL = outputs[0];
    const float* outR = numOutputChannels == 2 ? outputs[1] : outputs[0];
    int32_t write = scopeWriteIndex.load(std::memory_order_relaxed);
    const int32_t read = scopeReadIndex.load(std::memory_order_acquire);
    // Room before the ring is full (one slot always stays free); what does not fit is
    // dropped so the reader keeps the oldest unread samples.
    const int32_t room = (read - write - 1 + kScopeSize) % kScopeSize;
    int remaining = std::min(n, room);
    int i = 0;
    while (remaining > 0)
    {
        const int run = std::min(remaining, kScopeSize - write);
        scopeBytes(outL + i, outR + i, scopeRing.data() + write, run);
        i += run;
        remaining -= run;
        write = (write + run) % kScopeSize;
    }
    scopeWriteIndex.store(write, std::memory_order_release);
}

void TessaroFX::scopeBytes(const float* left, const float* right, int8_t* ring, int n)
{
    // The mono sum scaled to 127 is exact in double, so vector lanes give the same
    // bytes as one at a time; out-of-range sums are held inside the int range first so the
    // conversion stays defined, and NaN becomes 0.
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d scale = _mm_set1_pd(127.0);
    const __m128d low = _mm_set1_pd(-32768.0);
    const __m128d high = _mm_set1_pd(32767.0);
    const auto bytes = [&](__m128d mono) {
        const __m128d below = _mm_cmplt_pd(mono, low);
        mono = _mm_or_pd(_mm_and_pd(below, low), _mm_andnot_pd(below, mono));
        const __m128d above = _mm_cmpgt_pd(mono, high);
        mono = _mm_or_pd(_mm_and_pd(above, high), _mm_andnot_pd(above, mono));
        return _mm_cvttpd_epi32(_mm_and_pd(mono, _mm_cmpord_pd(mono, mono)));
    };
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128 l = _mm_loadu_ps(left + k);
        const __m128 r = _mm_loadu_ps(right + k);
        const __m128d lo = _mm_mul_pd(_mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(l), _mm_cvtps_pd(r)), half), scale);
        const __m128d hi = _mm_mul_pd(
            _mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(l, l)), _mm_cvtps_pd(_mm_movehl_ps(r, r))), half),
            scale);
        // Four 32-bit results; each byte is the low byte of one, as the scalar cast keeps.
        alignas(16) int32_t whole[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(whole), _mm_unpacklo_epi64(bytes(lo), bytes(hi)));
        for (int q = 0; q < 4; ++q)
            ring[k + q] = static_cast<int8_t>(whole[q] & 0xFF);
    }
    for (; k < n; ++k)
    {
        double mono = (static_cast<double>(left[k]) + right[k]) * 0.5 * 127.0;
        mono = mono < -32768.0 ? -32768.0 : mono;
        mono = mono > 32767.0 ? 32767.0 : mono;
        mono = mono == mono ? mono : 0.0;
        ring[k] = static_cast<int8_t>(static_cast<int32_t>(mono) & 0xFF);
    }
}

void TessaroFX::processVumeter(float** /*wet*/, float** outputs, int n)
{
    if (n < 1)
    {
        vuLeft.store(0.0f, std::memory_order_relaxed);
        vuRight.store(0.0f, std::memory_order_relaxed);
        return;
    }
    const float* outL = outputs[0];
    const float* outR = numOutputChannels == 2 ? outputs[1] : outputs[0];
    vuLeft.store(peakOf(outL, n), std::memory_order_relaxed);
    vuRight.store(peakOf(outR, n), std::memory_order_relaxed);
}

float TessaroFX::peakOf(const float* samples, int n)
{
    // maxps keeps its second operand when the first is NaN, as std::max(peak, x) keeps
    // peak; without NaN the order of a maximum does not matter.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 peaks = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        peaks = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), peaks);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peaks);
    float peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < n; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

void TessaroFX::setParameter(int id, double value)
{
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(kNumParameters))
        return;
    if (id >= kFx1Id && id <= kFx1Id + 3)
        selectFx(id, value);
    else if (id >= kFx1Bypass && id <= kFx1Bypass + 3)
        selectBypass(id, value);
    else if (const auto set = hooksOf(parameterFamily[id]).setParameter)
        (this->*set)(id, value);
    storeParam(id, static_cast<float>(value));
}

double TessaroFX::getParameter(int id) const
{
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(kNumParameters))
        return 0.0;
    return param(id);
}

std::array<float, kNumParameters> TessaroFX::parameterSnapshot() const
{
    std::array<float, kNumParameters> values{};
    for (int i = 0; i < kNumParameters; ++i)
        values[i] = param(i);
    return values;
}

void TessaroFX::processVstTimeInfo(int numSamples)
{
    const double start = transportRecord.barPositionValid ? transportRecord.barPositionMusic : 0.0;
    double position = 0.0;
    if (transportRecord.projectTimeMusicValid)
    {
        position = transportRecord.projectTimeMusic;
        // Pre-roll: keep the previous tempo, position and play state.
        if (position < 0.0)
            return;
    }
    if (!std::isfinite(position))
        return;
    barStart = std::isfinite(start) ? start : 0.0;
    ppqPosition = position;

    // A tempo of 0, below 0 or not a number would make the beat infinite or negative;
    // the previous tempo stays in use instead.
    const double previous = currentTempo;
    if (isUsable(transportRecord.tempo))
        currentTempo = transportRecord.tempo;
    const double rate = isUsable(transportRecord.sampleRate) ? transportRecord.sampleRate : sampleRate;
    beatLength = 60.0 * rate / currentTempo;

    const bool playing = transportRecord.transportPlaying;
    if (playing != wasPlaying)
    {
        if (playing)
            hostSequencerPlay();
        else
            hostSequencerStop();
    }

    if (playing && wasPlaying)
    {
        int64_t delta = transportRecord.projectTimeSamples - lastProjectTimeSamples;
        const bool sameTempo = currentTempo == previous;
        bool wrapped = false;
        if (transportRecord.cycleActive)
        {
            const double cs = transportRecord.cycleStartMusic * beatLength;
            const double ce = transportRecord.cycleEndMusic * beatLength;
            if (std::isfinite(cs) && std::isfinite(ce) && std::fabs(cs) < 9e18 && std::fabs(ce) < 9e18)
            {
                if (static_cast<int64_t>(cs) == transportRecord.projectTimeSamples)
                    delta = lastBlockLength;
                const double w = std::trunc(ce - static_cast<double>(lastProjectTimeSamples)
                                            + static_cast<double>(transportRecord.projectTimeSamples) - cs);
                const double diff = w - lastBlockLength;
                wrapped = diff >= -2.0 && diff <= 2.0;
            }
        }
        if (wrapped)
        {
            // A cycle that does not span whole bars wraps to a different place in the
            // pattern; follow the host there. A bar-aligned wrap already sits at the host
            // position and keeps running untouched.
            const StepTrack* track = sequencer.getStepTrack(0);
            const double patternLength = track->nbSteps * track->stepLength;
            double offset = std::fabs(std::fmod(ppqPosition, patternLength) - track->patternPosition);
            offset = std::min(offset, patternLength - offset);
            if (offset * beatLength > 1.0)
                sequencer.play(ppqPosition);
        }
        if (!wrapped && sameTempo && delta != 0)
        {
            const int32_t d32 = static_cast<int32_t>(delta) - lastBlockLength;
            if (d32 > 6 || d32 < -6)
                sequencer.play(ppqPosition);
        }
    }

    if (currentTempo != previous)
    {
        modulationTempoChanged();
        sequencer.updateTempo(currentTempo, rate);
        delayFiltersTempoChanged();
    }

    wasPlaying = playing;
    lastProjectTimeSamples = transportRecord.projectTimeSamples;
    lastBlockLength = numSamples;
}

void TessaroFX::hostSequencerPlay()
{
    sequencer.play(ppqPosition);
    restartAutopan();
    rhythmTransportStarted();
    stopPosition = 0.0;
}

void TessaroFX::hostSequencerStop()
{
    for (auto& track : sequencer.tracks)
        track.resetStepFifo();
    stopPosition = ppqPosition;
}

int32_t TessaroFX::getCurrentStepIndex() const
{
    return currentStepIndex.load(std::memory_order_relaxed);
}

TessaroFX::Status TessaroFX::takeStatus(int8_t* scope, int32_t capacity)
{
    Status status;
    if (seqStepChanged.exchange(false, std::memory_order_acq_rel))
    {
        status.stepChanged = true;
        status.step = getCurrentStepIndex();
    }
    status.slice = looperSlice.load(std::memory_order_acquire);

    const int32_t write = scopeWriteIndex.load(std::memory_order_acquire);
    int32_t read = scopeReadIndex.load(std::memory_order_relaxed);
    if (write < 0 || write >= kScopeSize || read < 0 || read >= kScopeSize)
        read = write < 0 || write >= kScopeSize ? 0 : write;
    int32_t count = 0;
    if (scope == nullptr)
        read = write;
    while (read != write && count < capacity)
    {
        scope[count++] = scopeRing[static_cast<size_t>(read)];
        read = read + 1 == kScopeSize ? 0 : read + 1;
    }
    scopeReadIndex.store(read, std::memory_order_release);
    status.scopeCount = count;

    status.peaks[0] = vuLeft.load(std::memory_order_relaxed);
    status.peaks[1] = vuRight.load(std::memory_order_relaxed);
    return status;
}

void TessaroFX::resetForSelection(int index, bool selected)
{
    if (index < 0 || index >= kNumEffects)
        return;
    if (const auto reset = hooksOf(effectFamily[index]).reset)
        (this->*reset)(index, selected);
}

const TessaroFX::FamilyHooks& TessaroFX::hooksOf(EffectFamily family)
{
    using F = EffectFamily;
    // Constant-initialised: reading it on the audio thread costs no guard.
    static constexpr FamilyHooks kHooks[] = {
        {F::None, nullptr, nullptr, nullptr, nullptr, nullptr},
        {F::Reverbs, &TessaroFX::constructReverbs, &TessaroFX::resumeReverbs, &TessaroFX::setReverbsParameter,
         &TessaroFX::resetReverbs, &TessaroFX::processReverbs},
        {F::Distortions, nullptr, &TessaroFX::resumeDistortions, &TessaroFX::setDistortionsParameter, nullptr,
         &TessaroFX::processDistortions},
        {F::Modulation, &TessaroFX::constructModulation, &TessaroFX::resumeModulation,
         &TessaroFX::setModulationParameter, &TessaroFX::resetModulation, &TessaroFX::processModulation},
        {F::DelayFilters, &TessaroFX::constructDelayFilters, &TessaroFX::resumeDelayFilters,
         &TessaroFX::setDelayFiltersParameter, &TessaroFX::resetDelayFilters, &TessaroFX::processDelayFilters},
        {F::Rhythm, &TessaroFX::constructRhythm, &TessaroFX::resumeRhythm, &TessaroFX::setRhythmParameter,
         &TessaroFX::resetRhythm, &TessaroFX::processRhythm},
    };
    static_assert(std::size(kHooks) == kNumEffectFamilies, "one entry per family");
    static_assert(
        [] {
            for (int i = 0; i < kNumEffectFamilies; ++i)
                if (kHooks[i].family != static_cast<EffectFamily>(i))
                    return false;
            return true;
        }(),
        "entries in family order");
    const auto i = static_cast<size_t>(family);
    return i < std::size(kHooks) ? kHooks[i] : kHooks[0];
}

void TessaroFX::selectFx(int id, double value)
{
    const int slot = id - kFx1Id;
    if (slot < 0 || slot >= kNumSlots)
        return;
    const int32_t index = effectIndexFromValue(value);
    if (index == slotEffect[slot])
        return;
    slotEffect[slot] = index;
    resetForSelection(index, true);
    startCrossfade = true;
}

void TessaroFX::selectBypass(int id, double value)
{
    const int slot = id - kFx1Bypass;
    if (slot < 0 || slot >= kNumSlots)
        return;
    const bool off = !(value >= 0.5);
    if (off == slotOff[slot])
        return;
    slotOff[slot] = off;
    resetForSelection(slotIndex(slot), false);
    startCrossfade = true;
}

void TessaroFX::removeDuplicateFx()
{
    for (int i = 0; i < kNumSlots - 1; ++i)
    {
        if (slotEffect[i] == kNoFx)
            continue;
        for (int j = i + 1; j < kNumSlots; ++j)
            if (slotEffect[j] == slotEffect[i])
                slotEffect[j] = kNoFx;
    }
    for (int i = 0; i < kNumSlots; ++i)
        storeParam(kFx1Id + i, static_cast<float>(slotEffect[i]) / static_cast<float>(kMaxEffectIndex));
}

int TessaroFX::getChunk(void** data, bool /*isPreset*/)
{
    if (data == nullptr)
        return 0;
    if (currentPresetName.size() > 127)
        currentPresetName.resize(127);
    const std::string chunk = buildEngineChunk(parameterSnapshot(), currentPresetName);
    void* block = std::malloc(chunk.size());
    if (block == nullptr)
    {
        *data = nullptr;
        return 0;
    }
    std::memcpy(block, chunk.data(), chunk.size());
    *data = block;
    return static_cast<int>(chunk.size());
}

void TessaroFX::freeChunk(void* data)
{
    std::free(data);
}

int TessaroFX::setChunk(void* data, int size, bool /*isPreset*/)
{
    if (data == nullptr || size <= 0)
        return 1;
    const EngineState state = parseEngineChunk(data, static_cast<size_t>(size));
    applyStateValues(state);
    applyStateName(state);
    return 1;
}

void TessaroFX::applyStateValues(const EngineState& state)
{
    for (int32_t i = 0; i < state.count && i < kNumParameters; ++i)
        setParameter(i, state.values[i]);
}

void TessaroFX::applyStateName(const EngineState& state)
{
    if (state.hasName)
        currentPresetName = state.nameString();
}
