#pragma once

#include <cstdint>
#include <string>

// Value texts of the editor's floating value display and of its knob captions. Each takes
// a normalized value (0..1) and returns a fresh UTF-8 string; values outside 0..1 or not
// finite give a text from the nearest valid entry instead of reading past a table.

std::string convertValueToPercentString(float v); // 0.5 -> "50%"
std::string convertPercent(float v); // 0.5 -> "50"
std::string convertValueToDryWetString(float v); // 0.25 -> "D:75 | W:25"
std::string convertValueToRoomSizeString(float v); // 1 m .. 800 m
std::string convertValueToPhase(float v, float lo, float hi); // degrees, "°"
std::string convertValueToTimeMs(float v, double lo, double hi); // "%.3f ms"
std::string convertValueToHzString(float v, int lo, int hi); // squared sweep, lo..hi Hz
std::string convertValueTodBString(float v); // linear gain in dB, "-inf dB" at 0
std::string convertValueToPanRate(float v); // 1/2 .. 1/32 BAR
std::string convertValueToDelayTime(float v, bool sync, double sampleRate);
std::string convertValueToDelayTune(float v); // "LP:n%", "no filter", "HP:n%"
std::string convvertValueToLoopSize(float v, int range);
std::string intToString(int n);

// The text the value display shows for the control bound to parameter `id` holding `v`.
// delaySync and loopRange are the current normalized values of parameters 48 and 144,
// which choose the delay-time and loop-size scales. Empty for the gater steps, which
// show no value display.
std::string controlDisplayText(int32_t id, float v, double delaySync, double loopRange);
