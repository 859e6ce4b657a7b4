/*
 * Checks the path_rules functions against tables of inputs and expected results. Each table runs
 * in a loop under SCOPED_TRACE, so a failed check names the input that caused it. Each PathRules
 * value pairs a path style with a lead-byte test. kWin reads bytes as code page 932, kPosix has no
 * lead bytes, and kWindowsUtf8 treats the code page 932 lead-range bytes as ordinary. The tests
 * share only these constants, so they can run in any order.
 */
#include "path_rules.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

// With IsCp932LeadByte, the byte after a lead byte is never read as a delimiter, so kHyou counts
// as one character rather than ending in a backslash.
const PathRules kWin{PathStyle::windows, IsCp932LeadByte};
// With posix style, only '/' splits a path: the cases below show a backslash and a "C:" staying
// inside the name.
const PathRules kPosix{PathStyle::posix, NoLeadBytes};

// 表 and ソ end in 0x5C under code page 932: a second byte, not a delimiter.
const Text kHyou = "\x95\x5C";
// kSo ends in 0x5C, yet the trailing-delimiter table expects EndsWithDelimiter to say false and
// WithTrailingDelimiter to append a real backslash.
const Text kSo = "\x83\x5C";

// The expected results of four functions for one path. directory keeps its trailing delimiter, and
// parent drops it except at a root.
struct PartCase {
  PathRules rules;
  Text path;
  Text directory;
  Text name;
  Text drive;
  Text parent;
};

// One table for both styles, the roots among them.
TEST(PathRulesTest, Parts) {
  // Example: "C:\\a\\" has directory "C:\\a\\" and an empty name, and its parent is "C:\\". A
  // share such as "\\\\server\\share" is its own drive and parent. In the even run, two lead-range
  // bytes pair up, so the backslash after them is a delimiter again.
  const PartCase cases[] = {
      {kWin, "C:\\a\\b.txt", "C:\\a\\", "b.txt", "C:", "C:\\a"},
      {kWin, "C:\\a", "C:\\", "a", "C:", "C:\\"},
      {kWin, "C:\\a\\", "C:\\a\\", "", "C:", "C:\\"},
      {kWin, "C:x", "C:", "x", "C:", "C:"},
      {kWin, "C:\\", "C:\\", "", "C:", "C:\\"},
      {kWin, "C:", "C:", "", "C:", "C:"},
      {kWin, "name", "", "name", "", ""},
      {kWin, "", "", "", "", ""},
      {kWin, "a/b", "", "a/b", "", ""},
      {kWin, "\\\\server\\share\\dir\\f", "\\\\server\\share\\dir\\", "f", "\\\\server\\share",
       "\\\\server\\share\\dir"},
      {kWin, "\\\\server\\share", "\\\\server\\", "share", "\\\\server\\share",
       "\\\\server\\share"},
      {kWin, "\\\\server\\share\\d", "\\\\server\\share\\", "d", "\\\\server\\share",
       "\\\\server\\share\\"},
      {kWin, "\\\\server\\", "\\\\server\\", "", "\\\\server", "\\\\server\\"},
      {kWin, "C:\\" + kHyou, "C:\\", kHyou, "C:", "C:\\"},
      {kWin, "C:\\" + kHyou + "\\x", "C:\\" + kHyou + "\\", "x", "C:", "C:\\" + kHyou},
      {kWin, "C:\\a\x81\x81\\b", "C:\\a\x81\x81\\", "b", "C:", "C:\\a\x81\x81"},  // even run
      {kPosix, "/a/b.txt", "/a/", "b.txt", "", "/a"},
      {kPosix, "/x", "/", "x", "", "/"},
      {kPosix, "/", "/", "", "", "/"},
      {kPosix, "/a/b/", "/a/b/", "", "", "/a"},
      {kPosix, "a\\b", "", "a\\b", "", ""},
      {kPosix, "C:x", "", "C:x", "", ""},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.rules, c.path), c.directory);
    EXPECT_EQ(NamePart(c.rules, c.path), c.name);
    EXPECT_EQ(DrivePart(c.rules, c.path), c.drive);
    EXPECT_EQ(ParentPath(c.rules, c.path), c.parent);
  }
}

// A bare drive, a bare "\\\\", a lone "/" or an empty text cannot be made as a folder, while one
// real name below a root can.
TEST(PathRulesTest, TextsTooShortToMakeAFolder) {
  const std::pair<PathRules, Text> tooShort[] = {
      {kWin, "C:"}, {kWin, "\\\\"}, {kWin, ""}, {kPosix, "/"}, {kPosix, ""}};
  for (const auto& c : tooShort) EXPECT_TRUE(IsTooShortToMake(c.first, c.second)) << c.second;
  const std::pair<PathRules, Text> ordinary[] = {{kWin, "C:\\a"}, {kPosix, "/x"}, {kPosix, "/x/y"}};
  for (const auto& c : ordinary) EXPECT_FALSE(IsTooShortToMake(c.first, c.second)) << c.second;
}

struct DelimiterCase {
  PathRules rules;
  Text path;
  Text with;
  Text without;
  bool ends;
};

TEST(PathRulesTest, TrailingDelimiters) {
  // Only one trailing delimiter is removed per call, as "C:\\a\\\\" becomes "C:\\a\\". Windows
  // "C:\\" trims to "C:", but posix "/" stays "/". An empty Windows text gains a lone backslash.
  const DelimiterCase cases[] = {
      {kWin, "C:\\a", "C:\\a\\", "C:\\a", false},
      {kWin, "C:\\", "C:\\", "C:", true},
      {kWin, "C:\\a\\\\", "C:\\a\\\\", "C:\\a\\", true},
      {kWin, "", "\\", "", false},
      {kWin, "C:\\" + kSo, "C:\\" + kSo + "\\", "C:\\" + kSo, false},
      {kPosix, "/a", "/a/", "/a", false},
      {kPosix, "/a/", "/a/", "/a", true},
      {kPosix, "/", "/", "/", true},
  };
  for (const DelimiterCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(WithTrailingDelimiter(c.rules, c.path), c.with);
    EXPECT_EQ(WithoutTrailingDelimiter(c.rules, c.path), c.without);
    EXPECT_EQ(EndsWithDelimiter(c.rules, c.path), c.ends);
  }
}

// Only the extension of the last name is cut. A dot in a folder name, as in "C:\\x.y\\z", is kept,
// and the drive prefix of "D:.z" survives.
TEST(PathRulesTest, NameWithoutExtension) {
  const std::pair<Text, Text> cases[] = {
      {"C:\\dir.x\\tool.exe", "C:\\dir.x\\tool"},
      {"a.b.c", "a.b"},
      {"C:\\x.y\\z", "C:\\x.y\\z"},
      {"C:x.y", "C:x"},
      {"D:.z", "D:"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(NameWithoutExtension(kWin, c.first), c.second) << c.first;
  EXPECT_EQ(NameWithoutExtension(kPosix, "/a.b/tool"), "/a.b/tool");
}

// In these cases, a colon at index 2 or earlier stays, as in "ab:c" and the drive colon. A colon
// at index 3 or later, as in "abc:d", cuts the text there.
TEST(PathRulesTest, CutAtLaterColon) {
  const std::pair<Text, Text> cases[] = {
      {"C:\\dir\\file:stream", "C:\\dir\\file"},
      {"abc:d", "abc"},
      {"ab:c", "ab:c"},
      {"C:\\dir", "C:\\dir"},
      {"C:", "C:"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtLaterColon(c.first), c.second) << c.first;
}

// Relative texts are joined to the base "/x". Doubled slashes, "." and trailing slashes vanish,
// and ".." never climbs above "/".
TEST(PathRulesTest, LexicalFullPath) {
  const std::pair<Text, Text> cases[] = {
      {"a/../b", "/x/b"},
      {"/..", "/"},
      {"/", "/"},
      {".", "/x"},
      {"..", "/"},
      {"//a//b/./c/", "/a/b/c"},
      {"/a/b/../../..", "/"},
      {"sub dir/f", "/x/sub dir/f"},
  };
  for (const auto& c : cases) EXPECT_EQ(LexicalFullPath(c.first, "/x"), c.second) << c.first;
}

// Joining after a root adds no second delimiter.
TEST(PathRulesTest, JoinPath) {
  EXPECT_EQ(JoinPath(kWin, "C:\\", "a"), "C:\\a");
  EXPECT_EQ(JoinPath(kWin, "C:\\d", "a"), "C:\\d\\a");
  EXPECT_EQ(JoinPath(kPosix, "/", "a"), "/a");
}

}  // namespace
}  // namespace hardclone

namespace hardclone {
namespace {

// Windows paths are UTF-8 above the system seam: bytes in the code page 932
// lead ranges are ordinary there and never take the backslash after them.
struct Utf8Case {
  Text path;
  Text directory;  // by the UTF-8 rules
  Text name;
  Text cp932Directory;  // the same bytes read as code page 932
};

// Read as code page 932, the last 0x81 of "ぁ" takes the following backslash as its second byte, so
// the directory falls back to "C:\\". The UTF-8 rules split at that backslash.
TEST(PathRulesTest, WindowsUtf8Parts) {
  const Utf8Case cases[] = {
      {"C:\\ぁ\\x", "C:\\ぁ\\", "x", "C:\\"},        // E3 81 81: three lead-range bytes
      {"C:\\ā\\x", "C:\\ā\\", "x", "C:\\"},          // C4 81: one
      {"C:\\Ё\\", "C:\\Ё\\", "", "C:\\"},            // D0 81
      {"C:\\表\\ソ", "C:\\表\\", "ソ", "C:\\表\\"},  // no lead-range byte before '\'
      {"C:\\😀\\x", "C:\\😀\\", "x", "C:\\😀\\"},       // F0 9F 98 80: 0x80 leads nothing
      {"\\\\srv\\ぁ\\x", "\\\\srv\\ぁ\\", "x", "\\\\srv\\"},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(kWindowsUtf8, c.path), c.directory);
    EXPECT_EQ(NamePart(kWindowsUtf8, c.path), c.name);
    EXPECT_EQ(DirectoryPart(kWin, c.path), c.cp932Directory);
  }
  // "Ё" ends in 0x81, so only the UTF-8 rules see the trailing backslash as a delimiter.
  EXPECT_TRUE(EndsWithDelimiter(kWindowsUtf8, "C:\\Ё\\"));
  EXPECT_FALSE(EndsWithDelimiter(kWin, "C:\\Ё\\"));
  EXPECT_EQ(WithoutTrailingDelimiter(kWindowsUtf8, "C:\\ぁ\\"), "C:\\ぁ");
  EXPECT_EQ(WithTrailingDelimiter(kWindowsUtf8, "C:\\ぁ"), "C:\\ぁ\\");
  EXPECT_EQ(DrivePart(kWindowsUtf8, "\\\\ā\\ぁ\\x"), "\\\\ā\\ぁ");
}

// Full drive paths gain "\\\\?\\", and shares gain "\\\\?\\UNC\\" with their leading backslashes
// removed. Relative paths, drive-relative paths and device paths pass through unchanged.
TEST(PathRulesTest, ExtendedPaths) {
  const Text deep = "C:\\" + Text(400, 'x');
  const std::pair<Text, Text> cases[] = {
      {"C:\\a", "\\\\?\\C:\\a"},
      {"z:\\", "\\\\?\\z:\\"},
      {"C:\\ぁ\\a.", "\\\\?\\C:\\ぁ\\a."},
      {deep, "\\\\?\\" + deep},
      {"\\\\srv\\sh\\a", "\\\\?\\UNC\\srv\\sh\\a"},
      {"\\\\srv\\sh", "\\\\?\\UNC\\srv\\sh"},
      // Not a full path, or a device path already: left alone.
      {"C:a", "C:a"},
      {"C:", "C:"},
      {"a\\b", "a\\b"},
      {"\\a", "\\a"},
      {"", ""},
      {"\\\\?\\C:\\a", "\\\\?\\C:\\a"},
      {"\\\\?\\UNC\\srv\\sh", "\\\\?\\UNC\\srv\\sh"},
      {"\\\\.\\pipe\\p", "\\\\.\\pipe\\p"},
      {"\\\\\\x", "\\\\\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(ExtendedPath(c.first), c.second);
    // The round trip is checked only where a prefix was added, since unchanged texts have nothing
    // to remove.
    if (c.first != c.second) {
      EXPECT_EQ(WithoutExtendedPrefix(c.second), c.first);
    }
  }
  // A UNC prefix is turned back into a leading "\\\\", and "\\\\?\\C:" gives back the bare drive.
  EXPECT_EQ(WithoutExtendedPrefix("\\\\?\\UNC\\srv\\sh\\a"), "\\\\srv\\sh\\a");
  EXPECT_EQ(WithoutExtendedPrefix("\\\\?\\C:"), "C:");
  // No drive and no share: relative once the prefix went, so it stays.
  for (const Text kept : {"\\\\?\\Volume{0f1e2d3c-0000-0000-0000-100000000000}\\a",
                          "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume2\\a", "\\\\?\\unix\\tmp\\dst",
                          "\\\\?\\CC:\\a", "\\\\?\\C:a", "\\\\?\\", "\\\\?"}) {
    // These texts name no drive and no share after the prefix, so removing it would make them
    // relative, and they are returned unchanged.
    EXPECT_EQ(WithoutExtendedPrefix(kept), kept);
  }
}

}  // namespace
}  // namespace hardclone

namespace hardclone {
namespace {

// A drive root needs its delimiter, while a share is a root with or without one. Trimming removes
// one delimiter only when the text is not a root, so "C:\\\\" loses a single backslash.
TEST(PathRulesTest, RootsKeepTheirDelimiter) {
  struct RootCase {
    PathRules rules;
    Text text;
    bool root;
    Text trimmed;
  };
  const RootCase cases[] = {
      {kWin, "C:\\", true, "C:\\"},
      {kWin, "c:\\", true, "c:\\"},
      {kWin, "\\\\srv\\sh\\", true, "\\\\srv\\sh\\"},
      {kWin, "\\\\srv\\sh", true, "\\\\srv\\sh"},
      {kWindowsUtf8, "\\\\サーバ\\共有\\", true, "\\\\サーバ\\共有\\"},
      {kWin, "C:", false, "C:"},
      {kWin, "C:\\a\\", false, "C:\\a"},
      {kWin, "C:\\a", false, "C:\\a"},
      {kWin, "C:\\\\", false, "C:\\"},  // one delimiter at a time
      {kWin, "\\\\srv\\sh\\a\\", false, "\\\\srv\\sh\\a"},
      {kWin, "\\", false, ""},
      {kWin, "", false, ""},
      {kPosix, "/", true, "/"},
      {kPosix, "/a/", false, "/a"},
      {kPosix, "C:\\", false, "C:\\"},
  };
  for (const RootCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsRoot(c.rules, c.text), c.root);
    EXPECT_EQ(WithoutTrailingDelimiterAboveRoot(c.rules, c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace hardclone
