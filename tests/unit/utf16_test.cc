#include "utf16.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

TEST(Utf16Test, RoundTripsEveryName) {
  const std::pair<std::u16string, Text> cases[] = {
      {u"", ""},
      {u"a.txt", "a.txt"},
      {u"caf\u00E9", "caf\xC3\xA9"},
      {u"\u8868\u30BD", "\xE8\xA1\xA8\xE3\x82\xBD"},  // 表ソ
      {u"\uD55C\uAE00", "\xED\x95\x9C\xEA\xB8\x80"},  // 한글
      {u"\xD83D\xDE00.txt", "\xF0\x9F\x98\x80.txt"},  // a surrogate pair
      {u"\uFFFD\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBF"},
      {u"\u007F\u0080\u07FF\u0800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      // Lone surrogates keep their own value, so the name survives.
      {u"a\xD800", "a\xED\xA0\x80"},
      {u"\xDC00"
       "b",
       "\xED\xB0\x80"
       "b"},
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},  // low before high is no pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(Utf8FromUtf16(c.first), c.second);
    EXPECT_EQ(Utf16FromUtf8(c.second), c.first);
  }
}

TEST(Utf16Test, InvalidBytesBecomeReplacementCharacters) {
  const std::pair<Text, std::u16string> cases[] = {
      {"\x80", u"\uFFFD"},
      {"a\xFF"
       "b",
       u"a\uFFFD"
       "b"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong '/'
      {"\xE3\x81", u"\uFFFD\uFFFD"},            // cut short
      {"\xE3\x81"
       "a",
       u"\uFFFD\uFFFD"
       "a"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00"},      // two halves join
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(Utf16FromUtf8(c.first), c.second);
  }
}

}  // namespace
}  // namespace hardclone
