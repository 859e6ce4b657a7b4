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
  struct Kept {
    std::vector<DirEntry> entries;  // the Source entries, then the Dest ones
    std::unique_ptr<char[]> names;
    std::size_t sourceCount = 0;
    std::uint64_t sourceVolume = 0;
    std::uint64_t destVolume = 0;
    std::vector<Text> after;
    bool destListed = false;
  };
  std::unique_ptr<Kept> kept_;
};

}  // namespace hardclone

#endif
