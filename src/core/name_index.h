// A folder's listing looked up by name: one flat table of positions with
// open addressing, so a folder of 200,000 names costs no allocation per
// name and few cache misses per look-up. A folder of a few names is looked
// through in order instead: no table to fill, no name hashed.
#ifndef HARDCLONE_CORE_NAME_INDEX_H
#define HARDCLONE_CORE_NAME_INDEX_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "system.h"

namespace hardclone {

class NameIndex {
 public:
  // Indexes the listing, which must outlive the index and keep its entries.
  void Build(const Listing& listing);
  // The entry of that name; null when there is none (or it was dropped).
  const DirEntry* Find(std::string_view name) const;
  // The name no longer counts as listed.
  void Drop(std::string_view name);
  // The id of an entry the index found.
  FileId IdOf(const DirEntry& entry) const { return listing_->IdOf(entry); }
  std::uint64_t Volume() const { return listing_->volume; }

 private:
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kDropped = 0xFFFFFFFFu;
  static constexpr std::size_t kFew = 8;             // up to this many names, no table
  std::size_t SlotOf(std::string_view name) const;   // where the name is, or size() when absent
  std::size_t PlaceOf(std::string_view name) const;  // a few names: the entry's place, or kFew

  const Listing* listing_ = nullptr;
  bool few_ = false;
  std::size_t fewCount_ = 0;          // with few names: how many were indexed
  std::uint32_t droppedFew_ = 0;      // and a bit for each one dropped
  std::vector<std::uint32_t> slots_;  // entry position + 1, kEmpty or kDropped
};

}  // namespace hardclone

#endif
