#pragma once

#include <string>

namespace Steinberg {
class FUnknown;
}

// The host application's name (IHostApplication::getName) as UTF-8; empty when the
// context offers no host application.
std::string hostApplicationName(Steinberg::FUnknown* hostContext);

// Hosts whose editor sizing follows the plug-in's own size report: the name contains
// "renoise" or "AudioPluginServer64", compared without regard to letter case.
bool isRenoise(const std::string& hostName);
