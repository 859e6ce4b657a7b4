/*
 * Cuts a command line into parameters one character at a time; finish closes each word at unquoted
 * whitespace and at the end, skipping the first word (the program) and empty ones.
 */
#include "command_words.h"

namespace hardclone {

std::vector<Text> SplitCommandLine(const Text& commandLine, bool* droppedEmpty) {
  std::vector<Text> parameters;
  Text current;
  bool quoted = false;
  bool first = true;
  bool quotes = false;  // the word under way has a quote, so it was written
  if (droppedEmpty != nullptr) *droppedEmpty = false;
  auto finish = [&] {
    if (!current.empty()) {
      if (!first) parameters.push_back(current);
      first = false;
    } else if (quotes && !first && droppedEmpty != nullptr) {
      *droppedEmpty = true;
    }
    current.clear();
    quotes = false;
  };
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      quotes = true;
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
