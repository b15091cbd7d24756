#pragma once

#include <cstdint>
#include <vector>

// The application's icon as _NET_WM_ICON wants it: width, height, then ARGB pixels, at
// 16, 32 and 64 pixels. The same four tiles as the installed icon.
std::vector<uint32_t> windowIconPixels();
