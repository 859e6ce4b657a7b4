/*
 * Works out a folder pair's mirror decisions from listings alone. Excluded Source entries are
 * dropped first. Dest names are then sorted into those of the other kind, removed before linking,
 * and those the Source lacks, removed after. The plan uses the Dest index with reused marks when
 * names compare byte for byte, and a map keyed by the file system's comparison key otherwise.
 */
#include "mirror.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "tree_linker.h"

namespace hardclone {

void DropExcluded(const Exclusions& exclusions, std::string_view rel,
                  std::vector<DirEntry>& entries) {
  // With no exclusions the listing is left untouched.
  if (exclusions.Empty()) return;
  FolderExclusions here = exclusions.In(rel);
  const auto excluded = [&](const DirEntry& e) {
    return here.Excludes(e.name, e.kind == EntryKind::folder);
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
                       std::vector<std::uint8_t>& seen, std::vector<std::uint32_t>* matches) {
  // The marks are 0 for unmatched, 1 for same kind and 2 for other kind.
  seen.assign(dest.size(), 0);
  if (matches != nullptr) matches->assign(source.size(), 0);
  MirrorPlan plan;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const DirEntry& entry = source[i];
    const DirEntry* found = destByName.Find(entry.name, i);
    if (found == nullptr) continue;
    const std::size_t at = static_cast<std::size_t>(found - dest.data());
    const bool same = found->kind == entry.kind;
    seen[at] = same ? 1 : 2;
    // The value is stored as position + 1 so that 0 means none: a match at Dest position 0 is
    // stored as 1.
    if (same && matches != nullptr) (*matches)[i] = static_cast<std::uint32_t>(at + 1);
  }
  FolderExclusions here = exclusions.In(rel);
  for (std::size_t i = 0; i < dest.size(); ++i) {
    // Same-kind matches stay and are linked over.
    if (seen[i] == 1) continue;
    const DirEntry& entry = dest[i];
    if (!exclusions.Empty() && here.Excludes(entry.name, entry.kind == EntryKind::folder)) continue;
    // Names that are neither excluded nor temporary are planned: unmatched (0) go to after, and
    // other-kind matches (2) go to before.
    if (TemporaryNameOwner(tempPrefix, entry.name) != 0) continue;
    (seen[i] == 0 ? plan.after : plan.before).emplace_back(entry.name);
  }
  return plan;
}

}  // namespace

MirrorPlan PlanMirror(FileSystem& files, const Exclusions& exclusions, std::string_view rel,
                      const std::vector<DirEntry>& source, const std::vector<DirEntry>& dest,
                      const Text& tempPrefix, const NameIndex* destByName,
                      std::vector<std::uint8_t>* seen, std::vector<std::uint32_t>* matches) {
  // Cleared first, so the map path leaves it empty.
  if (matches != nullptr) matches->clear();
  // The index finds names byte for byte, so it is used only under POSIX rules. Other styles need
  // ComparisonKey on both sides.
  if (destByName != nullptr && seen != nullptr && files.Rules().style == PathStyle::posix) {
    return PlanByIndex(exclusions, rel, source, dest, *destByName, tempPrefix, *seen, matches);
  }
  std::unordered_map<Text, EntryKind> kinds;
  kinds.reserve(source.size());
  for (const DirEntry& entry : source) {
    // When two Source names share a key, emplace keeps the first one's kind.
    kinds.emplace(files.ComparisonKey(Text(entry.name)), entry.kind);
  }
  MirrorPlan plan;
  FolderExclusions here = exclusions.In(rel);
  for (const DirEntry& entry : dest) {
    const Text name(entry.name);
    if (here.Excludes(name, entry.kind == EntryKind::folder)) continue;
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
