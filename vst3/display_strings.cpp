/*
 * Turns normalised parameter values into the text shown for each control. controlDisplayText picks
 * a converter by control id; each converter scales the value, truncates it to an int and formats
 * it. Truncation and table lookups are clamped, so NaN, infinite or out-of-range values still give
 * defined text. Ids with no case fall back to a percentage, and one id range gives empty text.
 */
#include "vst3/display_strings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace {

// Conversion toward zero that stays defined for any float (int conversion of NaN or of a
// value beyond the int range is undefined behaviour).
int truncToInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    // Comparisons are made in double, where both int limits are exact; 3e9, for example, clamps to
    // 2147483647.
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(x);
}

int roundToInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    // std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    return truncToInt(std::round(x));
}

template <typename Table>
const char* entryOf(const Table& table, int index)
{
    const int count = static_cast<int>(std::size(table));
    // An index past either end selects the first or last entry; index 7 in a five-entry table
    // gives entry 4.
    if (index < 0)
        index = 0;
    if (index >= count)
        index = count - 1;
    return table[index];
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    // Output longer than 255 characters is cut off, and the buffer is always terminated.
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

} // namespace

std::string convertValueToPercentString(float v)
{
    // Truncates toward zero: 0.999 gives 99% and -0.005 gives 0%.
    return format("%d%%", truncToInt(v * 100.0f));
}

std::string convertPercent(float v)
{
    return format("%d", truncToInt(v * 100.0f));
}

std::string convertValueToDryWetString(float v)
{
    // v = 0.25 gives D:75 | W:25.
    return format("D:%d | W:%d", truncToInt((1.0f - v) * 100.0f), truncToInt(v * 100.0f));
}

std::string convertValueToRoomSizeString(float v)
{
    // Maps 0..1 onto 1..800: v = 0.5 gives 400.5, which is shown as 400 m.
    return format("%d m", truncToInt(v * 799.0f + 1.0f));
}

std::string convertValueToPhase(float v, float lo, float hi)
{
    return format("%d\xC2\xB0", truncToInt((hi - lo) * v + lo));
}

std::string convertValueToTimeMs(float v, double lo, double hi)
{
    return format("%.3f ms", lo + (hi - lo) * v);
}

std::string convertValueToHzString(float v, int lo, int hi)
{
    // Squaring gives finer steps at the low end: with 5..20000, v = 0.5 gives 0.25 * 19995 + 5 =
    // 5003.75.
    const float f = v * v * static_cast<float>(hi - lo) + static_cast<float>(lo);
    // Ranges of 20 or less show two decimals (0..10 at v = 0.5 gives 2.50 Hz); wider ranges show
    // whole hertz.
    if (hi - lo <= 20)
        return format("%.2f Hz", f);
    return format("%d Hz", truncToInt(f));
}

std::string convertValueTodBString(float v)
{
    // Written as !(v > 0) so that zero, negatives and NaN all give -inf dB; v = 0.5 gives -6.02
    // dB.
    if (!(v > 0.0f))
        return "-inf dB";
    return format("%.2f dB", 20.0 * std::log10(v));
}

std::string convertValueToPanRate(float v)
{
    static const char* const kRates[] = {"1/2 BAR", "1/4 BAR", "1/8 BAR", "1/16 BAR", "1/32 BAR"};
    // v * 4 picks one of five entries: v = 0.3 gives index 1, and only v = 1 reaches the last
    // entry.
    return entryOf(kRates, truncToInt(v * 4.0f));
}

std::string convertValueToDelayTime(float v, bool sync, double sampleRate)
{
    static const char* const kNotes[] = {"1/128 BAR", "1/64 BAR", "1/32 BAR", "1/16 BAR", "1/8T BAR", "1/8 BAR",
                                         "1/4T BAR",  "1/4 BAR",  "1/2T BAR", "1/2 BAR",  "1 BAR"};
    if (sync)
        return entryOf(kNotes, truncToInt(v * 10.0f));
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        sampleRate = 44100.0;
    // At 44100 this is truncToInt(343.98) = 343 samples.
    const double shortest = static_cast<double>(truncToInt(0.0078 * sampleRate));
    const float cube = v * v * v;
    // Cubing gives fine control near zero: at 44100, v = 0 gives 343 / 44100 s = 7.778 ms, and v =
    // 1 gives 4 * sampleRate samples, which is 4000 ms.
    const double ms = (cube * (4.0 * sampleRate - shortest) + shortest) / sampleRate * 1000.0;
    return format("%.3f ms", ms);
}

std::string convertValueToDelayTune(float v)
{
    // v = 0.25 gives LP:50% and v = 0.75 gives HP:50%; both amounts fall to 0 toward the middle.
    if (v < 0.5f)
        return format("LP:%d%%", truncToInt(100.0f * (1.0f - 2.0f * v)));
    if (v > 0.5f)
        return format("HP:%d%%", truncToInt((v - 0.5f) * 2.0f * 100.0f));
    if (v == 0.5f)
        return "no filter";
    return "LP:0%"; // NaN
}

std::string convvertValueToLoopSize(float v, int range)
{
    static const char* const kEven[] = {"NO LOOP", "STEP/2", "STEP/4", "STEP/8", "STEP/16"};
    static const char* const kTriplets[] = {"NO LOOP",  "STEP / 2T", "STEP / 2", "STEP / 4T",
                                            "STEP / 4", "STEP / 8T", "STEP / 8", "STEP / 16"};
    // Range 0 rounds v * 4 over five entries (v = 0.6 gives index 2, STEP/4), range 1 rounds v * 7
    // over eight, range 2 shows a continuous divisor from 1 to 16, and any other range gives empty
    // text.
    switch (range)
    {
    case 0:
        return entryOf(kEven, roundToInt(v * 4.0f));
    case 1:
        return entryOf(kTriplets, roundToInt(v * 7.0f));
    case 2:
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, " STEP / %.2f", v * 15.0f + 1.0f);
        return buffer;
    }
    default:
        return {};
    }
}

std::string intToString(int n)
{
    return format("%d", n);
}

std::string controlDisplayText(int32_t id, float v, double delaySync, double loopRange)
{
    switch (id)
    {
    case 12: case 13: case 49: case 54: case 59:
        return convertValueToHzString(v, 5, 20000);
    case 11: case 16:
        return convertValueToRoomSizeString(v);
    case 36: case 37: case 42: case 73:
        return convertValueToDryWetString(v);
    case 43:
        return convertValueTodBString(v);
    case 44:
        // A delaySync of 0.5 or more selects note lengths; the free time is computed at 44100.
        return convertValueToDelayTime(v, delaySync >= 0.5, 44100.0);
    case 46:
        return convertValueToDelayTune(v);
    case 27:
        return convertValueToTimeMs(v, 10.0, 125.0);
    case 28:
        return convertValueToHzString(v, 0, 10);
    case 38:
        return convertValueToTimeMs(v, 5.0, 100.0);
    case 39:
        return convertValueToHzString(v, 0, 8);
    case 64:
        return convertValueToHzString(v, 0, 2);
    case 74:
        return convertValueToHzString(v, 1, 40);
    case 68:
        return convertValueToPanRate(v);
    case 70:
        return convertValueToPhase(v, 0.0f, 180.0f);
    default:
        break;
    }
    if (id >= 77 && id <= 108)
        return convvertValueToLoopSize(v, roundToInt(2.0 * loopRange));
    if (id >= 145 && id <= 176)
        return {};
    return convertValueToPercentString(v);
}
