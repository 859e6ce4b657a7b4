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
  dropped_.clear();
  made_.store(false, std::memory_order_relaxed);
  shift_.store(0, std::memory_order_relaxed);
}

void NameIndex::MakeTable() const {
  if (made_.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(making_);
  if (made_.load(std::memory_order_relaxed)) return;
  const std::vector<DirEntry>& entries = listing_->entries;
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
  made_.store(true, std::memory_order_release);
}

std::size_t NameIndex::PlaceOf(std::string_view name) const {
  if (listing_ == nullptr) return 0;
  const std::vector<DirEntry>& entries = listing_->entries;
  if (entries.size() <= kFew) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].name == name) return i;
    }
    return entries.size();
  }
  MakeTable();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = HashOf(name) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == kEmpty) return entries.size();
    if (entries[slot - 1].name == name) return slot - 1;
  }
}

const DirEntry* NameIndex::Find(std::string_view name) const {
  const std::size_t place = PlaceOf(name);
  if (listing_ == nullptr || place == listing_->entries.size() || DroppedAt(place)) return nullptr;
  return &listing_->entries[place];
}

// A folder holds each name once, so the name found at a guessed place is
// the one the table would give. The guesses: the place `near` (or that
// place from the end) moved by as much as the last name the table found
// was moved, then the place itself, counted both ways. Files made in
// another order than their folders (or a name more in Dest) shift whole
// runs of names by the same amount.
const DirEntry* NameIndex::Find(std::string_view name, std::size_t near) const {
  const std::size_t count = listing_ == nullptr ? 0 : listing_->entries.size();
  if (near >= count) return Find(name);
  const std::vector<DirEntry>& entries = listing_->entries;
  const bool reversed = reversed_.load(std::memory_order_relaxed);
  const std::size_t base = reversed ? count - 1 - near : near;
  const std::ptrdiff_t shift = shift_.load(std::memory_order_relaxed);
  if (shift != 0) {
    const std::size_t place = base + static_cast<std::size_t>(shift);  // wraps when out of range
    if (place < count && entries[place].name == name)
      return DroppedAt(place) ? nullptr : &entries[place];
  }
  for (const bool fromEnd : {reversed, !reversed}) {
    const std::size_t place = fromEnd ? count - 1 - near : near;
    if (entries[place].name != name) continue;
    if (fromEnd != reversed) reversed_.store(fromEnd, std::memory_order_relaxed);
    if (shift != 0) shift_.store(0, std::memory_order_relaxed);
    return DroppedAt(place) ? nullptr : &entries[place];
  }
  const std::size_t place = PlaceOf(name);
  if (place == count) return nullptr;
  shift_.store(static_cast<std::ptrdiff_t>(place) - static_cast<std::ptrdiff_t>(base),
               std::memory_order_relaxed);
  return DroppedAt(place) ? nullptr : &entries[place];
}

void NameIndex::Drop(std::string_view name) {
  const DirEntry* entry = Find(name);
  if (entry != nullptr) Drop(*entry);
}

void NameIndex::Drop(const DirEntry& entry) {
  if (dropped_.empty()) dropped_.assign(listing_->entries.size(), 0);
  dropped_[static_cast<std::size_t>(&entry - listing_->entries.data())] = 1;
}

bool NameIndex::Dropped(const DirEntry& entry) const {
  return DroppedAt(static_cast<std::size_t>(&entry - listing_->entries.data()));
}

}  // namespace hardclone
