#pragma once

#include <string>

#include "instance/host_name.h"

namespace Steinberg {
class FUnknown;
}

// The host application's name (IHostApplication::getName) as UTF-8; empty when the
// context offers no host application.
std::string hostApplicationName(Steinberg::FUnknown* hostContext);
