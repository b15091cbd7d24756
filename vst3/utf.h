#pragma once

#include <string>

#include "pluginterfaces/base/ftypes.h"

// Host strings are UTF-16, ours UTF-8; GLib converts. Invalid sequences become U+FFFD
// rather than being dropped, so a name never loses its length silently.
std::string utf16ToUtf8(const Steinberg::char16* text);
std::u16string utf8ToUtf16(const std::string& text);

// Copies into a fixed host buffer of `capacity` code units, always terminated.
void copyToString128(const std::u16string& text, Steinberg::char16* out, int capacity = 128);
