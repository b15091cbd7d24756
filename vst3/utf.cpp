#include "vst3/utf.h"

#include <algorithm>
#include <cstdint>

std::string utf16ToUtf8(const Steinberg::char16* text)
{
    std::string out;
    if (!text)
        return out;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            const uint32_t next = static_cast<uint16_t>(text[i + 1]);
            if (next >= 0xDC00 && next <= 0xDFFF)
            {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
            else
            {
                c = 0xFFFD;
            }
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
        {
            c = 0xFFFD;
        }
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
        }
        else if (c < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n)
    {
        uint32_t c = s[i];
        size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if ((c & 0xE0) == 0xC0)
            extra = 1, c &= 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, c &= 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, c &= 0x07;
        else
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; k <= extra; ++k)
        {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (!valid)
        {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000 && c <= 0x10FFFF)
        {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            out.push_back(0xFFFD);
        }
        else
        {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

void copyToString128(const std::u16string& text, Steinberg::char16* out, int capacity)
{
    if (!out || capacity <= 0)
        return;
    const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1));
    for (size_t i = 0; i < n; ++i)
        out[i] = text[i];
    out[n] = 0;
}
