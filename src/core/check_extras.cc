#include "check_extras.h"

#include <memory>
#include <utility>

#include "tree_linker.h"

namespace hardclone {

namespace {

// A folder below the extra one, with its listing: read once and kept, so
// the folder is leased only while it is listed and may be parked while
// the folders below it are looked into.
struct Level {
  Folder folder;
  Text trail;  // its path, for its opening and its failures
  Text rel;    // its path from the Dest root, with the delimiter
  Listing listing;
  std::size_t next = 0;
  bool whole = true;  // nothing below it is excluded, as far as seen
  std::vector<Text> paths;
};

// Opens and lists the folder `name` of `parent`; false when it cannot be
// looked into.
bool Enter(FileSystem& files, Folder& parent, std::string_view parentRel, std::string_view name,
           Level& level) {
  level.folder.parent = &parent;
  level.folder.name.assign(name.data(), name.size());
  level.folder.existed = true;
  level.folder.openOnly = true;  // looked at, never made
  PlaceOnTrail(level.trail, false, parent, level.folder, Delimiter(files.Rules()));
  level.rel.assign(parentRel.data(), parentRel.size());
  level.rel += level.folder.name;
  level.rel += Delimiter(files.Rules());
  FolderLease lease;
  if (files.OpenDest(level.folder, lease).Failed()) return false;
  return !files.List(level.folder, Text(), level.listing).Failed();
}

}  // namespace

std::vector<Text> ExtraPaths(FileSystem& files, const Exclusions& exclusions, Folder& dest,
                             std::string_view rel, std::string_view name, const Text& tempPrefix) {
  std::vector<std::unique_ptr<Level>> levels;
  levels.push_back(std::make_unique<Level>());
  // A folder that cannot be looked into lists nothing: it counts whole.
  if (!Enter(files, dest, rel, name, *levels.back())) levels.back()->listing.Clear();
  // Only the deepest level asks; its patterns are made when it is entered.
  FolderExclusions here = exclusions.In(levels.back()->rel);
  for (;;) {
    Level& level = *levels.back();
    if (level.next < level.listing.entries.size()) {
      const DirEntry& entry = level.listing.entries[level.next++];
      const bool folder = entry.kind == EntryKind::folder;
      if (here.Excludes(entry.name, folder)) {
        level.whole = false;
        continue;
      }
      if (TemporaryNameOwner(tempPrefix, entry.name) != 0) continue;
      if (!folder) {
        level.paths.push_back(level.rel);
        level.paths.back().append(entry.name.data(), entry.name.size());
        continue;
      }
      levels.push_back(std::make_unique<Level>());
      Level& below = *levels.back();
      if (Enter(files, level.folder, level.rel, entry.name, below)) {
        here = exclusions.In(below.rel);
      } else {
        below.listing.Clear();
      }
      continue;
    }
    std::vector<Text> paths;
    if (level.whole) {
      paths.push_back(level.rel);
    } else {
      paths = std::move(level.paths);
    }
    const bool whole = level.whole;
    files.Close(level.folder);
    levels.pop_back();
    if (levels.empty()) return paths;
    Level& up = *levels.back();
    up.whole = up.whole && whole;
    for (Text& path : paths) up.paths.push_back(std::move(path));
    here = exclusions.In(up.rel);
  }
}

}  // namespace hardclone
