#pragma once

#include <string>
#include <vector>

// The installed manual's index page, the user's own copy first, then the system's; the
// online copy's address when none is installed.
std::string manualLocation();

// Starts the desktop's default application for a file or address (xdg-open) without
// waiting for it; false when it could not be started.
bool openWithDesktop(const std::string& location);
