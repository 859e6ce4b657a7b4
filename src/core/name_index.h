// A folder's listing looked up by name: one flat table of positions with
// open addressing, so a folder of 200,000 names costs no allocation per
// name and few cache misses per look-up. The table is made only when a
// look-up needs it: a Dest folder a run made lists its names in the order
// of its Source folder's listing, or the reverse, so a name asked with its
// place in the Source listing is mostly found there, hashing nothing. A
// folder of a few names is looked through in order instead.
#ifndef HARDCLONE_CORE_NAME_INDEX_H
#define HARDCLONE_CORE_NAME_INDEX_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "system.h"

namespace hardclone {

class NameIndex {
 public:
  NameIndex() = default;
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // Indexes the listing, which must outlive the index and keep its entries.
  void Build(const Listing& listing);
  // The entry of that name; null when there is none (or it was dropped).
  // Threads may look up at once.
  const DirEntry* Find(std::string_view name) const;
  // The same for the name at place `near` of another folder's listing, where
  // it is looked for first (and at the same place from the end).
  const DirEntry* Find(std::string_view name, std::size_t near) const;
  // The name no longer counts as listed; while no other thread looks up.
  void Drop(std::string_view name);
  void Drop(const DirEntry& entry);
  bool Dropped(const DirEntry& entry) const;
  // The id of an entry the index found.
  FileId IdOf(const DirEntry& entry) const { return listing_->IdOf(entry); }
  std::uint64_t Volume() const { return listing_->volume; }

 private:
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::size_t kFew = 8;  // up to this many names, no table
  bool DroppedAt(std::size_t place) const { return !dropped_.empty() && dropped_[place] != 0; }
  void MakeTable() const;
  std::size_t PlaceOf(std::string_view name) const;  // the entry's place, or the count

  const Listing* listing_ = nullptr;
  std::vector<std::uint8_t> dropped_;  // empty until a name is dropped
  // The table, made once by whichever look-up first needs it.
  mutable std::vector<std::uint32_t> slots_;  // entry position + 1, or kEmpty
  mutable std::atomic<bool> made_{false};
  mutable std::mutex making_;
  // Where names were last found by place: counted from the end, and moved
  // by how much. Only hints: threads may overwrite each other's.
  mutable std::atomic<bool> reversed_{false};
  mutable std::atomic<std::ptrdiff_t> shift_{0};
};

}  // namespace hardclone

#endif
