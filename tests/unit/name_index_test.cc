#include "name_index.h"

#include <gtest/gtest.h>

#include <string>

namespace hardclone {
namespace {

// Every name is found at its own entry, a dropped name and a name never
// listed are not, whether the folder holds a few names (looked through in
// order) or many (hashed); an index built again forgets what was dropped.
TEST(NameIndexTest, FindsEachNameUntilItIsDropped) {
  for (std::size_t count : {0u, 1u, 2u, 7u, 8u, 9u, 33u, 500u}) {
    SCOPED_TRACE(count);
    Listing listing;
    for (std::size_t i = 0; i < count; ++i) listing.Add("name " + std::to_string(i));
    NameIndex index;
    for (int build = 0; build < 2; ++build) {
      index.Build(listing);
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(index.Find("name " + std::to_string(i)), &listing.entries[i]) << i;
      }
      EXPECT_EQ(index.Find("name"), nullptr);
      EXPECT_EQ(index.Find("name " + std::to_string(count)), nullptr);
      for (std::size_t i = 0; i < count; i += 2) index.Drop("name " + std::to_string(i));
      index.Drop("never listed");
      for (std::size_t i = 0; i < count; ++i) {
        const DirEntry* found = index.Find("name " + std::to_string(i));
        EXPECT_EQ(found, i % 2 == 0 ? nullptr : &listing.entries[i]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace hardclone
