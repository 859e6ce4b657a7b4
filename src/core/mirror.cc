#include "mirror.h"

#include <algorithm>
#include <unordered_map>

#include "tree_linker.h"

namespace hardclone {

Exclusions::Exclusions(FileSystem& fileSystem, const std::vector<Text>& patterns)
    : files_(fileSystem) {
  for (const Text& text : patterns) {
    ExcludePattern pattern;
    // The front end refused every pattern that could never match.
    if (ReadExcludePattern(files_.Rules(), text, pattern) != PatternFault::none) continue;
    pattern.body = files_.ComparisonKey(pattern.body);
    patterns_.push_back(pattern);
  }
}

bool Exclusions::Excludes(const Text& rel, const Text& name, bool folder) const {
  if (patterns_.empty()) return false;
  return IsExcluded(files_.Rules(), patterns_, files_.ComparisonKey(name),
                    files_.ComparisonKey(rel), folder);
}

void DropExcluded(const Exclusions& exclusions, const Text& rel, std::vector<DirEntry>& entries) {
  if (exclusions.Empty()) return;
  const auto excluded = [&](const DirEntry& e) {
    return exclusions.Excludes(rel, Text(e.name), e.kind == EntryKind::folder);
  };
  entries.erase(std::remove_if(entries.begin(), entries.end(), excluded), entries.end());
}

MirrorPlan PlanMirror(FileSystem& files, const Exclusions& exclusions, const Text& rel,
                      const std::vector<DirEntry>& source, const std::vector<DirEntry>& dest,
                      const Text& tempPrefix) {
  std::unordered_map<Text, EntryKind> kinds;
  kinds.reserve(source.size());
  for (const DirEntry& entry : source) {
    kinds.emplace(files.ComparisonKey(Text(entry.name)), entry.kind);
  }
  MirrorPlan plan;
  for (const DirEntry& entry : dest) {
    const Text name(entry.name);
    if (exclusions.Excludes(rel, name, entry.kind == EntryKind::folder)) continue;
    if (TemporaryNameOwner(tempPrefix, name) != 0) continue;
    auto it = kinds.find(files.ComparisonKey(name));
    if (it == kinds.end()) {
      plan.after.push_back(name);
    } else if (it->second != entry.kind) {
      plan.before.push_back(name);
    }
  }
  return plan;
}

}  // namespace hardclone
