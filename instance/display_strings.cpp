/*
 * Turns a parameter's normalized value into the text shown for it. controlDisplayText looks up the
 * id's table entry, and the entry's text kind picks one of the convert functions. It passes the
 * entry's textLow and textHigh where a range is needed, and the delay-sync or loop-range value
 * where another parameter picks the scale. Numbers go through truncToInt, which stays defined for
 * NaN and out-of-range floats, and through a 256-byte printf-style buffer.
 */
#include "instance/display_strings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/parameters.h"

namespace {

// Conversion toward zero that stays defined for any float (int conversion of NaN or of a
// value beyond the int range is undefined behaviour).
int truncToInt(double x)
{
    // NaN and infinities give 0.
    if (!std::isfinite(x))
        return 0;
    // Out-of-range values clamp to the int limits, e.g. 3e9 gives 2147483647.
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(x);
}

// Rounds half away from zero before clamping, so 1.5 gives 2 and -1.5 gives -2.
int roundToInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    return truncToInt(std::round(x));
}

// The step a value shows on a scale of the parameter table.
std::string stepName(const StepScale* scale, float v)
{
    // Empty when the parameter has no scale or its scale has no entries.
    return scale != nullptr && scale->count() > 0 ? scale->name(v) : std::string();
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    // Output longer than 255 bytes is cut short, and the buffer still ends in a terminator.
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

} // namespace

std::string convertValueToPercentString(float v)
{
    // Truncates toward zero, so 0.505 shows "50%" and -0.009 shows "0%".
    return format("%d%%", truncToInt(v * 100.0f));
}

std::string convertPercent(float v)
{
    return format("%d", truncToInt(v * 100.0f));
}

std::string convertValueToDryWetString(float v)
{
    return format("D:%d | W:%d", truncToInt((1.0f - v) * 100.0f), truncToInt(v * 100.0f));
}

std::string convertValueToRoomSizeString(float v)
{
    // v=0 gives 1 m, v=1 gives 800 m, and v=0.5 gives 400.5, truncated to 400 m.
    return format("%d m", truncToInt(v * 799.0f + 1.0f));
}

std::string convertValueToPhase(float v, float lo, float hi)
{
    // Linear from lo to hi: with lo=-180 and hi=180, v=0.25 shows -90.
    return format("%d\xC2\xB0", truncToInt((hi - lo) * v + lo));
}

std::string convertValueToTimeMs(float v, double lo, double hi)
{
    return format("%.3f ms", lo + (hi - lo) * v);
}

std::string convertValueToHzString(float v, int lo, int hi)
{
    // Squared sweep: with lo=20 and hi=20000, v=0.5 gives 0.25*19980+20, which is 5015 Hz.
    const float f = v * v * static_cast<float>(hi - lo) + static_cast<float>(lo);
    // Spans of 20 Hz or less keep two decimals, e.g. lo=0, hi=10 and v=0.5 show 2.50 Hz.
    if (hi - lo <= 20)
        return format("%.2f Hz", f);
    return format("%d Hz", truncToInt(f));
}

std::string convertValueTodBString(float v)
{
    // Zero, negative gains and NaN all fail this test and show -inf dB.
    if (!(v > 0.0f))
        return "-inf dB";
    // v=0.5 gives 20*log10(0.5), shown as -6.02 dB.
    return format("%.2f dB", 20.0 * std::log10(v));
}

std::string convertValueToPanRate(float v)
{
    return stepName(scaleOf(kPanRate), v);
}

std::string convertValueToDelayTime(float v, bool sync, double sampleRate)
{
    if (sync)
        return stepName(scaleOf(kDelayTime, 1.0), v);
    // A sample rate that is not positive or not finite falls back to 44100.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
        sampleRate = 44100.0;
    const double shortest = static_cast<double>(truncToInt(0.0078 * sampleRate));
    const float cube = v * v * v;
    // Cubic sweep from the shortest delay up to 4 seconds of samples. At 44100 the shortest is 343
    // samples (7.778 ms) and v=1 gives 4000 ms. v=0.5 gives (0.125*176057+343)/44100*1000, about
    // 506.806 ms.
    const double ms = (cube * (4.0 * sampleRate - shortest) + shortest) / sampleRate * 1000.0;
    return format("%.3f ms", ms);
}

std::string convertValueToDelayTune(float v)
{
    // v=0.25 gives LP:50% and v=0 gives LP:100%.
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
    // Ranges 0 and 1 index the two chosen scales of the loop-size table entry. Range 2 shows a
    // divisor from 1 to 16, e.g. v=1 gives " STEP / 16.00". Any other range gives an empty text.
    switch (range)
    {
    case 0:
    case 1:
        return stepName(parameterTable()[kLoopSize1].chosenScales[static_cast<size_t>(range)], v);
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
    // Ids outside the table fall back to the percent text.
    if (id < 0 || id >= kNumParameters)
        return convertValueToPercentString(v);
    const ParamInfo& info = parameterTable()[id];
    const double lo = info.textLow;
    const double hi = info.textHigh;
    switch (info.text)
    {
    case ValueText::Percent:
        return convertValueToPercentString(v);
    case ValueText::None:
        return {};
    case ValueText::DryWet:
        return convertValueToDryWetString(v);
    case ValueText::RoomSize:
        return convertValueToRoomSizeString(v);
    case ValueText::Decibels:
        return convertValueTodBString(v);
    case ValueText::Hertz:
        return convertValueToHzString(v, static_cast<int>(lo), static_cast<int>(hi));
    case ValueText::Milliseconds:
        return convertValueToTimeMs(v, lo, hi);
    case ValueText::Degrees:
        return convertValueToPhase(v, static_cast<float>(lo), static_cast<float>(hi));
    case ValueText::DelayTune:
        return convertValueToDelayTune(v);
    case ValueText::DelayTime:
        // A sync value of 0.5 or more shows step names; free times are computed at 44100 here.
        return convertValueToDelayTime(v, delaySync >= 0.5, 44100.0);
    case ValueText::StepName:
        return stepName(scaleOf(id), v);
    case ValueText::LoopSize:
        // The normalized range maps onto 0..2: 0.5 gives 1, and 0.75 gives 1.5, rounded to 2.
        return convvertValueToLoopSize(v, roundToInt(2.0 * loopRange));
    }
    // Reached only for a text kind outside the listed cases.
    return convertValueToPercentString(v);
}
