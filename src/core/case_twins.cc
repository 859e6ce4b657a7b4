#include "case_twins.h"

#include <algorithm>
#include <unordered_set>

namespace hardclone {

bool CaseTwins::HasTwin(FileSystem& files, const std::vector<DirEntry>& entries,
                        std::string_view name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!built_) {
    counts_.reserve(entries.size());
    for (const DirEntry& entry : entries) ++counts_[files.ComparisonKey(Text(entry.name))];
    built_ = true;
  }
  auto it = counts_.find(files.ComparisonKey(Text(name)));
  return it != counts_.end() && it->second > 1;
}

void CaseTwins::Clear() {
  built_ = false;
  counts_.clear();
}

void DropFolderTwins(FileSystem& files, std::vector<DirEntry>& entries,
                     const std::function<void(std::string_view)>& dropped) {
  // Where names are compared as they are (POSIX), a listing holds each key
  // once: nothing to look for, and no key to make per folder.
  if (files.Rules().style == PathStyle::posix) return;
  std::unordered_set<Text> keys;
  const auto twin = [&](const DirEntry& entry) {
    if (entry.kind != EntryKind::folder) return false;
    if (keys.insert(files.ComparisonKey(Text(entry.name))).second) return false;
    dropped(entry.name);
    return true;
  };
  entries.erase(std::remove_if(entries.begin(), entries.end(), twin), entries.end());
}

}  // namespace hardclone
