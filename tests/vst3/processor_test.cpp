/*
 * Checks the audio processor side of the plug-in. It covers bus layout and arrangement
 * negotiation, capability queries and refused setups, and finite output across many rates and
 * block sizes and under extreme state values. It also covers degenerate ProcessData, silence
 * flags, parameter-queue handling, bypass copying and its sample-accurate crossfade, untouched
 * host input buffers, and a looper restart after the transport stops. Most tests drive an Instance
 * through its run, processBlock, queueParameter and state helpers. A few fill in ProcessData by
 * hand to set channel counts, buffers and flags directly.
 */
#include "pluginterfaces/vst/vstspeaker.h"
#include "engine/parameters.h"
#include "test_support.h"
#include "support/sine_analysis.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A snapshot of a direction's audio bus count and of bus 0's name and speaker arrangement.
struct BusView
{
    int32 count;
    std::string name;
    SpeakerArrangement arrangement;
};

BusView audioBus(Instance& plugin, BusDirection direction)
{
    IComponent* component = plugin.instance.component();
    // The name stays empty when bus 0 cannot be described.
    BusView view{component->getBusCount(kAudio, direction), "", 0};
    BusInfo info{};
    if (component->getBusInfo(kAudio, direction, 0, info) == kResultOk)
        view.name = toUtf8(info.name);
    plugin.instance.processor()->getBusArrangement(direction, 0, view.arrangement);
    return view;
}

} // namespace

TEST(Processor, BusesAfterInitialisation)
{
    Instance plugin;
    IComponent* component = plugin.instance.component();
    // The default buses: stereo audio in and out, and one MIDI event bus each way with 16
    // channels.
    const struct
    {
        MediaType type;
        BusDirection direction;
        const char* name;
        int32 channels;
    } buses[] = {{kAudio, kInput, "Stereo In", 2},
                 {kAudio, kOutput, "Stereo Out", 2},
                 {kEvent, kInput, "MIDI In", 16},
                 {kEvent, kOutput, "MIDI Out FilterSeq", 16}};
    for (const auto& bus : buses)
    {
        SCOPED_TRACE(bus.name);
        ASSERT_EQ(component->getBusCount(bus.type, bus.direction), 1);
        BusInfo info{};
        ASSERT_EQ(component->getBusInfo(bus.type, bus.direction, 0, info), kResultOk);
        EXPECT_EQ(toUtf8(info.name), bus.name);
        EXPECT_EQ(info.channelCount, bus.channels);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
        // Only bus 0 exists in each direction. Deactivating and reactivating it must succeed, and
        // indices 3 and -1 are refused.
        EXPECT_NE(component->getBusInfo(bus.type, bus.direction, 1, info), kResultOk);
        EXPECT_NE(component->getBusInfo(bus.type, bus.direction, -1, info), kResultOk);
        EXPECT_EQ(component->activateBus(bus.type, bus.direction, 0, false), kResultOk);
        EXPECT_EQ(component->activateBus(bus.type, bus.direction, 0, true), kResultOk);
        EXPECT_NE(component->activateBus(bus.type, bus.direction, 3, true), kResultOk);
        EXPECT_NE(component->activateBus(bus.type, bus.direction, -1, true), kResultOk);
    }
    SpeakerArrangement arrangement = 0;
    EXPECT_NE(plugin.instance.processor()->getBusArrangement(kInput, 1, arrangement), kResultOk);
    EXPECT_NE(plugin.instance.processor()->getBusArrangement(kInput, -1, arrangement), kResultOk);
}

TEST(Processor, BusArrangements)
{
    using namespace SpeakerArr;
    struct Case
    {
        const char* name;
        std::vector<SpeakerArrangement> in, out;
        tresult result;
        const char* inName;
        SpeakerArrangement inArrangement;
    };
    // Only matching mono or matching stereo is accepted. Every other request is refused and leaves
    // the stereo default, with the output's channel count following the input.
    const Case cases[] = {
        {"mono", {kMono}, {kMono}, kResultOk, "Mono In", kMono},
        {"stereo", {kStereo}, {kStereo}, kResultOk, "Stereo In", kStereo},
        {"mono into stereo", {kMono}, {kStereo}, kResultFalse, "Stereo In", kStereo},
        {"stereo into mono", {kStereo}, {kMono}, kResultFalse, "Stereo In", kStereo},
        {"surround", {k51}, {k51}, kResultFalse, "Stereo In", kStereo},
        {"empty", {kEmpty}, {kEmpty}, kResultFalse, "Stereo In", kStereo},
        {"two inputs", {kStereo, kStereo}, {kStereo}, kResultFalse, "Stereo In", kStereo},
        {"no buses", {}, {}, kResultFalse, "Stereo In", kStereo},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance plugin;
        // The instance is stopped first so that arrangements are changed while no processing is
        // active.
        plugin.instance.stop();
        // The copies give setBusArrangements the non-const arrays it takes; the empty case passes
        // a count of 0.
        auto in = c.in;
        auto out = c.out;
        EXPECT_EQ(plugin.instance.processor()->setBusArrangements(in.data(), static_cast<int32>(in.size()), out.data(),
                                                                   static_cast<int32>(out.size())),
                  c.result);
        const BusView input = audioBus(plugin, kInput);
        const BusView output = audioBus(plugin, kOutput);
        // Accepted or not, a request never adds or removes buses.
        EXPECT_EQ(input.count, 1);
        EXPECT_EQ(output.count, 1);
        EXPECT_EQ(input.name, c.inName);
        EXPECT_EQ(input.arrangement, c.inArrangement);
        EXPECT_EQ(SpeakerArr::getChannelCount(output.arrangement), SpeakerArr::getChannelCount(c.inArrangement));
        EXPECT_EQ(plugin.instance.component()->getBusCount(kEvent, kInput), 1);
    }

    // A refused request after mono puts the buses back to stereo.
    Instance plugin;
    plugin.instance.stop();
    SpeakerArrangement mono = kMono, stereo = kStereo;
    // An accepted mono request renames the buses, and repeating it is accepted again.
    ASSERT_EQ(plugin.instance.processor()->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    EXPECT_EQ(audioBus(plugin, kOutput).name, "Mono Out");
    EXPECT_EQ(plugin.instance.processor()->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    // A mismatched request after mono is refused and resets the buses to stereo instead of keeping
    // mono.
    EXPECT_EQ(plugin.instance.processor()->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(audioBus(plugin, kInput).name, "Stereo In");
    EXPECT_EQ(audioBus(plugin, kInput).arrangement, kStereo);
    // Null arrays with a count of 1 must be refused.
    EXPECT_EQ(plugin.instance.processor()->setBusArrangements(nullptr, 1, nullptr, 1), kResultFalse);
}

TEST(Processor, CapabilitiesAndQueries)
{
    Instance plugin;
    IAudioProcessor* processor = plugin.instance.processor();
    // Only 32-bit samples are supported; 7 is not a sample-size constant.
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(processor->canProcessSampleSize(7), kResultFalse);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    EXPECT_EQ(processor->getTailSamples(), kNoTail);
    FUnknownPtr<IProcessContextRequirements> requirements(processor);
    ASSERT_TRUE(requirements);
    // The exact context-requirements mask is fixed here.
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0x7FFu);

    TUID controllerId;
    ASSERT_EQ(plugin.instance.component()->getControllerClassId(controllerId), kResultOk);
    EXPECT_EQ(std::memcmp(controllerId, "VSETessaroModule", 16), 0);
    plugin.instance.component()->setIoMode(kAdvanced); // any answer, no crash

    ProcessSetup setup64{kRealtime, kSample64, 512, 48000.0};
    // Setup is tested while stopped. A 64-bit sample size, a sample rate of 1e9 and a NaN sample
    // rate are all refused.
    plugin.instance.stop();
    EXPECT_NE(processor->setupProcessing(setup64), kResultOk);
    ProcessSetup absurd{kRealtime, kSample32, 512, 1e9};
    EXPECT_NE(processor->setupProcessing(absurd), kResultOk);
    ProcessSetup broken{kRealtime, kSample32, 512, std::nan("")};
    EXPECT_NE(processor->setupProcessing(broken), kResultOk);
}

TEST(Processor, RatesAndBlockSizesGiveFiniteOutput)
{
    // Six rates times three block sizes give 18 separately configured instances.
    const double rates[] = {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0};
    const int32 blocks[] = {1, 64, 8192};
    for (double rate : rates)
    {
        for (int32 block : blocks)
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(block));
            TessaroHost::InstanceOptions options;
            options.sampleRate = rate;
            options.maxBlockSize = block;
            Instance plugin(options);
            // Values on these two parameters come in steps of 1/18.
            plugin.instance.queueParameter(1, 10.0 / 18.0); // DELAY
            plugin.instance.queueParameter(2, 1.0 / 18.0); // REVERB
            // Frames per run are capped at 4096, so the 8192-frame block size still processes 4096
            // frames at a time.
            const int frames = std::min<int32>(block, 4096);
            // One-frame blocks run 200 times so the delay and reverb get time to produce output;
            // larger blocks run three times.
            const auto out = plugin.run(block == 1 ? 200 : 3, frames);
            for (const auto& channel : out)
                for (float v : channel)
                    ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST(Processor, FlushesZeroSamplesMissingBuffersAndRepeatedActivation)
{
    Instance plugin;
    IAudioProcessor* processor = plugin.instance.processor();

    plugin.instance.queueParameter(0, 0.3);
    // Flushing applies the queued value without processing audio, and the saved state shows it at
    // once.
    EXPECT_EQ(plugin.instance.flushParameters(), kResultOk);
    EXPECT_FLOAT_EQ(chunkValue(plugin.state(), 0), 0.3f);

    // Zero samples with buses, and buses without buffers.
    ProcessData data;
    // Buses with channel counts but no channel pointer arrays must be handled both for zero
    // samples and for 64 samples.
    data.numSamples = 0;
    data.symbolicSampleSize = kSample32;
    AudioBusBuffers in, out;
    in.numChannels = 2;
    out.numChannels = 2;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    EXPECT_EQ(processor->process(data), kResultOk);
    data.numSamples = 64;
    EXPECT_EQ(processor->process(data), kResultOk);
    float a[64] = {}, b[64] = {};
    // Input and output share one pointer array whose second channel is null.
    float* channels[2] = {a, nullptr};
    in.channelBuffers32 = channels;
    out.channelBuffers32 = channels;
    EXPECT_EQ(processor->process(data), kResultOk);
    // With both pointers valid, the input bus now claims no channels while the output keeps two.
    in.numChannels = 0;
    channels[1] = b;
    EXPECT_EQ(processor->process(data), kResultOk);

    // Twenty alternating calls starting with false must each succeed.
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_EQ(plugin.instance.component()->setActive(i % 2 == 0 ? false : true), kResultOk);
    }
    // Repeated deactivation is accepted, and a final activation leaves the processor able to run
    // with finite output.
    plugin.instance.component()->setActive(false);
    plugin.instance.component()->setActive(false);
    plugin.instance.component()->setActive(true);
    const auto result = plugin.run(2, 256);
    for (float v : result[0])
        EXPECT_TRUE(std::isfinite(v));
}

TEST(Processor, SilenceFlagsAreClearedOnOutput)
{
    Instance plugin;
    float inL[128] = {}, inR[128] = {}, outL[128], outR[128];
    float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = 2;
    // Value 3 flags both channels (bits 0 and 1) as silent on input and output.
    inBus.silenceFlags = 3;
    inBus.channelBuffers32 = in;
    outBus.numChannels = 2;
    outBus.silenceFlags = 3;
    outBus.channelBuffers32 = out;
    ProcessData data;
    data.numSamples = 128;
    data.symbolicSampleSize = kSample32;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    ASSERT_EQ(plugin.instance.processor()->process(data), kResultOk);
    // The output flags must be cleared. The output buffers start uninitialised, so reading all
    // zeros shows the processor wrote them.
    EXPECT_EQ(outBus.silenceFlags, 0u);
    for (float v : outL)
        EXPECT_EQ(v, 0.0f);
}

TEST(Processor, OnlyTheLastPointOfAQueueCountsFromTheBlockStart)
{
    Instance plugin;
    // Three points for parameter 0 in one 128-frame block, at offsets 0, 64 and 127; the state
    // saved afterwards must hold the last value, 0.35.
    plugin.instance.queueParameter(0, 0.1, 0);
    plugin.instance.queueParameter(0, 0.6, 64);
    plugin.instance.queueParameter(0, 0.35, 127);
    plugin.run(1, 128);
    EXPECT_FLOAT_EQ(chunkValue(plugin.state(), 0), 0.35f);

}

TEST(Processor, QueueValuesThatAreNotNumbersAreSkipped)
{
    Instance plugin;
    plugin.instance.queueParameter(0, 0.4);
    plugin.run(1, 32);
    // The NaN for parameter 0 and the infinity for parameter 5 are dropped, so parameter 0 keeps
    // 0.4 and the audio stays finite.
    plugin.instance.queueParameter(0, std::nan(""));
    plugin.instance.queueParameter(5, INFINITY);
    const auto out = plugin.run(1, 32);
    EXPECT_FLOAT_EQ(chunkValue(plugin.state(), 0), 0.4f);
    for (float v : out[0])
        EXPECT_TRUE(std::isfinite(v));
}

TEST(Processor, BypassCopiesInputToOutput)
{
    struct Case
    {
        const char* name;
        int32_t inChannels;
        int32_t outChannels;
    };
    for (const Case c : {Case{"stereo", 2, 2}, Case{"mono", 1, 1}})
    {
        SCOPED_TRACE(c.name);
        TessaroHost::InstanceOptions options;
        options.inputChannels = c.inChannels;
        options.outputChannels = c.outChannels;
        Instance plugin(options);
        // Other parameters are set along with the bypass, so an output that differs from the input
        // would show processing.
        plugin.instance.queueParameter(1, 1.0 / 18.0);
        plugin.instance.queueParameter(178, 0.2);
        plugin.instance.queueParameter(182, 1.0);
        std::vector<std::vector<float>> in(c.inChannels, std::vector<float>(256));
        // Outputs start at 9.0 so any sample the processor leaves unwritten fails the comparison.
        std::vector<std::vector<float>> out(c.outChannels, std::vector<float>(256, 9.0f));
        for (int ch = 0; ch < c.inChannels; ++ch)
            for (int i = 0; i < 256; ++i)
                in[ch][i] = 0.001f * i * (ch + 1);
        std::vector<float*> ip, op;
        for (auto& x : in)
            ip.push_back(x.data());
        for (auto& x : out)
            op.push_back(x.data());
        ASSERT_EQ(plugin.instance.processBlock(ip.data(), op.data(), 256), kResultOk);
        for (int ch = 0; ch < c.outChannels; ++ch)
            EXPECT_EQ(out[ch], in[std::min(ch, c.inChannels - 1)]);
    }
}

namespace {

// A 997 Hz sine at -6 dBFS through the plug-in at 48 kHz, the bypass turned on at frame
// `on` and off again at `off`; blocks of `block` frames, cut where a switch falls.
std::vector<float> renderBypassSwitches(const std::vector<std::pair<int, double>>& settings, int block, int on,
                                        int off, int frames)
{
    TessaroHost::InstanceOptions options;
    // The largest block the callers use is 4096, so the instance must accept blocks that long.
    options.maxBlockSize = 4096;
    Instance plugin(options);
    for (const auto& [id, value] : settings)
        plugin.instance.queueParameter(id, value);
    std::vector<float> in(static_cast<size_t>(frames)), outL(in.size()), outR(in.size());
    for (int i = 0; i < frames; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 997.0 * i / 48000.0));
    for (int at = 0; at < frames;)
    {
        // The next boundary is the on frame, then the off frame, then the end. For example, with
        // 441-frame blocks the block at 23814 (54 × 441) is cut to 186 frames so the switch lands
        // at 24000.
        const int next = at < on ? on : at < off ? off : frames;
        const int n = std::min(block, next - at);
        if (at == on)
            plugin.instance.queueParameter(kBypass, 1.0);
        if (at == off)
            plugin.instance.queueParameter(kBypass, 0.0);
        // Both inputs point at the same mono signal, so the two outputs must be identical.
        float* inputs[2] = {in.data() + at, in.data() + at};
        float* outputs[2] = {outL.data() + at, outR.data() + at};
        EXPECT_EQ(plugin.instance.processBlock(inputs, outputs, n), kResultOk);
        at += n;
    }
    EXPECT_EQ(outL, outR);
    return outL;
}

} // namespace

TEST(Processor, BypassCrossfadesToTheFrameAtEveryBlockSize)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, double>> settings;
        float processedGain; // of the settled engine, where the output is a scaled input
    };
    const Case cases[] = {
        {"quieter", {{kMasterVol, 0.25}}, 0.25f},
        {"silent", {{kMasterVol, 0.0}}, 0.0f},
        {"low-pass", {{kFx1Id, effectValue(kLpFilter)}, {kLpFiltCut, 0.2}}, -1.0f},
    };
    // kFade is 480 frames, 10 ms at 48 kHz.
    constexpr int kOn = 24000, kOff = 28800, kFrames = 36000, kFade = 480;
    // The largest sample-to-sample change of the input sine is 0.5 × 2π × 997 / 48000 ≈ 0.0653.
    // The step check below allows 10% above it, which catches clicks at the switches.
    const float sineStep = 0.5f * static_cast<float>(2.0 * M_PI * 997.0 / 48000.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Output rendered with 64-frame blocks is the reference; 1-, 441- and 4096-frame blocks
        // must reproduce it bit for bit.
        const std::vector<float> out = renderBypassSwitches(c.settings, 64, kOn, kOff, kFrames);
        for (int block : {1, 441, 4096})
            EXPECT_EQ(renderBypassSwitches(c.settings, block, kOn, kOff, kFrames), out) << "blocks of " << block;

        for (int i = kOn + kFade; i < kOff; ++i)
            ASSERT_EQ(out[static_cast<size_t>(i)], static_cast<float>(0.5 * std::sin(2.0 * M_PI * 997.0 * i / 48000.0)))
                << "the input alone once the fade ends, frame " << i;
        // The low-pass case has no single gain, marked by a negative value, so the scaled-input
        // checks are skipped for it.
        if (c.processedGain >= 0.0f)
        {
            // The output is checked just before the bypass turns on, just after the fade back
            // ends, and at the last frame.
            for (int i : {kOn - 1, kOff + kFade, kFrames - 1})
                EXPECT_NEAR(out[static_cast<size_t>(i)],
                            c.processedGain * static_cast<float>(0.5 * std::sin(2.0 * M_PI * 997.0 * i / 48000.0)),
                            1e-4f);
        }
        // Halfway through a fade both sides have an equal share.
        EXPECT_NE(out[static_cast<size_t>(kOn + kFade / 2)], out[static_cast<size_t>(kOn - 1)]);

        EXPECT_LE(Spectrum::largestStep(out.data(), out.size()), sineStep * 1.1f);
        for (int at : {kOn, kOff})
        {
            // A 4096-frame window centred on each switch. At most -80 dB of its power may lie
            // above 5 kHz.
            const auto power = Spectrum::powerSpectrum(out.data() + at - 2048, 4096);
            EXPECT_LE(Spectrum::shareAboveDb(power, 4096, 48000.0, 5000.0), -80.0) << "switch at " << at;
        }
    }
}

TEST(Processor, MonoInputIntoStereoOutputUnderBypassFeedsBothChannels)
{
    // A host may ignore the refused arrangement and still stream mono into stereo.
    Instance plugin;
    // A bypass value is queued before the hand-built process call, which also carries a bypass
    // point of 1.0 at offset 0.
    plugin.instance.queueParameter(182, 0.5);
    std::vector<float> mono(128), outL(128, 7.0f), outR(128, 7.0f);
    for (int i = 0; i < 128; ++i)
        mono[i] = std::sin(0.1f * i);
    float* in[1] = {mono.data()};
    // Two output channels are fed from one input channel; both start at 7.0 so each must be
    // overwritten with the mono signal.
    float* out[2] = {outL.data(), outR.data()};
    AudioBusBuffers inBus, outBus;
    inBus.numChannels = 1;
    inBus.channelBuffers32 = in;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = out;
    ProcessData data;
    data.numSamples = 128;
    data.symbolicSampleSize = kSample32;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    TessaroHost::ParameterChanges changes;
    int32 index = 0;
    // addParameterData returns the queue for ID 182 and reports its index; addPoint puts the value
    // 1.0 at sample offset 0.
    changes.addParameterData(182, index)->addPoint(0, 1.0, index);
    data.inputParameterChanges = &changes;
    ASSERT_EQ(plugin.instance.processor()->process(data), kResultOk);
    EXPECT_EQ(outL, mono);
    EXPECT_EQ(outR, mono);
}

TEST(Processor, HostInputBuffersAreNeverWritten)
{
    Instance plugin;
    plugin.instance.queueParameter(1, 1.0 / 18.0);
    plugin.instance.queueParameter(2, 4.0 / 18.0);
    std::vector<float> inL(256), inR(256), outL(256), outR(256);
    for (int i = 0; i < 256; ++i)
        inL[i] = inR[i] = 0.5f * std::sin(0.03f * i);
    // A copy of the input is kept so it can be compared after four processed blocks.
    const auto copyL = inL;
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (int b = 0; b < 4; ++b)
        plugin.instance.processBlock(in, out, 256);
    EXPECT_EQ(inL, copyL);
    EXPECT_EQ(inR, copyL);
}

TEST(Processor, ExtremeStateValuesNeverGiveNonFiniteOutput)
{
    // Host-visible values sit at the ends of their range (a state beyond it is refused);
    // engine-only values take the extreme as it is.
    Instance plugin;
    // Values include 3e38, which is near the largest float.
    for (double extreme : {-1e30, -5.0, 5.0, 1e30, 3e38})
    {
        SCOPED_TRACE(extreme);
        // Each of the 19 effect choices, 0 to 18, is selected through parameter 1; one instance
        // takes all 95 states in turn.
        for (int effect = 0; effect <= 18; effect += 1)
        {
            // One value per ID from 0 to 184; unregistered IDs keep the raw extreme.
            std::vector<double> values(185, extreme);
            for (int id = 0; id < 185; ++id)
                if (parameterTable()[id].kind != ParamKind::Unregistered)
                    values[id] = extreme < 0.0 ? 0.0 : 1.0;
            values[1] = effect / 18.0;
            values[5] = 1.0;
            for (int id = 2; id <= 4; ++id)
                values[id] = 0.0;
            ASSERT_EQ(plugin.instance.setProcessorState(makeChunk(values, "x")), kResultOk);
            const auto out = plugin.run(2, 256, 0.8f);
            for (const auto& channel : out)
                for (float v : channel)
                    ASSERT_TRUE(std::isfinite(v)) << "effect " << effect;
        }
    }
}

TEST(Processor, AnEmptyBlockCarriesATransportStop)
{
    // The host plays, stops and starts again in the middle of a LOOPER slice. One host says
    // "stopped" in a block of audio, the other in an empty block; both must start the
    // looper afresh, so from the restart on their outputs agree sample for sample.
    auto render = [](bool emptyStop) {
        Instance plugin;
        std::vector<double> values(185, 0.0);
        // The looper is selected in effect slot 1, and all 32 loop gates are opened.
        values[kFx1Id] = kLooper / 18.0;
        values[kFx1Bypass] = 1.0;
        values[kMasterDryWet] = 1.0;
        values[kMasterVol] = 1.0;
        for (int k = 0; k < 32; ++k)
            values[kLoopGate1 + k] = 1.0;
        EXPECT_EQ(plugin.instance.setProcessorState(makeChunk(values, "")), kResultOk);
        plugin.instance.setTempo(120.0);
        ProcessContext& context = plugin.instance.context();
        context.state |= ProcessContext::kProjectTimeMusicValid;
        constexpr int frames = 512;
        std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        int64_t clock = 0;
        auto block = [&](bool playing, int64_t position, int n) {
            plugin.instance.setPlaying(playing);
            context.projectTimeSamples = position;
            // One quarter note per 22050 samples, which is 120 bpm at 44.1 kHz.
            context.projectTimeMusic = static_cast<double>(position) / 22050.0;
            for (int i = 0; i < n; ++i, ++clock)
            {
                // Deterministic noise driven by the running clock: the same clock value always
                // gives the same sample, and the right channel mirrors the left.
                inL[i] = static_cast<float>(std::sin(0.0001 * static_cast<double>(clock * clock % 1000003)));
                inR[i] = -inL[i];
            }
            EXPECT_EQ(plugin.instance.processBlock(in, out, n), kResultOk);
        };
        for (int b = 0; b < 30; ++b)
            block(true, b * frames, frames);
        // The stop block has 512 frames in one render and none in the other, so the two clocks
        // drift apart here.
        block(false, 30 * frames, emptyStop ? 0 : frames);
        // Resetting the clock makes the input after the restart identical in both renders.
        clock = 1 << 20;
        std::vector<float> after;
        // The restart at 73150 samples falls partway through a beat, about 3.32 quarter notes in.
        const int64_t restart = 3 * 22050 + 7000;
        for (int b = 0; b < 20; ++b)
        {
            block(true, restart + b * frames, frames);
            // Each block appends 512 left and then 512 right samples, 20480 in all after 20
            // blocks.
            after.insert(after.end(), outL.begin(), outL.end());
            after.insert(after.end(), outR.begin(), outR.end());
        }
        return after;
    };
    const auto stoppedWithAudio = render(false);
    const auto stoppedEmpty = render(true);
    ASSERT_EQ(stoppedWithAudio.size(), stoppedEmpty.size());
    // The comparison is exact, sample by sample.
    for (size_t i = 0; i < stoppedEmpty.size(); ++i)
        ASSERT_EQ(stoppedEmpty[i], stoppedWithAudio[i]) << "sample " << i;
}
