// Texts at the wide services; built into the Windows unit tests only, which
// run under Wine.
#include "wide_win32.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

TEST(WideWin32Test, OutputBytesNeverUseALookalike) {
  const std::pair<Text, Text> cases[] = {
      {"", ""},
      {"a.txt\r\n", "a.txt\r\n"},
      {"表ソ", "\x95\x5C\x83\x5C"},
      {"日本語", "\x93\xFA\x96\x7B\x8C\xEA"},
      {"ｶﾅ", "\xB6\xC5"},
      {"\u2025～", "\x81\x64\x81\x60"},
      {"caf\u00E9.txt", "caf?.txt"},  // best fit would write "cafe.txt"
      {"a\u00A5b", "a?b"},            // best fit would write a backslash
      {"한글", "??"},
      {"😀.txt", "?.txt"},  // one character, one '?'
      {"😀😀表", "??\x95\x5C"},
      {"a\xED\xA0\x80"
       "b",
       "a?b"},  // a lone surrogate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(Cp932FromUtf8(c.first), c.second);
  }
}

TEST(WideWin32Test, PathsReachTheWideServicesWhole) {
  EXPECT_EQ(WidePath("C:\\caf\u00E9"), L"\\\\?\\C:\\caf\u00E9");
  EXPECT_EQ(WidePath("\\\\srv\\sh\\😀"), L"\\\\?\\UNC\\srv\\sh\\\U0001F600");
  EXPECT_EQ(WidePath("rel"), L"rel");
  const std::wstring wide = L"\u8868\xD800\U0001F600";
  EXPECT_EQ(Wide(Utf8(wide.c_str())), wide);
  EXPECT_EQ(Utf8(wide.data(), 1), "表");
}

}  // namespace
}  // namespace hardclone
