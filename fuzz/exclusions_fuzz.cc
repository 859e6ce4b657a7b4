// The exclude patterns: a pattern read and written back reads the same; a
// list excludes an entry when one of its patterns does, whatever their
// order; what excludes a file excludes a folder of that name; and an
// entry's own name or path, written without wildcards, excludes it, anchored
// at its own depth only; and a pattern matched against only the folders it
// spans decides as it does against the whole path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "wildcard.h"

namespace hardclone {
namespace {

bool Same(const ExcludePattern& a, const ExcludePattern& b) {
  return a.body == b.body && a.anchored == b.anchored && a.folderOnly == b.folderOnly &&
         a.byPath == b.byPath;
}

void CheckReading(const PathRules& rules, const ExcludePattern& pattern) {
  FUZZ_CHECK(!pattern.body.empty());
  const Text d(1, Delimiter(rules));
  const Text written =
      (pattern.anchored ? d : Text()) + pattern.body + (pattern.folderOnly ? d : Text());
  ExcludePattern again;
  FUZZ_CHECK(ReadExcludePattern(rules, written, again) == PatternFault::none);
  FUZZ_CHECK(Same(again, pattern));
}

// One pattern read from text, when it is a pattern at all.
bool Read(const PathRules& rules, const Text& text, std::vector<ExcludePattern>& patterns) {
  ExcludePattern pattern;
  if (ReadExcludePattern(rules, text, pattern) != PatternFault::none) return false;
  patterns.assign(1, pattern);
  return true;
}

void CheckLiterals(const PathRules& rules, const Text& rel, const Text& name, bool folder) {
  const bool posix = rules.style == PathStyle::posix;
  if ((rel + name).find_first_of(posix ? "*?[\\" : "*?/") != Text::npos) return;
  std::vector<ExcludePattern> patterns;
  if (Read(rules, name, patterns)) {
    FUZZ_CHECK(IsExcluded(rules, patterns, name, rel, folder));
    FUZZ_CHECK(IsExcluded(rules, patterns, name, rel + "x" + Delimiter(rules), folder));
  }
  const Text anchored = Delimiter(rules) + rel + name;
  if (Read(rules, anchored, patterns)) {
    FUZZ_CHECK(IsExcluded(rules, patterns, name, rel, folder));
    FUZZ_CHECK(!IsExcluded(rules, patterns, name, "x" + (Delimiter(rules) + rel), folder));
  }
}

// The pattern against the whole path, from its start and (not anchored)
// from each of its folders on: what the scoped match must agree with.
bool MatchesWholePath(const PathRules& rules, const ExcludePattern& pattern, const Text& name,
                      const Text& rel, bool folder) {
  if (pattern.folderOnly && !folder) return false;
  if (!pattern.anchored && !pattern.byPath) return MatchesWildcard(rules, pattern.body, name);
  const Text path = rel + name;
  if (MatchesWildcard(rules, pattern.body, path)) return true;
  if (pattern.anchored) return false;
  for (std::size_t i = 0; i < rel.size(); ++i) {
    if (IsDelimiterAt(rules, path, i) && MatchesWildcard(rules, pattern.body, path.substr(i + 1))) {
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace hardclone

// The first byte picks the style and whether the entry is a folder; the rest
// is cut at NUL into the entry's path from the Source folder and the
// patterns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hardclone;
  if (size == 0) return 0;
  const PathRules rules =
      data[0] % 2 == 0 ? PathRules{PathStyle::posix, NoLeadBytes} : kWindowsUtf8;
  const bool folder = (data[0] & 2) != 0;
  std::vector<Text> texts = CutInput(data + 1, size - 1, '\0');
  const Text rel = DirectoryPart(rules, texts.front());
  const Text name = NamePart(rules, texts.front());
  // A folder path ends in its delimiter; a name is a whole name.
  if (name.empty() || (!rel.empty() && !EndsWithDelimiter(rules, rel))) return 0;

  std::vector<ExcludePattern> patterns;
  for (std::size_t i = 1; i < texts.size(); ++i) {
    ExcludePattern pattern;
    if (ReadExcludePattern(rules, texts[i], pattern) != PatternFault::none) continue;
    CheckReading(rules, pattern);
    patterns.push_back(pattern);
  }
  bool any = false;
  for (const ExcludePattern& pattern : patterns) {
    const bool excluded = IsExcluded(rules, {pattern}, name, rel, folder);
    FUZZ_CHECK(excluded == MatchesWholePath(rules, pattern, name, rel, folder));
    any = any || excluded;
  }
  FUZZ_CHECK(IsExcluded(rules, patterns, name, rel, folder) == any);
  std::reverse(patterns.begin(), patterns.end());
  FUZZ_CHECK(IsExcluded(rules, patterns, name, rel, folder) == any);
  if (IsExcluded(rules, patterns, name, rel, false)) {
    FUZZ_CHECK(IsExcluded(rules, patterns, name, rel, true));
  }
  CheckLiterals(rules, rel, name, folder);
  return 0;
}
