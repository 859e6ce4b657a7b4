// The Win32 process services; built into the Windows unit tests only, which
// run under Wine.
#include "process_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace hardclone {
namespace {

// EqualIgnoringCase matches a switch letter in either case. A longer operand such as "vx", or an
// empty one, never matches "v".
TEST(Win32ProcessTest, SwitchLettersCompareIgnoringCase) {
  Win32Process process;
  EXPECT_TRUE(process.EqualIgnoringCase("V", "v"));
  EXPECT_FALSE(process.EqualIgnoringCase("vx", "v"));
  EXPECT_FALSE(process.EqualIgnoringCase("", "v"));
}

TEST(Win32ProcessTest, SystemFamilyIsSupported) {
  Win32Process process;
  EXPECT_TRUE(process.IsSupportedSystem());
}

TEST(Win32ProcessTest, EnvironmentReferencesExpandOnlyWhenDefined) {
  Win32Process process;
  EXPECT_EQ(process.ExpandEnvironment(""), "");
  EXPECT_EQ(process.ExpandEnvironment("plain"), "plain");
  // A reference to a name that is not defined stays in the text exactly as written, percent signs
  // included.
  EXPECT_EQ(process.ExpandEnvironment("%HARDCLONE_NO_SUCH_NAME%"), "%HARDCLONE_NO_SUCH_NAME%");
  SetEnvironmentVariableA("HARDCLONE_TEST", "value");
  EXPECT_EQ(process.ExpandEnvironment("a%HARDCLONE_TEST%b"), "avalueb");
  // True names in both the reference and the value, and any length.
  SetEnvironmentVariableW(L"HARDCLONE_\u540D", L"caf\u00E9\\\uD55C\U0001F600");
  // The variable was set through the wide call, and here the name is matched from UTF-8 text. The
  // value comes back as UTF-8, including the character written as a surrogate pair.
  EXPECT_EQ(process.ExpandEnvironment("%HARDCLONE_名%\\x"), "café\\한😀\\x");
  const std::wstring longValue(1000, L'v');
  SetEnvironmentVariableW(L"HARDCLONE_LONG", longValue.c_str());
  // A 1000-character value checks that the expansion comes back whole and is not cut short.
  EXPECT_EQ(process.ExpandEnvironment("%HARDCLONE_LONG%."), Text(1000, 'v') + ".");
}

TEST(Win32ProcessTest, SwitchesCompareTrueNames) {
  // Case folding follows the locale for accented letters but keeps "é" and "e" apart. It also
  // copes with characters beyond the basic plane.
  EXPECT_TRUE(EqualIgnoringCaseInLocale("É", "é"));
  EXPECT_FALSE(EqualIgnoringCaseInLocale("é", "e"));
  EXPECT_TRUE(EqualIgnoringCaseInLocale("😀", "😀"));
}

TEST(Win32ProcessTest, ErrorsCarryTheirMeaning) {
  // Both "exists" codes count as IsExists. Access denied is a failure of another kind, and Reason
  // gives it some text.
  EXPECT_TRUE(Win32Error(ERROR_ALREADY_EXISTS).IsExists());
  EXPECT_TRUE(Win32Error(ERROR_FILE_EXISTS).IsExists());
  const Error denied = Win32Error(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(denied.Failed());
  EXPECT_FALSE(denied.IsExists());
  Win32Process process;
  EXPECT_FALSE(process.Reason(denied).empty());
}

}  // namespace
}  // namespace hardclone
