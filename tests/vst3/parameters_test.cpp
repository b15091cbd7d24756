/*
 * Checks the controller's 171 registered parameters against parameterTable(): registration order,
 * titles, flags, step counts and defaults. It also checks that gaps in the ID range are unknown,
 * that value strings round-trip, that there is one root unit and one program list, and that set
 * values are clamped. The restart request on a program change and the minor knob-mode,
 * MIDI-mapping and view queries are covered too. Every test builds its own Instance, so no state
 * carries from one test to the next.
 */
#include "engine/parameters.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Builds the IDs in registration order, which is mostly ascending. It leaves gaps, puts 19 before
// 18, interleaves the two groups of 32, and registers 181 and 182 after 184.
std::vector<int32_t> expectedOrder()
{
    std::vector<int32_t> ids;
    for (int id = 0; id <= 17; ++id)
        ids.push_back(id);
    ids.push_back(19);
    ids.push_back(18);
    auto range = [&](int first, int last) {
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
    };
    range(20, 30);
    range(35, 51);
    range(54, 56);
    range(59, 61);
    range(64, 68);
    range(70, 76);
    // Each k adds a pair, so the groups 77..108 and 110..141 alternate: k = 1 gives 77 then 110,
    // and k = 32 gives 108 then 141.
    for (int k = 1; k <= 32; ++k)
    {
        ids.push_back(76 + k);
        ids.push_back(109 + k);
    }
    ids.push_back(143);
    ids.push_back(144);
    range(145, 176);
    for (int id : {178, 179, 180, 183, 184, 181, 182})
        ids.push_back(id);
    return ids;
}

} // namespace

TEST(Parameters, RegisteredInOrderWithTitlesFlagsStepsAndDefaults)
{
    Instance plugin;
    IEditController* controller = plugin.instance.controller();
    const std::vector<int32_t> order = expectedOrder();
    // Checks that the helper itself yields 171 IDs before positions are compared: 20 + 46 + 64 +
    // 34 + 7 = 171.
    ASSERT_EQ(order.size(), 171u);
    ASSERT_EQ(controller->getParameterCount(), 171);

    const auto& table = parameterTable();
    for (int32 index = 0; index < 171; ++index)
    {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
        const int32_t id = order[index];
        SCOPED_TRACE("ID " + std::to_string(id));
        EXPECT_EQ(info.id, static_cast<ParamID>(id));
        // parameterTable is indexed by parameter ID, not by registration index.
        EXPECT_EQ(toUtf8(info.title), table[id].title);
        EXPECT_EQ(toUtf8(info.shortTitle), "");
        EXPECT_EQ(toUtf8(info.units), "");
        EXPECT_EQ(info.unitId, 0);
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, table[id].registeredDefault);

        // Every parameter is expected to be continuous and automatable except three. ID 181 is a
        // non-automatable program-change list, 182 is an automatable bypass with one step, and 184
        // is read-only and hidden.
        int32 flags = ParameterInfo::kCanAutomate;
        int32 steps = 0;
        if (id == 181)
            flags = ParameterInfo::kIsList | ParameterInfo::kIsProgramChange;
        else if (id == 182)
            flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, steps = 1;
        else if (id == 184)
            flags = ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden;
        EXPECT_EQ(info.flags, flags);
        EXPECT_EQ(info.stepCount, steps);
    }

    // Spot checks of titles the table builds by pattern.
    const std::pair<ParamID, const char*> titles[] = {
        {0, "master d/w"}, {77, "loopsize1"}, {108, "loopsize32"}, {110, "loopgate1"}, {145, "stepvalue1"},
        {176, "stepvalue32"}, {181, "Factory Presets"}, {182, "Bypass"}, {183, "knob speed"}, {184, "SettingsTab"}};
    // Registration index and ID differ, so each ID is found by scanning. For example, ID 110 is
    // registered at index 67, right after ID 77 at index 66.
    for (const auto& [id, title] : titles)
    {
        ParameterInfo info{};
        bool found = false;
        for (int32 i = 0; i < 171 && !found; ++i)
            if (controller->getParameterInfo(i, info) == kResultOk && info.id == id)
                found = true;
        ASSERT_TRUE(found) << id;
        EXPECT_EQ(toUtf8(info.title), title);
    }
}

TEST(Parameters, UnregisteredIdsAreUnknownToTheController)
{
    Instance plugin;
    IEditController* controller = plugin.instance.controller();
    // Every listed ID lies in a gap between registered ranges or beyond the last one; an unknown
    // ID must read back as 0.0.
    for (ParamID id : {31u, 32u, 33u, 34u, 52u, 53u, 57u, 58u, 62u, 63u, 69u, 109u, 142u, 177u, 185u, 100000u})
    {
        String128 text{};
        EXPECT_NE(controller->getParamStringByValue(id, 0.5, text), kResultOk) << id;
        EXPECT_EQ(controller->getParamNormalized(id), 0.0) << id;
    }
    ParameterInfo info{};
    // Only indices from 0 to 170 are valid.
    EXPECT_NE(controller->getParameterInfo(-1, info), kResultOk);
    EXPECT_NE(controller->getParameterInfo(171, info), kResultOk);
    EXPECT_NE(controller->getParameterInfo(1 << 30, info), kResultOk);
}

TEST(Parameters, StringsRoundTripForEveryRegisteredParameter)
{
    Instance plugin;
    IEditController* controller = plugin.instance.controller();
    for (int32 index = 0; index < controller->getParameterCount(); ++index)
    {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
        SCOPED_TRACE("ID " + std::to_string(info.id));
        // Each value is formatted, parsed back, and formatted again.
        for (double value : {0.0, 0.25, 0.5, 1.0})
        {
            String128 text{};
            ASSERT_EQ(controller->getParamStringByValue(info.id, value, text), kResultOk);
            ParamValue back = -1.0;
            ASSERT_EQ(controller->getParamValueByString(info.id, text, back), kResultOk) << toUtf8(text);
            // Stepped and list parameters parse back to a step's value, so only continuous ones
            // must return within 0.01 of the input; all must give stable text.
            if (info.stepCount == 0 && !(info.flags & ParameterInfo::kIsList))
            {
                EXPECT_NEAR(back, value, 1e-2);
            }
            // Formatting the parsed value again gives the same text.
            String128 again{};
            controller->getParamStringByValue(info.id, back, again);
            EXPECT_EQ(toUtf8(again), toUtf8(text));
        }
        // Extreme and broken inputs are answered, not crashed on.
        String128 text{};
        // Out-of-range, infinite-magnitude and NaN values, and text that is not a number, have
        // unchecked results; only a null string must be refused.
        controller->getParamStringByValue(info.id, -5.0, text);
        controller->getParamStringByValue(info.id, 1e300, text);
        controller->getParamStringByValue(info.id, std::nan(""), text);
        ParamValue ignored = 0.0;
        TChar garbage[] = {u'x', u'y', 0};
        controller->getParamValueByString(info.id, garbage, ignored);
        EXPECT_NE(controller->getParamValueByString(info.id, nullptr, ignored), kResultOk);
    }
    String128 bypassText{};
    // The bypass parameter at 1.0 must read as On.
    ASSERT_EQ(controller->getParamStringByValue(182, 1.0, bypassText), kResultOk);
    EXPECT_EQ(toUtf8(bypassText), "On");
}

TEST(Parameters, OneRootUnitAndOneProgramList)
{
    Instance plugin;
    FUnknownPtr<IUnitInfo> units(plugin.instance.controller());
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getUnitCount(), 1);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    // The root unit links no program list even though the controller publishes one.
    EXPECT_EQ(unit.programListId, kNoProgramListId);
    EXPECT_EQ(toUtf8(unit.name), "Root");
    EXPECT_NE(units->getUnitInfo(1, unit), kResultOk);
    EXPECT_NE(units->getUnitInfo(-1, unit), kResultOk);

    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    // The program list's ID is the same as the program-change parameter's ID, 181.
    EXPECT_EQ(list.id, 181);
    EXPECT_EQ(toUtf8(list.name), "Presets");
    EXPECT_EQ(list.programCount, 1);
    EXPECT_NE(units->getProgramListInfo(1, list), kResultOk);

    String128 name{};
    ASSERT_EQ(units->getProgramName(181, 0, name), kResultOk);
    EXPECT_EQ(toUtf8(name), "Default");
    // ID 180 is a parameter but not a program list, so asking it for a program name fails.
    EXPECT_NE(units->getProgramName(180, 0, name), kResultOk);
    units->getProgramName(181, 7, name); // out of range: answered without a crash
}

TEST(Parameters, ControllerRefusesNonFiniteValuesAndClampsTheRest)
{
    Instance plugin;
    IEditController* controller = plugin.instance.controller();
    // NaN and infinity are refused and leave the stored value alone, which is still 1.0
    // afterwards.
    EXPECT_NE(controller->setParamNormalized(0, std::nan("")), kResultOk);
    EXPECT_NE(controller->setParamNormalized(0, INFINITY), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(0), 1.0);
    // Finite values outside 0..1 are accepted but clamped: 7.0 is stored as 1.0 and -3.0 as 0.0.
    EXPECT_EQ(controller->setParamNormalized(0, 7.0), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(0), 1.0);
    EXPECT_EQ(controller->setParamNormalized(0, -3.0), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(0), 0.0);
}

TEST(Parameters, ProgramChangeAsksTheHostToRereadValues)
{
    Instance plugin;
    // The test handler records each restart request; earlier requests from setup are cleared so
    // only this change is counted.
    plugin.instance.handler().restarts.clear();
    ASSERT_EQ(plugin.instance.controller()->setParamNormalized(181, 0.0), kResultOk);
    ASSERT_EQ(plugin.instance.handler().restarts.size(), 1u);
    EXPECT_EQ(plugin.instance.handler().restarts[0], kParamValuesChanged);
    // An ordinary parameter change must not add a restart request.
    plugin.instance.controller()->setParamNormalized(5, 0.3);
    EXPECT_EQ(plugin.instance.handler().restarts.size(), 1u);
}

TEST(Parameters, KnobModeMidiMappingAndViews)
{
    Instance plugin;
    IEditController* controller = plugin.instance.controller();
    FUnknownPtr<IEditController2> controller2(controller);
    ASSERT_TRUE(controller2);
    EXPECT_EQ(controller2->setKnobMode(kCircularMode), kResultOk);
    EXPECT_EQ(controller2->setKnobMode(kRelativCircularMode), kResultOk);
    FUnknownPtr<IMidiMapping> midi(controller);
    ASSERT_TRUE(midi);
    ParamID id = 12345;
    // No MIDI controller is mapped, so controller 7 on bus 0, channel 0 answers kResultFalse.
    EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, 7, id), kResultFalse);
    // The controller makes no view for an unknown name or for null.
    EXPECT_EQ(controller->createView("other"), nullptr);
    EXPECT_EQ(controller->createView(nullptr), nullptr);
}
