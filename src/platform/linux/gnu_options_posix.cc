#include "gnu_options.h"

#include <getopt.h>

namespace hardclone {

namespace {

// The long options that `written` ("--name" or "--name=value") is the start
// of; none when it names one exactly or only one.
std::vector<Text> Candidates(const Text& written, const std::vector<GnuOption>& table) {
  const Text name = written.substr(2, written.find('=') - 2);
  std::vector<Text> found;
  for (const GnuOption& o : table) {
    if (o.name == nullptr) continue;
    if (name == o.name) return {};
    if (Text(o.name).compare(0, name.size(), name) == 0) found.push_back(Text("--") + o.name);
  }
  if (found.size() < 2) found.clear();
  return found;
}

}  // namespace

GnuCommandLine ReadGnuCommandLine(const std::vector<Text>& parameters,
                                  const std::vector<GnuOption>& table) {
  // getopt_long wants a writable argv that starts with the program's name.
  std::vector<Text> words;
  words.reserve(parameters.size() + 1);
  words.push_back("hardclone");
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  for (Text& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  // "-": operands come back in place (as key 1), so the element being read
  // is always argv[optind] before the call; ":": a missing value is ':'.
  Text shortOptions = "-:";
  std::vector<option> longOptions;
  for (const GnuOption& o : table) {
    if (o.key < 256) {
      shortOptions += static_cast<char>(o.key);
      if (o.argument) shortOptions += ':';
    }
    if (o.name != nullptr) {
      longOptions.push_back({o.name, o.argument ? required_argument : no_argument, nullptr, o.key});
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  GnuCommandLine line;
  const int argc = static_cast<int>(words.size());
  optind = 0;  // glibc: start afresh, also on a second reading
  opterr = 0;  // the tool words its own messages
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    const int key = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(),
                                nullptr);
    if (key == -1) break;
    if (key == 1) {
      line.operands.push_back(optarg);
    } else if (key == '?' || key == ':') {
      const Text element = at < argc ? words[static_cast<size_t>(at)] : Text();
      if (element.compare(0, 2, "--") == 0) {
        line.refused = element;
        line.candidates = Candidates(element, table);
      } else {
        line.refused = Text("-") + static_cast<char>(optopt);
      }
      line.missingArgument = key == ':';
      return line;
    } else {
      line.options.emplace_back(key, optarg != nullptr ? Text(optarg) : Text());
    }
  }
  for (int i = optind; i < argc; ++i) line.operands.push_back(words[static_cast<size_t>(i)]);
  return line;
}

}  // namespace hardclone
