#include "name_index.h"

#include <cstring>
#include <string_view>

namespace hardclone {

namespace {

// Eight bytes at a time with a multiply and a shift each: names are short,
// and this is where a re-run spends its time between system calls.
std::size_t HashOf(std::string_view name) {
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
  const char* at = name.data();
  std::size_t left = name.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  // The last bytes: the name's last eight, read as one word where the name
  // is that long (overlapping the words above), byte by byte otherwise.
  std::uint64_t tail = 0;
  if (name.size() >= 8) {
    std::memcpy(&tail, name.data() + name.size() - 8, 8);
  } else {
    for (std::size_t i = 0; i < left; ++i) {
      tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    }
  }
  hash = (hash ^ tail) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

}  // namespace

void NameIndex::Build(const Listing& listing) {
  listing_ = &listing;
  const std::vector<DirEntry>& entries = listing.entries;
  few_ = entries.size() <= kFew;
  fewCount_ = entries.size();
  droppedFew_ = 0;
  if (few_) return;
  // A power of two at least twice the names: probes stay short.
  std::size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  slots_.assign(size, kEmpty);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t at = HashOf(entries[i].name) & mask;
    while (slots_[at] != kEmpty) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
}

std::size_t NameIndex::SlotOf(std::string_view name) const {
  if (slots_.empty()) return slots_.size();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = HashOf(name) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == kEmpty) return slots_.size();
    if (slot != kDropped && listing_->entries[slot - 1].name == name) return at;
  }
}

std::size_t NameIndex::PlaceOf(std::string_view name) const {
  const std::vector<DirEntry>& entries = listing_->entries;
  for (std::size_t i = 0; i < fewCount_; ++i) {
    if ((droppedFew_ >> i & 1u) == 0 && entries[i].name == name) return i;
  }
  return kFew;
}

const DirEntry* NameIndex::Find(std::string_view name) const {
  if (few_) {
    const std::size_t place = PlaceOf(name);
    return place == kFew ? nullptr : &listing_->entries[place];
  }
  const std::size_t at = SlotOf(name);
  return at == slots_.size() ? nullptr : &listing_->entries[slots_[at] - 1];
}

void NameIndex::Drop(std::string_view name) {
  if (few_) {
    const std::size_t place = PlaceOf(name);
    if (place != kFew) droppedFew_ |= 1u << place;
    return;
  }
  const std::size_t at = SlotOf(name);
  if (at != slots_.size()) slots_[at] = kDropped;
}

}  // namespace hardclone
