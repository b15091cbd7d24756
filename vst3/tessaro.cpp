/*
 * Bridges the VST3 host's processor calls to a TessaroInstance. setupProcessing and setActive
 * check the rate and allocate. process hands over host time, applies each parameter's last queued
 * value, then runs or bypasses the audio. State calls and messages move engine chunks and editor
 * status. Methods ending in _rt are called only from process, the _ui ones from the other
 * handlers. Buses start as one stereo pair, and setBusArrangements changes them only for a
 * mono-to-mono or stereo-to-stereo request.
 */
#include "vst3/tessaro.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "vst3/messages.h"
#include "vst3/stream_bytes.h"
#include "vst3/tessaro_ids.h"

namespace Steinberg {
namespace Vst {

namespace {

// Copies the transport flags, each from one bit of context.state, and copies every position and
// tempo value whether or not its flag marks it valid, so whoever reads HostTime must check the
// flags first.
HostTime hostTimeOf(const ProcessContext& context)
{
    HostTime time;
    const uint32 state = context.state;
    time.playing = (state & ProcessContext::kPlaying) != 0;
    time.cycleActive = (state & ProcessContext::kCycleActive) != 0;
    time.musicValid = (state & ProcessContext::kProjectTimeMusicValid) != 0;
    time.barValid = (state & ProcessContext::kBarPositionValid) != 0;
    time.tempoValid = (state & ProcessContext::kTempoValid) != 0;
    time.tempo = context.tempo;
    time.timeSigNumerator = static_cast<double>(context.timeSigNumerator);
    time.timeSigDenominator = static_cast<double>(context.timeSigDenominator);
    time.projectTimeSamples = context.projectTimeSamples;
    time.continuousTimeSamples = context.continousTimeSamples;
    time.systemTime = context.systemTime;
    time.projectTimeMusic = context.projectTimeMusic;
    time.barPositionMusic = context.barPositionMusic;
    time.sampleRate = context.sampleRate;
    time.cycleStartMusic = context.cycleStartMusic;
    time.cycleEndMusic = context.cycleEndMusic;
    return time;
}

} // namespace

Tessaro::Tessaro()
{
    // Names the edit controller class the host should create and connect to this processor.
    setControllerClass(kTessaroControllerUID);
}

Tessaro::~Tessaro() = default;

// Text from the connected peer is accepted and ignored.
tresult Tessaro::receiveText(const char8*)
{
    return kResultOk;
}

tresult PLUGIN_API Tessaro::initialize(FUnknown* context)
{
    // Buses are added only after the base initialize has succeeded.
    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    // Default layout: one stereo audio bus each way, plus one 16-channel event input and one
    // 16-channel event output.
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
        // Allocation uses the stored sample rate and largest block, so setupProcessing must have
        // run first; a failed allocation refuses activation before the base is told.
        if (!instance.activate_ui(processSetup.sampleRate, processSetup.maxSamplesPerBlock))
            return kOutOfMemory;
    }
    else
        instance.deactivate_ui();
    return AudioEffect::setActive(state);
}

tresult PLUGIN_API Tessaro::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Only 32-bit float is offered; process still copes with other sample sizes a host may send
    // anyway.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Tessaro::setupProcessing(ProcessSetup& setup)
{
    // A rate the instance cannot run is refused before the base stores the setup.
    if (!TessaroInstance::isSupportedRate(setup.sampleRate))
        return kResultFalse;
    return AudioEffect::setupProcessing(setup);
}

uint32 PLUGIN_API Tessaro::getProcessContextRequirements()
{
    return 0x7FF;
}

// Restores the default layout after a refused arrangement.
void Tessaro::resetStereoBuses()
{
    removeAudioBusses();
    addAudioInput(u"Stereo In", SpeakerArr::kStereo);
    addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
}

tresult PLUGIN_API Tessaro::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                               SpeakerArrangement* outputs, int32 numOuts)
{
    // Exactly one input and one output arrangement are accepted, and both arrays must be present.
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
        return kResultFalse;
    AudioBus* input = getAudioInput(0);
    if (!input)
        return kResultFalse;
    const int32 inChannels = SpeakerArr::getChannelCount(inputs[0]);
    const int32 outChannels = SpeakerArr::getChannelCount(outputs[0]);
    // Mono to mono: nothing changes when the input bus already has that arrangement; otherwise
    // both buses are rebuilt, the output also taking the input's arrangement.
    if (inChannels == 1 && outChannels == 1)
    {
        if (input->getArrangement() == inputs[0])
            return kResultOk;
        removeAudioBusses();
        addAudioInput(u"Mono In", inputs[0]);
        addAudioOutput(u"Mono Out", inputs[0]);
        return kResultOk;
    }
    // Stereo to stereo: both buses are rebuilt every time, each side with its own requested
    // arrangement.
    if (inChannels == 2 && outChannels == 2)
    {
        removeAudioBusses();
        addAudioInput(u"Stereo In", inputs[0]);
        addAudioOutput(u"Stereo Out", outputs[0]);
        return kResultOk;
    }
    // Any other request is refused, and the buses go back to stereo unless the input already is,
    // so the host finds the default layout when it asks again.
    if (input->getArrangement() != SpeakerArr::kStereo)
        resetStereoBuses();
    return kResultFalse;
}

tresult PLUGIN_API Tessaro::process(ProcessData& data)
{
    // The block is opened and host time handed over before parameter changes and audio.
    instance.beginBlock_rt();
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
            if (queue->getPoint(points - 1, offset, value) == kResultOk)
                instance.setParameter_rt(static_cast<int32>(queue->getParameterId()), value);
        }
    }

    // A zero-sample call with a process context is a flush: the instance runs its empty-block path
    // and no buffer is touched.
    if (data.numSamples == 0 && data.processContext)
    {
        instance.processEmpty_rt();
        return kResultOk;
    }
    // Missing buses, buffers or samples end the block with success; the parameter changes above
    // have already been applied.
    if (data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs || data.numSamples <= 0)
        return kResultOk;

    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    // Cleared first, so the output counts as sounding unless a path below sets the flags.
    out.silenceFlags = 0;
    // At most two channels of each side are checked below; for example, a 4-channel input counts
    // as 2.
    const int32 inChannels = std::min<int32>(in.numChannels, 2);
    const int32 outChannels = std::min<int32>(out.numChannels, 2);
    const int32 n = data.numSamples;
    if (inChannels < 1 || outChannels < 1)
        return kResultOk;

    const bool sample64 = data.symbolicSampleSize == kSample64;
    // The pointer array matching the sample size is viewed untyped, so the same null checks serve
    // both precisions.
    void** inBuffers = sample64 ? reinterpret_cast<void**>(in.channelBuffers64) : reinterpret_cast<void**>(in.channelBuffers32);
    void** outBuffers = sample64 ? reinterpret_cast<void**>(out.channelBuffers64) : reinterpret_cast<void**>(out.channelBuffers32);
    if (!inBuffers || !outBuffers)
        return kResultOk;
    for (int32 c = 0; c < inChannels; ++c)
        if (!inBuffers[c])
            return kResultOk;
    // Every output channel is checked, not only the first two, because the fallback path below
    // writes each of them.
    for (int32 c = 0; c < out.numChannels; ++c)
        if (!outBuffers[c])
            return kResultOk;

    // One bit per output channel, capped at 63 so the shift never reaches 64: 2 channels give (1
    // << 2) - 1 = 3.
    const uint64 allSilent = (uint64(1) << std::min<int32>(out.numChannels, 63)) - 1;
    if (sample64 || data.symbolicSampleSize != kSample32)
    {
        // Only single precision is processed: the input passes through when bypassed,
        // otherwise the output is silent rather than an unprocessed copy that pretends to
        // be wet.
        instance.setChannels_rt(in.numChannels, out.numChannels);
        // Bytes per channel follow the host's sample size: 512 double samples are 4096 bytes.
        const size_t bytes = static_cast<size_t>(n) * (sample64 ? sizeof(double) : sizeof(float));
        for (int32 c = 0; c < out.numChannels; ++c)
        {
            // With at least as many inputs as outputs, output c reads input c clamped to the last
            // checked input (at most 1). With fewer inputs, every output reads input 0, so mono in
            // fills both stereo outputs.
            const void* source = in.numChannels >= out.numChannels ? inBuffers[std::min(c, inChannels - 1)] : inBuffers[0];
            // Outputs above the first two are always zeroed. The first two are zeroed unless
            // bypassed; when bypassed they are copied, unless the host processes in place, and
            // memmove tolerates overlap.
            if (c >= 2 || !instance.isBypassed_rt())
                std::memset(outBuffers[c], 0, bytes);
            else if (source != outBuffers[c])
                std::memmove(outBuffers[c], source, bytes);
        }
        // Silence is flagged only when the outputs were zeroed; a bypass copy keeps the flags at
        // 0.
        if (!instance.isBypassed_rt())
            out.silenceFlags = allSilent;
        return kResultOk;
    }

    // The 32-bit buffers go to the instance with the full channel counts, and the result says
    // whether the block came out silent.
    const auto result = instance.process_rt(reinterpret_cast<const float* const*>(inBuffers), in.numChannels,
                                            reinterpret_cast<float* const*>(outBuffers), out.numChannels, n);
    if (result == TessaroInstance::BlockResult::Silenced)
        out.silenceFlags = allSilent;
    return kResultOk;
}

void Tessaro::processVstTimeInfo(ProcessData& data)
{
    // Without a process context the instance keeps the host time it last received.
    if (const ProcessContext* context = data.processContext)
        instance.setHostTime_rt(hostTimeOf(*context));
}

tresult PLUGIN_API Tessaro::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    // The whole engine state is written as one chunk in a single call; a short write counts as
    // failure.
    const std::string chunk = instance.chunk_ui();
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
    // The size comes from seeking to the end; a stream that cannot seek, or an empty one, is
    // refused.
    if (state->seek(0, IBStream::kIBSeekEnd, &size) != kResultOk || size <= 0)
        return kResultFalse;
    // Only what a chunk can use is read, so a stream that claims any size makes us allocate
    // no more, and a long one gives the values the controller reads from it too.
    size = std::min<int64>(size, static_cast<int64>(kLongestEngineChunk));
    // Reading restarts at byte 0, whatever position the host left.
    if (state->seek(0, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return kResultFalse;
    // Never past the size the stream announced.
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    // Only the bytes actually delivered are applied, and none delivered means refusal.
    const size_t total = readStreamBytes(*state, buffer.data(), buffer.size());
    if (total == 0)
        return kResultFalse;
    return instance.applyChunk_ui(buffer.data(), total) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Tessaro::notify(IMessage* carrier)
{
    using namespace TessaroMessage;
    if (!carrier)
        return kInvalidArgument;
    // The base reads attributes without checking for them.
    if (!carrier->getAttributes())
        return kResultFalse;

    Message message;
    // read() fills message only for one of these kinds; any other message goes straight to the
    // base notify.
    if (read(carrier,
             {Kind::ImportChunk, Kind::LoadPresetChunk, Kind::ChangePresetName, Kind::GetPresetName,
              Kind::GetPresetIndex, Kind::SavePresetIndex, Kind::GetChunk, Kind::StatusTick},
             message))
        switch (message.kind)
        {
            // An imported chunk is applied as sent, and its result ends handling without the base
            // seeing the message.
            case Kind::ImportChunk:
                return instance.applyChunk_ui(message.bytes, message.size) ? kResultOk : kResultFalse;
            case Kind::LoadPresetChunk:
                // An empty preset chunk is refused before the instance sees it.
                if (message.size == 0)
                    return kResultFalse;
                return instance.applyChunk_ui(message.bytes, message.size) ? kResultOk : kResultFalse;
            case Kind::ChangePresetName:
                // After a rename the stored name is echoed back to the controller.
                instance.setPresetName_ui(message.text());
                sendCurrentPresetName();
                break;
            case Kind::GetPresetName: sendCurrentPresetName(); break;
            case Kind::GetPresetIndex: sendCurrentPresetIndex(); break;
            case Kind::SavePresetIndex: instance.setPresetIndex(message.number32()); break;
            // The current chunk goes back to the controller, which hands it to its editor.
            case Kind::GetChunk:
            {
                const std::string chunk = instance.chunk_ui();
                send(*this, Message::withBytes(Kind::CopyComponentChunk, chunk.data(), chunk.size()));
                break;
            }
            // A status tick runs the same code as a timer callback.
            case Kind::StatusTick: onTimer(nullptr); break;
            default: break;
        }
    // The handled kinds that reach this point, and every unlisted kind, still go to the base
    // notify.
    return AudioEffect::notify(carrier);
}

void Tessaro::onTimer(Timer*)
{
    using namespace TessaroMessage;
    // Step and slice are sent only when changed; scope bytes and the peak array go out on every
    // tick.
    const TessaroInstance::EditorStatus status = instance.takeEditorStatus();
    if (status.stepChanged)
        send(*this, Message::withNumber(Kind::UpdateSequencer, status.step));
    if (status.sliceChanged)
        send(*this, Message::withNumber(Kind::UpdateLooper, status.slice));
    send(*this, Message::withBytes(Kind::AudioData, status.scope, static_cast<size_t>(status.scopeCount)));
    // The whole peak array is sent as raw bytes; the controller accepts only exactly two floats.
    send(*this, Message::withBytes(Kind::MasterVumeter, status.peaks, sizeof status.peaks));
}

void Tessaro::sendCurrentPresetIndex()
{
    using namespace TessaroMessage;
    send(*this, Message::withNumber(Kind::SendPresetIndex, instance.presetIndex()));
}

void Tessaro::sendCurrentPresetName()
{
    using namespace TessaroMessage;
    const std::string name = instance.presetName_ui();
    // An empty name is never sent, so the controller keeps the name it has.
    if (name.empty())
        return;
    send(*this, Message::withBytes(Kind::SendPresetName, name.data(), name.size()));
}

} // namespace Vst
} // namespace Steinberg
