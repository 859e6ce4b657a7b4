#include "name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace hardclone {
namespace {

std::string NameOf(std::size_t i) { return "name " + std::to_string(i); }

// Every name is found at its own entry, a dropped name and a name never
// listed are not, whether the folder holds a few names (looked through in
// order) or many (hashed), and whether the place given is the name's own,
// its place from the end, or another; an index built again forgets what
// was dropped.
TEST(NameIndexTest, FindsEachNameUntilItIsDropped) {
  for (std::size_t count : {0u, 1u, 2u, 7u, 8u, 9u, 33u, 500u}) {
    Listing listing;
    for (std::size_t i = 0; i < count; ++i) listing.Add(NameOf(i));
    NameIndex index;
    for (int build = 0; build < 2; ++build) {
      SCOPED_TRACE(testing::Message() << count << " names, build " << build);
      index.Build(listing);
      const auto places = [count](std::size_t i) {
        return std::vector<std::size_t>{i, count - 1 - i, (i + 3) % (count + 1), count + 5};
      };
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t near : places(i)) {
          EXPECT_EQ(index.Find(NameOf(i), near), &listing.entries[i]) << i << " near " << near;
        }
        EXPECT_EQ(index.Find(NameOf(i)), &listing.entries[i]) << i;
      }
      EXPECT_EQ(index.Find("name"), nullptr);
      EXPECT_EQ(index.Find(NameOf(count)), nullptr);
      EXPECT_EQ(index.Find(NameOf(count), 0), nullptr);
      for (std::size_t i = 0; i < count; i += 2) {
        if (i % 4 == 0) {
          index.Drop(NameOf(i));
        } else {
          index.Drop(listing.entries[i]);
        }
      }
      index.Drop("never listed");
      for (std::size_t i = 0; i < count; ++i) {
        const DirEntry* kept = i % 2 == 0 ? nullptr : &listing.entries[i];
        EXPECT_EQ(index.Find(NameOf(i)), kept) << i;
        for (std::size_t near : places(i)) {
          EXPECT_EQ(index.Find(NameOf(i), near), kept) << i << " near " << near;
        }
        EXPECT_EQ(index.Dropped(listing.entries[i]), i % 2 == 0) << i;
      }
    }
  }
}

// Workers linking parts of one wide folder look names up at once; the
// first look-up that needs the table makes it, and every thread finds
// every name (run under ThreadSanitizer too).
TEST(NameIndexTest, ThreadsLookingUpAtOnceAllFindTheirNames) {
  constexpr std::size_t kCount = 5000;
  Listing listing;
  for (std::size_t i = 0; i < kCount; ++i) listing.Add(NameOf(i));
  NameIndex index;
  for (int round = 0; round < 3; ++round) {
    index.Build(listing);
    std::vector<std::size_t> found(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < found.size(); ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t i = t; i < kCount; i += found.size()) {
          // Places that miss, so the table is needed at once.
          if (index.Find(NameOf(i), (i * 7 + 1) % kCount) == &listing.entries[i]) ++found[t];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    std::size_t total = 0;
    for (std::size_t n : found) total += n;
    EXPECT_EQ(total, kCount) << round;
  }
}

}  // namespace
}  // namespace hardclone
