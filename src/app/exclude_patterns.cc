#include "exclude_patterns.h"

#include <algorithm>

namespace hardclone {

namespace {

// C:\x, C:/x, \\server\share\x: a full path, not a pattern from the Source.
bool IsFullPath(const PathRules& rules, const Text& pattern) {
  if (rules.style != PathStyle::windows) return false;
  const auto delimiter = [](char c) { return c == '\\' || c == '/'; };
  if (pattern.size() >= 3 && pattern[1] == ':' && delimiter(pattern[2])) return true;
  return pattern.size() >= 2 && delimiter(pattern[0]) && delimiter(pattern[1]);
}

// The full path as a pattern anchored at the Source folder; false when it
// does not lie inside it.
bool FromSource(FileSystem& files, const Text& sourceFolder, Text& pattern) {
  const PathRules rules = files.Rules();
  Text full = pattern;
  std::replace(full.begin(), full.end(), '/', Delimiter(rules));
  const Text folder = WithTrailingDelimiter(rules, sourceFolder);
  if (full.size() <= folder.size() ||
      files.ComparisonKey(full.substr(0, folder.size())) != files.ComparisonKey(folder)) {
    return false;
  }
  pattern = Delimiter(rules) + full.substr(folder.size());
  return true;
}

}  // namespace

bool CheckExcludes(const Platform& platform, const Operands& operands, std::vector<Text>& patterns,
                   PatternRefusal& refusal) {
  FileSystem& files = platform.files;
  const PathRules rules = files.Rules();
  for (Text& pattern : patterns) {
    const Text written = pattern;
    if (IsFullPath(rules, pattern)) {
      Source source;
      // The Windows tool takes one Source.
      if (operands.sources.size() != 1 ||
          ResolveSource(platform, operands.sources[0], source) != ExitCode::done) {
        continue;
      }
      if (!FromSource(files, source.dir, pattern)) {
        refusal.pattern = written;
        refusal.outsideSource = true;
        return false;
      }
    }
    ExcludePattern read;
    const PatternFault fault = ReadExcludePattern(rules, pattern, read);
    if (fault != PatternFault::none) {
      refusal.pattern = written;
      refusal.fault = fault;
      return false;
    }
  }
  return true;
}

}  // namespace hardclone
