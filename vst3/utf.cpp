/*
 * Converts between the host's NUL-terminated UTF-16 strings and UTF-8 through GLib. Units and
 * bytes that cannot be converted are replaced with U+FFFD first, so a conversion returns text
 * instead of failing outright. GFree returns every GLib buffer to g_free when its unique_ptr goes
 * out of scope.
 */
#include "vst3/utf.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace {

struct GFree
{
    void operator()(void* p) const { g_free(p); }
};

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string utf16ToUtf8(const Steinberg::char16* text)
{
    if (!text)
        return {};
    // GLib refuses a whole text for one unpaired surrogate; such a unit becomes U+FFFD first.
    std::u16string paired;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        const char16_t c = text[i];
        // At the last unit, text[i + 1] is the terminator, which is no low surrogate, so this read
        // stays in bounds. A valid pair is copied whole, and i skips its second unit.
        if (isHighSurrogate(c) && isLowSurrogate(text[i + 1]))
        {
            paired.push_back(c);
            paired.push_back(text[++i]);
        }
        else
            paired.push_back(isHighSurrogate(c) || isLowSurrogate(c) ? u'\uFFFD' : c);
    }
    glong written = 0;
    const std::unique_ptr<gchar, GFree> out(g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(paired.c_str()),
                                                            static_cast<glong>(paired.size()), nullptr, &written,
                                                            nullptr));
    // written is the byte length of out, so the result ends exactly there; a failed conversion
    // gives an empty string.
    return out ? std::string(out.get(), static_cast<size_t>(written)) : std::string();
}

std::u16string utf8ToUtf16(const std::string& text)
{
    const std::unique_ptr<gchar, GFree> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    glong written = 0;
    const std::unique_ptr<gunichar2, GFree> out(g_utf8_to_utf16(valid.get(), -1, nullptr, &written, nullptr));
    return out ? std::u16string(reinterpret_cast<const char16_t*>(out.get()), static_cast<size_t>(written))
               : std::u16string();
}

void copyToString128(const std::u16string& text, Steinberg::char16* out, int capacity)
{
    if (!out || capacity <= 0)
        return;
    // One unit is kept for the terminator: with capacity 128, a 200-unit text is cut to 127 units
    // followed by 0.
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1));
    for (size_t i = 0; i < n; ++i)
        out[i] = text[i];
    out[n] = 0;
}
