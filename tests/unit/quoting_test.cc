#include "quoting.h"

#include <gtest/gtest.h>

#include <clocale>

#include "spelling.h"

namespace hardclone {
namespace {

// Names are judged in the locale's encoding: UTF-8 here.
class QuotingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    saved_ = old != nullptr ? old : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { (void)std::setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  Text saved_;
};

TEST_F(QuotingTest, NamesWithControlsOrStrayBytesGetTheShellEscapeForm) {
  struct Case {
    Text name;
    Text inner;    // between the quotes of a message
    Text escaped;  // on a line of its own
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt", "plain.txt"},
      {"写真 2026", "写真 2026", "写真 2026"},
      {"it's", "it'\\''s", "it's"},  // no control: shown as it is on its own line
      {"new\nline", "new'$'\\n''line", "'new'$'\\n''line'"},
      {"a\n", "a'$'\\n''", "'a'$'\\n'"},
      {"\nb", "'$'\\n''b", "$'\\n''b'"},
      {"\x1b[31mred", "'$'\\E''[31mred", "$'\\E''[31mred'"},
      {"tab\t\r", "tab'$'\\t\\r''", "'tab'$'\\t\\r'"},
      {"bad\xff"
       "byte",
       "bad'$'\\377''byte", "'bad'$'\\377''byte'"},
      {"cut\xe5\x86", "cut'$'\\345\\206''", "'cut'$'\\345\\206'"},  // a character cut short
      {"c1\xc2\x9b", "c1'$'\\302\\233''", "'c1'$'\\302\\233'"},     // U+009B, a C1 control
      {"del\x7f", "del'$'\\177''", "'del'$'\\177'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuotedInner(c.name), c.inner) << c.name;
    EXPECT_EQ(ShellEscaped(c.name), c.escaped) << c.name;
    EXPECT_EQ(NeedsEscape(c.name), c.escaped != c.name) << c.name;
  }
}

TEST_F(QuotingTest, LinesKeepTheToolsWordsAndEscapeTheName) {
  const std::pair<Text, Text> cases[] = {
      {"link a\nb", "link 'a'$'\\n''b'"}, {"  a\nb", "  'a'$'\\n''b'"},
      {"  - a\nb", "  - 'a'$'\\n''b'"},   {"link plain", "link plain"},
      {"odd\x01", "'odd'$'\\001'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeLine(c.first, {"  - ", "link ", "  "}), c.second) << c.first;
  }
}

TEST(SpellingTest, PathsBelowAnOperandAreShownAsItWasWritten) {
  const PathRules rules{PathStyle::posix, NoLeadBytes};
  Operands operands;
  operands.sources = {"src/", "/abs/file.txt"};
  operands.dest = "out/";
  operands.destGiven = true;
  std::vector<Job> jobs(2);
  jobs[0].source.dir = "/w/src";
  jobs[0].source.isDirectory = true;
  jobs[0].destDir = "/w/out/src";
  jobs[1].source.dir = "/abs";
  jobs[1].source.name = "file.txt";
  jobs[1].destDir = "/w/out";
  std::vector<Spelling> spellings;
  for (std::size_t i = 0; i < jobs.size(); ++i) AddSpellings(rules, operands, jobs, i, spellings);
  const std::pair<Text, Text> cases[] = {
      {"/w/out/src/c1/f", "out/src/c1/f"},  // the folder Source's own Dest comes first
      {"/w/out/file.txt", "out/file.txt"}, {"/w/out/src", "out/src"},
      {"/w/src/sub", "src/sub"},           {"/abs/file.txt", "/abs/file.txt"},
      {"/w/outside/f", "/w/outside/f"},  // not below an operand: full
      {"/w/output/f", "/w/output/f"},    // a longer name is another folder
  };
  for (const auto& c : cases) EXPECT_EQ(AsWritten(rules, spellings, c.first), c.second);

  // An omitted Dest is the current folder: its entries show bare.
  Operands here;
  here.sources = {"/x/a.txt"};
  std::vector<Job> one(1);
  one[0].source.dir = "/x";
  one[0].source.name = "a.txt";
  one[0].destDir = "/w";
  one[0].destName = "a.txt";
  std::vector<Spelling> bare;
  AddSpellings(rules, here, one, 0, bare);
  EXPECT_EQ(AsWritten(rules, bare, "/w/a.txt"), "a.txt");
  EXPECT_EQ(AsWritten(rules, bare, "/x/a.txt"), "/x/a.txt");
}

}  // namespace
}  // namespace hardclone
