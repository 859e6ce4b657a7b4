#include "gnu_options.h"

#include <gtest/gtest.h>

namespace hardclone {
namespace {

const std::vector<GnuOption> kTable = {
    {"verbose", 'v', false}, {"delete", 'd', false}, {"exclude", 'x', true},
    {"version", 256, false}, {"quiet", 'q', false},
};

// Options as "key=value" with the key as a letter or a number.
std::vector<Text> Shown(const GnuCommandLine& line) {
  std::vector<Text> shown;
  for (const auto& option : line.options) {
    const Text key = option.first < 256 ? Text(1, static_cast<char>(option.first))
                                        : std::to_string(option.first);
    shown.push_back(key + "=" + option.second);
  }
  return shown;
}

TEST(GnuOptionsTest, ReadsOptionsAnywhereCombinedAndUntilDoubleDash) {
  struct Case {
    std::vector<Text> parameters;
    std::vector<Text> options;
    std::vector<Text> operands;
  };
  const Case cases[] = {
      {{"-vd", "src", "dst"}, {"v=", "d="}, {"src", "dst"}},
      {{"src", "dst", "-v"}, {"v="}, {"src", "dst"}},
      {{"src", "--verbose", "dst", "--delete"}, {"v=", "d="}, {"src", "dst"}},
      {{"-v", "--", "-d", "--verbose"}, {"v="}, {"-d", "--verbose"}},
      {{"-xa", "-x", "b", "--exclude=c", "--exclude", "d", "s"},
       {"x=a", "x=b", "x=c", "x=d"}, {"s"}},
      {{"--version", "--verb"}, {"256=", "v="}, {}},  // an unambiguous prefix
      {{"-", "a"}, {}, {"-", "a"}},                    // "-" alone is an operand
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    const GnuCommandLine line = ReadGnuCommandLine(c.parameters, kTable);
    EXPECT_EQ(line.refused, "") << c.parameters.size();
    EXPECT_EQ(Shown(line), c.options);
    EXPECT_EQ(line.operands, c.operands);
  }
}

TEST(GnuOptionsTest, RefusesWhatItDoesNotKnowAsTheUserWroteIt) {
  struct Case {
    std::vector<Text> parameters;
    Text refused;
    bool missing;
  };
  const Case cases[] = {
      {{"--frobnicate", "src"}, "--frobnicate", false},
      {{"src", "dst", "--frobnicate"}, "--frobnicate", false},
      {{"-z"}, "-z", false},
      {{"-vz", "src"}, "-z", false},
      {{"-zv", "src"}, "-z", false},
      {{"--verbose=yes"}, "--verbose=yes", false},
      {{"--ver"}, "--ver", false},  // verbose or version
      {{"-?"}, "-?", false},
      {{"src", "-x"}, "-x", true},
      {{"--exclude"}, "--exclude", true},
  };
  for (const Case& c : cases) {
    const GnuCommandLine line = ReadGnuCommandLine(c.parameters, kTable);
    EXPECT_EQ(line.refused, c.refused) << c.parameters[0];
    EXPECT_EQ(line.missingArgument, c.missing) << c.parameters[0];
  }
}

TEST(GnuOptionsTest, AnAmbiguousStartNamesEveryOptionItCouldBe) {
  const std::pair<Text, std::vector<Text>> cases[] = {
      {"--ver", {"--verbose", "--version"}},
      {"--v=1", {"--verbose", "--version"}},
      {"--frob", {}},
      {"--verbose=yes", {}},  // an exact name with a value it cannot take
  };
  for (const auto& c : cases) {
    const GnuCommandLine line = ReadGnuCommandLine({c.first, "src"}, kTable);
    EXPECT_EQ(line.refused, c.first);
    EXPECT_EQ(line.candidates, c.second) << c.first;
  }
}

TEST(GnuOptionsTest, ASecondReadingStartsAfresh) {
  // getopt keeps its place in globals: a reading must not continue the last.
  ReadGnuCommandLine({"-v", "a", "b"}, kTable);
  const GnuCommandLine line = ReadGnuCommandLine({"-d", "c"}, kTable);
  EXPECT_EQ(Shown(line), (std::vector<Text>{"d="}));
  EXPECT_EQ(line.operands, (std::vector<Text>{"c"}));
}

}  // namespace
}  // namespace hardclone
