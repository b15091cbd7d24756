#pragma once

#include "tessaro_version.h"

// Who makes the plug-in and which version it is, as every format reports it.
constexpr const char* kTessaroVendor = "Corvane";
constexpr const char* kTessaroUrl = "https://corvane.example";
constexpr const char* kTessaroEmail = "mailto:support@corvane.example";
constexpr const char* kTessaroVersion = TESSARO_VERSION_STRING;
