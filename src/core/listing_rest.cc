/*
 * Lets a folder pair hand its listings on to a subfolder while keeping what it still needs. Keep
 * copies the untaken Source entries and the Dest entries they match, with their names laid after
 * them, into one record. Restore adds them back through Listing::Add in the same order and frees
 * the record. Restore expects a record made by Keep.
 */
#include "listing_rest.h"

#include <cstring>
#include <new>
#include <utility>

#include "block_pool.h"

namespace hardclone {

void* ListingRest::Kept::operator new(std::size_t) {
  return SpareBlocks<sizeof(Kept), alignof(Kept)>::Take();
}

void ListingRest::Kept::operator delete(void* kept) {
  SpareBlocks<sizeof(Kept), alignof(Kept)>::Give(kept);
}

void ListingRest::Keep(const Listing& source, std::size_t from, const NameIndex* dest,
                       std::vector<Text>&& after) {
  const std::vector<DirEntry>& rest = source.entries;
  std::vector<const DirEntry*> found;
  if (dest != nullptr) {
    for (std::size_t at = from; at < rest.size(); ++at) {
      // The Source position is passed as the guess, so a Dest listing in the same order is matched
      // without a table probe.
      if (const DirEntry* entry = dest->Find(rest[at].name, at)) found.push_back(entry);
    }
    for (const Text& name : after) {
      if (const DirEntry* entry = dest->Find(name)) found.push_back(entry);
    }
  }
  std::size_t bytes = 0;
  for (std::size_t at = from; at < rest.size(); ++at) bytes += rest[at].name.size();
  for (const DirEntry* entry : found) bytes += entry->name.size();
  kept_ = std::make_unique<Kept>();
  Kept& kept = *kept_;
  const std::size_t count = rest.size() - from + found.size();
  char* space = kept.room;
  // Entries and names share one block. For example, three entries with names of 20 bytes in all
  // need 3 entry sizes plus 20 bytes, which fits in room's 4 entry sizes plus 64 bytes, so nothing
  // is allocated.
  if (count * sizeof(DirEntry) + bytes > sizeof(kept.room)) {
    kept.more.reset(new char[count * sizeof(DirEntry) + bytes]);
    space = kept.more.get();
  }
  kept.entries = reinterpret_cast<DirEntry*>(space);
  char* free = space + count * sizeof(DirEntry);
  const auto copy = [&](const DirEntry& entry) {
    DirEntry* added = ::new (kept.entries + kept.count++) DirEntry(entry);
    std::memcpy(free, entry.name.data(), entry.name.size());
    // The name must point into the kept block, because the listing's own blocks are reused by the
    // folder below.
    added->name = std::string_view(free, entry.name.size());
    free += entry.name.size();
  };
  for (std::size_t at = from; at < rest.size(); ++at) copy(rest[at]);
  for (const DirEntry* entry : found) copy(*entry);
  kept.sourceCount = rest.size() - from;
  kept.sourceVolume = source.volume;
  kept.destVolume = dest != nullptr ? dest->Volume() : 0;
  kept.after = std::move(after);
  kept.destListed = dest != nullptr;
}

bool ListingRest::Restore(Listing& source, Listing& dest, std::vector<Text>& after) {
  Kept& kept = *kept_;
  for (std::size_t at = 0; at < kept.count; ++at) {
    const DirEntry& entry = kept.entries[at];
    // The first sourceCount entries go back to Source and the rest to Dest. Add copies the name
    // into the listing's blocks, so that view is kept across the field copy.
    DirEntry& added = (at < kept.sourceCount ? source : dest).Add(entry.name);
    const std::string_view name = added.name;
    added = entry;
    added.name = name;
  }
  source.volume = kept.sourceVolume;
  dest.volume = kept.destVolume;
  after = std::move(kept.after);
  const bool listed = kept.destListed;
  // The record goes back to the thread's spare blocks, and Empty is true again.
  kept_.reset();
  return listed;
}

}  // namespace hardclone
