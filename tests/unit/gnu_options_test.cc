/*
 * Checks ReadGnuCommandLine, which splits parameters by a GnuOption table into options as
 * key-value pairs in order and into operands. When it refuses a word, it also gives the word,
 * whether a value was missing and the long names an ambiguous start could mean. Table cases cover
 * options among operands, bundled letters, joined and separate values, "--" and a lone "-". Off
 * Windows, a second reader built on getopt_long reads every sequence of up to four words from a
 * list, and both readers must agree field for field.
 */
#include "gnu_options.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <getopt.h>
#endif

namespace hardclone {
namespace {

// A key below 256 doubles as a short letter, so version, with key 256, has only its long name. The
// last field says whether the option takes a value.
const std::vector<GnuOption> kTable = {
    {"verbose", 'v', false}, {"delete", 'd', false}, {"exclude", 'x', true},
    {"version", 256, false}, {"quiet", 'q', false},
};

// Options as "key=value" with the key as a letter or a number.
std::vector<Text> Shown(const GnuCommandLine& line) {
  std::vector<Text> shown;
  for (const auto& option : line.options) {
    // Key 'x' with value a shows as "x=a", and key 256 with no value as "256=".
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
  // Options keep command-line order, each with its value or an empty one.
  const Case cases[] = {
      {{"-vd", "src", "dst"}, {"v=", "d="}, {"src", "dst"}},
      {{"src", "dst", "-v"}, {"v="}, {"src", "dst"}},
      {{"src", "--verbose", "dst", "--delete"}, {"v=", "d="}, {"src", "dst"}},
      {{"-v", "--", "-d", "--verbose"}, {"v="}, {"-d", "--verbose"}},
      {{"-xa", "-x", "b", "--exclude=c", "--exclude", "d", "s"},
       {"x=a", "x=b", "x=c", "x=d"},
       {"s"}},
      {{"--version", "--verb"}, {"256=", "v="}, {}},  // an unambiguous prefix
      {{"-", "a"}, {}, {"-", "a"}},                   // "-" alone is an operand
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
  // A long option is refused as written, but in a bundle only the failing letter is named, so -vz
  // and -zv both refuse -z. missing is true only when a value-taking option ends the line.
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
  // candidates names every long option that the start matches. For --v=1, the part before '=' is
  // matched.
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

#ifndef _WIN32
// getopt_long's own reading, the behaviour the front end promises.
GnuCommandLine ReadByGetopt(const std::vector<Text>& parameters,
                            const std::vector<GnuOption>& table) {
  // argv[0] is the program name, so reading starts at index 1. words owns the strings that argv
  // points into and outlives the loop.
  std::vector<Text> words = {"hardclone"};
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (Text& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  // The leading '-' makes getopt_long return each operand in place as key 1, and ':' makes a
  // missing value return ':' rather than '?'.
  Text shortOptions = "-:";
  std::vector<option> longOptions;
  for (const GnuOption& o : table) {
    if (o.key < 256) shortOptions += Text(1, static_cast<char>(o.key)) + (o.argument ? ":" : "");
    if (o.name != nullptr) {
      longOptions.push_back({o.name, o.argument ? required_argument : no_argument, nullptr, o.key});
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});
  GnuCommandLine line;
  const int argc = static_cast<int>(words.size());
  // optind 0 makes glibc start its scan afresh for each line, and opterr 0 stops its own messages.
  optind = 0;
  opterr = 0;
  for (;;) {
    // at is the word about to be read, kept so that a refused long option can be reported as
    // written.
    const int at = optind == 0 ? 1 : optind;
    const int key =
        getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (key == -1) break;
    if (key == 1) {
      line.operands.push_back(optarg);
    } else if (key == '?' || key == ':') {
      const Text element = words[static_cast<size_t>(at)];
      line.refused =
          element.compare(0, 2, "--") == 0 ? element : "-" + Text(1, static_cast<char>(optopt));
      line.missingArgument = key == ':';
      return line;
    } else {
      line.options.emplace_back(key, optarg != nullptr ? Text(optarg) : Text());
    }
  }
  // Words left after "--" are operands.
  for (int i = optind; i < argc; ++i) line.operands.push_back(words[static_cast<size_t>(i)]);
  return line;
}

TEST(GnuOptionsTest, ReadsAsGetoptLongDoes) {
  // Every line of up to four words from these, against a table with a
  // long-only option, a short-only one, values and shared starts.
  const std::vector<GnuOption> table = {{"verbose", 'v', false}, {"version", 256, false},
                                        {"exclude", 'x', true},  {nullptr, 'q', false},
                                        {"ex", 257, false},      {"dry-run", 'n', false}};
  const std::vector<Text> words = {"-v",  "-vx",  "-xv",     "-qz",       "--ver",       "--verb",
                                   "--e", "--ex", "--exc=a", "--exclude", "--verbose=1", "--",
                                   "-",   "a",    "",        "-x",        "--dry",       "-?",
                                   "-:",  "--=",  "---"};
  std::vector<std::size_t> at;
  int compared = 0;
  // at holds one digit per position in base words.size(). It is advanced like an odometer, so
  // every sequence of each length from 0 to 4 is tried.
  for (std::size_t length = 0; length <= 4; ++length) {
    at.assign(length, 0);
    for (;;) {
      std::vector<Text> parameters;
      parameters.reserve(length);
      for (std::size_t i : at) parameters.push_back(words[i]);
      const GnuCommandLine ours = ReadGnuCommandLine(parameters, table);
      const GnuCommandLine theirs = ReadByGetopt(parameters, table);
      Text shown;
      for (const Text& p : parameters) shown += "[" + p + "]";
      ASSERT_EQ(ours.options, theirs.options) << shown;
      ASSERT_EQ(ours.operands, theirs.operands) << shown;
      ASSERT_EQ(ours.refused, theirs.refused) << shown;
      ASSERT_EQ(ours.missingArgument, theirs.missingArgument) << shown;
      ++compared;
      std::size_t i = 0;
      while (i < length && ++at[i] == words.size()) at[i++] = 0;
      if (i == length) break;
    }
  }
  // 21 words give 1 + 21 + 441 + 9261 + 194481 = 204205 sequences.
  EXPECT_GT(compared, 190000);
}
#endif

}  // namespace
}  // namespace hardclone
