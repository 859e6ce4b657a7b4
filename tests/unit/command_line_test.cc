/*
 * Tests how a command line becomes parameters, switches and operands in both path styles.
 * SplitCommandLine drops the program's own word, splits at blanks and control characters outside
 * quotes, and can report an empty quoted parameter that it dropped. ParseOptions and HasSwitch
 * read the switches. SelectOperands picks the Sources and the Dest from the end of the parameters,
 * and RemovalOnlyFromDest tells when a removal switch appears only as the Dest operand.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include "command_words.h"
#include "fake_system.h"

namespace hardclone {
namespace {

using List = std::vector<Text>;

TEST(CommandLineTest, SplitsByBlanksAndControlsWithQuotesToggling) {
  // Quotes toggle quoting and are dropped, so "a b"c joins into one word. A backslash before a
  // quote stays literal, as in X:\. Empty quoted pairs give no parameter. Tab, control bytes and
  // CR LF split outside quotes, but a tab inside quotes is kept. The first word is the program's
  // and is never returned.
  const std::pair<Text, List> cases[] = {
      {"prog a b", {"a", "b"}},
      {"\"C:\\Program Files\\prog.exe\" a", {"a"}},
      {"prog \"a b\"c d", {"a bc", "d"}},
      {"prog a\"\"b", {"ab"}},
      {"prog \"X:\\\"", {"X:\\"}},
      {"prog \"\" a \"\"", {"a"}},
      {"prog\ta\x01"
       "b\r\nc",
       {"a", "b", "c"}},
      {"prog \"a\tb\"", {"a\tb"}},
      {"prog", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.first), c.second) << c.first;
}

TEST(CommandLineTest, TellsWhenAnEmptyParameterWasLeftOut) {
  // In "" a the empty pair is the program's own word, so nothing counts as dropped.
  const std::pair<Text, bool> cases[] = {
      {"prog a b", false},     {"prog \"\" a", true},     {"prog a \"\"", true},
      {"prog a\"\"b", false},  {"prog \"\"\"\" a", true}, {"\"\" a", false},  // the program's own
      {"prog \"a\" b", false},
  };
  for (const auto& c : cases) {
    // dropped starts at the opposite of the expected answer, so the test fails if SplitCommandLine
    // leaves it unset.
    bool dropped = !c.second;
    SplitCommandLine(c.first, &dropped);
    EXPECT_EQ(dropped, c.second) << c.first;
  }
}

TEST(CommandLineTest, ARemovalSwitchSpelledOnlyByDestIsNoRemoval) {
  FakeSystem fs;
  // Only a removal switch in the Dest slot counts, and only when no earlier parameter is a removal
  // switch too; -v removes nothing, and -dx is not read as -d.
  const std::pair<List, bool> cases[] = {
      {{"C:\\s", "-d"}, true},
      {{"C:\\s", "/M"}, true},
      {{"-v", "C:\\s", "-c"}, true},
      {{"-d", "C:\\s", "-d"}, false},  // spelled by a switch of its own as well
      {{"-m", "C:\\s", "-d"}, false},
      {{"-d", "C:\\s", "C:\\d"}, false},
      {{"C:\\s", "-v"}, false},
      {{"C:\\s", "-dx"}, false},
  };
  for (const auto& c : cases) {
    const Operands operands = SelectOperands(PathStyle::windows, c.first);
    EXPECT_EQ(RemovalOnlyFromDest(fs, PathStyle::windows, c.first, operands), c.second)
        << c.first.back();
  }
}

TEST(CommandLineTest, OptionsAreReadFromEveryParameterOnce) {
  FakeSystem fs;
  const PathStyle W = PathStyle::windows;
  // HasSwitch finds v in this list but not d, so --d is not read as the d switch.
  const List params = {"-V", "/c", "src", "-vx", "--d", "/?"};
  EXPECT_TRUE(HasSwitch(fs, W, params, "v"));
  EXPECT_FALSE(HasSwitch(fs, W, params, "d"));
  const Options o = ParseOptions(fs, W, params);
  EXPECT_TRUE(o.verbose);
  EXPECT_TRUE(o.trash);
  EXPECT_FALSE(o.remove);
  EXPECT_TRUE(o.usage);
  EXPECT_TRUE(o.Clearing());
  const Options x =
      ParseOptions(fs, W, {"/m", "-N", "/x:*.tmp", "-X:cache", "/x:", "/xy", "s", "d"});
  EXPECT_TRUE(x.mirror);
  EXPECT_TRUE(x.dryRun);
  EXPECT_EQ(x.excludes, (List{"*.tmp", "cache", ""}));  // "" is refused before the run
  // POSIX: '/' begins a path, never a switch.
  const Options p = ParseOptions(fs, PathStyle::posix, {"/c", "/v", "-D", "-h"});
  EXPECT_FALSE(p.trash);
  EXPECT_FALSE(p.verbose);
  EXPECT_TRUE(p.remove);
  EXPECT_TRUE(p.usage);
  EXPECT_FALSE(LooksLikeSwitch(PathStyle::posix, "/data"));
  EXPECT_TRUE(LooksLikeSwitch(PathStyle::windows, "/data"));
}

struct SelectCase {
  PathStyle style;
  List params;
  ExitCode code;
  List sources;
  Text dest;
};

TEST(CommandLineTest, SelectsOperandsFromTheEnd) {
  const PathStyle W = PathStyle::windows;
  const PathStyle P = PathStyle::posix;
  // Windows keeps only the last Source before the Dest, while POSIX keeps every Source before it.
  // A trailing switch can still fill an operand slot: -v after dst becomes the Dest, and -c after
  // -v becomes the Source.
  const SelectCase cases[] = {
      {W, {}, ExitCode::noParameters, {}, ""},
      {W, {"-v"}, ExitCode::noSource, {}, ""},
      {W, {"/v"}, ExitCode::noSource, {}, ""},
      {W, {"src"}, ExitCode::done, {"src"}, ""},
      {W, {"src", "dst"}, ExitCode::done, {"src"}, "dst"},
      {W, {"-v", "src"}, ExitCode::done, {"src"}, ""},
      {W, {"a", "b", "src", "dst"}, ExitCode::done, {"src"}, "dst"},
      {W, {"src", "dst", "-v"}, ExitCode::done, {"dst"}, "-v"},
      {W, {"-v", "-c"}, ExitCode::done, {"-c"}, ""},
      {W, {"/data", "x"}, ExitCode::done, {"x"}, ""},
      {P, {"/data/a", "/data/b"}, ExitCode::done, {"/data/a"}, "/data/b"},
      {P, {"-v", "a", "b", "c", "dst"}, ExitCode::done, {"a", "b", "c"}, "dst"},
      {P, {"-v"}, ExitCode::noSource, {}, ""},
      {P, {"-v", "src"}, ExitCode::done, {"src"}, ""},
  };
  for (const SelectCase& c : cases) {
    Operands o = SelectOperands(c.style, c.params);
    SCOPED_TRACE(testing::PrintToString(c.params));
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.sources, c.sources);
    EXPECT_EQ(o.dest, c.dest);
    // Every case here that has a Dest names it non-empty, so destGiven must match whether a Dest
    // was chosen.
    EXPECT_EQ(o.destGiven, !c.dest.empty());
  }
}

TEST(CommandLineTest, HundredParametersTakeNoOperandOnWindowsOnly) {
  // 99 parameters still yield an operand on Windows, but the hundredth makes it noSource; POSIX
  // takes all but the last parameter as Sources.
  List params(99, "f");
  EXPECT_EQ(SelectOperands(PathStyle::windows, params).code, ExitCode::done);
  params.push_back("f");
  EXPECT_EQ(SelectOperands(PathStyle::windows, params).code, ExitCode::noSource);
  // On POSIX a shell-expanded mask easily gives that many files.
  EXPECT_EQ(SelectOperands(PathStyle::posix, params).sources.size(), 99u);
}

}  // namespace
}  // namespace hardclone
