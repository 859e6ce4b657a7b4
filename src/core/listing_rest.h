// What a folder pair still needs of its listings while one worker walks one
// of its subfolders first: the Source entries it has not taken yet, and the
// Dest entries under their names and under the names the mirror removes
// once linking is done. Kept in two blocks, so that a deep chain costs this
// little per level rather than two listings with their index, and the
// listings themselves go on to the folder below.
#ifndef HARDCLONE_CORE_LISTING_REST_H
#define HARDCLONE_CORE_LISTING_REST_H

#include <cstddef>
#include <memory>
#include <vector>

#include "name_index.h"
#include "system.h"

namespace hardclone {

class ListingRest {
 public:
  bool Empty() const { return kept_ == nullptr; }

  // The Source entries from `from` on; dest: the Dest listing's index, or
  // null where the pair has none to use. `after` is taken as it is.
  void Keep(const Listing& source, std::size_t from, const NameIndex* dest,
            std::vector<Text>&& after);
  // Back into emptied listings, in the order they had. False where there
  // was no Dest listing. The rest is empty again.
  bool Restore(Listing& source, Listing& dest, std::vector<Text>& after);

 private:
  // Apart, so that a pair that keeps nothing (most of them) costs a pointer.
  // In a chain every level keeps its own at once: the record comes from
  // the thread's spare blocks, and a few entries with their names fit in
  // it, so a level costs no allocation of its own.
  struct Kept {
    static void* operator new(std::size_t size);
    static void operator delete(void* kept);

    DirEntry* entries = nullptr;  // the Source entries, then the Dest ones
    std::size_t count = 0;
    std::size_t sourceCount = 0;
    std::uint64_t sourceVolume = 0;
    std::uint64_t destVolume = 0;
    std::vector<Text> after;
    bool destListed = false;
    // The entries, then their names: here when they fit, else in `more`.
    std::unique_ptr<char[]> more;
    alignas(DirEntry) char room[4 * sizeof(DirEntry) + 64];
  };
  std::unique_ptr<Kept> kept_;
};

}  // namespace hardclone

#endif
