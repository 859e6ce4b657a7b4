#include "listing_rest.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "name_index.h"

namespace hardclone {
namespace {

using Seen = std::tuple<std::string, std::uint64_t, bool, EntryKind>;

std::vector<Seen> Entries(const Listing& listing) {
  std::vector<Seen> seen;
  for (const DirEntry& entry : listing.entries) {
    seen.emplace_back(std::string(entry.name), entry.file, entry.known, entry.kind);
  }
  return seen;
}

void Fill(Listing& listing, const std::string& stem, std::size_t count, std::size_t nameSize) {
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = stem + std::to_string(i);
    name.resize(nameSize, 'x');
    DirEntry& entry = listing.Add(name);
    entry.file = 1000 + i;
    entry.known = i % 3 != 0;
    entry.kind = i % 2 == 0 ? EntryKind::file : EntryKind::folder;
  }
}

// What a waiting pair keeps of its listings comes back whole, whether it
// fits the record (a chain's level: an entry or two) or not; the listings
// it was taken from may be cleared and reused meanwhile.
TEST(ListingRestTest, WhatIsKeptComesBackAsItWas) {
  struct Case {
    std::size_t sourceCount;
    std::size_t nameSize;
  };
  for (const Case& c : {Case{1, 10}, Case{2, 12}, Case{40, 100}, Case{3, 200}}) {
    SCOPED_TRACE(testing::Message() << c.sourceCount << " entries of " << c.nameSize);
    Listing source;
    source.volume = 7;
    Fill(source, "s", c.sourceCount + 1, c.nameSize);  // the first is walked already
    Listing dest;
    dest.volume = 9;
    Fill(dest, "s", c.sourceCount + 1, c.nameSize);  // the same names in Dest
    Fill(dest, "gone", 2, c.nameSize);               // and two the mirror removes after
    NameIndex index;
    index.Build(dest);
    std::vector<Text> after;
    for (std::size_t i = 0; i < 2; ++i)
      after.push_back(std::string(dest.entries[c.sourceCount + 1 + i].name));

    Listing expectedSource;
    Fill(expectedSource, "s", c.sourceCount + 1, c.nameSize);
    expectedSource.entries.erase(expectedSource.entries.begin());
    std::vector<Seen> wantSource = Entries(expectedSource);
    std::vector<Seen> allDest = Entries(dest);
    std::vector<Seen> wantDest(allDest.begin() + 1, allDest.end());
    const std::vector<Text> wantAfter = after;

    ListingRest rest;
    EXPECT_TRUE(rest.Empty());
    rest.Keep(source, 1, &index, std::move(after));
    EXPECT_FALSE(rest.Empty());
    source.Clear();
    dest.Clear();
    Fill(source, "other", 5, 30);  // the listings go on to other folders
    Fill(dest, "other", 5, 30);
    source.Clear();
    dest.Clear();
    std::vector<Text> back;
    EXPECT_TRUE(rest.Restore(source, dest, back));
    EXPECT_TRUE(rest.Empty());
    EXPECT_EQ(Entries(source), wantSource);
    EXPECT_EQ(Entries(dest), wantDest);
    EXPECT_EQ(back, wantAfter);
    EXPECT_EQ(source.volume, 7u);
    EXPECT_EQ(dest.volume, 9u);
  }
}

// Without a Dest listing only the Source entries are kept.
TEST(ListingRestTest, WithoutADestListingOnlyTheSourceEntriesComeBack) {
  Listing source;
  Fill(source, "s", 3, 8);
  const std::vector<Seen> all = Entries(source);
  ListingRest rest;
  rest.Keep(source, 1, nullptr, {});
  source.Clear();
  Listing dest;
  std::vector<Text> back;
  EXPECT_FALSE(rest.Restore(source, dest, back));
  EXPECT_EQ(Entries(source), std::vector<Seen>(all.begin() + 1, all.end()));
  EXPECT_TRUE(dest.entries.empty());
  EXPECT_TRUE(back.empty());
}

}  // namespace
}  // namespace hardclone
