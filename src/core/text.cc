/*
 * Fills "%s"/"%d" slots, trims blanks and checks for wildcards, all byte by byte with no locale.
 */
#include "text.h"

namespace hardclone {

namespace {

template <typename Iterator>
Text FormatValues(const Text& pattern, Iterator next, Iterator end) {
  Text result;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A '%' at the end or before another letter is copied as it is; once values run out, later
    // slots stay literal: Format("%s-%s", {"a"}) => "a-%s".
    bool slot = pattern[i] == '%' && i + 1 < pattern.size() &&
                (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
    if (slot && next != end) {
      result += *next++;
      // Skips the slot's letter, so the inserted value is never scanned.
      ++i;
    } else {
      result += pattern[i];
    }
  }
  return result;
}

}  // namespace

Text Format(const Text& pattern, std::initializer_list<Text> values) {
  return FormatValues(pattern, values.begin(), values.end());
}

Text Format(const Text& pattern, const std::vector<Text>& values) {
  return FormatValues(pattern, values.begin(), values.end());
}

bool HasWildcard(const Text& text) { return text.find_first_of("?*") != Text::npos; }

Text TrimBlanks(const Text& text) {
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  size_t last = text.size();
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return text.substr(first, last - first);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace hardclone
