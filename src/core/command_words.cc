#include "command_words.h"

namespace hardclone {

std::vector<Text> SplitCommandLine(const Text& commandLine) {
  std::vector<Text> parameters;
  Text current;
  bool quoted = false;
  bool first = true;
  auto finish = [&] {
    if (!current.empty()) {
      if (!first) parameters.push_back(current);
      first = false;
    }
    current.clear();
  };
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && static_cast<unsigned char>(c) <= 0x20) {
      finish();
    } else {
      current += c;
    }
  }
  finish();
  return parameters;
}

}  // namespace hardclone
