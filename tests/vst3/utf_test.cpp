// The host's UTF-16 texts and ours in UTF-8: both ways, with broken input marked, not dropped.

#include "vst3/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase
{
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

// Each case is checked in both directions, so its UTF-8 and UTF-16 columns must spell the same
// text.
TEST(HostText, ConvertsBothWays)
{
    // The cases cover one-, two-, three- and four-byte UTF-8 sequences; the last needs a surrogate
    // pair in UTF-16.
    const TextCase cases[] = {
        {"empty", u"", ""},
        {"ascii", u"Tessaro 1/8 bar", "Tessaro 1/8 bar"},
        {"two and three bytes", u"\u00e9t\u00e9 \u2013 \u00bd", "\xc3\xa9t\xc3\xa9 \xe2\x80\x93 \xc2\xbd"},
        {"surrogate pair", u"\U0001F3B8", "\xf0\x9f\x8e\xb8"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16ToUtf8(c.utf16.c_str()), c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
    }
    // A null pointer yields an empty string rather than failing.
    EXPECT_EQ(utf16ToUtf8(nullptr), "");
}

TEST(HostText, MarksBrokenSequencesWithTheReplacementCharacter)
{
    const std::string mark = "\xef\xbf\xbd";
    // The arrays end in 0 because utf16ToUtf8 takes a terminated pointer, not a length.
    const char16_t loneHigh[] = {u'a', 0xD800, u'b', 0};
    const char16_t loneLow[] = {0xDC00, u'c', 0};
    const char16_t highAtEnd[] = {u'd', 0xDBFF, 0};
    EXPECT_EQ(utf16ToUtf8(loneHigh), "a" + mark + "b");
    EXPECT_EQ(utf16ToUtf8(loneLow), mark + "c");
    EXPECT_EQ(utf16ToUtf8(highAtEnd), "d" + mark);
    // The literals are split so that a hex escape cannot absorb the letter after it.
    for (const std::string broken : {"a\xff" "b", "a\xc3", "\xe2\x80" "b"})
    {
        SCOPED_TRACE(broken);
        const std::u16string wide = utf8ToUtf16(broken);
        EXPECT_NE(wide.find(u'\uFFFD'), std::u16string::npos);
        EXPECT_EQ(wide.front() == u'a', broken.front() == 'a') << "the valid start is kept";
    }
}

TEST(HostText, CopiesIntoAFixedBufferAlwaysTerminated)
{
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    // A four-unit buffer keeps three characters and the terminator.
    copyToString128(u"abcdef", buffer, 4);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    copyToString128(u"", buffer, 4);
    EXPECT_EQ(buffer[0], 0);
}

} // namespace
