/*
 * Exercises the wildcard matcher and the exclude-pattern reader. MatchesWildcard is checked on
 * whole texts, and ReadExcludePattern on the fields it fills in an ExcludePattern. IsExcluded is
 * checked applying a pattern to a name inside a folder path. DeepPattern, which is fed one folder
 * at a time, is checked against ExcludeScope plus ExcludeMatches on random inputs. A DeepPattern
 * is used in a fixed order: build it, size States by Words(), call Start, call Enter once per
 * folder, then call Matches for names in the last folder.
 */
#include "wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace hardclone {
namespace {

// kWin and kPosix pass NoLeadBytes, so a delimiter byte always counts as one. kCp932 passes
// IsCp932LeadByte, so a byte that follows a lead byte is not read as a delimiter even when it
// equals '\\'. The CP932 cases below rely on this.
const PathRules kWin{PathStyle::windows, NoLeadBytes};
const PathRules kPosix{PathStyle::posix, NoLeadBytes};
const PathRules kCp932{PathStyle::windows, IsCp932LeadByte};

// One row of the table below: the rules, the pattern, the text, and whether the whole text should
// match.
struct MatchCase {
  PathRules rules;
  Text pattern;
  Text text;
  bool matches;
};

// A single star or '?' stops at the delimiter and '**' crosses it. Sets and ranges exist only
// under posix rules. A posix set or '?' takes one whole UTF-8 character, so "[\xC3\xA9]" refuses
// the lone lead byte "\xC3".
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
      // A set takes one character, as ? does, of one byte or several.
      {kPosix, "Entw[\xC3\xBCu]rfe", "Entw\xC3\xBCrfe", true},
      {kPosix, "Entw[\xC3\xBCu]rfe", "Entwurfe", true},
      {kPosix, "Entw[\xC3\xBCu]rfe", "Entw\xC3\xA9rfe", false},
      {kPosix, "keep[!a-z]", "keep\xC3\xA9", true},
      {kPosix, "*[!a]", "keep\xC3\xA9", true},
      {kPosix, "[a-\xC3\xBF]", "\xC3\xA9", true},  // ranges in the order of code points
      {kPosix, "[a-\xC3\xA8]", "\xC3\xA9", false},
      {kPosix, "[\xC3\xA9]", "\xC3", false},

      {kPosix, "[x", "[x", true},  // unclosed: an ordinary '['
      {kPosix, "\\*", "*", true},
      {kPosix, "\\*", "a", false},
      {kPosix, "***b", "aab", true},
      {kPosix, "a/**.o", "a/b/c.o", true},  // ** crosses the delimiter
      {kPosix, "**/c", "c", true},          // **/ also stands for no folder
      {kPosix, "**/c", "a/b/c", true},
      {kPosix, "**/c", "a/bc", false},
      {kPosix, "a/**/c", "a/c", true},
      {kPosix, "a/**/c", "a/x/y/c", true},
      {kPosix, "a/**/c", "ab/c", false},
      {kPosix, "x**/c", "xc", false},  // only where a part begins
      {kPosix, "x**/c", "x/y/c", true},
      {kWin, "*.TMP", "A.TMP", true},
      {kWin, "SUB\\*.O", "SUB\\B.O", true},
      {kWin, "SUB\\*.O", "SUB\\X\\B.O", false},
      {kWin, "[AB]", "A", false},  // no sets on Windows
      {kWin, "[AB]", "[AB]", true},
      {kWin, "**\\C", "A\\B\\C", true},
  };
  // Each row is checked on its own, and a failure prints the pattern and text joined by " ~ ".
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.rules, c.pattern, c.text), c.matches)
        << c.pattern << " ~ " << c.text;
  }
}

// On success, ReadExcludePattern strips a leading "/" or "./", which sets anchored. It strips a
// trailing delimiter, which sets folderOnly. It sets byPath when the body still holds a delimiter
// or '**'. Windows bodies have '/' turned into '\\', so "sub/keep" reads as "sub\\keep". A colon
// is refused only under Windows rules.
TEST(WildcardTest, ExcludePatternsAreReadOnceAndRefusedWhenTheyCanNeverMatch) {
  struct Case {
    PathRules rules;
    Text text;
    PatternFault fault;
    Text body;
    bool anchored, folderOnly, byPath;
  };
  // Short name for the no-fault result, used both in rows and in the comparison below.
  const PatternFault ok = PatternFault::none;
  const Case cases[] = {
      {kPosix, "cache", ok, "cache", false, false, false},
      {kPosix, "/cache", ok, "cache", true, false, false},
      {kPosix, "./cache", ok, "cache", true, false, false},
      {kPosix, "cache/", ok, "cache", false, true, false},
      {kPosix, "/sub/keep/", ok, "sub/keep", true, true, true},
      {kPosix, "**/cache", ok, "**/cache", false, false, true},
      {kPosix, "a**", ok, "a**", false, false, true},
      {kPosix, "...", ok, "...", false, false, false},
      {kPosix, "a:b", ok, "a:b", false, false, false},  // a name like any other
      {kPosix, "", PatternFault::empty, "", false, false, false},
      {kPosix, "/", PatternFault::empty, "", false, false, false},
      {kPosix, "./", PatternFault::empty, "", false, false, false},
      {kPosix, "x//cache", PatternFault::emptyPart, "", false, false, false},
      {kPosix, "//cache", PatternFault::emptyPart, "", false, false, false},
      {kPosix, "cache//", PatternFault::emptyPart, "", false, false, false},
      {kPosix, ".//cache", PatternFault::emptyPart, "", false, false, false},
      {kPosix, ".", PatternFault::dotPart, "", false, false, false},
      {kPosix, "..", PatternFault::dotPart, "", false, false, false},
      {kPosix, "../cache", PatternFault::dotPart, "", false, false, false},
      {kPosix, "a/./b", PatternFault::dotPart, "", false, false, false},
      {kPosix, "/./b", PatternFault::dotPart, "", false, false, false},
      {kPosix, "a/..", PatternFault::dotPart, "", false, false, false},
      {kWin, "sub\\keep", ok, "sub\\keep", false, false, true},
      {kWin, "sub/keep", ok, "sub\\keep", false, false, true},
      {kWin, ".\\sub\\keep", ok, "sub\\keep", true, false, true},
      {kWin, "\\sub\\keep", ok, "sub\\keep", true, false, true},
      {kWin, "/sub/keep", ok, "sub\\keep", true, false, true},
      {kWin, "sub\\keep\\", ok, "sub\\keep", false, true, true},
      {kWin, "", PatternFault::empty, "", false, false, false},
      {kWin, "sub\\\\keep", PatternFault::emptyPart, "", false, false, false},
      {kWin, "sub/\\keep", PatternFault::emptyPart, "", false, false, false},
      {kWin, "..\\keep", PatternFault::dotPart, "", false, false, false},
      {kWin, "C:keep", PatternFault::colon, "", false, false, false},
      {kWin, "a:b", PatternFault::colon, "", false, false, false},
  };
  // The fault is checked for every row. The other fields are compared only when the row reads
  // cleanly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExcludePattern pattern;
    const PatternFault fault = ReadExcludePattern(c.rules, c.text, pattern);
    EXPECT_EQ(fault, c.fault);
    if (fault != ok || c.fault != ok) continue;
    EXPECT_EQ(pattern.body, c.body);
    EXPECT_EQ(pattern.anchored, c.anchored);
    EXPECT_EQ(pattern.folderOnly, c.folderOnly);
    EXPECT_EQ(pattern.byPath, c.byPath);
  }
}

// Builds very deep relative paths: Repeat("d/", 100000) is 200000 bytes naming 100000 folders.
Text Repeat(const Text& part, int times) {
  Text text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

// rel is empty for an entry directly in the Source folder, and otherwise ends with the delimiter.
// A pattern with a delimiter matches against the last parts of rel, taken whole. An anchored
// pattern must match from the start of rel.
TEST(WildcardTest, ExcludedNamesAndPathsAsRsyncUsersExpect) {
  struct Case {
    PathRules rules;
    Text pattern;
    Text rel;  // the entry's folder from the Source folder
    Text name;
    bool folder;
    bool excluded;
  };
  const Case cases[] = {
      {kPosix, "cache", "", "cache", true, true},
      {kPosix, "cache", "a/b/", "cache", false, true},  // a name at any depth
      {kPosix, "*.tmp", "d/", "x.tmp", false, true},
      {kPosix, "/cache", "", "cache", true, true},
      {kPosix, "/cache", "a/", "cache", true, false},  // anchored at the Source folder
      {kPosix, "./cache", "", "cache", true, true},
      {kPosix, "./cache", "a/", "cache", true, false},
      {kPosix, "cache/", "x/", "cache", true, true},
      {kPosix, "cache/", "x/", "cache", false, false},  // folders only
      {kPosix, "sub/keep", "sub/", "keep", false, true},
      {kPosix, "sub/keep", "x/y/sub/", "keep", false, true},  // the path's last parts
      {kPosix, "sub/keep", "xsub/", "keep", false, false},    // whole parts only
      {kPosix, "sub/keep", "other/", "keep", false, false},
      {kPosix, "sub/keep", "", "keep", false, false},
      {kPosix, "/sub/keep", "x/sub/", "keep", false, false},
      {kPosix, "/sub/keep/", "sub/", "keep", true, true},
      {kPosix, "d/*.tmp", "d/e/", "x.tmp", false, false},
      {kPosix, "**/cache", "", "cache", true, true},
      {kPosix, "**/cache", "a/b/c/", "cache", true, true},
      {kPosix, "/**/cache", "a/b/c/", "cache", true, true},
      {kPosix, "a/**/z", "a/", "z", false, true},
      {kPosix, "a/**/z", "q/a/b/c/", "z", false, true},
      {kPosix, "a/**/z", "b/", "z", false, false},
      {kWin, "SUB\\KEEP", "X\\SUB\\", "KEEP", true, true},
      {kWin, "\\SUB\\KEEP", "SUB\\", "KEEP", true, true},
      {kWin, "\\SUB\\KEEP", "X\\SUB\\", "KEEP", true, false},
      {kWin, ".\\SUB\\KEEP", "SUB\\", "KEEP", false, true},
      {kWin, "SUB/KEEP/", "SUB\\", "KEEP", true, true},
      {kWin, "SUB/KEEP/", "SUB\\", "KEEP", false, false},
      // Deep folders: a pattern is matched against as many folders as it
      // spans, found from the end of the path.
      {kPosix, "d/keep", Repeat("d/", 100000), "keep", false, true},
      {kPosix, "d/keep", Repeat("d/", 100000) + "e/", "keep", false, false},
      {kPosix, "/d/keep", Repeat("d/", 100000), "keep", false, false},
      {kPosix, "**/keep", Repeat("d/", 100000), "keep", false, true},
      {kPosix, "/**/d/keep", Repeat("d/", 100000), "keep", false, true},
      {kPosix, "**/e/keep", Repeat("d/", 100000), "keep", false, false},
      {kPosix, "**/d/*/keep", "d/" + Repeat("e/", 100000), "keep", false, false},
      {kPosix, "**/e/*/keep", "d/" + Repeat("e/", 100000), "keep", false, true},
      {kPosix, "a/**/keep", "a/" + Repeat("d/", 2000), "keep", false, true},
      {kPosix, "a/**/keep", "b/" + Repeat("d/", 2000), "keep", false, false},
      // A set or an escape may hold the delimiter: such a pattern spans
      // any number of folders and is matched as a whole path.
      {kPosix, "x[a/]y", "d/e/", "xay", false, true},
      {kPosix, "x[a/]y", "", "xay", false, true},
      {kPosix, "d\\/keep", "c/d/", "keep", false, true},
      // The second byte of "表" (0x95 0x5C) is no delimiter, though it is '\\'.
      {kCp932, "X\\KEEP", "A\\\x95\x5CX\\", "KEEP", false, false},
      {kCp932, "\x95\x5CX\\KEEP", "A\\\x95\x5CX\\", "KEEP", false, true},
      {kCp932, "\\\x95\x5CX\\KEEP", "\x95\x5CX\\", "KEEP", false, true},
  };
  // Every pattern here must read cleanly. ASSERT ends the test at the first one that does not,
  // since IsExcluded would then get an unread pattern.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " ~ " + c.rel + c.name);
    ExcludePattern pattern;
    ASSERT_EQ(ReadExcludePattern(c.rules, c.pattern, pattern), PatternFault::none);
    EXPECT_EQ(IsExcluded(c.rules, {pattern}, c.name, c.rel, c.folder), c.excluded);
  }
  // An empty list of patterns excludes nothing.
  EXPECT_FALSE(IsExcluded(kPosix, {}, "x.tmp", "", false));
}

// Each star used to retry every split the stars before it had tried: these
// patterns ran for hours against a 60-byte name.
TEST(WildcardTest, ManyStarsAgainstALongName) {
  // The name holds sixty 'a' bytes and no 'b', so any pattern ending in "*b" must be refused.
  // Twenty stars over sixty bytes can be placed in a vast number of ways. The test returns
  // promptly only if the matcher does not try each placement again.
  const Text name(60, 'a');
  Text stars;
  for (int i = 0; i < 20; ++i) stars += "*a";
  for (const PathRules& rules : {kPosix, kWin}) {
    EXPECT_FALSE(MatchesWildcard(rules, stars + "*b", name));
    EXPECT_TRUE(MatchesWildcard(rules, stars + "*", name));
    Text twice = name;
    // Delimiter gives the separator for the rules' style. A single star cannot cross it, so the
    // same star pattern that took one name refuses two names joined by it.
    twice += Delimiter(rules);
    twice += name;
    EXPECT_FALSE(MatchesWildcard(rules, stars + "*", twice));
  }
  // One star group on each side of '/' matches each name part separately, so the whole path
  // matches.
  EXPECT_TRUE(MatchesWildcard(kPosix, Text(stars).append("/").append(stars),
                              Text(name).append("/").append(name)));
  // "**" crosses the delimiter, so these patterns span both parts of name + "/" + name. They fail
  // when they need a 'b' and pass when they end in "**".
  Text crossing;
  for (int i = 0; i < 20; ++i) crossing += "**a";
  EXPECT_FALSE(MatchesWildcard(kPosix, crossing + "**b", name + "/" + name));
  EXPECT_TRUE(MatchesWildcard(kPosix, crossing + "**", name + "/" + name));
}

// A pattern of any depth read as the walk goes down, a folder at a time,
// takes exactly what the path matcher takes from the whole path: random
// patterns and paths over the bytes that mean something (stars, sets,
// escapes, delimiters, UTF-8 lead and continuation bytes).
TEST(WildcardTest, DeepPatternsTakeWhatThePathMatcherTakes) {
  // Posix delimiters with CP932 lead bytes, so lead-byte handling is tested apart from the Windows
  // style.
  const PathRules kPosixCp932{PathStyle::posix, IsCp932LeadByte};
  // A fixed seed makes every run draw the same cases. A failure prints the pattern, the path and
  // the index of the rules in rulesList.
  std::mt19937 random(23);
  // Picks one byte uniformly from a nul-terminated set. Each set here is non-empty and holds no
  // zero byte, so strlen is its size.
  const auto pick = [&](const char* bytes) {
    return bytes[std::uniform_int_distribution<std::size_t>(0, std::strlen(bytes) - 1)(random)];
  };
  // Draws a length from 0 to most inclusive, so empty texts occur too.
  const auto text = [&](const char* bytes, std::size_t most) {
    Text made;
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, most)(random);
    for (std::size_t i = 0; i < size; ++i) made += pick(bytes);
    return made;
  };
  int compared = 0;
  const PathRules rulesList[] = {kPosix, kWin, kCp932, kPosixCp932};
  for (const PathRules& rules : rulesList) {
    const char delimiter = Delimiter(rules);
    // Posix patterns may contain '/', sets, '!', '-' and escapes. Windows patterns have '\\' as
    // the delimiter and no sets. "**" appears in the literal, so '*' is drawn twice as often as
    // any other single byte.
    const char* patternBytes = rules.style == PathStyle::posix ? "ab**?/[]!-\\\xC3\xA9\xBC\x80\x81z"
                                                               : "ab**?\\\xC3\xA9\x80\x81";
    // Name bytes include wildcard characters, '\\', and UTF-8 lead and continuation bytes, so the
    // literal text of a name can look like pattern syntax.
    const char* nameBytes = "ab?*[]\xC3\xA9\xBC\x80\x81z\\";
    for (int round = 0; round < 4000; ++round) {
      Text written = text(patternBytes, 9);
      // Even rounds insert "**" at offset 2, or at the end of a shorter text. Every third round
      // prefixes the delimiter, which anchors the pattern.
      if (round % 2 == 0) written.insert(std::min<std::size_t>(written.size(), 2), "**");
      if (round % 3 == 0) written.insert(0, 1, delimiter);
      // "**/" that starts a part, which may also stand for no folder.
      if (round % 4 == 1) {
        written.insert(std::min<std::size_t>(written.size(), 1),
                       Text(1, delimiter) + "**" + delimiter);
      }
      ExcludePattern pattern;
      // Only patterns that read cleanly and are flagged anyDepth go to DeepPattern. The others are
      // skipped and not counted.
      if (ReadExcludePattern(rules, written, pattern) != PatternFault::none || !pattern.anyDepth) {
        continue;
      }
      // states holds Words() words of automaton state and is updated in place by Enter. scratch is
      // working storage reused by both Enter and Matches.
      const DeepPattern deep(rules, pattern);
      DeepPattern::States states(deep.Words());
      DeepPattern::States scratch;
      deep.Start(states.data());
      Text rel;
      for (int level = 0; level < 4; ++level) {
        Text part = text(nameBytes, 4);
        if (rules.style == PathStyle::posix) std::replace(part.begin(), part.end(), '/', 'b');
        // A folder part must not contain the delimiter byte, or it would stand for two folders.
        // Under Windows rules '\\' in a drawn name becomes 'b'.
        if (rules.style == PathStyle::windows) std::replace(part.begin(), part.end(), '\\', 'b');
        part += delimiter;
        rel += part;
        // After a lead byte (code page 932) the delimiter's byte is none.
        deep.Enter(states.data(), part, IsDelimiterAt(rules, rel, rel.size() - 1), scratch);
        const Text name = text(nameBytes, 5);
        const bool folder = random() % 2 == 0;
        // ExcludeScope chooses the slice of rel the pattern applies to, or returns false when it
        // cannot apply. ExcludeMatches then tests the name within that scope. This gives the
        // expected answer from the whole path at once.
        std::string_view scope;
        const bool expected = ExcludeScope(rules, pattern, rel, scope) &&
                              ExcludeMatches(rules, pattern, name, Text(scope), folder);
        ASSERT_EQ(deep.Matches(states.data(), name, folder, scratch), expected)
            << "pattern " << ::testing::PrintToString(written) << " path "
            << ::testing::PrintToString(rel + name) << " rules " << (&rules - &rulesList[0]);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// Sets of characters of one byte and of several, ranges and negations, in
// a pattern of any depth: the automaton and the path matcher agree.
TEST(WildcardTest, DeepPatternSetsTakeWhatThePathMatcherTakes) {
  // A separate fixed seed, so this test's cases do not change when the test above draws a
  // different number of values.
  std::mt19937 random(7);
  // The characters include '-' for ranges, a lone lead byte "\xC3", a lone continuation byte
  // "\x80", and a three-byte sequence. Sets therefore mix one-byte items, multi-byte items and
  // malformed bytes.
  const char* const chars[] = {"a",        "b",    "z",    "-",           "\xC3\xA9",
                               "\xC3\xBC", "\xC3", "\x80", "\xE2\x82\xAC"};
  const auto pick = [&] { return Text(chars[random() % std::size(chars)]); };
  // Returns a count from 1 to most, so each set has at least one item and each name at least one
  // character.
  const auto upTo = [&](unsigned most) { return 1 + static_cast<unsigned>(random() % most); };
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    Text written = "x/**/";
    for (unsigned sets = upTo(2); sets-- > 0;) {
      written += random() % 2 == 0 ? "[!" : "[";
      for (unsigned items = upTo(4); items-- > 0;) {
        written += pick();
        if (random() % 3 == 0) written += "-" + pick();
      }
      written += "]";
      if (random() % 2 == 0) written += pick();
    }
    if (random() % 3 == 0) written += "*";
    ExcludePattern pattern;
    ASSERT_EQ(ReadExcludePattern(kPosix, written, pattern), PatternFault::none) << written;
    ASSERT_TRUE(pattern.anyDepth);
    const DeepPattern deep(kPosix, pattern);
    DeepPattern::States states(deep.Words());
    DeepPattern::States scratch;
    deep.Start(states.data());
    // Entering "x/" then "y/" leaves the automaton at the same folder as the rel "x/y/" given to
    // ExcludeScope below.
    for (const Text part : {"x/", "y/"}) deep.Enter(states.data(), part, true, scratch);
    for (int names = 0; names < 8; ++names) {
      Text name;
      for (unsigned n = upTo(3); n-- > 0;) name += pick();
      std::string_view scope;
      const bool expected = ExcludeScope(kPosix, pattern, "x/y/", scope) &&
                            ExcludeMatches(kPosix, pattern, name, Text(scope), false);
      ASSERT_EQ(deep.Matches(states.data(), name, false, scratch), expected)
          << "pattern " << ::testing::PrintToString(written) << " name "
          << ::testing::PrintToString(name);
      // Only accepted names are counted, so the check at the end shows that the two matchers agree
      // on matches as well as on refusals.
      compared += expected ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 1000);  // matches among them, not only refusals
}

}  // namespace
}  // namespace hardclone
