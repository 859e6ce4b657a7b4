#include "wildcard.h"

namespace hardclone {

namespace {

// Bytes of the character that starts at i: a UTF-8 sequence, or one byte.
std::size_t CharLength(const Text& text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// [set] at pattern[p] (just after '['); the character of text at t. Sets
// hold single bytes and ranges of them. Sets end at the next ']' after
// the first character; an unclosed '[' is an ordinary character.
bool MatchSet(const Text& pattern, std::size_t& p, const Text& text, std::size_t t, bool& valid) {
  std::size_t at = p;
  bool negate = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
  if (negate) ++at;
  const std::size_t first = at;
  bool found = false;
  const unsigned char c = static_cast<unsigned char>(text[t]);
  while (at < pattern.size() && (pattern[at] != ']' || at == first)) {
    unsigned char low = static_cast<unsigned char>(pattern[at]);
    unsigned char high = low;
    if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
      high = static_cast<unsigned char>(pattern[at + 2]);
      at += 2;
    }
    if (c >= low && c <= high) found = true;
    ++at;
  }
  valid = at < pattern.size();
  if (!valid) return false;
  p = at + 1;
  return found != negate;
}

bool Match(const PathRules& rules, const Text& pattern, std::size_t p, const Text& text,
           std::size_t t) {
  const char delimiter = Delimiter(rules);
  const bool posix = rules.style == PathStyle::posix;
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      for (std::size_t at = t;; at += CharLength(text, at)) {
        if (Match(rules, pattern, p, text, at)) return true;
        if (at >= text.size() || text[at] == delimiter) return false;
      }
    }
    if (t >= text.size()) return false;
    if (c == '?') {
      if (text[t] == delimiter) return false;
      t += CharLength(text, t);
      ++p;
      continue;
    }
    if (posix && c == '[') {
      std::size_t after = p + 1;
      bool valid = true;
      const bool matched = text[t] != delimiter && MatchSet(pattern, after, text, t, valid);
      if (valid) {
        if (!matched) return false;
        p = after;
        t += 1;
        continue;
      }
    }
    if (posix && c == '\\' && p + 1 < pattern.size()) ++p;
    if (pattern[p] != text[t]) return false;
    ++p;
    ++t;
  }
  return t == text.size();
}

}  // namespace

bool MatchesWildcard(const PathRules& rules, const Text& pattern, const Text& text) {
  return Match(rules, pattern, 0, text, 0);
}

bool IsExcluded(const PathRules& rules, const std::vector<Text>& patterns, const Text& name,
                const Text& rel) {
  for (const Text& pattern : patterns) {
    const bool byPath = pattern.find(Delimiter(rules)) != Text::npos;
    if (MatchesWildcard(rules, pattern, byPath ? rel : name)) return true;
  }
  return false;
}

}  // namespace hardclone
