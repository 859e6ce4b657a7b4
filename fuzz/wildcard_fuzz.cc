// The wildcard matcher in each style: a pattern that spells a text
// literally matches that text and no other, and '*' at either end of a
// matching pattern keeps it matching.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "wildcard.h"

namespace hardclone {
namespace {

// The POSIX pattern that matches text as it stands.
Text Escaped(const Text& text) {
  Text pattern;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

bool HasWildcardOrEscape(const PathRules& rules, const Text& pattern) {
  const bool posix = rules.style == PathStyle::posix;
  return pattern.find_first_of(posix ? "*?[\\" : "*?") != Text::npos;
}

void CheckLiteral(const PathRules& rules, const Text& pattern, const Text& text) {
  if (rules.style == PathStyle::posix) {
    FUZZ_CHECK(MatchesWildcard(rules, Escaped(text), text));
    FUZZ_CHECK(MatchesWildcard(rules, Escaped(pattern), text) == (pattern == text));
  }
  if (!HasWildcardOrEscape(rules, pattern)) {
    FUZZ_CHECK(MatchesWildcard(rules, pattern, text) == (pattern == text));
  }
}

void CheckStars(const PathRules& rules, const Text& pattern, const Text& text) {
  const bool crossesDelimiter = text.find(Delimiter(rules)) != Text::npos;
  FUZZ_CHECK(MatchesWildcard(rules, "*", text) == !crossesDelimiter);
  if (!MatchesWildcard(rules, pattern, text)) return;
  FUZZ_CHECK(MatchesWildcard(rules, "*" + pattern, text));
  // A POSIX pattern that ends in '\' would take the star as it stands.
  if (rules.style == PathStyle::windows || pattern.empty() || pattern.back() != '\\') {
    FUZZ_CHECK(MatchesWildcard(rules, pattern + "*", text));
  }
}

}  // namespace
}  // namespace hardclone

// The first byte picks the style; the rest is cut at NUL into a pattern and
// a text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  if (size == 0) return 0;
  const PathRules rules =
      data[0] % 2 == 0 ? PathRules{PathStyle::posix, NoLeadBytes} : kWindowsUtf8;
  std::vector<Text> texts = CutInput(data + 1, size - 1, '\0');
  texts.resize(2);
  CheckLiteral(rules, texts[0], texts[1]);
  CheckStars(rules, texts[0], texts[1]);
  return 0;
}
