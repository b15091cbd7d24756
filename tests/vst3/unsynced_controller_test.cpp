// Hosts that never hand the processor's state to the controller, and save and restore the
// controller's values themselves.

#include "engine/parameters.h"
#include "test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const char kControllerClass[17] = "VSETessaroModule";

std::vector<int32_t> registeredIds()
{
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < kNumParameters; ++id)
        if (parameterTable()[id].kind != ParamKind::Unregistered)
            ids.push_back(id);
    return ids;
}

// Every block's output of a steady test signal, channel after channel.
std::vector<float> render(Instance& plugin, int blocks, int frames)
{
    std::vector<float> all;
    std::vector<float> left(frames), right(frames), outLeft(frames), outRight(frames);
    float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < frames; ++i)
            left[i] = right[i] = 0.5f * static_cast<float>(std::sin(0.031 * (b * frames + i)));
        EXPECT_EQ(plugin.instance.processBlock(in, out, frames), kResultOk);
        all.insert(all.end(), outLeft.begin(), outLeft.end());
        all.insert(all.end(), outRight.begin(), outRight.end());
    }
    return all;
}

} // namespace

TEST(UnsyncedController, EveryValueStartsAtWhatTheProcessorPlays)
{
    Instance plugin({}, true, /*syncController=*/false);
    const auto state = plugin.state();

    // A controller straight from the factory, with no processor at all, holds the same.
    void* object = nullptr;
    ASSERT_EQ(bundle().factory()->createInstance(kControllerClass, IEditController::iid, &object), kResultOk);
    auto* bare = static_cast<IEditController*>(object);
    TessaroHost::HostApplication host;
    ASSERT_EQ(bare->initialize(&host), kResultOk);

    for (const int32_t id : registeredIds())
    {
        SCOPED_TRACE(parameterTable()[id].title);
        EXPECT_EQ(plugin.instance.controller()->getParamNormalized(id), chunkValue(state, id));
        EXPECT_EQ(bare->getParamNormalized(id), chunkValue(state, id));
    }
    bare->terminate();
    bare->release();
}

TEST(UnsyncedController, AComponentStateThatYieldsNothingLeavesEveryValueAsItWas)
{
    Instance plugin({}, true, /*syncController=*/false);
    plugin.instance.queueParameter(kFx1Id, effectValue(kDelay));
    plugin.run(1, 64);
    std::vector<double> before;
    for (const int32_t id : registeredIds())
        before.push_back(plugin.instance.controller()->getParamNormalized(id));

    TestStream atEnd(plugin.state());
    atEnd.cursor = static_cast<int64_t>(atEnd.data.size());
    TestStream empty;
    TestStream dry(plugin.state());
    dry.readLimit = 0;
    for (TestStream* stream : {&atEnd, &empty, &dry})
    {
        EXPECT_EQ(plugin.instance.controller()->setComponentState(stream), kResultFalse);
        size_t i = 0;
        for (const int32_t id : registeredIds())
            ASSERT_EQ(plugin.instance.controller()->getParamNormalized(id), before[i++]) << id;
    }
}

// Insert without handing the state over, edit two values, save the processor's state and
// every controller value; reopen: restore the processor's state, give the controller a
// stream read to its end, push every saved controller value into both halves. The reopened
// instance sounds exactly as the original did.
TEST(UnsyncedController, AHostThatRestoresTheControllersValuesKeepsTheSound)
{
    struct Case
    {
        const char* name;
        int32_t effect;
    };
    const Case cases[] = {{"SYNTHVERB", kSynthverb}, {"DELAY", kDelay}, {"GATER", kGater}, {"LOOPER", kLooper}};
    constexpr int kBlocks = 48;
    constexpr int kFrames = 256;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance original({}, true, /*syncController=*/false);
        original.instance.setPlaying(true);
        original.instance.queueParameter(kFx1Id, effectValue(c.effect));
        original.instance.queueParameter(kMasterVol, 0.8);
        const std::vector<float> sound = render(original, kBlocks, kFrames);
        ASSERT_GT(*std::max_element(sound.begin(), sound.end()), 0.05f);

        const auto processorState = original.state();
        std::vector<std::pair<int32_t, double>> controllerValues;
        for (const int32_t id : registeredIds())
            controllerValues.emplace_back(id, original.instance.controller()->getParamNormalized(id));

        Instance reopened({}, true, /*syncController=*/false);
        ASSERT_EQ(reopened.instance.setProcessorState(processorState), kResultOk);
        TestStream readToTheEnd(processorState);
        readToTheEnd.cursor = static_cast<int64_t>(processorState.size());
        EXPECT_EQ(reopened.instance.controller()->setComponentState(&readToTheEnd), kResultFalse);
        for (const auto& [id, value] : controllerValues)
            reopened.instance.queueParameter(static_cast<ParamID>(id), value);
        reopened.instance.setPlaying(true);

        const std::vector<float> again = render(reopened, kBlocks, kFrames);
        ASSERT_EQ(again.size(), sound.size());
        EXPECT_EQ(std::memcmp(again.data(), sound.data(), sound.size() * sizeof(float)), 0);
        EXPECT_EQ(reopened.state(), original.state());
    }
}
