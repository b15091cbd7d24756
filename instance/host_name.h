#pragma once

#include <string>

// Hosts whose editor sizing follows the plug-in's own size report: the name contains
// "renoise" or "AudioPluginServer64", compared without regard to letter case.
bool isRenoise(const std::string& hostName);
