// Names of one Source folder that a Dest folder may not tell apart: those
// whose comparison keys are equal (Case.txt and case.txt on Windows, where
// the Source is a case-sensitive folder). The first keeps the Dest entry;
// a later one never replaces it, or every run would swap the two.
#ifndef HARDCLONE_CORE_CASE_TWINS_H
#define HARDCLONE_CORE_CASE_TWINS_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "system.h"

namespace hardclone {

class CaseTwins {
 public:
  // Another name of the folder's listing has the same key. The keys are
  // made on the first question, so a folder that never asks costs nothing;
  // the workers that share a wide folder's files may ask at once.
  bool HasTwin(FileSystem& files, const std::vector<DirEntry>& entries, std::string_view name);
  void Clear();

 private:
  std::mutex mutex_;
  bool built_ = false;
  std::unordered_map<Text, std::uint32_t> counts_;  // names by key
};

// Drops each folder whose key an earlier folder of the listing has: both
// would be walked into one Dest folder. Each dropped name is told first.
void DropFolderTwins(FileSystem& files, std::vector<DirEntry>& entries,
                     const std::function<void(std::string_view)>& dropped);

}  // namespace hardclone

#endif
