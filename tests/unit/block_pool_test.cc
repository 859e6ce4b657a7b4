#include "block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hardclone {
namespace {

struct Record {
  char bytes[200];
};

std::shared_ptr<Record> NewRecord() {
  return std::allocate_shared<Record>(PoolAllocator<Record>());
}

// Each case runs on a thread of its own, whose spares start empty and which
// gives them back as a worker does.
template <typename Body>
void OnFreshThread(Body body) {
  std::thread thread([&body] {
    body();
    ReleaseSpares();
  });
  thread.join();
}

TEST(BlockPoolTest, RecordsTakeTheMemoryOfThoseThatWentOnTheSameThread) {
  OnFreshThread([] {
    std::shared_ptr<Record> first = NewRecord();
    const Record* memory = first.get();
    first.reset();
    std::shared_ptr<Record> second = NewRecord();
    EXPECT_EQ(second.get(), memory);

    // Let go on another thread: that one keeps the memory for its next.
    const Record* taken = nullptr;
    OnFreshThread([&] {
      second.reset();
      taken = NewRecord().get();
    });
    EXPECT_EQ(taken, memory);
  });
}

// A size of its own, which no other case takes.
struct ChainRecord {
  char bytes[232];
};
using Blocks = SpareBlocks<sizeof(ChainRecord), alignof(ChainRecord)>;

// A deep chain holds many records at once: they are distinct and aligned
// for plain new. A thread that ends leaves what it kept to the next one.
TEST(BlockPoolTest, ManyRecordsAliveAtOnceAreDistinctAndAThreadLeavesItsSparesToTheNext) {
  constexpr std::size_t kMany = 2000;  // more than several chunks hold
  void* last = nullptr;
  OnFreshThread([&] {
    std::vector<void*> taken;
    for (std::size_t i = 0; i < kMany; ++i) {
      void* block = Blocks::Take();
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
      std::memset(block, 0xa5, sizeof(ChainRecord));  // the whole block is its own
      taken.push_back(block);
    }
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), kMany);
    for (void* block : taken) Blocks::Give(block);
    last = taken.back();
  });
  void* next = nullptr;
  OnFreshThread([&] {
    next = Blocks::Take();
    Blocks::Give(next);
  });
  EXPECT_EQ(next, last);
}

TEST(BlockPoolTest, LongNamesTakeTheMemoryOfOnesThatWentAndShortOnesKeepNone) {
  OnFreshThread([] {
    Text gone(100, 'x');
    const char* memory = gone.data();
    SpareTexts::Give(gone);
    EXPECT_TRUE(gone.empty());
    Text name;
    SpareTexts::Take(name);
    EXPECT_EQ(name.data(), memory);
    EXPECT_TRUE(name.empty());
    EXPECT_GE(name.capacity(), 100u);

    // A copy too long for a text's own room takes a spare's memory.
    Text again(100, 'y');
    memory = again.data();
    SpareTexts::Give(again);
    Text copy;
    SpareTexts::Assign(copy, std::string(100, 'w'));
    EXPECT_EQ(copy.data(), memory);
    EXPECT_EQ(copy, std::string(100, 'w'));

    Text shortName("abc");
    SpareTexts::Give(shortName);
    Text next;
    SpareTexts::Take(next);
    EXPECT_EQ(next.capacity(), Text().capacity());
  });
}

// A thread gives back what it keeps, and keeps again after: a worker's
// spares end with it (a leak otherwise, which the sanitizer build tells).
TEST(BlockPoolTest, AThreadGivesBackWhatItKeeps) {
  OnFreshThread([] {
    Text gone(100, 'x');
    SpareTexts::Give(gone);
    NewRecord().reset();
    ReleaseSpares();
    Text name;
    SpareTexts::Take(name);
    EXPECT_EQ(name.capacity(), Text().capacity());
    Text again(100, 'y');
    const char* memory = again.data();
    SpareTexts::Give(again);
    SpareTexts::Take(name);
    EXPECT_EQ(name.data(), memory);
  });
}

struct FirstTag;
struct SecondTag;
using First = PerThread<Text, FirstTag>;
using Second = PerThread<Text, SecondTag>;

// Each thread has its own object for each tag, given back with its spares
// and made anew after.
TEST(BlockPoolTest, EachThreadHasItsOwnObjectPerTag) {
  OnFreshThread([] {
    Text& first = First::Get();
    first = "first";
    EXPECT_EQ(&First::Get(), &first);
    EXPECT_TRUE(Second::Get().empty());
    OnFreshThread([] { EXPECT_TRUE(First::Get().empty()); });
    EXPECT_EQ(First::Get(), "first");
    ReleaseSpares();
    EXPECT_TRUE(First::Get().empty());
  });
}

}  // namespace
}  // namespace hardclone
