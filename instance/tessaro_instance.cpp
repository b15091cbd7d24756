/*
 * Wraps the engine for every plug-in format. Each audio block starts with beginBlock_rt, which
 * hands the engine any state posted from the UI thread through the mailbox. process_rt then copies
 * input to output, runs the engine in place or straight from the inputs, crossfades with the kept
 * dry frames across bypass changes and zeroes non-finite samples. States posted from the UI thread
 * are merged in pendingState until the audio thread takes them, and chunk_ui lays such a state
 * over the engine's snapshot. Activation sizes the bypass buffers; while the instance is inactive,
 * blocks come out silent.
 */
#include "instance/tessaro_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "effects/dsp/wide_vectors.h"
#include <new>

namespace {

// Zeroes every NaN and infinity. A lane matches when its exponent bits are all ones, as they are
// in both infinities and NaNs. The first pass only ORs the matches together and checks the last
// few samples one by one, so it writes nothing unless something was found.
void clearNonFinite(float* samples, int32_t count)
{
    // Almost every block is clean: look for an all-ones exponent four samples at a time
    // and only then go back to replace.
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    __m128i found = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(samples + i));
        found = _mm_or_si128(found, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
    }
    bool any = _mm_movemask_epi8(found) != 0;
    for (; i < count && !any; ++i)
        any = !std::isfinite(samples[i]);
    if (!any)
        return;
    for (i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}

} // namespace

bool TessaroInstance::isSupportedRate(double sampleRate)
{
    return sampleRate >= 1000.0 && sampleRate <= 768000.0;
}

TessaroInstance::TessaroInstance() : fx(std::make_unique<TessaroFX>()), scopeBuffer(TessaroFX::kScopeSize - 1)
{
    setPresetName_ui(fx->presetName());
    setPresetIndex(fx->presetIndex());
}

TessaroInstance::~TessaroInstance() = default;

bool TessaroInstance::activate_ui(double sampleRate, int32_t maxBlockSize)
{
    beginBlock_rt();
    try
    {
        fx->resume(sampleRate, std::clamp<int32_t>(maxBlockSize, 1, kMaxEngineBlock));
        // Kept at least one frame so the gain table never divides by zero: 48000 Hz gives 48000 *
        // 10 / 1000 = 480 frames, and 1000 Hz gives 10.
        bypassFadeLength = std::max<int32_t>(1, static_cast<int32_t>(sampleRate * kBypassFadeMs / 1000.0));
        bypassGains.resize(static_cast<size_t>(bypassFadeLength) + 1);
        // gains[p] is the input's share: gains[0] = 0 (engine only) and gains[L] = 1 (input only).
        // With L = 480, gains[240] = 0.5 - 0.5 * cos(pi/2) = 0.5.
        for (int32_t p = 0; p <= bypassFadeLength; ++p)
            bypassGains[static_cast<size_t>(p)] =
                static_cast<float>(0.5 - 0.5 * std::cos(M_PI * p / static_cast<double>(bypassFadeLength)));
        // One block never fades more than bypassFadeLength frames, so each dry buffer holds all
        // that a block can need.
        for (auto& dry : bypassDry)
            dry.resize(static_cast<size_t>(bypassFadeLength));
        bypassSettled = false;
    }
    catch (const std::bad_alloc&)
    {
        active.store(false, std::memory_order_release);
        return false;
    }
    active.store(true, std::memory_order_release);
    return true;
}

void TessaroInstance::deactivate_ui()
{
    // Marked off before the engine is suspended; the beginBlock_rt that follows hands any state
    // still in the mailbox to the engine, since no block takes it while inactive.
    active.store(false, std::memory_order_release);
    fx->suspend();
    beginBlock_rt();
}

void TessaroInstance::beginBlock_rt()
{
    mailbox.take_rt([this](const EngineState& state) { fx->applyStateValues(state); });
}

void TessaroInstance::setParameter_rt(int32_t id, double value)
{
    if (std::isfinite(value))
        fx->setParameter(static_cast<int>(id), value);
}

bool TessaroInstance::isBypassed_rt() const
{
    return fx->getParameter(kBypass) >= 0.5;
}

void TessaroInstance::setChannels_rt(int32_t inputs, int32_t outputs)
{
    fx->setChannels(inputs, outputs);
}

TessaroInstance::BlockResult TessaroInstance::process_rt(const float* const* inputs, int32_t numInputs,
                                                         float* const* outputs, int32_t numOutputs,
                                                         int32_t numSamples)
{
    const bool bypassed = isBypassed_rt();
    const int32_t target = bypassed ? bypassFadeLength : 0;
    // Nothing sounded since activation, so there is nothing to fade from.
    if (!bypassSettled && isActive())
    {
        bypassPosition = target;
        bypassSettled = true;
    }
    // Only a fade to the input that has fully ended stops the engine; while it is still fading,
    // the engine runs for the fading frames.
    const bool engineStopped = bypassed && bypassPosition == target;

    // Two inputs and two outputs of their own, as most hosts give, and no effect to run:
    // the engine reads the inputs where they are instead of from a copy in the outputs.
    const bool direct = numInputs == 2 && numOutputs == 2 && inputs[0] != inputs[1] && outputs[0] != outputs[1]
                        && inputs[0] != outputs[1] && inputs[1] != outputs[0] && !fx->runsAnEffect();
    setChannels_rt(numInputs, numOutputs);
    const int32_t inChannels = std::min<int32_t>(numInputs, 2);
    const int32_t outChannels = std::min<int32_t>(numOutputs, 2);
    const size_t bytes = static_cast<size_t>(numSamples) * sizeof(float);
    // Bypassed, the copy is the output.
    if (!direct || bypassed)
        for (int32_t c = 0; c < numOutputs; ++c)
        {
            if (c >= 2)
            {
                std::memset(outputs[c], 0, bytes);
                continue;
            }
            // With at least as many inputs as outputs, each output takes the input of its own
            // index, or the last of up to two inputs. With one input and two outputs, both take
            // inputs[0]. A buffer that already is the output is not copied.
            const float* source = numInputs >= numOutputs ? inputs[std::min(c, inChannels - 1)] : inputs[0];
            if (source != outputs[c])
                std::memmove(outputs[c], source, bytes);
        }

    if (engineStopped)
        return BlockResult::Bypassed;
    if (!isActive())
    {
        // Not processed: rather silence than an unprocessed copy that pretends to be wet.
        for (int32_t c = 0; c < numOutputs; ++c)
            std::memset(outputs[c], 0, bytes);
        return BlockResult::Silenced;
    }

    float* channels[2] = {outputs[0], outputs[outChannels == 2 ? 1 : 0]};
    float* sources[2] = {channels[0], channels[1]};
    if (direct)
    {
        sources[0] = const_cast<float*>(inputs[0]);
        sources[1] = const_cast<float*>(inputs[1]);
    }
    // Frames left in the fade, capped at the block. With L = 480, position 0 and bypass just
    // turned on, a 256-frame block fades all 256 frames and the next block only the remaining 224.
    // The dry frames are copied before the engine overwrites them in place.
    const int32_t fading = std::min(numSamples, std::abs(target - bypassPosition));
    for (int32_t c = 0; c < outChannels; ++c)
        std::memcpy(bypassDry[c].data(), sources[c], static_cast<size_t>(fading) * sizeof(float));
    // Fading to the input, the engine stops with the fade; the rest of the block is the copy.
    const int32_t engineFrames = bypassed ? fading : numSamples;
    // The engine reads the output copies, or the two inputs when direct, so both counts equal the
    // output count.
    setChannels_rt(outChannels, outChannels);
    fx->process(sources, channels, engineFrames);
    crossfadeBypass_rt(channels, outChannels, fading, target);

    // Last line of defence: whatever a parameter did, the host never receives NaN or inf.
    for (int32_t c = 0; c < outChannels; ++c)
        clearNonFinite(channels[c], numSamples);
    return BlockResult::Processed;
}

void TessaroInstance::crossfadeBypass_rt(float* const* channels, int32_t numChannels, int32_t count, int32_t target)
{
    const int32_t step = target > bypassPosition ? 1 : -1;
    int32_t position = bypassPosition;
    for (int32_t c = 0; c < numChannels; ++c)
    {
        // Every channel starts at the same position and therefore ends on the same one, which
        // becomes the new position when count > 0.
        position = bypassPosition;
        float* out = channels[c];
        const float* dry = bypassDry[c].data();
        for (int32_t i = 0; i < count; ++i)
        {
            // The position moves before it is read, so a fade from 0 starts at gains[1] and a full
            // fade ends exactly on gains[bypassFadeLength].
            position += step;
            const float g = bypassGains[static_cast<size_t>(position)];
            out[i] = out[i] * (1.0f - g) + dry[i] * g;
        }
    }
    bypassPosition = count > 0 ? position : bypassPosition;
}

void TessaroInstance::processEmpty_rt()
{
    if (!isActive())
        return;
    float unused = 0.0f;
    float* none[2] = {&unused, &unused};
    fx->process(none, none, 0);
}

bool TessaroInstance::applyState_ui(const EngineState& state)
{
    if (!engineStateIsUsable(state))
        return false;
    // The last posted state has not been taken yet. For example, a posted state of 40 values
    // followed by one of 30 leaves values 0..29 from the new state, 30..39 from the old one, and a
    // count of 40.
    if (mailbox.appliedGeneration() < pendingGeneration)
    {
        // The previous state has not reached the engine yet: the new one is laid over it,
        // so values that only the older state carried are not lost.
        for (int32_t i = 0; i < state.count; ++i)
            pendingState.values[i] = state.values[i];
        pendingState.count = std::max(pendingState.count, state.count);
    }
    else
    {
        pendingState.values = state.values;
        pendingState.count = state.count;
    }
    pendingGeneration = mailbox.post_ui(pendingState);
    if (state.hasName)
        presetNameBox.write(state.name.data(), state.nameLength);
    // With no blocks running, nothing else would take the state from the mailbox.
    if (!isActive())
        beginBlock_rt();
    return true;
}

bool TessaroInstance::applyState_rt(const EngineState& state)
{
    if (!engineStateIsUsable(state))
        return false;
    fx->applyStateValues(state);
    if (state.hasName)
        presetNameBox.write(state.name.data(), state.nameLength);
    return true;
}

bool TessaroInstance::applyChunk_ui(const void* data, size_t size)
{
    return applyState_ui(parseEngineChunk(data, size));
}

std::string TessaroInstance::chunk_ui()
{
    const uint64_t applied = mailbox.appliedGeneration();
    std::array<float, kNumParameters> values = fx->parameterSnapshot();
    // A posted state the engine has not taken yet overlays the snapshot's values, so a save right
    // after applyState_ui already carries them.
    if (applied < pendingGeneration)
        for (int32_t i = 0; i < pendingState.count; ++i)
            values[i] = static_cast<float>(pendingState.values[i]);
    return buildEngineChunk(values, presetName_ui());
}

size_t TessaroInstance::writeChunk_rt(uint8_t* out) const
{
    const PresetNameBox::Text name = presetNameBox.read();
    return writeEngineChunk(fx->parameterSnapshot(), name.text.data(), name.length, out);
}

TessaroInstance::EditorStatus TessaroInstance::takeEditorStatus()
{
    const TessaroFX::Status engineStatus =
        fx->takeStatus(scopeBuffer.data(), static_cast<int32_t>(scopeBuffer.size()));
    EditorStatus status;
    status.scope = scopeBuffer.data();
    status.scopeCount = engineStatus.scopeCount;
    status.peaks[0] = engineStatus.peaks[0];
    status.peaks[1] = engineStatus.peaks[1];
    status.stepChanged = engineStatus.stepChanged;
    status.step = engineStatus.stepChanged ? engineStatus.step : 0;
    // A slice change is judged against the last slice handed out. lastLooperSlice starts at 0, so
    // a first slice of 0 is never reported as a change.
    if (engineStatus.slice != lastLooperSlice)
    {
        status.sliceChanged = true;
        status.slice = engineStatus.slice;
        lastLooperSlice = engineStatus.slice;
    }
    return status;
}
