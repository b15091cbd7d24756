/*
 * Checks the text the display-string converters produce for normalized values. It covers fixed
 * expectations for each converter, the per-parameter dispatch through controlDisplayText with its
 * delay-sync and loop-range choosers, and survival of out-of-range, NaN and infinite inputs. It
 * also checks that the value display agrees with the parameter table's step names. Each test is a
 * table of cases checked with gtest expectations, and no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/parameters.h"
#include "instance/display_strings.h"

TEST(DisplayStrings, Converters)
{
    struct Case
    {
        std::string actual;
        std::string expected;
    };
    // Some expectations follow directly from simple formulas. Dry/wet 0.25 shows 75 dry and 25
    // wet. The dB text is 20·log10 of the value, so 0.5 gives -6.02 and 0 gives -inf. Phase is
    // linear: 0.5 over 0..180 gives 90 followed by the UTF-8 degree sign. Time is linear too: 10 +
    // 0.5·(125 − 10) = 67.5 ms.
    const Case cases[] = {
        {convertValueToPercentString(0.5f), "50%"},
        {convertValueToPercentString(0.0f), "0%"},
        {convertPercent(0.5f), "50"},
        {convertValueToDryWetString(0.25f), "D:75 | W:25"},
        {convertValueToDryWetString(0.0f), "D:100 | W:0"},
        {convertValueToRoomSizeString(0.0f), "1 m"},
        {convertValueToRoomSizeString(0.5f), "400 m"},
        {convertValueToRoomSizeString(1.0f), "800 m"},
        {convertValueToPhase(0.5f, 0.0f, 180.0f), "90\xC2\xB0"},
        {convertValueToPhase(1.0f, 0.0f, 180.0f), "180\xC2\xB0"},
        {convertValueToTimeMs(0.5f, 10.0, 125.0), "67.500 ms"},
        {convertValueToTimeMs(0.0f, 5.0, 100.0), "5.000 ms"},
        {convertValueToHzString(0.5f, 5, 20000), "5003 Hz"},
        {convertValueToHzString(1.0f, 5, 20000), "20000 Hz"},
        {convertValueToHzString(0.0f, 5, 20000), "5 Hz"},
        {convertValueToHzString(0.5f, 0, 10), "2.50 Hz"},
        {convertValueToHzString(0.5f, 1, 40), "10 Hz"},
        {convertValueToHzString(0.5f, 0, 2), "0.50 Hz"},
        {convertValueTodBString(0.0f), "-inf dB"},
        {convertValueTodBString(0.5f), "-6.02 dB"},
        {convertValueTodBString(1.0f), "0.00 dB"},
        {convertValueToPanRate(1.0f), "1/32 BAR"},
        {convertValueToPanRate(0.3f), "1/4 BAR"},
        {convertValueToPanRate(0.2f), "1/2 BAR"},
        {convertValueToDelayTime(1.0f, false, 44100.0), "4000.000 ms"},
        {convertValueToDelayTime(0.0f, false, 44100.0), "7.778 ms"},
        {convertValueToDelayTime(0.5f, false, 44100.0), "506.806 ms"},
        {convertValueToDelayTime(1.0f, true, 44100.0), "1 BAR"},
        {convertValueToDelayTime(0.95f, true, 44100.0), "1/2 BAR"},
        {convertValueToDelayTime(0.0f, true, 44100.0), "1/128 BAR"},
        {convertValueToDelayTune(0.5f), "no filter"},
        {convertValueToDelayTune(0.25f), "LP:50%"},
        {convertValueToDelayTune(0.75f), "HP:50%"},
        {convvertValueToLoopSize(0.6f, 0), "STEP/4"},
        {convvertValueToLoopSize(0.9f, 0), "STEP/16"},
        {convvertValueToLoopSize(1.0f, 1), "STEP / 16"},
        {convvertValueToLoopSize(0.0f, 1), "NO LOOP"},
        {convvertValueToLoopSize(0.0f, 2), " STEP / 1.00"},
        {convvertValueToLoopSize(1.0f, 2), " STEP / 16.00"},
        {convvertValueToLoopSize(0.5f, 3), ""},
        {intToString(-42), "-42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// The failure here is a crash or a sanitizer report, not a wrong string. The stepped converters
// must still return some text for values far outside 0..1, NaN and infinity, including a delay
// display at a sample rate of 0. controlDisplayText is called for ids -1 through 186, past both
// ends of the 185 parameters, with the junk value also passed as both choosers.
TEST(DisplayStrings, ValuesOutsideTheRangeStayInsideTheTables)
{
    for (float v : {-1.0f, 1.5f, 1e30f, -1e30f, NAN, INFINITY})
    {
        SCOPED_TRACE(v);
        EXPECT_FALSE(convertValueToPanRate(v).empty());
        EXPECT_FALSE(convertValueToDelayTime(v, true, 44100.0).empty());
        EXPECT_FALSE(convertValueToDelayTime(v, false, 0.0).empty());
        EXPECT_FALSE(convvertValueToLoopSize(v, 0).empty());
        EXPECT_FALSE(convvertValueToLoopSize(v, 1).empty());
        EXPECT_FALSE(convertValueToPercentString(v).empty());
        EXPECT_FALSE(convertValueToDelayTune(v).empty());
        for (int id = -1; id <= 186; ++id)
            controlDisplayText(id, v, v, v);
    }
}

// Each id is routed to one converter, and the expected strings repeat the converter outputs above.
// Id 44 shows milliseconds with delaySync 0 and bars with 0.5 or 1.0, ids 145 and 176 show
// nothing, and ids 0, 178 and 109 show percent.
TEST(DisplayStrings, ChoiceByParameter)
{
    struct Case
    {
        int id;
        float value;
        double delaySync;
        double loopRange;
        std::string expected;
    };
    const Case cases[] = {
        {12, 0.5f, 0, 0, "5003 Hz"},
        {59, 1.0f, 0, 0, "20000 Hz"},
        {11, 0.5f, 0, 0, "400 m"},
        {16, 1.0f, 0, 0, "800 m"},
        {36, 0.0f, 0, 0, "D:100 | W:0"},
        {73, 0.25f, 0, 0, "D:75 | W:25"},
        {43, 0.0f, 0, 0, "-inf dB"},
        {44, 1.0f, 0.0, 0, "4000.000 ms"},
        {44, 1.0f, 0.5, 0, "1 BAR"},
        {44, 0.95f, 1.0, 0, "1/2 BAR"},
        {46, 0.5f, 0, 0, "no filter"},
        {27, 0.0f, 0, 0, "10.000 ms"},
        {28, 0.5f, 0, 0, "2.50 Hz"},
        {38, 1.0f, 0, 0, "100.000 ms"},
        {39, 1.0f, 0, 0, "8.00 Hz"},
        {64, 1.0f, 0, 0, "2.00 Hz"},
        {74, 0.5f, 0, 0, "10 Hz"},
        {68, 0.2f, 0, 0, "1/2 BAR"},
        {70, 1.0f, 0, 0, "180\xC2\xB0"},
        {77, 0.6f, 0, 0.0, "STEP/4"},
        {108, 1.0f, 0, 0.5, "STEP / 16"},
        {90, 0.0f, 0, 1.0, " STEP / 1.00"},
        {145, 0.5f, 0, 0, ""},
        {176, 1.0f, 0, 0, ""},
        {0, 0.5f, 0, 0, "50%"},
        {178, 1.0f, 0, 0, "100%"},
        {109, 0.3f, 0, 0, "30%"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(controlDisplayText(c.id, c.value, c.delaySync, c.loopRange), c.expected);
    }
}

// The value display and the parameter table's step names are one text: every named step,
// at the value that stands for it, displays as its name.
TEST(DisplayStrings, NamedStepsDisplayAsTheTableNamesThem)
{
    const struct
    {
        int32_t id;
        double delaySync;
        double loopRange;
    } cases[] = {{kPanRate, 0.0, 0.0}, {kDelayTime, 1.0, 0.0}, {kLoopSize1, 0.0, 0.0}, {kLoopSize1 + 31, 0.0, 0.5}};
    for (const auto& c : cases)
    {
        // kDelayTime takes delaySync as its chooser, and the loop sizes take loopRange. kLoopSize1
        // + 31 is checked at loopRange 0.5, so a second scale is covered.
        const double chooser = c.id == kDelayTime ? c.delaySync : c.loopRange;
        const StepScale* scale = scaleOf(c.id, chooser);
        ASSERT_NE(scale, nullptr) << c.id;
        // controlDisplayText takes a float, so each step's double value is narrowed before the
        // lookup. A step boundary that held only in double precision would fail here.
        for (int i = 0; i < scale->count(); ++i)
            EXPECT_EQ(controlDisplayText(c.id, static_cast<float>(scale->value(i)), c.delaySync, c.loopRange),
                      scale->names[static_cast<size_t>(i)])
                << c.id;
    }
}
