#include "wildcard.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

const PathRules kWin{PathStyle::windows, NoLeadBytes};
const PathRules kPosix{PathStyle::posix, NoLeadBytes};

struct MatchCase {
  PathRules rules;
  Text pattern;
  Text text;
  bool matches;
};

TEST(WildcardTest, MatchesWholeTextsWithoutCrossingTheDelimiter) {
  const MatchCase cases[] = {
      {kPosix, "*.tmp", "a.tmp", true},
      {kPosix, "*.tmp", "a.tmp.keep", false},
      {kPosix, "*", "", true},
      {kPosix, "?", "", false},
      {kPosix, "a?c", "abc", true},
      {kPosix, "a?c", "a/c", false},
      {kPosix, "a/*.o", "a/b.o", true},
      {kPosix, "a/*.o", "a/b/c.o", false},
      {kPosix, "*/*.o", "a/b.o", true},
      {kPosix, "caf?.txt", "caf\xC3\xA9.txt", true},  // one character, two bytes
      {kPosix, "[!.]*", ".git", false},
      {kPosix, "[!.]*", "git", true},
      {kPosix, "[a-c]x", "bx", true},
      {kPosix, "[a-c]x", "dx", false},
      {kPosix, "[]]", "]", true},
      {kPosix, "[x", "[x", true},  // unclosed: an ordinary '['
      {kPosix, "\\*", "*", true},
      {kPosix, "\\*", "a", false},
      {kPosix, "***b", "aab", true},
      {kWin, "*.TMP", "A.TMP", true},
      {kWin, "SUB\\*.O", "SUB\\B.O", true},
      {kWin, "SUB\\*.O", "SUB\\X\\B.O", false},
      {kWin, "[AB]", "A", false},  // no sets on Windows
      {kWin, "[AB]", "[AB]", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.rules, c.pattern, c.text), c.matches)
        << c.pattern << " ~ " << c.text;
  }
}

TEST(WildcardTest, NamePatternsMatchNamesAndPathPatternsRelativePaths) {
  const std::vector<Text> patterns = {"*.tmp", "build/out", "cache"};
  EXPECT_TRUE(IsExcluded(kPosix, patterns, "x.tmp", "deep/in/x.tmp"));
  EXPECT_TRUE(IsExcluded(kPosix, patterns, "cache", "any/where/cache"));
  EXPECT_TRUE(IsExcluded(kPosix, patterns, "out", "build/out"));
  EXPECT_FALSE(IsExcluded(kPosix, patterns, "out", "other/build/out"));
  EXPECT_FALSE(IsExcluded(kPosix, patterns, "build", "build"));
  EXPECT_FALSE(IsExcluded(kPosix, {}, "x.tmp", "x.tmp"));
}

}  // namespace
}  // namespace hardclone
