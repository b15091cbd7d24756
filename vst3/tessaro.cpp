#include "vst3/tessaro.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "vst3/messages.h"
#include "vst3/tessaro_ids.h"

namespace Steinberg {
namespace Vst {

namespace {

// Rates outside this range would make the engine size its delay lines from nonsense.
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 768000.0;
// The engine splits longer blocks itself, so its buffers never need to be larger.
constexpr int32 kMaxEngineBlock = 8192;

bool fitsEngine(const EngineState& state)
{
    // The engine keeps single precision: a finite double beyond the float range would
    // arrive as an infinity.
    for (int32 i = 0; i < state.count; ++i)
        if (!(std::fabs(state.values[i]) <= static_cast<double>(FLT_MAX)))
            return false;
    return engineStateIsFinite(state);
}

void clearNonFinite(float* samples, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}

} // namespace

Tessaro::Tessaro() : engine(std::make_unique<TessaroFX>()), scopeBuffer(TessaroFX::kScopeSize)
{
    setControllerClass(kTessaroControllerUID);
}

Tessaro::~Tessaro() = default;

tresult Tessaro::receiveText(const char8*)
{
    return kResultOk;
}

tresult PLUGIN_API Tessaro::initialize(FUnknown* context)
{
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    addAudioInput(u"Stereo In", SpeakerArr::kStereo);
    addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
    addEventInput(u"MIDI In", 16);
    addEventOutput(u"MIDI Out FilterSeq", 16);
    return kResultOk;
}

tresult PLUGIN_API Tessaro::terminate()
{
    return AudioEffect::terminate();
}

tresult PLUGIN_API Tessaro::setActive(TBool state)
{
    if (state)
    {
        drainMailbox();
        const double rate = processSetup.sampleRate;
        const int32 block = std::clamp<int32>(processSetup.maxSamplesPerBlock, 1, kMaxEngineBlock);
        try
        {
            engine->resume(rate, block);
        }
        catch (const std::bad_alloc&)
        {
            active.store(false, std::memory_order_release);
            return kOutOfMemory;
        }
        active.store(true, std::memory_order_release);
    }
    else
    {
        active.store(false, std::memory_order_release);
        engine->suspend();
        drainMailbox();
    }
    return AudioEffect::setActive(state);
}

tresult PLUGIN_API Tessaro::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Tessaro::setupProcessing(ProcessSetup& setup)
{
    if (!(setup.sampleRate >= kMinSampleRate && setup.sampleRate <= kMaxSampleRate))
        return kResultFalse;
    return AudioEffect::setupProcessing(setup);
}

uint32 PLUGIN_API Tessaro::getProcessContextRequirements()
{
    return 0x7FF;
}

void Tessaro::resetStereoBuses()
{
    removeAudioBusses();
    addAudioInput(u"Stereo In", SpeakerArr::kStereo);
    addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
}

tresult PLUGIN_API Tessaro::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                               SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
        return kResultFalse;
    AudioBus* input = getAudioInput(0);
    if (!input)
        return kResultFalse;
    const int32 inChannels = SpeakerArr::getChannelCount(inputs[0]);
    const int32 outChannels = SpeakerArr::getChannelCount(outputs[0]);
    if (inChannels == 1 && outChannels == 1)
    {
        if (input->getArrangement() == inputs[0])
            return kResultOk;
        removeAudioBusses();
        addAudioInput(u"Mono In", inputs[0]);
        addAudioOutput(u"Mono Out", inputs[0]);
        return kResultOk;
    }
    if (inChannels == 2 && outChannels == 2)
    {
        removeAudioBusses();
        addAudioInput(u"Stereo In", inputs[0]);
        addAudioOutput(u"Stereo Out", outputs[0]);
        return kResultOk;
    }
    if (input->getArrangement() != SpeakerArr::kStereo)
        resetStereoBuses();
    return kResultFalse;
}

void Tessaro::drainMailbox()
{
    mailbox.take_rt([this](const EngineState& state) { engine->applyStateValues(state); });
}

tresult PLUGIN_API Tessaro::process(ProcessData& data)
{
    drainMailbox();
    processVstTimeInfo(data);

    if (IParameterChanges* changes = data.inputParameterChanges)
    {
        const int32 count = changes->getParameterCount();
        for (int32 i = 0; i < count; ++i)
        {
            IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue)
                continue;
            const int32 points = queue->getPointCount();
            if (points <= 0)
                continue;
            int32 offset = 0;
            ParamValue value = 0.0;
            // A change applies from the start of the block: only the last point counts.
            if (queue->getPoint(points - 1, offset, value) == kResultOk && std::isfinite(value))
                engine->setParameter(static_cast<int>(queue->getParameterId()), value);
        }
    }

    if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs || data.numSamples <= 0)
        return kResultOk;

    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    out.silenceFlags = 0;
    const int32 inChannels = std::min<int32>(in.numChannels, 2);
    const int32 outChannels = std::min<int32>(out.numChannels, 2);
    const int32 n = data.numSamples;
    if (inChannels < 1 || outChannels < 1)
        return kResultOk;

    engine->numInputChannels = in.numChannels;
    engine->numOutputChannels = out.numChannels;

    const bool bypassed = engine->getParameter(kBypass) >= 0.5;
    const bool sample64 = data.symbolicSampleSize == kSample64;
    void** inBuffers = sample64 ? reinterpret_cast<void**>(in.channelBuffers64) : reinterpret_cast<void**>(in.channelBuffers32);
    void** outBuffers = sample64 ? reinterpret_cast<void**>(out.channelBuffers64) : reinterpret_cast<void**>(out.channelBuffers32);
    if (!inBuffers || !outBuffers)
        return kResultOk;
    for (int32 c = 0; c < inChannels; ++c)
        if (!inBuffers[c])
            return kResultOk;
    for (int32 c = 0; c < out.numChannels; ++c)
        if (!outBuffers[c])
            return kResultOk;

    // Input is copied to the output first (a mono input feeds every output channel); the
    // engine then works in place on the output, so the host's input buffers, which a host
    // may share with other plug-ins, are never written.
    const size_t bytes = static_cast<size_t>(n) * (sample64 ? sizeof(double) : sizeof(float));
    for (int32 c = 0; c < out.numChannels; ++c)
    {
        if (c >= 2)
        {
            std::memset(outBuffers[c], 0, bytes);
            continue;
        }
        const void* source = in.numChannels >= out.numChannels ? inBuffers[std::min(c, inChannels - 1)] : inBuffers[0];
        if (source != outBuffers[c])
            std::memmove(outBuffers[c], source, bytes);
    }

    if (bypassed)
        return kResultOk;
    if (sample64 || data.symbolicSampleSize != kSample32 || !active.load(std::memory_order_acquire))
    {
        // Not processed: rather silence than an unprocessed copy that pretends to be wet.
        for (int32 c = 0; c < out.numChannels; ++c)
            std::memset(outBuffers[c], 0, bytes);
        out.silenceFlags = (uint64(1) << std::min<int32>(out.numChannels, 63)) - 1;
        return kResultOk;
    }

    float* channels[2] = {static_cast<float*>(outBuffers[0]),
                          static_cast<float*>(outBuffers[outChannels == 2 ? 1 : 0])};
    engine->numInputChannels = outChannels;
    engine->numOutputChannels = outChannels;
    engine->process(channels, channels, n);

    // Last line of defence: whatever a parameter did, the host never receives NaN or inf.
    for (int32 c = 0; c < outChannels; ++c)
        clearNonFinite(channels[c], n);
    return kResultOk;
}

void Tessaro::processVstTimeInfo(ProcessData& data)
{
    const ProcessContext* context = data.processContext;
    if (!context)
        return;
    TransportRecord& t = engine->transport;
    const uint32 state = context->state;
    t.contextValid = true;
    t.transportPlaying = (state & ProcessContext::kPlaying) != 0;
    t.cycleActive = (state & ProcessContext::kCycleActive) != 0;
    t.projectTimeMusicValid = (state & ProcessContext::kProjectTimeMusicValid) != 0;
    t.barPositionValid = (state & ProcessContext::kBarPositionValid) != 0;
    t.tempoValid = (state & ProcessContext::kTempoValid) != 0;
    t.tempo = t.tempoValid ? context->tempo : 120.0;
    t.timeSigNumerator = static_cast<double>(context->timeSigNumerator);
    t.timeSigDenominator = static_cast<double>(context->timeSigDenominator);
    t.projectTimeSamples = context->projectTimeSamples;
    t.continuousTimeSamples = context->continousTimeSamples;
    t.systemTime = context->systemTime;
    t.barPositionMusic = t.barPositionValid ? context->barPositionMusic : 0.0;
    t.projectTimeMusic = t.projectTimeMusicValid ? context->projectTimeMusic : 0.0;
    t.sampleRate = context->sampleRate;
    t.samplesPerBeat = t.tempo == 0.0 ? 22050.0 : t.sampleRate * 60.0 / t.tempo;
    t.cycleStartMusic = context->cycleStartMusic;
    t.cycleEndMusic = context->cycleEndMusic;
}

bool Tessaro::applyState(const EngineState& state)
{
    if (!fitsEngine(state))
        return false;
    if (mailbox.appliedGeneration() < pendingGeneration)
    {
        // The previous state has not reached the engine yet: the new one is laid over it,
        // so values that only the older state carried are not lost.
        for (int32 i = 0; i < state.count; ++i)
            pendingState.values[i] = state.values[i];
        pendingState.count = std::max(pendingState.count, state.count);
    }
    else
    {
        pendingState.values = state.values;
        pendingState.count = state.count;
    }
    pendingGeneration = mailbox.post_ui(pendingState);
    engine->applyStateName(state);
    if (!active.load(std::memory_order_acquire))
        drainMailbox();
    return true;
}

std::string Tessaro::currentChunk()
{
    const uint64_t applied = mailbox.appliedGeneration();
    std::array<float, kNumParameters> values = engine->parameterSnapshot();
    if (applied < pendingGeneration)
        for (int32 i = 0; i < pendingState.count; ++i)
            values[i] = static_cast<float>(pendingState.values[i]);
    if (engine->presetName.size() > 127)
        engine->presetName.resize(127);
    return buildEngineChunk(values, engine->presetName);
}

tresult PLUGIN_API Tessaro::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    const std::string chunk = currentChunk();
    int32 written = 0;
    const tresult result = state->write(const_cast<char*>(chunk.data()), static_cast<int32>(chunk.size()), &written);
    if (result != kResultOk)
        return result;
    return written == static_cast<int32>(chunk.size()) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Tessaro::setState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    int64 size = 0;
    if (state->seek(0, IBStream::kIBSeekEnd, &size) != kResultOk || size <= 0 || size > kMaxStateSize)
        return kResultFalse;
    if (state->seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return kResultFalse;
    // Streams may deliver less than asked per call; read until the stream runs dry, never
    // past the size it announced.
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    int64 total = 0;
    while (total < size)
    {
        int32 read = 0;
        if (state->read(buffer.data() + total, static_cast<int32>(size - total), &read) != kResultOk || read <= 0)
            break;
        total += std::min<int64>(read, size - total);
    }
    if (total <= 0)
        return kResultFalse;
    const EngineState parsed = parseEngineChunk(buffer.data(), static_cast<size_t>(total));
    return applyState(parsed) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Tessaro::notify(IMessage* message)
{
    using namespace TessaroMessage;
    if (!message)
        return kInvalidArgument;
    // The base reads attributes without checking for them.
    if (!message->getAttributes())
        return kResultFalse;

    if (hasId(message, kBinaryMessage))
    {
        const void* data = nullptr;
        uint32_t size = 0;
        if (readBinary(message, kSetChunkVst2, data, size))
            return applyState(parseEngineChunk(data, size)) ? kResultOk : kResultFalse;
        if (readBinary(message, kLoadVst3Preset, data, size))
        {
            if (size == 0)
                return kResultFalse;
            return applyState(parseEngineChunk(data, size)) ? kResultOk : kResultFalse;
        }
        if (readBinary(message, kChangePresetName, data, size))
        {
            engine->presetName.assign(static_cast<const char*>(data), size);
            sendCurrentPresetName();
        }
    }
    else if (hasId(message, kIntMessage))
    {
        int64_t value = 0;
        if (readInt(message, kGetPresetName, value))
            sendCurrentPresetName();
        else if (readInt(message, kGetCurrentPresetIndex, value))
            sendCurrentPresetIndex();
        else if (readInt(message, kSaveCurrentPresetIndex, value))
            engine->currentPresetIndex = static_cast<int32>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        else if (readInt(message, kGetChunk, value))
        {
            const std::string chunk = currentChunk();
            sendBinary(*this, kCopyComponentChunk, chunk.data(), static_cast<uint32_t>(chunk.size()));
        }
        else if (readInt(message, kLinuxTimer, value))
            onTimer(nullptr);
    }
    return AudioEffect::notify(message);
}

void Tessaro::onTimer(Timer*)
{
    using namespace TessaroMessage;
    if (engine->seqStepChanged.exchange(false, std::memory_order_acq_rel))
        sendInt(*this, kUpdateSequencer, engine->getCurrentStepIndex());
    const int32 slice = engine->looperSlice.load(std::memory_order_acquire);
    if (slice != lastLooperSlice)
    {
        sendInt(*this, kUpdateLooper, slice);
        lastLooperSlice = slice;
    }
    updateOscilloscope();
    processMasterVumeter();
}

void Tessaro::updateOscilloscope()
{
    constexpr int32 size = TessaroFX::kScopeSize;
    const int32 write = engine->scopeWriteIndex.load(std::memory_order_acquire);
    int32 read = engine->scopeReadIndex.load(std::memory_order_relaxed);
    if (write < 0 || write >= size || read < 0 || read >= size)
        read = write < 0 || write >= size ? 0 : write;
    int32 count = 0;
    while (read != write && count < size - 1)
    {
        scopeBuffer[count++] = engine->scopeRing[read];
        read = read + 1 == size ? 0 : read + 1;
    }
    engine->scopeReadIndex.store(read, std::memory_order_release);
    TessaroMessage::sendBinary(*this, TessaroMessage::kAudioData, scopeBuffer.data(), static_cast<uint32_t>(count));
}

void Tessaro::processMasterVumeter()
{
    const float levels[2] = {engine->vuLeft.load(std::memory_order_relaxed),
                             engine->vuRight.load(std::memory_order_relaxed)};
    TessaroMessage::sendBinary(*this, TessaroMessage::kMasterVumeter, levels, sizeof levels);
}

void Tessaro::sendCurrentPresetIndex()
{
    TessaroMessage::sendInt(*this, TessaroMessage::kSendCurrentPresetIndex, engine->currentPresetIndex);
}

void Tessaro::sendCurrentPresetName()
{
    if (engine->presetName.empty())
        return;
    TessaroMessage::sendBinary(*this, TessaroMessage::kSendPresetName, engine->presetName.data(),
                               static_cast<uint32_t>(engine->presetName.size()));
}

} // namespace Vst
} // namespace Steinberg
