/*
 * Checks the static parameter table and the lookups built on it. Step scales must round-trip names
 * to normalized values and back, and clamp out-of-range input. The slot selectors must list every
 * effect by index, and effects and their parameters must point at each other. Registered titles
 * and display names must be unique. The registration order must keep a pinned prefix, because
 * hosts keep stored values keyed to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "engine/parameters.h"

namespace {

// Every named scale of the table, with the parameter that reads it and the chooser value
// that selects it.
struct ScaleUse
{
    int32_t id;
    double chooser;
    const StepScale* scale;
};

// Collects each parameter's fixed scale with chooser 0. For each scale picked by another
// parameter, it also records the chooser value that selects that entry. A Switch chooser takes the
// raw entry index, and any other kind takes its own scale's value for that entry. This relies on a
// valid scaleChooser, and on that chooser having a scale when it is not a Switch.
std::vector<ScaleUse> allScales()
{
    std::vector<ScaleUse> uses;
    for (int32_t id = 0; id < kNumParameters; ++id)
    {
        const ParamInfo& info = parameterTable()[id];
        if (info.scale != nullptr)
            uses.push_back({id, 0.0, info.scale});
        for (size_t entry = 0; entry < info.chosenScales.size(); ++entry)
            if (info.chosenScales[entry] != nullptr)
            {
                const ParamInfo& chooser = parameterTable()[info.scaleChooser];
                const double value = chooser.valueKind == ValueKind::Switch
                                         ? static_cast<double>(entry)
                                         : chooser.scale->value(static_cast<int>(entry));
                uses.push_back({id, value, info.chosenScales[entry]});
            }
    }
    return uses;
}

} // namespace

TEST(ParameterTable, EveryEntryNameMapsToAValueThatReadsBackAsThatEntry)
{
    const auto uses = allScales();
    ASSERT_FALSE(uses.empty());
    for (const ScaleUse& use : uses)
    {
        SCOPED_TRACE("ID " + std::to_string(use.id));
        // A scale needs at least two entries; each name is looked up in exact case and in upper
        // case, and an unknown name must give no value.
        ASSERT_GE(use.scale->count(), 2);
        EXPECT_EQ(scaleOf(use.id, use.chooser), use.scale);
        for (int i = 0; i < use.scale->count(); ++i)
        {
            const std::string& name = use.scale->names[static_cast<size_t>(i)];
            // The value travels as a float to the engine and the editor: it must still
            // read as the same entry there.
            const auto value = entryValue(use.id, name, use.chooser);
            ASSERT_TRUE(value.has_value()) << name;
            EXPECT_GE(*value, 0.0);
            EXPECT_LE(*value, 1.0);
            // The value is narrowed to float before indexing, matching how it travels, so rounding
            // must not push it into a neighbouring entry.
            EXPECT_EQ(use.scale->index(static_cast<float>(*value)), i) << name;
            std::string shouted = name;
            for (char& c : shouted)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(entryValue(use.id, shouted, use.chooser), value) << name;
        }
        EXPECT_FALSE(entryValue(use.id, "no such entry", use.chooser).has_value());
    }
}

TEST(ParameterTable, ScalesClampValuesOutsideTheRange)
{
    const StepScale& rates = *scaleOf(kPanRate);
    const struct
    {
        float value;
        int entry;
    } cases[] = {{-1.0f, 0}, {2.0f, rates.count() - 1}, {std::nanf(""), 0}, {1e30f, rates.count() - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(rates.index(c.value), c.entry) << c.value;
    EXPECT_EQ(rates.value(-1), 0.0);
    EXPECT_EQ(rates.value(rates.count()), 0.0);
}

TEST(ParameterTable, SelectorsOfTheSlotsListTheEffectsByIndex)
{
    // The four slot selectors have consecutive IDs starting at kFx1Id.
    for (int slot = 0; slot < 4; ++slot)
    {
        const StepScale* effects = scaleOf(kFx1Id + slot);
        ASSERT_NE(effects, nullptr);
        ASSERT_EQ(effects->count(), kNumEffects);
        for (int index = 0; index < kNumEffects; ++index)
        {
            EXPECT_EQ(effects->names[static_cast<size_t>(index)], effectName(index));
            const auto value = entryValue(kFx1Id + slot, effectName(index));
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, effectValue(index));
            // The engine's own quantisation finds the same effect.
            EXPECT_EQ(effectIndexFromValue(static_cast<float>(*value)), index);
        }
    }
}

// The check runs both ways: every parameter an effect lists must be owned by that effect, and
// every effect-owned parameter must appear in its effect's list. Only kNoFx may have family None.
TEST(ParameterTable, EffectsAndTheirParametersAgree)
{
    std::set<std::string> names;
    for (int index = 0; index < kNumEffects; ++index)
    {
        const EffectInfo& effect = effectTable()[index];
        SCOPED_TRACE(effect.name);
        EXPECT_TRUE(names.insert(effect.name).second);
        EXPECT_EQ(findEffect(effect.name), index);
        EXPECT_EQ(effect.family == EffectFamily::None, index == kNoFx);
        for (const int32_t id : effect.parameters)
        {
            ASSERT_GE(id, 0);
            ASSERT_LT(id, kNumParameters);
            EXPECT_EQ(parameterTable()[id].owner, ParamOwner::Effect) << id;
            EXPECT_EQ(parameterTable()[id].effect, index) << id;
        }
        for (const int32_t id : effect.panel)
        {
            EXPECT_EQ(parameterTable()[id].effect, index) << id;
            EXPECT_FALSE(parameterTable()[id].label.empty()) << id;
            EXPECT_NE(parameterTable()[id].kind, ParamKind::Unregistered) << id;
        }
    }
    for (int32_t id = 0; id < kNumParameters; ++id)
    {
        const ParamInfo& info = parameterTable()[id];
        if (info.owner != ParamOwner::Effect)
            continue;
        const auto& listed = effectTable()[info.effect].parameters;
        EXPECT_NE(std::find(listed.begin(), listed.end(), id), listed.end()) << id;
    }
    EXPECT_EQ(findEffect("bit reducer"), kBitReducer);
    // The exact name is found, but the upper-case fragment "BIT" and the empty string are not.
    EXPECT_EQ(findEffect("BIT"), -1);
    EXPECT_EQ(findEffect(""), -1);
}

TEST(ParameterTable, RegisteredParametersHaveUniqueTitlesAndNames)
{
    std::set<std::string> titles;
    std::set<std::string> names;
    for (const int32_t id : registrationOrder())
    {
        const ParamInfo& info = parameterTable()[id];
        SCOPED_TRACE("ID " + std::to_string(id));
        EXPECT_NE(info.kind, ParamKind::Unregistered);
        EXPECT_NE(info.owner, ParamOwner::Reserved);
        EXPECT_TRUE(titles.insert(info.title).second) << info.title;
        const std::string name = displayName(id);
        EXPECT_FALSE(info.label.empty());
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(findParameter(info.title), id);
    }
    // Every ID in the order is registered and the titles are unique, so equal counts mean no
    // registered parameter is left out of the order.
    int registered = 0;
    for (const ParamInfo& info : parameterTable())
        registered += info.kind != ParamKind::Unregistered;
    EXPECT_EQ(static_cast<size_t>(registered), registrationOrder().size());

    const std::pair<int32_t, const char*> cases[] = {
        {kRev3Size, "REVERB ROOM SIZE"}, {kFx1Id, "FX1 EFFECT"}, {kFx1Bypass + 3, "FX4 ON/OFF"},
        {kMasterVol, "MASTER VOLUME"},   {kPhaserDepth, "PHASER DEPTH"}, {kLoopSize1 + 4, "LOOPER LOOP 5"},
        {kBypass, "BYPASS"}};
    for (const auto& [id, name] : cases)
        EXPECT_EQ(displayName(id), name);
    // Title lookup ignores case, and "stepvalue32" resolves to the last step ID; a fragment such
    // as "rev3" matches nothing.
    EXPECT_EQ(findParameter("REV3SIZE"), kRev3Size);
    EXPECT_EQ(findParameter("stepvalue32"), kStepValue1 + kNumSteps - 1);
    EXPECT_EQ(findParameter(""), -1);
    EXPECT_EQ(findParameter("rev3"), -1);
    // ID 31 lies in the gap the pinned order skips, so it has no display name, and neither does an
    // ID past the table.
    EXPECT_EQ(displayName(31), "");
    EXPECT_EQ(displayName(kNumParameters), "");
}

// Hosts store values by ID and LV2 hosts by symbol: the orders in which parameters are
// registered and become ports may only grow at the end.
TEST(ParameterTable, RegistrationOrderOnlyEverGrowsAtTheEnd)
{
    // The expected prefix of the order, built from ranges and single IDs. 19 comes before 18, and
    // the loop interleaves two runs of IDs: for k = 1 it adds 77 then 110, for k = 2 it adds 78
    // then 111, and so on.
    std::vector<int32_t> pinned;
    auto range = [&pinned](int first, int last) {
        for (int id = first; id <= last; ++id)
            pinned.push_back(id);
    };
    range(0, 17);
    pinned.push_back(19);
    pinned.push_back(18);
    range(20, 30);
    range(35, 51);
    range(54, 56);
    range(59, 61);
    range(64, 68);
    range(70, 76);
    for (int k = 1; k <= 32; ++k)
    {
        pinned.push_back(76 + k);
        pinned.push_back(109 + k);
    }
    range(143, 176);
    for (int id : {178, 179, 180, 183, 184, 181, 182})
        pinned.push_back(id);

    const std::vector<int32_t>& order = registrationOrder();
    ASSERT_GE(order.size(), pinned.size());
    // Only the prefix is compared, so new IDs may be appended, but reordering or removing any
    // pinned ID fails.
    EXPECT_TRUE(std::equal(pinned.begin(), pinned.end(), order.begin()));
}
