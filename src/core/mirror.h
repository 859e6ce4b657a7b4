// What a walk takes from a Source folder and what a mirror takes away from
// its Dest folder: plain decisions over listings, so the walk's workers
// only act on them.
#ifndef HARDCLONE_CORE_MIRROR_H
#define HARDCLONE_CORE_MIRROR_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "exclusions.h"
#include "name_index.h"
#include "system.h"
#include "wildcard.h"

namespace hardclone {

// Drops the excluded entries of a Source folder's listing.
void DropExcluded(const Exclusions& exclusions, std::string_view rel,
                  std::vector<DirEntry>& entries);

struct MirrorPlan {
  std::vector<Text> before;  // Dest names of the other kind: removed before linking
  std::vector<Text> after;   // Dest names the Source lacks: removed once linking is done
};

// Compares a Source folder's listing (excluded names already dropped) with
// its Dest folder's. Excluded Dest names, and the tool's own temporary
// names, are never planned for removal. A Dest symbolic link counts as a
// file, so a link where the Source has a folder is removed, never entered.
// destByName: the index of `dest`, with `seen` memory to reuse; where names
// are compared as they are (POSIX) the plan then allocates nothing per name,
// and fills `matches` (when given) with what the index gives each Source
// name once the `before` names are dropped from it: the position + 1 of the
// Dest entry of its kind, 0 for none. Elsewhere `matches` is left empty.
MirrorPlan PlanMirror(FileSystem& files, const Exclusions& exclusions, std::string_view rel,
                      const std::vector<DirEntry>& source, const std::vector<DirEntry>& dest,
                      const Text& tempPrefix, const NameIndex* destByName = nullptr,
                      std::vector<std::uint8_t>* seen = nullptr,
                      std::vector<std::uint32_t>* matches = nullptr);

}  // namespace hardclone

#endif
