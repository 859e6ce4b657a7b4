// The excluded names of a run, asked for each entry of each folder the
// walks take, and for each Dest entry the mirror would remove.
#ifndef HARDCLONE_CORE_EXCLUSIONS_H
#define HARDCLONE_CORE_EXCLUSIONS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "system.h"
#include "wildcard.h"

namespace hardclone {

class FolderExclusions;

// The excluded patterns, and how names are compared (the file system's
// comparison keys: upper-cased on Windows, the names themselves on POSIX).
class Exclusions {
 public:
  Exclusions(FileSystem& fileSystem, const std::vector<Text>& patterns);

  bool Empty() const { return patterns_.empty(); }
  // The patterns for the entries of one folder. rel: the folder's path from
  // the Source root, "" or with its delimiter. Only the end of rel that a
  // pattern spans is read, except by patterns that span any depth: those
  // go on from the states of the folders above, which each worker keeps for
  // the last folder it asked about.
  FolderExclusions In(std::string_view rel) const;

 private:
  friend class FolderExclusions;

  FileSystem& files_;
  std::vector<ExcludePattern> patterns_;  // bodies as comparison keys
  std::vector<DeepPattern> deep_;         // the patterns that span any depth
  std::size_t deepWords_ = 0;             // the words of all their states
  std::uint64_t serial_;                  // tells one run's exclusions from another's
};

class FolderExclusions {
 public:
  // folder: the entry is a folder (a trailing delimiter matches only those).
  bool Excludes(std::string_view name, bool folder);

 private:
  friend class Exclusions;

  const Exclusions* exclusions_ = nullptr;
  std::string_view rel_;
  std::vector<std::uint64_t> states_;  // of each deep pattern, after rel
  std::vector<std::uint64_t> scratch_;
};

}  // namespace hardclone

#endif
