// The exclude patterns: a list excludes an entry when one of its patterns
// does, whatever their order, and an entry's own name or relative path,
// written without wildcards, excludes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "wildcard.h"

// The first byte picks the style; the rest is cut at NUL into a relative
// path and the patterns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  if (size == 0) return 0;
  const PathRules rules =
      data[0] % 2 == 0 ? PathRules{PathStyle::posix, NoLeadBytes} : kWindowsUtf8;
  std::vector<Text> patterns = CutInput(data + 1, size - 1, '\0');
  const Text rel = patterns.front();
  patterns.erase(patterns.begin());
  const Text name = NamePart(rules, rel);

  bool any = false;
  for (const Text& pattern : patterns) any = any || IsExcluded(rules, {pattern}, name, rel);
  FUZZ_CHECK(IsExcluded(rules, patterns, name, rel) == any);
  std::reverse(patterns.begin(), patterns.end());
  FUZZ_CHECK(IsExcluded(rules, patterns, name, rel) == any);

  // The entry's own name, and its own path where it has a folder, as
  // patterns without wildcards exclude it.
  const bool posix = rules.style == PathStyle::posix;
  if (rel.find_first_of(posix ? "*?[\\" : "*?") == Text::npos && !name.empty()) {
    FUZZ_CHECK(IsExcluded(rules, {name}, name, rel));
    if (rel.find(Delimiter(rules)) != Text::npos) FUZZ_CHECK(IsExcluded(rules, {rel}, name, rel));
  }
  return 0;
}
