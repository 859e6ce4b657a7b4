#include "gnu_options.h"

#include <cstddef>

namespace hardclone {

namespace {

bool StartsWith(const Text& text, const Text& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The option that a long name as written stands for: itself, or the only
// option it is the start of. Starts of several options that all read alike
// (same key, same value rule) stand for the first, as getopt_long has it.
// nullptr with `candidates` filled when it is ambiguous.
const GnuOption* FindLong(const Text& name, const std::vector<GnuOption>& table,
                          std::vector<Text>& candidates) {
  const GnuOption* found = nullptr;
  bool ambiguous = false;
  for (const GnuOption& o : table) {
    if (o.name == nullptr) continue;
    if (name == o.name) {
      candidates.clear();
      return &o;
    }
    if (!StartsWith(o.name, name)) continue;
    candidates.push_back(Text("--") + o.name);
    if (found == nullptr) {
      found = &o;
    } else if (found->key != o.key || found->argument != o.argument) {
      ambiguous = true;
    }
  }
  if (!ambiguous) {
    candidates.clear();
    return found;
  }
  return nullptr;
}

const GnuOption* FindShort(char letter, const std::vector<GnuOption>& table) {
  if (letter == ':' || letter == '-') return nullptr;
  for (const GnuOption& o : table) {
    if (o.key < 256 && o.key == static_cast<unsigned char>(letter)) return &o;
  }
  return nullptr;
}

// The line as read so far, stopped at `written`.
GnuCommandLine& Refuse(GnuCommandLine& line, const Text& written, bool missing) {
  line.refused = written;
  line.missingArgument = missing;
  return line;
}

}  // namespace

GnuCommandLine ReadGnuCommandLine(const std::vector<Text>& parameters,
                                  const std::vector<GnuOption>& table) {
  GnuCommandLine line;
  const std::size_t count = parameters.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Text& word = parameters[i];
    if (word == "--") {
      line.operands.insert(line.operands.end(), parameters.begin() + static_cast<long>(i) + 1,
                           parameters.end());
      return line;
    }
    if (word.size() < 2 || word[0] != '-') {
      line.operands.push_back(word);  // "-" alone is an operand too
      continue;
    }
    if (word[1] == '-') {
      const std::size_t equals = word.find('=');
      const Text name = word.substr(2, equals == Text::npos ? Text::npos : equals - 2);
      const GnuOption* option = FindLong(name, table, line.candidates);
      if (option == nullptr) return Refuse(line, word, false);
      if (!option->argument) {
        if (equals != Text::npos) return Refuse(line, word, false);
        line.options.emplace_back(option->key, Text());
      } else if (equals != Text::npos) {
        line.options.emplace_back(option->key, word.substr(equals + 1));
      } else if (i + 1 < count) {
        line.options.emplace_back(option->key, parameters[++i]);
      } else {
        return Refuse(line, word, true);
      }
      continue;
    }
    // A cluster of short letters; one that takes a value takes the rest of
    // the word, or the next parameter.
    for (std::size_t at = 1; at < word.size(); ++at) {
      const GnuOption* option = FindShort(word[at], table);
      const Text written = Text("-") + word[at];
      if (option == nullptr) return Refuse(line, written, false);
      if (!option->argument) {
        line.options.emplace_back(option->key, Text());
        continue;
      }
      if (at + 1 < word.size()) {
        line.options.emplace_back(option->key, word.substr(at + 1));
      } else if (i + 1 < count) {
        line.options.emplace_back(option->key, parameters[++i]);
      } else {
        return Refuse(line, written, true);
      }
      break;
    }
  }
  return line;
}

}  // namespace hardclone
