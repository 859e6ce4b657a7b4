#include "mirror.h"

#include <algorithm>
#include <cstdint>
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

bool Exclusions::Excludes(std::string_view rel, std::string_view name, bool folder) const {
  if (patterns_.empty()) return false;
  const PathRules& rules = files_.Rules();
  const Text key = files_.ComparisonKey(Text(name));
  for (const ExcludePattern& pattern : patterns_) {
    std::string_view scope;
    if (!ExcludeScope(rules, pattern, rel, scope)) continue;
    const Text scopeKey = scope.empty() ? Text() : files_.ComparisonKey(Text(scope));
    if (ExcludeMatches(rules, pattern, key, scopeKey, folder)) return true;
  }
  return false;
}

void DropExcluded(const Exclusions& exclusions, std::string_view rel,
                  std::vector<DirEntry>& entries) {
  if (exclusions.Empty()) return;
  const auto excluded = [&](const DirEntry& e) {
    return exclusions.Excludes(rel, e.name, e.kind == EntryKind::folder);
  };
  entries.erase(std::remove_if(entries.begin(), entries.end(), excluded), entries.end());
}

namespace {

// Where names are compared byte for byte, each Source name is looked up in
// the Dest listing's own index and the Dest entries it finds are marked in
// `seen`, whose memory the caller keeps: nothing is allocated per name.
MirrorPlan PlanByIndex(const Exclusions& exclusions, std::string_view rel,
                       const std::vector<DirEntry>& source, const std::vector<DirEntry>& dest,
                       const NameIndex& destByName, const Text& tempPrefix,
                       std::vector<std::uint8_t>& seen) {
  seen.assign(dest.size(), 0);
  MirrorPlan plan;
  for (const DirEntry& entry : source) {
    const DirEntry* found = destByName.Find(entry.name);
    if (found == nullptr) continue;
    const std::size_t at = static_cast<std::size_t>(found - dest.data());
    seen[at] = found->kind == entry.kind ? 1 : 2;
  }
  for (std::size_t i = 0; i < dest.size(); ++i) {
    if (seen[i] == 1) continue;
    const DirEntry& entry = dest[i];
    if (!exclusions.Empty() &&
        exclusions.Excludes(rel, entry.name, entry.kind == EntryKind::folder)) {
      continue;
    }
    if (TemporaryNameOwner(tempPrefix, entry.name) != 0) continue;
    (seen[i] == 0 ? plan.after : plan.before).emplace_back(entry.name);
  }
  return plan;
}

}  // namespace

MirrorPlan PlanMirror(FileSystem& files, const Exclusions& exclusions, std::string_view rel,
                      const std::vector<DirEntry>& source, const std::vector<DirEntry>& dest,
                      const Text& tempPrefix, const NameIndex* destByName,
                      std::vector<std::uint8_t>* seen) {
  if (destByName != nullptr && seen != nullptr && files.Rules().style == PathStyle::posix) {
    return PlanByIndex(exclusions, rel, source, dest, *destByName, tempPrefix, *seen);
  }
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
