#pragma once

#include "instance/plugin_info.h"
#include "pluginterfaces/base/funknown.h"

// Class IDs of the two halves of a plug-in instance. Hosts store them in projects and
// preset files carry them, so they never change. As bytes they read "VSTTessaroModule"
// and "VSETessaroModule".
inline const Steinberg::FUID kTessaroProcessorUID(0x56535454, 0x65737361, 0x726F4D6F, 0x64756C65);
inline const Steinberg::FUID kTessaroControllerUID(0x56534554, 0x65737361, 0x726F4D6F, 0x64756C65);

constexpr const char* kTessaroSdkVersion = "VST 3.7.3";
